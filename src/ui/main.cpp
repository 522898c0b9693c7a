// Composition root: builds the network manager, the credential store, the
// preferences, the one AppState and the platform services, hands them to QML
// and shows the root screen.

#include "app/appstate.h"
#include "model/keychainstore.h"
#include "model/preferences.h"
#include "ui/platform.h"
#include "ui/services.h"
#include "ui/talvoraapp.h"

#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>

Q_IMPORT_QML_PLUGIN(TalvoraPlugin)

int main(int argc, char *argv[])
{
    using namespace talvora;

    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Talvora"));
    QGuiApplication::setOrganizationName(QStringLiteral("Talvora"));
    QGuiApplication::setApplicationVersion(QStringLiteral(TALVORA_VERSION));
    QQuickStyle::setStyle(QStringLiteral("Material"));

    QNetworkAccessManager network;
    network.setTransferTimeout(60000);
    network.setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    KeychainCredentialStore store;
    SettingsPreferences preferences;
    AppState state(store, preferences);
    state.setNetworkAccessManager(&network);

    DesktopUrlOpener urlOpener;
    NoHaptics haptics;
    SystemClock clock;
    ApplicationScenePhase scenePhase;
    TalvoraApp talvora(state, scenePhase);
    Services services(state, urlOpener, haptics, clock,
                      AppInfo{QStringLiteral(TALVORA_VERSION), QStringLiteral(TALVORA_BUILD_NUMBER)});
    SystemPasteboard pasteboard;
    QuickTextFilePicker filePicker;
    services.setPasteboard(&pasteboard);
    services.setFilePicker(&filePicker);

    QQmlApplicationEngine engine;
    Services::attach(engine, services);
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Talvora/Main.qml")));
    return app.exec();
}
