#include "settingsviewmodel.h"

#include "model/serveraddress.h"

namespace talvora {

void SettingsViewModel::attach()
{
    AppState *s = state();
    connect(s, &AppState::settingsChanged, this, &SettingsViewModel::accountChanged);
    connect(s, &AppState::repositoriesChanged, this, &SettingsViewModel::repositoryCountChanged);
    connect(s, &AppState::apiQuotaChanged, this, &SettingsViewModel::quotaChanged);
    Q_EMIT accountChanged();
    Q_EMIT repositoryCountChanged();
    Q_EMIT quotaChanged();
}

QString SettingsViewModel::accountTitle() const
{
    if (!state() || state()->settings().login.isEmpty())
        return QStringLiteral("Conectado");
    return state()->settings().login;
}

QString SettingsViewModel::accountSubtitle() const
{
    if (!state())
        return {};
    const AppSettings settings = state()->settings();
    QString text = serverDisplayHost(settings.serverURL);
    if (!settings.account.isEmpty())
        text += QLatin1Char('/') + settings.account;
    return text;
}

int SettingsViewModel::repositoryCount() const
{
    return state() ? int(state()->repositories().size()) : 0;
}

bool SettingsViewModel::showQuota() const
{
    return state() && state()->apiQuota().has_value();
}

QString SettingsViewModel::quotaText(const ApiQuota &quota)
{
    return QStringLiteral("Cuota de la API: ") + QString::number(quota.remaining) + QStringLiteral(" de ")
            + QString::number(quota.limit) + QStringLiteral(" · se renueva a las ") + localClockTime(quota.resetAt);
}

QString SettingsViewModel::quotaText() const
{
    return showQuota() ? quotaText(*state()->apiQuota()) : QString();
}

QString SettingsViewModel::versionText(const AppInfo &info)
{
    const QString missing = QStringLiteral("?");
    return QStringLiteral("Versión ") + info.shortVersion.value_or(missing) + QStringLiteral(" (")
            + info.buildNumber.value_or(missing) + QLatin1Char(')');
}

QString SettingsViewModel::versionText() const
{
    return versionText(services() ? services()->appInfo() : AppInfo{});
}

void SettingsViewModel::setConfirmDisconnect(bool confirm)
{
    if (m_confirmDisconnect == confirm)
        return;
    m_confirmDisconnect = confirm;
    Q_EMIT confirmDisconnectChanged();
}

void SettingsViewModel::disconnect()
{
    setConfirmDisconnect(false);
    if (state())
        state()->disconnect();
}

} // namespace talvora
