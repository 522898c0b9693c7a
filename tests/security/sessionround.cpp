// A whole session as a user has it, in a process of its own with the real
// credential store and preferences: connect, edit a preset, import .env text,
// apply to every repository, save and quit. Run by tst_security inside a
// temporary keyring with every logging category switched on; the test then
// searches what this process printed and left on disk.
//
// Input (environment): ROUND_SERVER (address), ROUND_TOKEN, ROUND_REPOSITORIES
// (comma-separated), ROUND_TYPED_VALUE, ROUND_IMPORTED_VALUE. Before quitting it
// searches $HOME for the token and the values (the keyring's own files live
// there during the run, and so does the journal) and exits 1 when any is found.

#include "app/appstate.h"
#include "model/envimport.h"
#include "model/keychainstore.h"
#include "model/preferences.h"
#include "ui/appidentity.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

using namespace talvora;

namespace {

QString input(const char *name)
{
    return qEnvironmentVariable(name);
}

// Files under `root` holding any of `needles` as bytes.
QStringList filesHolding(const QString &root, const QList<QByteArray> &needles)
{
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue; // sockets and the like
        const QByteArray bytes = file.readAll();
        for (const QByteArray &needle : needles) {
            if (bytes.contains(needle)) {
                found << path;
                break;
            }
        }
    }
    return found;
}

void say(const QString &line)
{
    std::fprintf(stdout, "round: %s\n", qPrintable(line));
    std::fflush(stdout);
}

QCoro::Task<int> session(AppState &state)
{
    const QString token = input("ROUND_TOKEN");
    const QString typed = input("ROUND_TYPED_VALUE");
    const QString imported = input("ROUND_IMPORTED_VALUE");

    co_await state.connect(token, input("ROUND_SERVER"), QString());
    say(QStringLiteral("connected, %1 repositories in the catalogue").arg(state.repositories().size()));

    state.addSet();
    SecretSet preset = state.secretSets().constLast();
    preset.name = QStringLiteral("Producción");
    preset.secrets = {SecretItem{QUuid::createUuid(), QStringLiteral("api_key"), typed}};
    preset.repositories = input("ROUND_REPOSITORIES").split(u',');
    preset.repositorySettings = RepositorySettings::presetDefault();
    preset.pages = PagesSettings{};
    state.setPreset(preset.id, preset);

    const QString envText = QStringLiteral("# importado\nexport DB_URL=\"%1\"\nEMPTY=\n").arg(imported);
    mergeImportedSecrets(preset, parseEnvText(envText));
    // A line without a value leaves a secret that nothing applies until it has
    // one: removed here, as the editor asks.
    preset.secrets.removeIf([](const SecretItem &secret) { return secret.value.isEmpty(); });
    state.setPreset(preset.id, preset);
    say(QStringLiteral("preset with %1 secrets").arg(preset.secrets.size()));

    co_await state.uploadEngine().start(preset.id);
    say(QStringLiteral("applied, %1 failed").arg(state.uploadEngine().failedRepositories().size()));
    state.saveNow();
    co_return state.uploadEngine().failedRepositories().isEmpty() ? 0 : 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QString::fromLatin1(identity::organizationName));
    QCoreApplication::setApplicationName(QString::fromLatin1(identity::applicationName));

    KeychainCredentialStore store;
    SettingsPreferences preferences;
    int code = 3;
    {
        AppState state(store, preferences);
        // As the application does: the journal in the data folder, searched with the rest.
        state.journal().open(Journal::defaultPath());
        QTimer::singleShot(0, &app, [&] {
            [](AppState &state, int &code) -> QCoro::Task<> {
                try {
                    code = co_await session(state);
                } catch (const std::exception &error) {
                    say(QStringLiteral("failed: %1").arg(QString::fromUtf8(error.what())));
                    code = 4;
                }
                QCoreApplication::exit(0);
            }(state, code);
        });
        QCoreApplication::exec();
    }

    const QList<QByteArray> needles = {input("ROUND_TOKEN").toUtf8(), input("ROUND_TYPED_VALUE").toUtf8(),
                                       input("ROUND_IMPORTED_VALUE").toUtf8()};
    const QStringList leaks = filesHolding(QDir::homePath(), needles);
    for (const QString &path : leaks)
        say(QStringLiteral("found in the clear: %1").arg(path));
    say(QStringLiteral("done"));
    return leaks.isEmpty() ? code : 1;
}
