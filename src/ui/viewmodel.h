#pragma once

#include "ui/services.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace talvora {

// Base of the screens' view-models: they get the services (and through them
// the one AppState, its engine and the navigation) from their page,
// `services: Services`.
// Subclasses name this base with its namespace (`public talvora::ViewModel`):
// Qt 6.4's type registrar matches base classes by qualified name only, and
// without it qmllint sees neither `services` nor the other inherited members.
class ViewModel : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(talvora::Services *services READ services WRITE setServices NOTIFY servicesChanged)
public:
    using QObject::QObject;

    [[nodiscard]] Services *services() const { return m_services; }
    void setServices(Services *services);

Q_SIGNALS:
    void servicesChanged();

protected:
    // Called once the services are known; connect to the state here.
    virtual void attach() { }
    [[nodiscard]] AppState *state() const { return m_services ? m_services->state() : nullptr; }
    [[nodiscard]] Connection *connection() const { return m_services ? m_services->connection() : nullptr; }
    // A client of the current connection; nothing without services or a token.
    [[nodiscard]] std::optional<GitHubClient> makeClient() const
    {
        Connection *current = connection();
        return current ? current->makeClient() : std::nullopt;
    }
    [[nodiscard]] UploadEngine *engine() const { return m_services ? m_services->uploadEngine() : nullptr; }
    [[nodiscard]] Navigation *navigation() const { return m_services ? m_services->navigation() : nullptr; }

private:
    QPointer<Services> m_services;
};

} // namespace talvora
