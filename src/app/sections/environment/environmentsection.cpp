#include "app/sections/environment/environmentsection.h"

#include "app/sections/organization/organizationplan.h"

#include "model/secretnames.h"

namespace talvora {

bool EnvironmentSection::isUsed(const SecretSet &preset) const
{
    return preset.target == SecretTarget::environment && !isOrganizationPreset(preset)
            && (!preset.secrets.isEmpty() || !appliedVariables(preset).isEmpty());
}

QList<UploadResult> EnvironmentSection::lines(const SecretSet &) const
{
    return {};
}

int EnvironmentSection::estimatedRequests(const SecretSet &) const
{
    return 2; // look for the environment, create it
}

QCoro::Task<> EnvironmentSection::read(ReadScope &scope) const
{
    const bool exists = co_await scope.client.environmentExists(scope.repository, scope.environment);
    if (exists)
        co_return;
    // A 404 for the environment is also what a missing repository gives.
    co_await scope.details();
    scope.environmentMissing = true;
    scope.result.notice = missingText;
}

QCoro::Task<bool> EnvironmentSection::apply(ApplyScope &scope) const
{
    // A step that failed by itself is written even when the gate closed
    // while it was on its way: its own error says more than the closing.
    // (A request the closed gate kept back leaves no failure and a stopped run.)
    std::optional<QString> failure;
    try {
        co_await scope.client.ensureEnvironment(scope.repository, scope.environment);
    } catch (...) {
        failure = ownFailureText();
    }
    if (failure)
        scope.failItems(*failure);
    co_return !failure && !scope.stopped();
}

} // namespace talvora
