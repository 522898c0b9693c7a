#include "services.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace talvora {

namespace {
constexpr auto servicesProperty = "_talvora_services";
}

Services::Services(AppState &state, UrlOpener &urlOpener, Haptics &haptics, Clock &clock, AppInfo info, QObject *parent)
    : QObject(parent),
      m_state(state),
      m_urlOpener(urlOpener),
      m_haptics(haptics),
      m_clock(clock),
      m_info(std::move(info)),
      m_navigation(state, state.uploadEngine())
{ }

void Services::attach(QQmlEngine &engine, Services &services)
{
    QJSEngine::setObjectOwnership(&services, QJSEngine::CppOwnership);
    engine.setProperty(servicesProperty, QVariant::fromValue(&services));
}

Services *Services::create(QQmlEngine *engine, QJSEngine *)
{
    auto *services = engine->property(servicesProperty).value<Services *>();
    if (!services)
        qFatal("Services::attach was not called for this QML engine");
    return services;
}

} // namespace talvora
