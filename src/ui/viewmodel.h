#pragma once

#include "ui/services.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace talvora {

// Base of the screens' view-models: they get the services (and through them
// the one AppState) from their page, `services: Services`.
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

private:
    QPointer<Services> m_services;
};

} // namespace talvora
