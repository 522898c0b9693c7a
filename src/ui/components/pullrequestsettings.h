#pragma once

#include "model/records.h"

namespace talvora {

// GitHub refuses pull-request settings with every merge method off: the
// preset editor and the repository settings screen both hold them back and
// say so in the section's footer.
[[nodiscard]] inline bool hasMergeMethod(const RepositorySettings &settings)
{
    return settings.allowMergeCommit || settings.allowSquashMerge || settings.allowRebaseMerge;
}

} // namespace talvora
