#pragma once

#include "ui/viewmodel.h"

namespace talvora {

// The settings screen: the connected account, the version line and the
// disconnect confirmation.
class SettingsViewModel : public talvora::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString accountTitle READ accountTitle NOTIFY accountChanged)
    Q_PROPERTY(QString accountSubtitle READ accountSubtitle NOTIFY accountChanged)
    Q_PROPERTY(int repositoryCount READ repositoryCount NOTIFY repositoryCountChanged)
    // Hidden until an answer carried the quota headers.
    Q_PROPERTY(bool showQuota READ showQuota NOTIFY quotaChanged)
    Q_PROPERTY(QString quotaText READ quotaText NOTIFY quotaChanged)
    Q_PROPERTY(QString versionText READ versionText NOTIFY servicesChanged)
    Q_PROPERTY(bool confirmDisconnect READ confirmDisconnect WRITE setConfirmDisconnect NOTIFY confirmDisconnectChanged)
public:
    using ViewModel::ViewModel;

    [[nodiscard]] QString accountTitle() const;
    [[nodiscard]] QString accountSubtitle() const;
    [[nodiscard]] int repositoryCount() const;
    [[nodiscard]] bool showQuota() const;
    [[nodiscard]] QString quotaText() const;
    [[nodiscard]] QString versionText() const;
    [[nodiscard]] bool confirmDisconnect() const { return m_confirmDisconnect; }
    void setConfirmDisconnect(bool confirm);

    // "Desconectar" in the confirmation; the page then closes the screen.
    Q_INVOKABLE void disconnect();

    [[nodiscard]] static QString versionText(const AppInfo &info);
    // "Cuota de la API: R de L · se renueva a las HH:MM".
    [[nodiscard]] static QString quotaText(const ApiQuota &quota);

Q_SIGNALS:
    void accountChanged();
    void repositoryCountChanged();
    void quotaChanged();
    void confirmDisconnectChanged();

protected:
    void attach() override;

private:
    bool m_confirmDisconnect = false;
};

} // namespace talvora
