#include "app/sections/environments/environmentssection.h"

#include "github/githuberror.h"

namespace talvora {

using namespace Qt::StringLiterals;

QCoro::Task<std::optional<CapturedPart>> EnvironmentsSection::capture(CaptureScope &scope) const
{
    CapturedPart part = CapturedPart::named(u"environments"_s, u"Entornos"_s);
    QList<EnvironmentState> listed;
    try {
        listed = co_await environmentsapi::list(scope.client, scope.repository);
    } catch (const GitHubError &error) {
        // The repository was read: a 404 here is GitHub not offering environments on its plan.
        part.failure = error.statusCode() == 404 ? notOfferedText : captureFailureText();
    } catch (...) {
        part.failure = captureFailureText();
    }
    if (part.failure)
        co_return part;

    EnvironmentsSettings settings;
    for (const EnvironmentState &state : listed) {
        DeploymentEnvironment environment;
        environment.name = state.name;
        // By name, as a preset keeps them: ids differ between organizations.
        for (const EnvironmentReviewerEntry &reviewer : state.reviewers)
            environment.reviewers.append(reviewer.reviewer());
        environment.preventSelfReview = !state.reviewers.isEmpty() && state.preventSelfReview;
        environment.waitTimer = state.waitTimer;
        environment.branchPolicy.kind = state.policy;
        if (state.policy == DeploymentBranchPolicy::Kind::custom) {
            // Without its patterns a custom policy would let nothing deploy:
            // the section is taken whole or not at all.
            try {
                const QList<BranchPolicyEntry> patterns =
                        co_await environmentsapi::listBranchPolicies(scope.client, scope.repository, state.name);
                for (const BranchPolicyEntry &pattern : patterns)
                    (pattern.tag ? environment.branchPolicy.tagPatterns : environment.branchPolicy.branchPatterns)
                            .append(pattern.name);
            } catch (...) {
                part.failure =
                        u"No se pudieron leer los patrones de «"_s + state.name + u"»: "_s + captureFailureText();
                co_return part;
            }
        }
        settings.environments.append(environment);
    }
    part.count = int(settings.environments.size());
    part.taken.environments = settings;
    co_return part;
}

} // namespace talvora
