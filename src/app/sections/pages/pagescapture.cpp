/*
 * Turns a repository's Pages site into one part of a preset. A site counts as one setting, no site
 * leaves the count untouched, and a failed read becomes the part's failure text.
 */
#include "app/sections/pages/pagessection.h"

namespace talvora {

using namespace Qt::StringLiterals;

QCoro::Task<std::optional<CapturedPart>> PagesSection::capture(CaptureScope &scope) const
{
    CapturedPart part = CapturedPart::named(u"pages"_s, lineName);
    try {
        std::optional<PagesSettings> site = co_await scope.client.fetchPages(scope.repository);
        if (site) {
            site->htmlURL.reset(); // the source's own address, not a setting
            // Branch and folder matter only to a legacy build.
            if (site->buildType == PagesBuildType::workflow) {
                site->branch.clear();
                site->path = u"/"_s;
            }
            part.taken.pages = site;
            part.count = 1;
        }
    } catch (...) {
        part.failure = captureFailureText();
    }
    co_return part;
}

} // namespace talvora
