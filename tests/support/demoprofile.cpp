// Writes the demo profile the application starts from: the demo token and the
// sample presets in the credential store (the token read back to prove the
// store works) and the demo server's address in the preferences, exactly where
// the application looks for them.
// Run it inside the demo's temporary profile and keyring only.
//
//   talvora_demoprofile SERVER_ADDRESS

#include "democatalogue.h"
#include "demopresets.h"
#include "model/credentialstore.h"
#include "model/keychainstore.h"
#include "model/preferences.h"
#include "model/records.h"
#include "ui/appidentity.h"

#include <QCoreApplication>
#include <QUrl>

#include <cstdio>

using namespace talvora;

int main(int argc, char *argv[])
{
    KeychainStore::useKeyringBus();
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QString::fromLatin1(identity::organizationName));
    QCoreApplication::setApplicationName(QString::fromLatin1(identity::applicationName));
    // The credential store's service follows the desktop file name, as in the application.
    app.setProperty("desktopFileName", QString::fromLatin1(identity::desktopFileName));

    const QStringList arguments = QCoreApplication::arguments();
    const QUrl server(arguments.value(1), QUrl::StrictMode);
    if (arguments.size() != 2 || !server.isValid() || server.host().isEmpty()) {
        std::fputs("usage: talvora_demoprofile SERVER_ADDRESS\n", stderr);
        return 2;
    }

    const QByteArray token(test::demo::kToken);
    try {
        KeychainStore::save(token, TokenAccount);
        if (KeychainStore::read(TokenAccount) != token) {
            std::fputs("talvora_demoprofile: the credential store did not give the token back\n", stderr);
            return 1;
        }
        KeychainStore::save(encodePresets(test::demo::samplePresets(QDateTime::currentDateTimeUtc())),
                            SecretSetsAccount);
    } catch (const Error &error) {
        std::fprintf(stderr, "talvora_demoprofile: %s\n", qPrintable(error.errorDescription()));
        return 1;
    }
    SettingsPreferences preferences;
    preferences.setData(
            encodeSettings(AppSettings{arguments.at(1), QString(), QString::fromLatin1(test::demo::kUserLogin)}),
            SettingsKey);
    return 0;
}
