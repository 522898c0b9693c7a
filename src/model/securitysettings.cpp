#include "model/securitysettings.h"

#include "model/recordsjson.h"

#include <QHashFunctions>

using nlohmann::json;
using nlohmann::ordered_json;

namespace talvora {

QString rawValue(WorkflowPermission permission)
{
    switch (permission) {
    case WorkflowPermission::read: return QStringLiteral("read");
    case WorkflowPermission::write: return QStringLiteral("write");
    }
    return {};
}

QString rawValue(AllowedActions actions)
{
    switch (actions) {
    case AllowedActions::all: return QStringLiteral("all");
    case AllowedActions::localOnly: return QStringLiteral("local_only");
    }
    return {};
}

std::optional<WorkflowPermission> workflowPermissionFromRawValue(QStringView raw)
{
    for (WorkflowPermission p : allWorkflowPermissions) {
        if (rawValue(p) == raw)
            return p;
    }
    return std::nullopt;
}

std::optional<AllowedActions> allowedActionsFromRawValue(QStringView raw)
{
    for (AllowedActions a : allAllowedActions) {
        if (rawValue(a) == raw)
            return a;
    }
    return std::nullopt;
}

static int tri(const std::optional<bool> &value)
{
    return value ? int(*value) : -1;
}

size_t qHash(const SecuritySettings &s, size_t seed) noexcept
{
    seed = qHashMulti(seed, tri(s.dependabotAlerts), tri(s.dependabotSecurityUpdates), tri(s.secretScanning),
                      tri(s.secretScanningPushProtection), tri(s.privateVulnerabilityReporting));
    return qHashMulti(seed, s.workflowPermission ? int(*s.workflowPermission) : -1,
                      tri(s.workflowsCanApprovePullRequests), s.allowedActions ? int(*s.allowedActions) : -1);
}

// Only the switches the preset sets are written; an absent key reads back as
// "leave as is".
ordered_json toJson(const SecuritySettings &security)
{
    ordered_json j = ordered_json::object();
    const auto put = [&j](const char *key, const std::optional<bool> &value) {
        if (value)
            j[key] = *value;
    };
    put("dependabotAlerts", security.dependabotAlerts);
    put("dependabotSecurityUpdates", security.dependabotSecurityUpdates);
    put("secretScanning", security.secretScanning);
    put("secretScanningPushProtection", security.secretScanningPushProtection);
    put("privateVulnerabilityReporting", security.privateVulnerabilityReporting);
    if (security.workflowPermission)
        j["workflowPermission"] = jsonread::toStd(rawValue(*security.workflowPermission));
    put("workflowsCanApprovePullRequests", security.workflowsCanApprovePullRequests);
    if (security.allowedActions)
        j["allowedActions"] = jsonread::toStd(rawValue(*security.allowedActions));
    return j;
}

SecuritySettings securitySettingsFromJson(const json &value, const Path &path)
{
    using namespace jsonread;
    object(value, path);
    SecuritySettings security;
    security.dependabotAlerts = optionalBool(value, path.member("dependabotAlerts"));
    security.dependabotSecurityUpdates = optionalBool(value, path.member("dependabotSecurityUpdates"));
    security.secretScanning = optionalBool(value, path.member("secretScanning"));
    security.secretScanningPushProtection = optionalBool(value, path.member("secretScanningPushProtection"));
    security.privateVulnerabilityReporting = optionalBool(value, path.member("privateVulnerabilityReporting"));
    const Path permissionPath = path.member("workflowPermission");
    if (const auto raw = optionalString(value, permissionPath)) {
        security.workflowPermission = workflowPermissionFromRawValue(*raw);
        if (!security.workflowPermission)
            failValue(permissionPath);
    }
    security.workflowsCanApprovePullRequests = optionalBool(value, path.member("workflowsCanApprovePullRequests"));
    const Path actionsPath = path.member("allowedActions");
    if (const auto raw = optionalString(value, actionsPath)) {
        security.allowedActions = allowedActionsFromRawValue(*raw);
        if (!security.allowedActions)
            failValue(actionsPath);
    }
    return security;
}

} // namespace talvora
