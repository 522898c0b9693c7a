#pragma once

// The sample presets the demo profile starts with, made to meet what
// democatalogue.cpp planted on the demo server: an Actions preset with
// variables and merge settings, an environment, an organization in exact mode
// and Dependabot. Every value is an obvious fake.

#include "model/records.h"

#include <QDateTime>
#include <QList>

namespace talvora::test::demo {

// `now`: when the profile is written; the presets count as applied
// kSentHoursAgo before it.
[[nodiscard]] QList<SecretSet> samplePresets(const QDateTime &now);

} // namespace talvora::test::demo
