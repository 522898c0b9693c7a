/*
 * Captures a repository's merge options for a preset, together with branch deletion and the pull
 * request creation policy when GitHub reports them. The settings are taken only if all three merge
 * options are known; a failed read or a missing option returns a part that carries just a failure
 * text.
 */
#include "app/sections/pullrequests/pullrequestssection.h"

namespace talvora {

using namespace Qt::StringLiterals;

QCoro::Task<std::optional<CapturedPart>> PullRequestsSection::capture(CaptureScope &scope) const
{
    CapturedPart part = CapturedPart::named(u"pullRequests"_s, lineName);
    std::optional<RepositoryDetails> details;
    try {
        details = co_await scope.client.fetchRepositoryDetails(scope.repository);
    } catch (...) {
        part.failure = captureFailureText();
    }
    if (!details)
        co_return part;
    // GitHub leaves the merge options out for a token that may not change
    // them: guessing them would switch methods off everywhere.
    if (!details->allowMergeCommit || !details->allowSquashMerge || !details->allowRebaseMerge) {
        part.failure = noMergeSettingsText;
        co_return part;
    }
    RepositorySettings settings;
    settings.allowMergeCommit = *details->allowMergeCommit;
    settings.allowSquashMerge = *details->allowSquashMerge;
    settings.allowRebaseMerge = *details->allowRebaseMerge;
    settings.deleteBranchOnMerge = details->deleteBranchOnMerge;
    // A raw value that matches no known policy leaves the setting empty, so it is not counted
    // below.
    if (details->pullRequestCreationPolicy)
        settings.pullRequestCreationPolicy = pullRequestCreationPolicyFromRawValue(*details->pullRequestCreationPolicy);
    // The three merge options are certain here; with both optional settings the count is 5.
    part.count =
            3 + int(settings.deleteBranchOnMerge.has_value()) + int(settings.pullRequestCreationPolicy.has_value());
    part.taken.repositorySettings = settings;
    co_return part;
}

} // namespace talvora
