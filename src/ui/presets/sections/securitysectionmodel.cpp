#include "securitysectionmodel.h"

#include "ui/presets/sections/pickeroptions.h"

#include "app/sections/security/securitysection.h"

namespace talvora {

using namespace Qt::StringLiterals;
using Switch = SecuritySection::Switch;

namespace {

// The two values a switch may be set to, in picker order after "No cambiar",
// as SecuritySection::wanted spells them.
std::pair<QString, QString> valuesOf(Switch which)
{
    switch (which) {
    case Switch::workflowPermission: return {u"read"_s, u"write"_s};
    case Switch::allowedActions: return {u"all"_s, u"local_only"_s};
    default: return {u"on"_s, u"off"_s};
    }
}

QString symbolOf(Switch which)
{
    switch (which) {
    case Switch::dependabotAlerts: return u"exclamationmark.triangle.fill"_s;
    case Switch::securityUpdates: return u"arrow.up.circle"_s;
    case Switch::secretScanning: return u"magnifyingglass"_s;
    case Switch::pushProtection: return u"lock.fill"_s;
    case Switch::privateReporting: return u"eye.slash"_s;
    case Switch::workflowPermission: return u"key.fill"_s;
    case Switch::workflowsApprove: return u"checkmark.circle"_s;
    case Switch::allowedActions: return u"checklist"_s;
    }
    return {};
}

// The picker's words for the two values.
std::pair<QString, QString> wordsOf(Switch which)
{
    switch (which) {
    case Switch::workflowPermission: return {u"Solo lectura"_s, u"Lectura y escritura"_s};
    case Switch::workflowsApprove: return {u"Sí"_s, u"No"_s};
    case Switch::allowedActions: return {u"Todas"_s, u"Solo del propietario"_s};
    default: return {u"Activar"_s, u"Desactivar"_s};
    }
}

void setSwitch(SecuritySettings &settings, Switch which, std::optional<QString> value)
{
    const auto flag = [&](std::optional<bool> &member) {
        member = value ? std::optional<bool>(*value == u"on"_s) : std::nullopt;
    };
    switch (which) {
    case Switch::dependabotAlerts: flag(settings.dependabotAlerts); break;
    case Switch::securityUpdates: flag(settings.dependabotSecurityUpdates); break;
    case Switch::secretScanning: flag(settings.secretScanning); break;
    case Switch::pushProtection: flag(settings.secretScanningPushProtection); break;
    case Switch::privateReporting: flag(settings.privateVulnerabilityReporting); break;
    case Switch::workflowsApprove: flag(settings.workflowsCanApprovePullRequests); break;
    case Switch::workflowPermission:
        settings.workflowPermission = value ? workflowPermissionFromRawValue(*value) : std::nullopt;
        break;
    case Switch::allowedActions:
        settings.allowedActions = value ? allowedActionsFromRawValue(*value) : std::nullopt;
        break;
    }
}

} // namespace

SecuritySectionModel::SecuritySectionModel(PresetSectionHost &host, QObject *parent) : PresetSection(host, parent)
{ }

bool SecuritySectionModel::affectedBy(const SecretSet &before, const SecretSet &after) const
{
    return before.security != after.security;
}

int SecuritySectionModel::choice(int row) const
{
    const QList<Switch> &all = SecuritySection::switches();
    if (row < 0 || row >= all.size() || !preset().security)
        return 0;
    const std::optional<QString> value = SecuritySection::wanted(*preset().security, all[row]);
    if (!value)
        return 0;
    return *value == valuesOf(all[row]).first ? 1 : 2;
}

QVariantList SecuritySectionModel::switches() const
{
    QVariantList rows;
    const QList<Switch> &all = SecuritySection::switches();
    for (int row = 0; row < all.size(); ++row) {
        const auto [first, second] = wordsOf(all[row]);
        rows.append(QVariantMap{
                {u"name"_s, u"securitySwitch"_s + QString::number(row)},
                {u"label"_s, SecuritySection::switchName(all[row])},
                {u"symbol"_s, symbolOf(all[row])},
                {u"options"_s, QVariantList{pickerOption(unchangedText), pickerOption(first), pickerOption(second)}},
                {u"value"_s, choice(row)},
        });
    }
    return rows;
}

void SecuritySectionModel::choose(int row, int value)
{
    const QList<Switch> &all = SecuritySection::switches();
    if (row < 0 || row >= all.size() || value < 0 || value > 2 || value == choice(row))
        return;
    const Switch which = all[row];
    const auto [first, second] = valuesOf(which);
    changePreset([&](SecretSet &set) {
        SecuritySettings settings = set.security.value_or(SecuritySettings{});
        setSwitch(settings, which, value == 0 ? std::nullopt : std::optional<QString>(value == 1 ? first : second));
        // Nothing left to set: the preset has no security section, as before it had one.
        if (settings.isEmpty())
            set.security.reset();
        else
            set.security = settings;
    });
}

QString SecuritySectionModel::footer() const
{
    return QStringLiteral(
            "Solo se cambia lo que elijas; «No cambiar» deja cada repositorio como está y nada se desactiva "
            "sin pedirlo. Se lee antes de escribir. Requiere ser administrador del repositorio.");
}

} // namespace talvora
