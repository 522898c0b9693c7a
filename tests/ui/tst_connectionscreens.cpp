// The connection form (onboarding and settings) and the settings screen's
// header, through their view-models; connecting goes to the test GitHub server.

#include "uitestsupport.h"

#include "ui/connection/connectionsectionsmodel.h"
#include "ui/connection/settingsviewmodel.h"

#include <QSignalSpy>
#include <QTest>

using namespace talvora;
using namespace talvora::testing;

// Plays the user's part on the connection form and the settings header: it sets fields, presses
// return, submits and compares the texts and state that result. Each test builds its own
// `UiHarness`, stores a connection before `start()` where one is needed, and passes the harness's
// services to the view-model before using it. Typed values go from the form through the connection
// attempt into `h.state`, and the tests look at both ends. The two tests that send a request use a
// local test server and wait on the event loop for the outcome.
class TestConnectionScreens : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void submitRuleAndTokenPlaceholder_data();
    void submitRuleAndTokenPlaceholder();
    void fieldsFilledFromStoredSettingsOnlyWhenEmpty();
    void returnKeyMovesFocusThenSubmits();
    void tokenLinksFollowTheServerField();
    void connectSuccessShowsWhatWasStored();
    void connectFailureKeepsTheFields_data();
    void connectFailureKeepsTheFields();
    void settingsHeaderAndVersion();
};

void TestConnectionScreens::submitRuleAndTokenPlaceholder_data()
{
    QTest::addColumn<bool>("storedToken");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("canSubmit");

    QTest::newRow("no token, empty field") << false << QString() << false;
    // Tab, no-break space (U+00A0) and em space (U+2003) all count as blank, so a token pasted as
    // nothing but such characters cannot be submitted.
    QTest::newRow("no token, blanks") << false << QStringLiteral(" \t\u00A0\u2003") << false;
    QTest::newRow("no token, a line break is not a blank") << false << QStringLiteral("\n") << true;
    QTest::newRow("no token, typed") << false << QStringLiteral(" ghp_x ") << true;
    // With a token stored, an empty field means keeping it, so the form can be submitted.
    QTest::newRow("stored token, empty field") << true << QString() << true;
    QTest::newRow("stored token, typed") << true << QStringLiteral("ghp_new") << true;
}

void TestConnectionScreens::submitRuleAndTokenPlaceholder()
{
    QFETCH(bool, storedToken);
    QFETCH(QString, typed);
    QFETCH(bool, canSubmit);

    UiHarness h;
    // The rows without a token store an empty byte array, which has to count as having no token.
    storeConnection(h, AppSettings::defaults(), storedToken ? QByteArray("ghp_stored") : QByteArray());
    h.start();
    ConnectionSectionsModel form;
    form.setServices(h.services.get());
    form.setToken(typed);

    QCOMPARE(form.canSubmit(), canSubmit);
    // The placeholder depends on the stored token alone: the row with both a stored and a typed
    // token still expects the text about keeping the current one.
    QCOMPARE(form.tokenPlaceholder(),
             storedToken ? QStringLiteral("Deja vacío para mantener el actual")
                         : QStringLiteral("github_pat_… o ghp_…"));
}

void TestConnectionScreens::fieldsFilledFromStoredSettingsOnlyWhenEmpty()
{
    UiHarness h;
    storeConnection(h, {QStringLiteral("https://ghe.example.com"), QStringLiteral("acme"), QStringLiteral("mona")},
                    "ghp_stored");
    h.start();
    ConnectionSectionsModel form;
    form.setServices(h.services.get());
    form.setServerURL(QStringLiteral("typed.example.com"));
    // `appear()` fills each field on its own: the typed server stays, while the empty account
    // takes the stored `acme`.
    form.appear();
    QCOMPARE(form.serverURL(), QStringLiteral("typed.example.com"));
    QCOMPARE(form.account(), QStringLiteral("acme"));
    // The stored token is not copied into the form, so the empty field keeps its meaning of
    // leaving the token as it is.
    QCOMPARE(form.token(), QString());

    ConnectionSectionsModel fresh;
    fresh.setServices(h.services.get());
    fresh.appear();
    QCOMPARE(fresh.serverURL(), QStringLiteral("https://ghe.example.com"));
    // The placeholder stays at the public address even when another server is stored.
    QCOMPARE(fresh.serverPlaceholder(), QStringLiteral("https://github.com"));
}

