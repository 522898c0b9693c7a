#pragma once

// The security switches a preset sets on each repository. Every member is
// optional: absent means "leave as GitHub has it", and a run never turns off
// what the preset leaves absent.

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace talvora {

// The token GitHub hands to a repository's workflows by default.
enum class WorkflowPermission { read, write };
inline constexpr std::array<WorkflowPermission, 2> allWorkflowPermissions = {WorkflowPermission::read,
                                                                             WorkflowPermission::write};

// Which actions a repository's workflows may use. `localOnly` is GitHub's
// "local_only": only actions defined in repositories of the same owner.
enum class AllowedActions { all, localOnly };
inline constexpr std::array<AllowedActions, 2> allAllowedActions = {AllowedActions::all, AllowedActions::localOnly};

[[nodiscard]] QString rawValue(WorkflowPermission permission);
[[nodiscard]] QString rawValue(AllowedActions actions);
[[nodiscard]] std::optional<WorkflowPermission> workflowPermissionFromRawValue(QStringView raw);
[[nodiscard]] std::optional<AllowedActions> allowedActionsFromRawValue(QStringView raw);

struct SecuritySettings
{
    std::optional<bool> dependabotAlerts;
    std::optional<bool> dependabotSecurityUpdates;
    std::optional<bool> secretScanning;
    std::optional<bool> secretScanningPushProtection;
    std::optional<bool> privateVulnerabilityReporting;
    std::optional<WorkflowPermission> workflowPermission;
    std::optional<bool> workflowsCanApprovePullRequests;
    std::optional<AllowedActions> allowedActions;

    // Nothing set: every switch is left as is.
    [[nodiscard]] bool isEmpty() const noexcept
    {
        return !dependabotAlerts && !dependabotSecurityUpdates && !secretScanning && !secretScanningPushProtection
                && !privateVulnerabilityReporting && !workflowPermission && !workflowsCanApprovePullRequests
                && !allowedActions;
    }

    friend bool operator==(const SecuritySettings &, const SecuritySettings &) = default;
};

[[nodiscard]] size_t qHash(const SecuritySettings &settings, size_t seed = 0) noexcept;

} // namespace talvora
