#include "app/sections/security/securitysection.h"

namespace talvora {

using namespace Qt::StringLiterals;
using Switch = SecuritySection::Switch;
using Found = SecuritySection::Found;

namespace {

// Every switch asked for, so that readCurrent reads them all.
SecuritySettings everySwitch()
{
    SecuritySettings all;
    all.dependabotAlerts = true;
    all.dependabotSecurityUpdates = true;
    all.secretScanning = true;
    all.secretScanningPushProtection = true;
    all.privateVulnerabilityReporting = true;
    all.workflowPermission = WorkflowPermission::read;
    all.workflowsCanApprovePullRequests = true;
    all.allowedActions = AllowedActions::all;
    return all;
}

// Sets `which` to GitHub's value; false when the preset cannot hold that value.
bool take(SecuritySettings &settings, Switch which, const QString &value)
{
    const bool on = value == u"on"_s;
    if (!on && value != u"off"_s && which != Switch::workflowPermission && which != Switch::allowedActions)
        return false;
    switch (which) {
    case Switch::dependabotAlerts: settings.dependabotAlerts = on; return true;
    case Switch::securityUpdates: settings.dependabotSecurityUpdates = on; return true;
    case Switch::secretScanning: settings.secretScanning = on; return true;
    case Switch::pushProtection: settings.secretScanningPushProtection = on; return true;
    case Switch::privateReporting: settings.privateVulnerabilityReporting = on; return true;
    case Switch::workflowsApprove: settings.workflowsCanApprovePullRequests = on; return true;
    case Switch::workflowPermission:
        settings.workflowPermission = workflowPermissionFromRawValue(value);
        return settings.workflowPermission.has_value();
    case Switch::allowedActions:
        // "selected" names its actions one by one, which a preset does not keep.
        settings.allowedActions = allowedActionsFromRawValue(value);
        return settings.allowedActions.has_value();
    }
    return false;
}

} // namespace

QCoro::Task<std::optional<CapturedPart>> SecuritySection::capture(CaptureScope &scope) const
{
    CapturedPart part = CapturedPart::named(u"security"_s, u"Seguridad"_s);
    Current current;
    try {
        current = co_await readCurrent(scope.client, scope.repository, everySwitch());
    } catch (...) {
        part.failure = captureFailureText();
        co_return part;
    }
    SecuritySettings settings;
    QStringList missed;
    QString firstFailure;
    for (Switch which : switches()) {
        const Found found = current.found.value(which);
        // Only what was read as it is: a switch GitHub keeps on is on; one
        // it did not show, or does not offer here, stays out.
        const bool read = found.kind == Found::Kind::value || found.kind == Found::Kind::alwaysOn;
        if (read && take(settings, which, found.current)) {
            ++part.count;
            continue;
        }
        missed.append(switchName(which));
        if (firstFailure.isEmpty() && !found.reason.isEmpty())
            firstFailure = found.reason;
    }
    if (part.count == 0) {
        part.failure =
                firstFailure.isEmpty() ? u"GitHub no mostró ninguno de los ajustes de seguridad."_s : firstFailure;
        co_return part;
    }
    if (!missed.isEmpty())
        part.note = u"No se toman (se dejan como estén): "_s + missed.join(u", "_s) + u"."_s;
    part.taken.security = settings;
    co_return part;
}

} // namespace talvora