void TestConnectionScreens::returnKeyMovesFocusThenSubmits()
{
    UiHarness h;
    h.start();
    ConnectionSectionsModel form;
    form.setServices(h.services.get());

    // The next focus follows from the field passed in, not from an earlier focus: no field was
    // focused before this call.
    form.returnPressed(ConnectionSectionsModel::Token);
    QCOMPARE(form.focusedField(), ConnectionSectionsModel::Server);
    form.returnPressed(ConnectionSectionsModel::Server);
    QCOMPARE(form.focusedField(), ConnectionSectionsModel::Account);
    // Nothing to submit yet: the last return key does nothing.
    form.returnPressed(ConnectionSectionsModel::Account);
    // No token is stored or typed, so `canSubmit()` is false and focus stays on the last field.
    QVERIFY(!form.isConnecting());
    QCOMPARE(form.focusedField(), ConnectionSectionsModel::Account);

    // A server text with a space fails at once, without any request.
    form.setToken(QStringLiteral("ghp_x"));
    form.setServerURL(QStringLiteral("bad host"));
    form.returnPressed(ConnectionSectionsModel::Account);
    // A return key that does submit also takes the focus away from the fields.
    QCOMPARE(form.focusedField(), ConnectionSectionsModel::None);
    QTRY_VERIFY(!form.isConnecting());
    // The 0 sits where an HTTP status would be, since no server has answered.
    QCOMPARE(form.error(), QStringLiteral("GitHub respondió 0: La URL del servidor no es válida."));
}

void TestConnectionScreens::tokenLinksFollowTheServerField()
{
    UiHarness h;
    h.start();
    ConnectionSectionsModel form;
    form.setServices(h.services.get());

    form.openFineGrained();
    form.setServerURL(QStringLiteral("ghe.example.com/"));
    form.openClassic();
    // The whole list is compared, so each call must open exactly one address, in this order.
    QCOMPARE(h.urlOpener.opened,
             (QList<QUrl>{QUrl(QStringLiteral("https://github.com/settings/personal-access-tokens/new")),
                          QUrl(QStringLiteral(
                                  "https://ghe.example.com/settings/tokens/new?scopes=repo&description=Talvora"))}));
    QCOMPARE(form.tokenFooter(),
             QStringLiteral("Necesita permiso de escritura sobre los secretos: en un token *fine-grained*, "
                            "«Secrets: Read and write» (y «Dependabot secrets», «Codespaces secrets» o "
                            "«Environments» si los usas; «Administration» y «Pages» para los ajustes de "
                            "repositorio); en uno clásico, el scope `repo`."));
    QCOMPARE(form.connectionFooter(),
             QStringLiteral("La cuenta u organización (nombre o URL, p. ej. `https://github.com/mi-org`) es "
                            "opcional y solo filtra la lista de repositorios. Para GitHub Enterprise Server "
                            "indica la URL de tu servidor."));
}

void TestConnectionScreens::connectSuccessShowsWhatWasStored()
{
    test::TestGitHubServer server;
    server.start();
    UiHarness h;
    h.start();
    ConnectionSectionsModel form;
    form.setServices(h.services.get());
    // Connected before `submit()`, so that the signal cannot be missed.
    QSignalSpy connected(&form, &ConnectionSectionsModel::connected);

    const QString serverURL = QString::fromStdString(server.baseURL());
    form.setToken(QString::fromLatin1(test::kDefaultTestToken));
    form.setServerURL(QStringLiteral("ignored.example.com"));
    // An account typed as an address names the server too.
    form.setAccount(serverURL + QStringLiteral("/orgs/acme/teams"));
    form.submit();
    // The form is busy as soon as `submit()` returns, before the event loop has run, and
    // `canSubmit()` is false meanwhile, which rules out a second submission.
    QVERIFY(form.isConnecting());
    QVERIFY(!form.canSubmit());
    QTRY_COMPARE(connected.count(), 1);

    QVERIFY(!form.isConnecting());
    QVERIFY(!form.hasError());
    // After success the token has left the form and is found in the state instead.
    QCOMPARE(form.token(), QString());
    // The fields now show the parsed values: the address in the account field replaced
    // `ignored.example.com`, and of its path `/orgs/acme/teams` only `acme` remains as the
    // account.
    QCOMPARE(form.serverURL(), serverURL);
    QCOMPARE(form.account(), QStringLiteral("acme"));
    QCOMPARE(h.state->token(), QString::fromLatin1(test::kDefaultTestToken));
}

