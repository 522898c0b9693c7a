// Composition root: builds the network manager, the credential store, the
// preferences, the one AppState and the platform services, hands them to QML
// and shows the root screen.

#include "app/appstate.h"
#include "model/keychainstore.h"
#include "model/preferences.h"
#include "ui/appidentity.h"
#include "ui/platform.h"
#include "ui/services.h"
#include "ui/talvoraapp.h"
#include "ui/windowmemory.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QNetworkAccessManager>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTranslator>

#include <optional>

Q_IMPORT_QML_PLUGIN(TalvoraPlugin)

namespace {

using namespace talvora;

void setIdentity()
{
    QCoreApplication::setOrganizationName(QString::fromLatin1(identity::organizationName));
    QCoreApplication::setApplicationName(QString::fromLatin1(identity::applicationName));
    QCoreApplication::setApplicationVersion(QStringLiteral(TALVORA_VERSION));
}

// The command line parser's own texts, in the application's language.
class CommandLineTexts final : public QTranslator
{
public:
    [[nodiscard]] bool isEmpty() const override { return false; }

    [[nodiscard]] QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        static const QHash<QByteArray, QString> texts{
                {"Usage: %1", QStringLiteral("Uso: %1")},
                {"Options:", QStringLiteral("Opciones:")},
                {"Arguments:", QStringLiteral("Argumentos:")},
                {"Displays help on commandline options.", QStringLiteral("Muestra esta ayuda y termina.")},
                {"[options]", QStringLiteral("[opciones]")},
                {"Displays help including Qt specific options.",
                 QStringLiteral("Muestra esta ayuda con las opciones propias de Qt y termina.")},
                {"Displays version information.", QStringLiteral("Muestra la versión y termina.")},
                {"Unknown option '%1'.", QStringLiteral("Opción desconocida: «%1».")},
                {"Unknown options: %1.", QStringLiteral("Opciones desconocidas: %1.")},
                {"Missing value after '%1'.", QStringLiteral("Falta un valor después de «%1».")},
                {"Unexpected value after '%1'.", QStringLiteral("Sobra el valor después de «%1».")},
                {"Unexpected argument '%1'.", QStringLiteral("Argumento inesperado: «%1».")},
        };
        if (qstrcmp(context, "QCommandLineParser") != 0)
            return {};
        return texts.value(QByteArray(sourceText));
    }
};

void describeOptions(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QStringLiteral("Gestiona a la vez los secretos, los ajustes de pull requests y de "
                                                    "GitHub Pages de muchos repositorios de GitHub."));
    parser.addHelpOption();
    parser.addVersionOption();
}

// --help and --version are answered without a window, so they work with no
// display. Returns the exit code when one of them was given.
std::optional<int> answerWithoutWindow(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser probe;
    describeOptions(probe);
    // Qt's own options (-platform, -style, …) are unknown here; only the
    // window's pass below reports unknown options.
    (void)probe.parse(arguments);
    if (!probe.isSet(QStringLiteral("help")) && !probe.isSet(QStringLiteral("help-all"))
        && !probe.isSet(QStringLiteral("version")))
        return std::nullopt;

    QCoreApplication console(argc, argv);
    setIdentity();
    CommandLineTexts texts;
    QCoreApplication::installTranslator(&texts);
    QCommandLineParser parser;
    describeOptions(parser);
    parser.process(console); // prints the help or the version and exits
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (const std::optional<int> code = answerWithoutWindow(argc, argv))
        return *code;

    KeychainStore::useKeyringBus(); // before any D-Bus connection or thread
    QGuiApplication app(argc, argv);
    setIdentity();
    // The desktop entry's name; the credential store's service follows it.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(identity::desktopFileName));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/talvora/icons/app.talvora.Talvora.svg")));
    CommandLineTexts texts;
    QCoreApplication::installTranslator(&texts);
    {
        QCommandLineParser parser;
        describeOptions(parser);
        parser.process(app); // unknown options end the program with a message
    }
    QCoreApplication::removeTranslator(&texts);
    QQuickStyle::setStyle(QStringLiteral("Material"));

    QNetworkAccessManager network;
    network.setTransferTimeout(60000);
    network.setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    KeychainCredentialStore store;
    SettingsPreferences preferences;
    AppState state(store, preferences);
    state.setNetworkAccessManager(&network);
    // A journal that cannot be opened says so in its alert; the app starts all the same.
    state.journal().open(Journal::defaultPath());

    DesktopUrlOpener urlOpener;
    NoHaptics haptics;
    SystemWaitClock clock;
    ApplicationScenePhase scenePhase;
    TalvoraApp talvora(state, scenePhase);
    Services services(state, urlOpener, haptics, clock,
                      AppInfo{QStringLiteral(TALVORA_VERSION), QStringLiteral(TALVORA_BUILD_NUMBER)});
    SystemPasteboard pasteboard;
    QuickTextFilePicker filePicker;
    services.setPasteboard(&pasteboard);
    services.setFilePicker(&filePicker);
    QuickTextFileSaver fileSaver;
    services.setFileSaver(&fileSaver);

    QQmlApplicationEngine engine;
    Services::attach(engine, services);
    QObject::connect(
            &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
            Qt::QueuedConnection);
    // The window comes back as it was left; it is remembered when the
    // application ends, however that happens through the event loop.
    WindowMemory windowMemory(preferences);
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreated, &app,
                     [&windowMemory](QObject *root, const QUrl &) {
                         if (auto *window = qobject_cast<QQuickWindow *>(root))
                             windowMemory.restore(window);
                     });
    QObject::connect(&app, &QGuiApplication::aboutToQuit, &windowMemory, &WindowMemory::save);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Talvora/Main.qml")));
    return app.exec();
}