void TestConnectionScreens::connectFailureKeepsTheFields_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("error");
    // The server answers this token with 401. A further failure needs only another row with its
    // token and text.
    QTest::newRow("rejected token") << QStringLiteral("ghp_caducado")
                                    << QStringLiteral("Token inválido o caducado (401).");
}

void TestConnectionScreens::connectFailureKeepsTheFields()
{
    QFETCH(QString, token);
    QFETCH(QString, error);

    test::TestGitHubServer server;
    server.start();
    UiHarness h;
    h.start();
    ConnectionSectionsModel form;
    form.setServices(h.services.get());
    QSignalSpy connected(&form, &ConnectionSectionsModel::connected);

    const QString serverURL = QString::fromStdString(server.baseURL());
    form.setToken(token);
    form.setServerURL(serverURL);
    form.setAccount(QStringLiteral("@acme"));
    form.submit();
    // Waits for the busy flag, because the `connected` signal must not come after a failure.
    QTRY_VERIFY(!form.isConnecting());

    QCOMPARE(connected.count(), 0);
    QCOMPARE(form.error(), error);
    QCOMPARE(form.token(), token);
    QCOMPARE(form.serverURL(), serverURL);
    // The account keeps its `@` as typed: nothing is tidied up in the fields unless connecting
    // succeeds, so the user can correct the input and try again.
    QCOMPARE(form.account(), QStringLiteral("@acme"));
    // A rejected token must not reach the state.
    QVERIFY(h.state->token().isEmpty());
}

void TestConnectionScreens::settingsHeaderAndVersion()
{
    UiHarness h;
    // With no account and no user name the title falls back to a general text, and the subtitle is
    // the host without its port 8443.
    storeConnection(h, {QStringLiteral("https://ghe.example.com:8443"), QString(), QString()}, "ghp_stored");
    h.start();
    SettingsViewModel settings;
    settings.setServices(h.services.get());

    QCOMPARE(settings.accountTitle(), QStringLiteral("Conectado"));
    QCOMPARE(settings.accountSubtitle(), QStringLiteral("ghe.example.com"));
    // The view-model reads the new settings without another `setServices()`: the title becomes the
    // third value, the subtitle the host followed by the account.
    h.state->setSettings({QStringLiteral("https://github.com"), QStringLiteral("acme"), QStringLiteral("mona")});
    QCOMPARE(settings.accountTitle(), QStringLiteral("mona"));
    QCOMPARE(settings.accountSubtitle(), QStringLiteral("github.com/acme"));
    QCOMPARE(settings.versionText(), QStringLiteral("Versión 1.2 (7)"));
    // An empty `AppInfo` gives a question mark for the version and another for the build.
    QCOMPARE(SettingsViewModel::versionText(AppInfo{}), QStringLiteral("Versión ? (?)"));

    // The quota line waits for an answer that carried the headers.
    QVERIFY(!settings.showQuota());
    QSignalSpy quotaChanges(&settings, &SettingsViewModel::quotaChanged);
    // The limit comes first, then what remains. The time is built as local time, so 09:05 is
    // expected in whichever time zone the test runs.
    h.state->setApiQuota(ApiQuota{5000, 4956, QDateTime(QDate(2025, 6, 1), QTime(9, 5), Qt::LocalTime)});
    QCOMPARE(quotaChanges.size(), 1);
    QVERIFY(settings.showQuota());
    QCOMPARE(settings.quotaText(), QStringLiteral("Cuota de la API: 4956 de 5000 · se renueva a las 09:05"));
    // The same instant given in UTC must be turned back into local time. Seconds are dropped, not
    // rounded: 21:40:59 shows as 21:40. A remainder of 0 is still written out.
    QCOMPARE(SettingsViewModel::quotaText(
                     ApiQuota{60, 0, QDateTime(QDate(2025, 6, 1), QTime(21, 40, 59), Qt::LocalTime).toUTC()}),
             QStringLiteral("Cuota de la API: 0 de 60 · se renueva a las 21:40"));

    // Disconnecting closes the confirmation and removes the token from both the state and the
    // store before `disconnect()` returns.
    settings.setConfirmDisconnect(true);
    settings.disconnect();
    QVERIFY(!settings.confirmDisconnect());
    QVERIFY(h.state->token().isEmpty());
    QVERIFY(!h.store.items.contains(TokenAccount));
}

QTEST_MAIN(TestConnectionScreens)
#include "tst_connectionscreens.moc"
