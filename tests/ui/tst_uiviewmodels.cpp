// The screens' rules, through their view-models over a real AppState with
// in-memory storage and, where a request is made, the test GitHub server.

#include "uitestsupport.h"

#include "ui/connection/connectionsectionsmodel.h"
#include "ui/components/iconcatalog.h"
#include "ui/presets/importenvviewmodel.h"
#include "ui/presets/preseteditorviewmodel.h"
#include "ui/presets/presetlistviewmodel.h"
#include "ui/components/relativetime.h"
#include "ui/repositories/repositoriesviewmodel.h"
#include "ui/repositories/repositoryselectionviewmodel.h"
#include "ui/rootviewmodel.h"
#include "ui/presets/secreteditorviewmodel.h"
#include "ui/connection/settingsviewmodel.h"
#include "ui/talvoraapp.h"
#include "ui/upload/uploadstatus.h"
#include "ui/upload/uploadviewmodel.h"

#include "model/preferences.h"
#include "model/records.h"

#include <QAbstractItemModelTester>
#include <QRawFont>
#include <QSignalSpy>
#include <QTest>

// Runs the view-models without any view: a test seeds a harness, attaches a view-model to its
// services, calls what a user's gesture would call and compares texts, flags and stored state.
// Stored data has to be in the fake preferences or secret store before start(), while most other
// state is set directly on the running AppState. Clock, clipboard, file picker, haptics and URL
// opener belong to the harness, so a test can steer or count them. List models are also observed
// through signal spies and Qt's model tester, because which rows change matters as much as the
// final content. The metatype declarations let these types travel as test data columns, which
// QTest carries in variants.
Q_DECLARE_METATYPE(talvora::SecretSet)
Q_DECLARE_METATYPE(talvora::UploadResult::Status::Kind)
Q_DECLARE_METATYPE(talvora::UploadStatus::Kind)

using namespace talvora;
using namespace talvora::testing;

namespace {

// The preferences key the application state reads its connection settings from. If the two
// differed, the tests that store a connection would start with default settings and fail on the
// server or account they expect.
const QString settingsKey = QStringLiteral("settings");

// Seeds a stored connection. Call it before start(), as the tests here do, since the values stand
// in for what an earlier session left behind. Settings go to the preferences and the token to the
// separate secret store, so either can be present without the other.
void storeConnection(UiHarness &h, const AppSettings &settings, const QByteArray &token)
{
    h.preferences.values.insert(settingsKey, encodeSettings(settings));
    // An empty token leaves no item at all, so the state under test is "no token stored" and not
    // "an empty token stored".
    if (!token.isEmpty())
        h.store.items.insert(TokenAccount, token);
}

// Builds a catalogue entry from its full name alone. The owner is whatever precedes the first
// slash: "acme/tool" gives "acme", "/tool" gives an empty owner, and a name without a slash
// becomes its own owner.
Repository repository(const QString &fullName, bool isPrivate = false)
{
    // The counter lives as long as the process, so entries built in different tests or data rows
    // never share an id. Two catalogues built from the same names therefore have the same names
    // but different ids, as a test that reloads the catalogue has to expect.
    static qint64 nextId = 1;
    Repository r;
    r.id = nextId++;
    r.fullName = fullName;
    r.isPrivate = isPrivate;
    r.owner.login = fullName.section(u'/', 0, 0);
    return r;
}

// Keeps the order of the names, which matters because the search tests compare results in
// catalogue order.
QList<Repository> catalogue(const QStringList &names)
{
    QList<Repository> list;
    for (const QString &name : names)
        list.append(repository(name));
    return list;
}

// The inverse of catalogue(): reduces entries to their names so that a whole result list can be
// compared in one step, order included.
QStringList fullNames(const QList<Repository> &repositories)
{
    QStringList names;
    for (const Repository &r : repositories)
        names.append(r.fullName);
    return names;
}

// A connected state (no request is made) with one preset whose repositories
// are `selection` and the given catalogue.
QUuid startWithPreset(UiHarness &h, const QStringList &names, const QStringList &selection)
{
    // The state is filled after start() and directly, so nothing has to be encoded into the fake
    // storage first. The returned identifier is the one the local preset was constructed with, and
    // the copy held by the state keeps it, so callers can look the preset up or open a screen on
    // it.
    h.start();
    SecretSet set;
    set.name = QStringLiteral("Deploy");
    set.repositories = selection;
    h.state->setSecretSets({set});
    h.state->setRepositories(catalogue(names));
    return set.id;
}

// Brings the default locale back when a test changes it.
struct LocaleGuard
{
    // A default-constructed QLocale is a copy of the current default, so the guard has to be
    // created before the test calls QLocale::setDefault(). Created afterwards, it would save and
    // restore the changed locale.
    QLocale saved;
    // Restoring in the destructor matters because a failing QCOMPARE returns from the test
    // function at once; a plain statement at the end would be skipped and the locale would leak
    // into later tests.
    ~LocaleGuard() { QLocale::setDefault(saved); }
};

// One upload line that differs only in its status. The name is fixed to API_KEY, which the row
// tests later expect to read back from the model.
UploadResult line(UploadResult::Status status)
{
    UploadResult result;
    result.name = QStringLiteral("API_KEY");
    result.status = std::move(status);
    return result;
}

} // namespace

// QTest calls the private slots in the order they are declared. The tests share no fixture: each
// builds its own objects on the stack, so they can be run alone or reordered, and only the id
// counter in repository() survives from one to the next.
class TestViewModels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A slot whose name ends in _data fills the table for the slot of the same name without the
    // suffix, which then runs once per row. The two names have to stay in step, or the test runs
    // without its data and QFETCH fails.
    void submitRuleAndTokenPlaceholder_data();
    void submitRuleAndTokenPlaceholder();
    void fieldsFilledFromStoredSettingsOnlyWhenEmpty();
    void returnKeyMovesFocusThenSubmits();
    void tokenLinksFollowTheServerField();
    void connectSuccessShowsWhatWasStored();
    void connectFailureKeepsTheFields_data();
    void connectFailureKeepsTheFields();
    void settingsHeaderAndVersion();
    void uploadSummaryAndCounts();
    void lineStatusLooks_data();
    void lineStatusLooks();
    void uploadRowsChangeOneRowAtATime();
    void uploadRetryTitleOutcomeAndHaptics();
    void uploadPauseBannerCountsDown();
    void pausedRunGoesOnBehindTheListBanner();
    void setRowTexts();
    void setRowsFollowEveryKindOfChange_data();
    void setRowsFollowEveryKindOfChange();
    void deletionConfirmation();
    void catalogueLoadedWhenShownEmpty();
    void rootSavesOnPresetChangesAndLeavingTheForeground();
    void storageAlertDismissal();
    void everySymbolHasAGlyph();
    void secretNameMessages_data();
    void secretNameMessages();
    void secretValueForms_data();
    void secretValueForms();
    void secretEditorChangesPasteAndCancel();
    void secretRowTexts_data();
    void secretRowTexts();
    void secretRowsTitlesAndWarnings();
    void editorFormRowsFollowBothLists();
    void editorVariablesSection();
    void importAsVariables();
    void importPreviewAndEnabling_data();
    void importPreviewAndEnabling();
    void importMergesIntoThePreset();
    void importFromPickedFile();
    void editorBottomBar_data();
    void editorBottomBar();
    void applyConfirmationTexts_data();
    void applyConfirmationTexts();
    void editorSettingsSections();
    void editorRepositoriesAndActions();
    void repositorySearch_data();
    void repositorySearch();
    void manualCandidate_data();
    void manualCandidate();
    void toggleSelection_data();
    void toggleSelection();
    void selectAllResultsAndClear();
    void catalogueHeaderFooterAndOverlay_data();
    void catalogueHeaderFooterAndOverlay();
    void resultRowsFollowWithoutReset();
    void rowNamesSplitAtTheFirstSlash_data();
    void rowNamesSplitAtTheFirstSlash();
    void pullToRefreshWaitsForTheLoad();
};

// The rule in the table: without a stored token the field needs something other than blanks, and
// with one an empty field is enough, because it means keeping the current token.
void TestViewModels::submitRuleAndTokenPlaceholder_data()
{
    QTest::addColumn<bool>("storedToken");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("canSubmit");

    QTest::newRow("no token, empty field") << false << QString() << false;
    // Blanks include the tab, the no-break space U+00A0 and the em space U+2003, not only the
    // ASCII space. A field holding nothing else counts as empty.
    QTest::newRow("no token, blanks") << false << QStringLiteral(" \t\u00A0\u2003") << false;
    // The line break is deliberately outside the set of blanks, so a field holding only that
    // already counts as typed. The search and candidate tests further down keep to the same
    // definition.
    QTest::newRow("no token, a line break is not a blank") << false << QStringLiteral("\n") << true;
    QTest::newRow("no token, typed") << false << QStringLiteral(" ghp_x ") << true;
    QTest::newRow("stored token, empty field") << true << QString() << true;
    QTest::newRow("stored token, typed") << true << QStringLiteral("ghp_new") << true;
}

void TestViewModels::submitRuleAndTokenPlaceholder()
{
    QFETCH(bool, storedToken);
    QFETCH(QString, typed);
    QFETCH(bool, canSubmit);

    UiHarness h;
    // Default settings are stored in both cases, so the token is the only thing that varies
    // between the rows. The empty byte array makes storeConnection() skip the token item.
    storeConnection(h, AppSettings::defaults(), storedToken ? QByteArray("ghp_stored") : QByteArray());
    h.start();
    ConnectionSectionsModel form;
    form.setServices(h.services.get());
    form.setToken(typed);

    QCOMPARE(form.canSubmit(), canSubmit);
    // The placeholder depends on the stored token and not on what was typed: it either offers to
    // leave the field empty to keep the current token, or shows the two token prefixes.
    QCOMPARE(form.tokenPlaceholder(),
             storedToken ? QStringLiteral("Deja vacío para mantener el actual")
                         : QStringLiteral("github_pat_… o ghp_…"));
}

// Checks that appear() fills only the fields that are still empty. Otherwise a form shown again
// would overwrite what the user had begun to type.
void TestViewModels::fieldsFilledFromStoredSettingsOnlyWhenEmpty()
{
    UiHarness h;
    // The three values are the server, the account filter and a user name. The settings header
    // test shows the last one as the title of the connected account.
    storeConnection(h, {QStringLiteral("https://ghe.example.com"), QStringLiteral("acme"), QStringLiteral("mona")},
                    "ghp_stored");
    h.start();
    ConnectionSectionsModel form;
    form.setServices(h.services.get());
    // Typed before appear(), which is the order that matters here: the stored server must not
    // replace it, while the untouched account field still receives "acme".
    form.setServerURL(QStringLiteral("typed.example.com"));
    form.appear();
    QCOMPARE(form.serverURL(), QStringLiteral("typed.example.com"));
    QCOMPARE(form.account(), QStringLiteral("acme"));
    // A stored token is never copied into the field. The form only reveals through its placeholder
    // that one exists.
    QCOMPARE(form.token(), QString());

    // A second form with untouched fields shows the other half of the rule: here the stored server
    // does reach the field.
    ConnectionSectionsModel fresh;
    fresh.setServices(h.services.get());
    fresh.appear();
    QCOMPARE(fresh.serverURL(), QStringLiteral("https://ghe.example.com"));
    QCOMPARE(fresh.serverPlaceholder(), QStringLiteral("https://github.com"));
}

// The return key walks from token to server to account, and on the last field it submits instead
// of moving on. No test server is started, so the test has to reach its end without any answer
// from the network.
void TestViewModels::returnKeyMovesFocusThenSubmits()
{
    UiHarness h;
    h.start();
    ConnectionSectionsModel form;
    form.setServices(h.services.get());

    form.returnPressed(ConnectionSectionsModel::Token);
    QCOMPARE(form.focusedField(), ConnectionSectionsModel::Server);
    form.returnPressed(ConnectionSectionsModel::Server);
    QCOMPARE(form.focusedField(), ConnectionSectionsModel::Account);
    // Nothing to submit yet: the last return key does nothing.
    form.returnPressed(ConnectionSectionsModel::Account);
    // With neither a stored nor a typed token the submit rule refuses, so the focus stays where it
    // was and no connection attempt begins.
    QVERIFY(!form.isConnecting());
    QCOMPARE(form.focusedField(), ConnectionSectionsModel::Account);

    // A server text with a space fails at once, without any request.
    form.setToken(QStringLiteral("ghp_x"));
    // The token typed just before makes the form submittable, so this time the return key gets
    // past the submit rule and the failure can only come from the server text.
    form.setServerURL(QStringLiteral("bad host"));
    form.returnPressed(ConnectionSectionsModel::Account);
    // An accepted submit takes the focus off every field, unlike the refused one above, which left
    // it on the account.
    QCOMPARE(form.focusedField(), ConnectionSectionsModel::None);
    // QTRY_VERIFY keeps the event loop running until the attempt has ended, so the check holds
    // whether the error is delivered at once or through a later event.
    QTRY_VERIFY(!form.isConnecting());
    QCOMPARE(form.error(), QStringLiteral("GitHub respondió 0: La URL del servidor no es válida."));
}

// Both links are built from the current text of the server field, not from stored settings, so
// they follow the field while the user types.
void TestViewModels::tokenLinksFollowTheServerField()
{
    UiHarness h;
    h.start();
    ConnectionSectionsModel form;
    form.setServices(h.services.get());

    // The server field is still empty, so the link falls back to github.com, the same server the
    // placeholder names.
    form.openFineGrained();
    form.setServerURL(QStringLiteral("ghe.example.com/"));
    form.openClassic();
    QCOMPARE(h.urlOpener.opened,
             (QList<QUrl>{QUrl(QStringLiteral("https://github.com/settings/personal-access-tokens/new")),
                          QUrl(QStringLiteral(
                                  "https://ghe.example.com/settings/tokens/new?scopes=repo&description=Talvora"))}));
    // The footers are compared as raw text, so the asterisks and backticks that mark emphasis and
    // code are part of the expected value.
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

// Follows a connection that succeeds: the form gives up what was typed and shows the normalized
// values that were stored, and the token moves from the field into the application state.
void TestViewModels::connectSuccessShowsWhatWasStored()
{
    test::TestGitHubServer server;
    server.start();
    UiHarness h;
    h.start();
    ConnectionSectionsModel form;
    form.setServices(h.services.get());
    QSignalSpy connected(&form, &ConnectionSectionsModel::connected);

    // The address is read after start(), because the test server runs locally and its address
    // belongs to the running instance.
    const QString serverURL = QString::fromStdString(server.baseURL());
    form.setToken(QString::fromLatin1(test::kDefaultTestToken));
    // This host is never used. The address typed as the account carries a server of its own, which
    // takes precedence, and the server field shows that one afterwards.
    form.setServerURL(QStringLiteral("ignored.example.com"));
    // An account typed as an address names the server too.
    form.setAccount(serverURL + QStringLiteral("/orgs/acme/teams"));
    form.submit();
    // Checked before the event loop runs again, so the request cannot have finished yet. A form
    // that is connecting refuses a second submit even though its token field is filled.
    QVERIFY(form.isConnecting());
    QVERIFY(!form.canSubmit());
    // Waiting for the signal, not for isConnecting(), proves that the form announced its success.
    // Exactly one signal is expected.
    QTRY_COMPARE(connected.count(), 1);

    QVERIFY(!form.isConnecting());
    QVERIFY(!form.hasError());
    // The field is emptied once the token is stored, so the secret does not linger in the form.
    QCOMPARE(form.token(), QString());
    QCOMPARE(form.serverURL(), serverURL);
    // Only the organization survives from the typed address: of "/orgs/acme/teams" the account
    // keeps "acme", and the address before it became the server.
    QCOMPARE(form.account(), QStringLiteral("acme"));
    QCOMPARE(h.state->token(), QString::fromLatin1(test::kDefaultTestToken));
}

// The table pairs a token with the message the form must show, so a further kind of rejection only
// needs another row.
void TestViewModels::connectFailureKeepsTheFields_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("error");
    QTest::newRow("rejected token") << QStringLiteral("ghp_caducado")
                                    << QStringLiteral("Token inválido o caducado (401).");
}

// The counterpart of the successful case: after a rejection the user must be able to correct one
// field without typing the others again.
void TestViewModels::connectFailureKeepsTheFields()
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
    // The leading @ would not be part of a stored account, so finding it unchanged below shows
    // that a failed attempt does not write normalized values back into the fields.
    form.setAccount(QStringLiteral("@acme"));
    form.submit();
    QTRY_VERIFY(!form.isConnecting());

    // The count is read only after isConnecting() has gone back to false. Read earlier, zero would
    // prove nothing, because the answer might still be on its way.
    QCOMPARE(connected.count(), 0);
    QCOMPARE(form.error(), error);
    QCOMPARE(form.token(), token);
    QCOMPARE(form.serverURL(), serverURL);
    QCOMPARE(form.account(), QStringLiteral("@acme"));
    // The rejected token never becomes the token of the state, so a failed attempt cannot replace
    // a connection or create a broken one.
    QVERIFY(h.state->token().isEmpty());
}

// Covers the account header, the version text and the quota line, then disconnects last, because
// that removes the token the rest of the screen depends on.
void TestViewModels::settingsHeaderAndVersion()
{
    UiHarness h;
    // Neither account nor user name is stored, which selects the fallback texts: the title becomes
    // a plain "Conectado", and the subtitle is the host alone, without the port 8443.
    storeConnection(h, {QStringLiteral("https://ghe.example.com:8443"), QString(), QString()}, "ghp_stored");
    h.start();
    SettingsViewModel settings;
    settings.setServices(h.services.get());

    QCOMPARE(settings.accountTitle(), QStringLiteral("Conectado"));
    QCOMPARE(settings.accountSubtitle(), QStringLiteral("ghe.example.com"));
    // Changes the settings while the view-model is attached. The header has to follow, with the
    // user name as its title and the account appended to the host, as in "github.com/acme".
    h.state->setSettings({QStringLiteral("https://github.com"), QStringLiteral("acme"), QStringLiteral("mona")});
    QCOMPARE(settings.accountTitle(), QStringLiteral("mona"));
    QCOMPARE(settings.accountSubtitle(), QStringLiteral("github.com/acme"));
    QCOMPARE(settings.versionText(), QStringLiteral("Versión 1.2 (7)"));
    // An AppInfo without values gives a question mark for the version and another for the build,
    // so the text keeps its form.
    QCOMPARE(SettingsViewModel::versionText(AppInfo{}), QStringLiteral("Versión ? (?)"));

    // The quota line waits for an answer that carried the headers.
    QVERIFY(!settings.showQuota());
    // Created before the quota is set, so the single signal counted below belongs to the arrival
    // of the first quota.
    QSignalSpy quotaChanges(&settings, &SettingsViewModel::quotaChanged);
    // The values are the limit, what remains of it and the moment of renewal. The text turns the
    // first two around: 4956 of 5000. The time is given in local time because that is how it is
    // displayed.
    h.state->setApiQuota(ApiQuota{5000, 4956, QDateTime(QDate(2025, 6, 1), QTime(9, 5), Qt::LocalTime)});
    QCOMPARE(quotaChanges.size(), 1);
    QVERIFY(settings.showQuota());
    QCOMPARE(settings.quotaText(), QStringLiteral("Cuota de la API: 4956 de 5000 · se renueva a las 09:05"));
    // Passing the renewal time in UTC checks that it is converted back to local time. The seconds
    // are cut off and not rounded: 21:40:59 is shown as 21:40.
    QCOMPARE(SettingsViewModel::quotaText(
                     ApiQuota{60, 0, QDateTime(QDate(2025, 6, 1), QTime(21, 40, 59), Qt::LocalTime).toUTC()}),
             QStringLiteral("Cuota de la API: 0 de 60 · se renueva a las 21:40"));

    // Opens the confirmation as the screen would. Disconnecting has to close it again, besides
    // clearing the token from both the running state and the secret store.
    settings.setConfirmDisconnect(true);
    settings.disconnect();
    QVERIFY(!settings.confirmDisconnect());
    QVERIFY(h.state->token().isEmpty());
    QVERIFY(!h.store.items.contains(TokenAccount));
}

// Covers the sentence that sums up a run and the single status derived for each repository from
// its lines.
void TestViewModels::uploadSummaryAndCounts()
{
    using S = UploadResult::Status;
    // 3 repositories of 4 lines; 5 finished: 2 created, 3 updated.
    QList<RepositoryUpload> uploads = {
            {QStringLiteral("a/one"),
             {line(S::created()), line(S::created()), line(S::updated()), line(S::updated())},
             {}},
            {QStringLiteral("a/two"),
             {line(S::updated()), line(S::running()), line(S::pending()), line(S::pending())},
             {}},
            {QStringLiteral("a/three"),
             {line(S::pending()), line(S::pending()), line(S::pending()), line(S::pending())},
             {}},
    };
    // The second argument says that the run is in progress, which adds the "5 de 12" part.
    // Finished lines are the 2 created plus the 3 updated ones; the running line and the pending
    // ones only count towards the total.
    QCOMPARE(UploadViewModel::summaryText(uploads, true),
             QStringLiteral("3 repositorios · 5 de 12 · 2 creado(s) · 3 actualizado(s)"));

    const QList<RepositoryUpload> one = {{QStringLiteral("a/one"), {line(S::updated()), line(S::updated())}, {}}};
    // A finished run drops the progress part, and outcomes with a count of zero are left out: two
    // updated lines in one repository give just those two pieces, with the noun in the singular.
    QCOMPARE(UploadViewModel::summaryText(one, false), QStringLiteral("1 repositorio · 2 actualizado(s)"));
    QCOMPARE(UploadViewModel::summaryText({}, false), QStringLiteral("0 repositorios"));

    // A repository that failed as a whole counts its lines as failed.
    const QString notSent = QStringLiteral("No se envió");
    // The second repository has an error of its own and two lines that were never sent. The lines
    // carry the failed status, so they appear in the summary as "2 con error" beside the one line
    // that was created.
    const QList<RepositoryUpload> failed = {
            {QStringLiteral("a/one"), {line(S::created())}, {}},
            {QStringLiteral("a/two"),
             {line(S::failed(notSent)), line(S::failed(notSent))},
             QStringLiteral("Sin clave")},
    };
    QCOMPARE(UploadViewModel::summaryText(failed, false), QStringLiteral("2 repositorios · 1 creado(s) · 2 con error"));
    QCOMPARE(UploadStatus::of(failed[1]), UploadStatus::Failed);
    // One running line is enough to make the whole repository running, even though it also has an
    // updated line and two pending ones.
    QCOMPARE(UploadStatus::of(uploads[1]), UploadStatus::Running);
    // A repository whose lines all succeeded is Done, whether they were created or updated.
    // Created and Updated are statuses of lines only.
    QCOMPARE(UploadStatus::of(uploads[0]), UploadStatus::Done);
    QCOMPARE(UploadStatus::of(failed[0]), UploadStatus::Done);
    // With no lines the result is Done even though an error text is set, which shows that this
    // status is worked out from the lines and not from the error.
    QCOMPARE(UploadStatus::of({QStringLiteral("a/x"), {}, QStringLiteral("e")}), UploadStatus::Done);
    const QList<RepositoryUpload> finishedWithFailure = {
            {QStringLiteral("a/one"), {line(S::created()), line(S::failed(QStringLiteral("x")))}, {}}};
    // A single failed line outweighs the successful ones once nothing is left to run.
    QCOMPARE(UploadStatus::of(finishedWithFailure[0]), UploadStatus::Failed);
}

// Each line status as every screen shows it.
void TestViewModels::lineStatusLooks_data()
{
    using Line = UploadResult::Status::Kind;
    // The columns hold enumeration values and not plain integers, which is why both kinds are
    // declared as metatypes at the top. QFETCH has to name the same type as the column, or the
    // test aborts.
    QTest::addColumn<Line>("kind");
    QTest::addColumn<UploadStatus::Kind>("status");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("colorRole");

    QTest::newRow("pending") << Line::pending << UploadStatus::Pending << "Pendiente"
                             << "circle.dotted"
                             << "secondary";
    // The running state has no symbol; an empty string is the expected value here, while the other
    // four states name one.
    QTest::newRow("running") << Line::running << UploadStatus::Running << "Enviando"
                             << ""
                             << "secondary";
    QTest::newRow("created") << Line::created << UploadStatus::Created << "Creado"
                             << "checkmark.circle.fill"
                             << "green";
    // Created and updated share the symbol and the colour and differ only in the word, so the word
    // is what tells the user which of the two happened.
    QTest::newRow("updated") << Line::updated << UploadStatus::Updated << "Actualizado"
                             << "checkmark.circle.fill"
                             << "green";
    QTest::newRow("failed") << Line::failed << UploadStatus::Failed << "Error"
                            << "xmark.circle.fill"
                            << "red";
}

void TestViewModels::lineStatusLooks()
{
    using Line = UploadResult::Status::Kind;
    QFETCH(Line, kind);
    QFETCH(UploadStatus::Kind, status);
    QFETCH(QString, word);
    QFETCH(QString, symbol);
    QFETCH(QString, colorRole);

    // The kind from the upload engine is mapped once to a display status, and word, symbol and
    // colour are all looked up from that status. The four comparisons check the mapping and each
    // lookup separately.
    QCOMPARE(UploadStatus::of(kind), status);
    QCOMPARE(UploadStatus::word(status), word);
    QCOMPARE(UploadStatus::symbol(status), symbol);
    QCOMPARE(UploadStatus::colorRole(status), colorRole);

    // The progress sheet's line row carries the same.
    UploadRowsModel rows;
    // One repository with one line gives two rows: the header at 0 and the line at 1. That is why
    // the checks read index 1.
    rows.setUploads({{QStringLiteral("a/one"), {line({kind, QString()})}, {}}});
    const QModelIndex shown = rows.index(1);
    QCOMPARE(shown.data(UploadRowsModel::StatusRole).toInt(), int(status));
    QCOMPARE(shown.data(UploadRowsModel::StatusWordRole).toString(), word);
    QCOMPARE(shown.data(UploadRowsModel::SymbolRole).toString(), symbol);
    QCOMPARE(shown.data(UploadRowsModel::ColorRoleRole).toString(), colorRole);

    // A variable's line is feminine where the word has a gender.
    UploadResult variableLine = line({kind, QString()});
    // A result built by line() describes a secret unless told otherwise. Marking it as a variable
    // changes the wording only, not the status or the symbol.
    variableLine.item = UploadResult::Item::variable;
    rows.setUploads({{QStringLiteral("a/one"), {variableLine}, {}}});
    // Only the participles agree in gender: "Creado" becomes "Creada" and "Actualizado" becomes
    // "Actualizada", while "Pendiente", "Enviando" and "Error" stay the same for both.
    QCOMPARE(rows.index(1).data(UploadRowsModel::StatusWordRole).toString(),
             kind == Line::created           ? QStringLiteral("Creada")
                     : kind == Line::updated ? QStringLiteral("Actualizada")
                                             : word);
}

// The sheet is one flat list (a header per repository, then its error or its
// lines) that follows the run one row at a time, never by a reset.
void TestViewModels::uploadRowsChangeOneRowAtATime()
{
    using S = UploadResult::Status;
    // The same model instance is kept through the whole function, because the subject is how it
    // gets from one state to the next. The reset count is checked once, at the very end, and so
    // covers each of the steps.
    UploadRowsModel rows;
    // The tester listens to the model's signals and checks after each one that row counts and
    // indexes agree with what was announced. In this mode a violation is reported as a test
    // failure.
    QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
    // Renders the list as a short string: the kind of each row, then < when it is the first of its
    // group and > when it is the last. One comparison then covers the order of the rows and the
    // grouping.
    const auto shape = [&rows] {
        QStringList kinds;
        for (int i = 0; i < rows.rowCount(); ++i) {
            const QModelIndex row = rows.index(i);
            kinds << row.data(UploadRowsModel::KindRole).toString()
                            + (row.data(UploadRowsModel::FirstRole).toBool() ? QStringLiteral("<") : QString())
                            + (row.data(UploadRowsModel::LastRole).toBool() ? QStringLiteral(">") : QString());
        }
        return kinds.join(u' ');
    };
    QList<RepositoryUpload> uploads = {{QStringLiteral("acme/app"), {line(S::pending()), line(S::pending())}, {}},
                                       {QStringLiteral("acme/web"), {line(S::pending())}, {}}};
    rows.setUploads(uploads);
    // A header is a group of its own, so it is both first and last. Two lines split the marks
    // between them, and a single line carries both.
    QCOMPARE(shape(), QStringLiteral("repository<> line< line> repository<> line<>"));

    // One line changes: its row, and its repository's header whose status follows.
    QSignalSpy changes(&rows, &QAbstractItemModel::dataChanged);
    // The local list is changed and handed over whole. The model has to find the difference itself
    // by comparing it with what it shows.
    uploads[1].results[0].status = S::failed(QStringLiteral("Sin permiso"));
    rows.setUploads(uploads);
    QList<int> changed;
    for (const QList<QVariant> &change : changes)
        changed << change.at(0).toModelIndex().row();
    QCOMPARE(changed, (QList<int>{3, 4}));
    rows.setUploads(uploads); // no change, no signal
    QCOMPARE(changes.size(), 2);
    const QModelIndex web = rows.index(3);
    QCOMPARE(web.data(UploadRowsModel::RepositoryRole).toString(), QStringLiteral("acme/web"));
    QCOMPARE(web.data(UploadRowsModel::StatusRole).toInt(), int(UploadStatus::Failed));
    QCOMPARE(web.data(UploadRowsModel::SymbolRole).toString(), QStringLiteral("xmark.circle.fill"));
    QCOMPARE(web.data(UploadRowsModel::ColorRoleRole).toString(), QStringLiteral("red"));
    QCOMPARE(rows.index(4).data(UploadRowsModel::NameRole).toString(), QStringLiteral("API_KEY"));
    QCOMPARE(rows.index(4).data(UploadRowsModel::MessageRole).toString(), QStringLiteral("Sin permiso"));

    // A repository that failed as a whole shows its error in place of its lines.
    uploads[0].error = QStringLiteral("Caído");
    rows.setUploads(uploads);
    // The two lines of acme/app give way to one error row, so the list shrinks from five rows to
    // four and the header of acme/web moves from row 3 to row 2.
    QCOMPARE(shape(), QStringLiteral("repository<> error<> repository<> line<>"));
    QCOMPARE(rows.index(1).data(UploadRowsModel::ErrorRole).toString(), QStringLiteral("Caído"));

    // A retry of one of them replaces the rows without a reset.
    rows.setUploads({{QStringLiteral("acme/web"), {line(S::running())}, {}}});
    QCOMPARE(shape(), QStringLiteral("repository<> line<>"));
    // The new list no longer contains acme/app, and the remaining repository is running again, so
    // the header must have dropped its failed status along with the line.
    QCOMPARE(rows.index(0).data(UploadRowsModel::StatusRole).toInt(), int(UploadStatus::Running));
    QCOMPARE(resets.size(), 0);
}

// Drives the progress sheet by writing to the upload engine directly, so no request is made. The
// outcome and the haptic signal belong to the moment uploading goes from true to false.
void TestViewModels::uploadRetryTitleOutcomeAndHaptics()
{
    using S = UploadResult::Status;
    UiHarness h;
    h.start();
    UploadViewModel upload;
    upload.setServices(h.services.get());
    // Marks the sheet as visible. Haptic feedback is given only while it is, as the last part of
    // this test confirms.
    upload.setActive(true);
    QAbstractItemModelTester tester(upload.rows(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    AppState &state = *h.state;

    state.uploadEngine().setUploads({{QStringLiteral("a/one"), {line(S::running()), line(S::pending())}, {}}});
    state.uploadEngine().setUploading(true);
    QCOMPARE(upload.title(), QStringLiteral("Aplicando…"));
    QVERIFY(!upload.canClose());
    QCOMPARE(upload.outcomeSymbol(), QStringLiteral("paperplane.circle.fill"));
    // Progress is counted in lines, not repositories: one repository with a running line and a
    // pending one gives a total of 2 and a value of 0.
    QCOMPARE(upload.progressTotal(), 2);
    QCOMPARE(upload.progressValue(), 0);

    // The results are in place before uploading is switched off, because the end of the run is
    // judged by the lines present at that moment.
    state.uploadEngine().setUploads(
            {{QStringLiteral("a/one"), {line(S::failed(QStringLiteral("x"))), line(S::created())}, {}},
             {QStringLiteral("a/two"), {line(S::failed(QStringLiteral("y")))}, {}}});
    state.uploadEngine().setUploading(false);
    QCOMPARE(upload.title(), QStringLiteral("Terminado"));
    QCOMPARE(upload.outcome(), UploadViewModel::Failures);
    QCOMPARE(upload.outcomeSymbol(), QStringLiteral("exclamationmark.circle.fill"));
    QVERIFY(upload.showRetry());
    // The title counts repositories with something to retry. Here each of the two has a failed
    // line, and the created line beside one of them does not take its repository out of the count.
    QCOMPARE(upload.retryTitle(), QStringLiteral("Reintentar 2 repositorios"));
    QCOMPARE(h.haptics.errors, 1);

    state.uploadEngine().setUploads({{QStringLiteral("a/two"), {line(S::failed(QStringLiteral("y")))}, {}}});
    QCOMPARE(upload.retryTitle(), QStringLiteral("Reintentar 1 repositorio"));

    // Uploading is switched on again because only a change from true to false counts as an end;
    // without it the second outcome would give no haptic signal.
    state.uploadEngine().setUploading(true);
    state.uploadEngine().setUploads({{QStringLiteral("a/two"), {line(S::updated())}, {}}});
    state.uploadEngine().setUploading(false);
    QCOMPARE(upload.outcome(), UploadViewModel::Success);
    QVERIFY(!upload.showRetry());
    QCOMPARE(upload.progressTotal(), 1); // fewer than two lines
    QCOMPARE(h.haptics.successes, 1);

    // Not shown: no signal.
    upload.setActive(false);
    state.uploadEngine().setUploading(true);
    state.uploadEngine().setUploading(false);
    // The sum is still the one error and the one success from before. The run that started and
    // ended while the sheet was inactive added nothing.
    QCOMPARE(h.haptics.successes + h.haptics.errors, 2);

    upload.close();
    QVERIFY(!h.services->navigation()->showUploadSheet());
}

// The remaining time comes from the fake clock, while the refresh is driven by a real timer. The
// test therefore moves the clock by hand and then waits for a real tick.
void TestViewModels::uploadPauseBannerCountsDown()
{
    UiHarness h;
    h.start();
    UploadViewModel upload;
    upload.setServices(h.services.get());
    AppState &state = *h.state;
    QVERIFY(!upload.isPaused());
    QCOMPARE(upload.pauseText(), QString());

    QSignalSpy ticks(&upload, &UploadViewModel::pauseChanged);
    // 65 seconds ahead of the harness clock, shown as minutes and two-digit seconds: 1:05.
    state.uploadEngine().setUploadResumesAt(h.clock.time.addSecs(65));
    QVERIFY(upload.isPaused());
    QCOMPARE(upload.pauseText(), QStringLiteral("GitHub pidió esperar: se reanuda en 1:05."));
    // The text follows the clock, and the sheet hears of it every second.
    h.clock.time = h.clock.time.addMSecs(1500);
    // The count is taken after the pause began, so that the signal for the start of the pause is
    // not mistaken for a tick. The two-second limit leaves room for one tick and some delay.
    const qsizetype before = ticks.size();
    QTRY_VERIFY_WITH_TIMEOUT(ticks.size() > before, 2000);
    QCOMPARE(upload.pauseText(), QStringLiteral("GitHub pidió esperar: se reanuda en 1:04."));

    state.uploadEngine().setUploadResumesAt(std::nullopt);
    QVERIFY(!upload.isPaused());
    QCOMPARE(upload.pauseText(), QString());
    const qsizetype stopped = ticks.size();
    // Longer than one tick interval, so a timer left running after the pause would show up as a
    // changed count.
    QTest::qWait(1200);
    QCOMPARE(ticks.size(), stopped);

    using std::chrono::milliseconds;
    // The static overload is checked at its edges. Zero and negative durations both give 0:00, so
    // a late tick cannot show a negative time.
    QCOMPARE(UploadViewModel::pauseText(milliseconds(0)), QStringLiteral("GitHub pidió esperar: se reanuda en 0:00."));
    QCOMPARE(UploadViewModel::pauseText(milliseconds(-300)),
             QStringLiteral("GitHub pidió esperar: se reanuda en 0:00."));
    // Rounding is upwards to whole seconds: a single millisecond already shows 0:01, so 0:00 is
    // reserved for a wait that is over.
    QCOMPARE(UploadViewModel::pauseText(milliseconds(1)), QStringLiteral("GitHub pidió esperar: se reanuda en 0:01."));
    // Rounding comes before the split into minutes and seconds: 59,001 ms becomes 60 seconds and
    // is shown as 1:00, never as 0:60.
    QCOMPARE(UploadViewModel::pauseText(milliseconds(59'001)),
             QStringLiteral("GitHub pidió esperar: se reanuda en 1:00."));
    QCOMPARE(UploadViewModel::pauseText(milliseconds(900'000)),
             QStringLiteral("GitHub pidió esperar: se reanuda en 15:00."));
}

// Plays one run through both view-models that share the sheet. The rule behind all steps is that
// the sheet can be closed only while the run is paused or over, and that the list shows a banner
// while a run goes on without the sheet.
void TestViewModels::pausedRunGoesOnBehindTheListBanner()
{
    using S = UploadResult::Status;
    UiHarness h;
    h.start();
    AppState &state = *h.state;
    PresetListViewModel list;
    list.setServices(h.services.get());
    UploadViewModel upload;
    upload.setServices(h.services.get());
    state.uploadEngine().setUploadSetName(QStringLiteral("Deploy"));
    state.uploadEngine().setUploads(
            {{QStringLiteral("a/one"), {line(S::created()), line(S::running()), line(S::pending())}, {}}});
    state.uploadEngine().setUploading(true);
    // Opened by hand, because the run was started by writing to the engine and not through the
    // editor, so nothing else has opened the sheet.
    h.services->navigation()->setShowUploadSheet(true);

    // Running: the sheet stays, and offers to stop.
    QVERIFY(upload.canStop());
    QVERIFY(!upload.canClose());
    QVERIFY(!list.uploadSheetDismissible());
    // Both ways of closing are tried, the sheet's own button and the list's dismissal. While the
    // run is active each must be ignored, which the check on the navigation state proves for the
    // two together.
    upload.close();
    list.closeUploadSheet();
    QVERIFY(h.services->navigation()->showUploadSheet());
    QVERIFY(!list.showRunBanner());

    // Paused: it may go, and the list counts the wait down.
    QSignalSpy banner(&list, &PresetListViewModel::runBannerChanged);
    // A pause makes the sheet closable without ending the run: uploading stays true, and only the
    // time of resumption is set.
    state.uploadEngine().setUploadResumesAt(h.clock.time.addSecs(65));
    QVERIFY(upload.canClose());
    QVERIFY(list.uploadSheetDismissible());
    upload.close();
    QVERIFY(!h.services->navigation()->showUploadSheet());
    // The banner takes over once the sheet is gone. During the running phase above it was hidden,
    // because the sheet itself showed the progress.
    QVERIFY(list.showRunBanner());
    QVERIFY(list.runPaused());
    QCOMPARE(list.runBannerText(), QStringLiteral("Aplicando «Deploy»: GitHub pidió esperar, se reanuda en 1:05."));
    h.clock.time = h.clock.time.addMSecs(1500);
    // Counted after the pause and the closing have sent their own signals, so that the next one
    // has to come from the list's timer.
    const qsizetype before = banner.size();
    QTRY_VERIFY_WITH_TIMEOUT(banner.size() > before, 2000);
    QCOMPARE(list.runBannerText(), QStringLiteral("Aplicando «Deploy»: GitHub pidió esperar, se reanuda en 1:04."));

    // The wait ends with the sheet closed: the run goes on behind the banner.
    state.uploadEngine().setUploadResumesAt(std::nullopt);
    QVERIFY(list.showRunBanner());
    // With the pause over, the same banner switches from the countdown to progress. One of three
    // lines is finished; the running line does not count yet.
    QCOMPARE(list.runBannerText(), QStringLiteral("Aplicando «Deploy»: 1 de 3."));
    state.uploadEngine().setUploads(
            {{QStringLiteral("a/one"), {line(S::created()), line(S::created()), line(S::running())}, {}}});
    QCOMPARE(list.runBannerText(), QStringLiteral("Aplicando «Deploy»: 2 de 3."));

    // Pressing it brings the sheet back, which stays until the next pause.
    list.openUploadSheet();
    QVERIFY(h.services->navigation()->showUploadSheet());
    QVERIFY(!list.showRunBanner());
    QCOMPARE(list.runBannerText(), QString());
    // The pause is over by now, so this request is refused again. Whether the sheet may close
    // depends on the run at that moment and not on its having been closed before.
    list.closeUploadSheet();
    QVERIFY(h.services->navigation()->showUploadSheet());

    // A run that ends behind a closed sheet shows its outcome.
    state.uploadEngine().setUploadResumesAt(h.clock.time.addSecs(30));
    list.closeUploadSheet();
    QVERIFY(!h.services->navigation()->showUploadSheet());
    state.uploadEngine().setUploadResumesAt(std::nullopt);
    state.uploadEngine().setUploads(
            {{QStringLiteral("a/one"), {line(S::created()), line(S::created()), line(S::created())}, {}}});
    // The end of the run reopens the sheet by itself, so a result the user was not watching is
    // still seen. The banner disappears at the same time.
    state.uploadEngine().setUploading(false);
    QVERIFY(h.services->navigation()->showUploadSheet());
    QVERIFY(!list.showRunBanner());
    QVERIFY(!upload.canStop());
    list.openUploadSheet(); // nothing to go back to
    QVERIFY(upload.canClose());
}

// Checks the texts of a preset row first through static functions with a fixed time, then through
// a live list model that follows the application state.
void TestViewModels::setRowTexts()
{
    const QDateTime now(QDate(2025, 6, 1), QTime(12, 0), Qt::UTC);
    SecretSet set;
    QCOMPARE(SetRowsModel::title(set), QStringLiteral("Sin nombre"));
    QCOMPARE(SetRowsModel::sentText(set, now), QString());
    // Two hours are 7200 seconds. The static function gets the current time as an argument, so the
    // expected text does not depend on when the test runs.
    set.lastSentAt = now.addSecs(-2 * 3600);
    QCOMPARE(SetRowsModel::sentText(set, now), QStringLiteral("Enviado hace 2 horas"));
    QCOMPARE(relativeTimeText(now.addDays(-3), now), QStringLiteral("hace 3 días"));
    QCOMPARE(relativeTimeText(now, now), QStringLiteral("ahora"));
    // A time in the future, as a clock that was set back can produce, is shown as "ahora" and not
    // as a negative distance.
    QCOMPARE(relativeTimeText(now.addSecs(30), now), QStringLiteral("ahora"));
    // Units are cut off and not rounded up: 61 seconds is one minute, and 400 days below is one
    // year.
    QCOMPARE(relativeTimeText(now.addSecs(-61), now), QStringLiteral("hace 1 minuto"));
    QCOMPARE(relativeTimeText(now.addDays(-400), now), QStringLiteral("hace 1 año"));

    UiHarness h;
    h.start();
    // Targets an environment without naming one, which is the problem its row has to flag. The
    // copy made from it differs by having the name and a single repository.
    SecretSet env;
    env.name = QStringLiteral("Staging");
    env.target = SecretTarget::environment;
    env.secrets = {SecretItem{QUuid::createUuid(), QStringLiteral("KEY"), QStringLiteral("v")}};
    env.repositories = {QStringLiteral("a/one"), QStringLiteral("a/two"), QStringLiteral("a/three")};
    SecretSet ok = env;
    // The copy starts with the identity of the original. Without a new identifier the two presets
    // would be the same one to the rows and to the state.
    ok.id = QUuid::createUuid();
    ok.environment = QStringLiteral("production");
    ok.repositories = {QStringLiteral("a/one")};
    h.state->setSecretSets({env, ok});

    PresetListViewModel list;
    list.setServices(h.services.get());
    QAbstractItemModel *rows = list.rows();
    QAbstractItemModelTester tester(rows, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(rows->rowCount(), 2);
    QCOMPARE(rows->index(0, 0).data(SetRowsModel::HasProblemsRole).toBool(), true); // no environment name
    QCOMPARE(rows->index(0, 0).data(SetRowsModel::BadgeSymbolRole).toString(), QStringLiteral("server.rack"));
    QCOMPARE(rows->index(0, 0).data(SetRowsModel::RepositoriesLabelRole).toString(), QStringLiteral("3 repositorios"));
    QCOMPARE(rows->index(1, 0).data(SetRowsModel::HasProblemsRole).toBool(), false);
    // A single repository is shown by name and several as a count, so the same role gives "a/one"
    // here and "3 repositorios" in the row above.
    QCOMPARE(rows->index(1, 0).data(SetRowsModel::RepositoriesLabelRole).toString(), QStringLiteral("a/one"));
    QCOMPARE(rows->index(1, 0).data(SetRowsModel::SecretCountRole).toInt(), 1);

    // Rows follow the list: an added preset inserts one row, others stay.
    QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(rows, &QAbstractItemModel::modelReset);
    // Adds a preset at the end of the list and also opens it, which is why one inserted row and
    // one route are both expected.
    h.services->navigation()->openNewPreset();
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(reset.count(), 0);
    QCOMPARE(rows->index(2, 0).data(SetRowsModel::TitleRole).toString(), QStringLiteral("Nuevo preset"));
    QCOMPARE(list.routes().size(), 1);

    // A copy lands right after its original; a deletion removes one row; an
    // edit changes one row.
    QSignalSpy removed(rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(rows, &QAbstractItemModel::dataChanged);
    // The copy goes in at row 1, between its original and the preset that was there, and not at
    // the end of the list.
    h.state->duplicateSet(env.id);
    QCOMPARE(inserted.count(), 2);
    QCOMPARE(rows->index(1, 0).data(SetRowsModel::TitleRole).toString(), QStringLiteral("Staging (copia)"));
    // The order is now Staging, its copy, the complete preset and the new one. Deleting the first
    // leaves the copy at row 0 and the complete preset at row 1, where its new title is read at
    // the end.
    h.state->deleteSet(env.id);
    QCOMPARE(removed.count(), 1);
    // Edits go through a copy that is written back whole under the same identifier. The model sees
    // the same identity with different content and reports a change, not a removal and an
    // insertion.
    SecretSet renamed = h.state->preset(ok.id);
    renamed.name = QStringLiteral("Producción");
    h.state->setPreset(ok.id, renamed);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(reset.count(), 0);
    QCOMPARE(rows->rowCount(), 3);
    QCOMPARE(rows->index(1, 0).data(SetRowsModel::TitleRole).toString(), QStringLiteral("Producción"));
}

namespace {

// Presets named by one letter; the same letter is the same identity.
QList<SecretSet> lettered(const QString &letters, const QString &changed = QString())
{
    // The letters in the second argument get a longer name but keep their identity, which is how a
    // data row describes an edit in place.
    QList<SecretSet> result;
    for (const QChar letter : letters) {
        SecretSet set;
        // A version 5 UUID is computed from its input, so the same letter gives the same
        // identifier in every call. Random identifiers would make the lists before and after look
        // unrelated. A repeated letter gives two presets with one identity, on purpose.
        set.id = QUuid::createUuidV5(QUuid(), QString(letter));
        set.name = QString(letter);
        if (changed.contains(letter))
            set.name += QStringLiteral(" editado");
        result << set;
    }
    return result;
}

// Joins the titles without a separator, so a list of one-letter presets reads back as the very
// string it was made from.
QString titlesOf(const QAbstractItemModel &model)
{
    QString titles;
    for (int row = 0; row < model.rowCount(); ++row)
        titles += model.index(row, 0).data(SetRowsModel::TitleRole).toString();
    return titles;
}

} // namespace

// Every kind of change of the list lands as the fewest inserts, removals,
// moves and changes, never as a reset.
void TestViewModels::setRowsFollowEveryKindOfChange_data()
{
    // The last four columns count signals, not rows. A run of neighbouring rows handled in one
    // step counts once, which is what makes the expected numbers small.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("changed"); // letters whose content differs afterwards
    QTest::addColumn<int>("inserted");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("moved");
    QTest::addColumn<int>("dataChanged");

    // Three rows inserted together are a single signal. Clearing the list below is likewise one
    // removal.
    QTest::newRow("fill empty") << ""
                                << "abc"
                                << "" << 1 << 0 << 0 << 0;
    QTest::newRow("clear") << "abc"
                           << ""
                           << "" << 0 << 1 << 0 << 0;
    QTest::newRow("append") << "ab"
                            << "abc"
                            << "" << 1 << 0 << 0 << 0;
    QTest::newRow("insert after copied") << "abc"
                                         << "abxc"
                                         << "" << 1 << 0 << 0 << 0;
    QTest::newRow("remove middle") << "abcd"
                                   << "ad"
                                   << "" << 0 << 1 << 0 << 0;
    // The removed letters b and d are separated by c, which stays, so two removals are needed. In
    // the case above b and c are neighbours and go as one.
    QTest::newRow("remove two apart") << "abcde"
                                      << "ace"
                                      << "" << 0 << 2 << 0 << 0;
    QTest::newRow("edit one") << "abc"
                              << "abc"
                              << "b" << 0 << 0 << 0 << 1;
    QTest::newRow("nothing") << "abc"
                             << "abc"
                             << "" << 0 << 0 << 0 << 0;
    // Only d moves. Moving a, b and c behind it would give the same order with more signals, so
    // the count of 1 checks that the cheaper way is taken.
    QTest::newRow("move to front") << "abcd"
                                   << "dabc"
                                   << "" << 0 << 0 << 1 << 0;
    // Reversing four rows takes three moves, because one row can stay where it is while the others
    // are placed around it.
    QTest::newRow("reverse") << "abcd"
                             << "dcba"
                             << "" << 0 << 0 << 3 << 0;
    // Removing a, c and e takes three separate runs and leaves b, d, f. Moving f to the front is
    // the one move, x and y go in at separate places, and the edited d is the one change.
    QTest::newRow("mixed") << "abcdef"
                           << "fxbdy"
                           << "d" << 2 << 3 << 1 << 1;
    // Two presets share the identity a, so identity alone does not pick out a row. The change must
    // still come down to one move without losing or doubling either of them.
    QTest::newRow("duplicate identities") << "aab"
                                          << "aba"
                                          << "" << 0 << 0 << 1 << 0;
    // Without a common identity nothing can be reused: the three old rows go as one removal and
    // the three new ones come as one insertion.
    QTest::newRow("replace all") << "abc"
                                 << "xyz"
                                 << "" << 1 << 1 << 0 << 0;
}

void TestViewModels::setRowsFollowEveryKindOfChange()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, changed);
    QFETCH(int, inserted);
    QFETCH(int, removed);
    QFETCH(int, moved);
    QFETCH(int, dataChanged);

    SetRowsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Filled before the spies exist, so the counts cover only the step from the first list to the
    // second.
    model.setSets(lettered(before));
    QCOMPARE(titlesOf(model), before);

    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

    const QList<SecretSet> target = lettered(after, changed);
    model.setSets(target);

    // The expected string is built from the target's names and not from the letters, because an
    // edited preset carries the longer name.
    QString expected;
    for (const SecretSet &set : target)
        expected += set.name;
    QCOMPARE(titlesOf(model), expected);
    QCOMPARE(resets.size(), 0);
    // The counts are exact on purpose. A model that ended up with the right titles by removing and
    // inserting everything would pass the title comparison above and fail here.
    QCOMPARE(inserts.size(), inserted);
    QCOMPARE(removals.size(), removed);
    QCOMPARE(moves.size(), moved);
    QCOMPARE(changes.size(), dataChanged);
}

// Deleting takes two steps: the request only remembers the preset and opens the question, and the
// confirmation carries it out. Cancelling has to leave both the list and the preset untouched.
void TestViewModels::deletionConfirmation()
{
    UiHarness h;
    h.start();
    SecretSet unnamed;
    h.state->setSecretSets({unnamed});
    // Opens the editor of the preset that is about to be deleted, so that the test can check that
    // the navigation path no longer leads to it afterwards.
    h.services->navigation()->setPath({Route::set(unnamed.id)});
    PresetListViewModel list;
    list.setServices(h.services.get());

    list.requestDeletion(uuidText(unnamed.id));
    QVERIFY(list.hasPendingDeletion());
    QCOMPARE(list.deletionTitle(), QStringLiteral("¿Eliminar «Sin nombre»?"));
    list.cancelDeletion();
    QVERIFY(!list.hasPendingDeletion());
    QCOMPARE(h.state->secretSets().size(), 1);

    // The request is made again because the cancellation above forgot the preset; confirming acts
    // on the pending request and takes no identifier.
    list.requestDeletion(uuidText(unnamed.id));
    list.confirmDeletion();
    QVERIFY(!list.hasPendingDeletion());
    QVERIFY(h.state->secretSets().isEmpty());
    QVERIFY(h.services->navigation()->path().isEmpty()); // its editor closed
    QVERIFY(list.isEmpty());
}

// Showing the list loads the catalogue only if it is empty. Without that condition every return to
// the screen would send the requests again.
void TestViewModels::catalogueLoadedWhenShownEmpty()
{
    test::TestGitHubServer server;
    server.start();
    server.addRepositories(3);
    UiHarness h;
    storeConnection(h, {QString::fromStdString(server.baseURL()), QString(), QStringLiteral("mona-dev")},
                    test::kDefaultTestToken);
    h.start();
    PresetListViewModel list;
    list.setServices(h.services.get());

    list.appear();
    // Checked directly after appear(), before the event loop can deliver an answer, so it proves
    // that the call itself started the load.
    QVERIFY(h.state->isLoadingRepositories());
    QTRY_COMPARE(h.state->repositories().size(), 3);
    // The number is taken after the first load and not assumed to be one. The test only asserts
    // that the second appear() adds nothing to it.
    const int before = h.network.requests;
    list.appear();
    QVERIFY(!h.state->isLoadingRepositories());
    QCOMPARE(h.network.requests, before);
}

// Two things lead to a save: a change of the presets, which schedules one for later, and the
// application leaving the foreground, which writes at once.
void TestViewModels::rootSavesOnPresetChangesAndLeavingTheForeground()
{
    UiHarness h;
    SecretSet stored;
    stored.name = QStringLiteral("Stored");
    // Put into the fake store directly, so it is there to be read at start but does not appear in
    // the list of writes.
    h.store.items.insert(SecretSetsAccount, encodePresets({stored}));
    h.start();
    RootViewModel root;
    root.setServices(h.services.get());
    ManualScenePhase phase;
    TalvoraApp app(*h.state, phase);

    // Loading the stored presets also fills the list, but that is not an edit, so no save may be
    // scheduled for it.
    QVERIFY(!h.state->saveTask().has_value()); // not for the initial value
    h.state->addSet();
    QVERIFY(h.state->saveTask().has_value());
    // The change has scheduled a save but written nothing yet. The delay allows several quick
    // edits to end in one write.
    QVERIFY(h.store.writes.isEmpty());

    // Becoming inactive is already enough to save, without waiting for the delay. The written data
    // holds both the stored preset and the added one.
    phase.moveTo(ScenePhase::Phase::inactive);
    QCOMPARE(h.store.writes.size(), 1);
    QCOMPARE(decodePresets(h.store.writes.constFirst().data).size(), 2);
    phase.moveTo(ScenePhase::Phase::active);
    QCOMPARE(h.store.writes.size(), 1);
    // Long enough for the scheduled save to have fired if it were still pending; a second write
    // would then raise the count to 2.
    QTest::qWait(800); // the debounced save was cancelled
    QCOMPARE(h.store.writes.size(), 1);
}

// A failed read of the presets is shown as an alert that can be dismissed, but dismissing it does
// not lift the condition behind it.
void TestViewModels::storageAlertDismissal()
{
    UiHarness h;
    // Makes the read of the presets fail at start, while the token stays readable. That separates
    // a storage error from a missing connection.
    h.store.readFailures.insert(SecretSetsAccount, -25308);
    h.store.items.insert(TokenAccount, "ghp_stored");
    h.start();
    RootViewModel root;
    root.setServices(h.services.get());

    // A stored token is enough to skip the welcome screen, even though the presets could not be
    // read.
    QVERIFY(!root.showOnboarding());
    QVERIFY(root.hasStorageError());
    QVERIFY(!root.storageError().isEmpty());
    root.dismissStorageError();
    QVERIFY(!root.hasStorageError());
    h.state->saveNow(); // locked: the alert comes back with the locked text
    QCOMPARE(root.storageError(), AppState::lockedMessage);
}

// Guards against symbols that would be drawn as nothing. A symbol can be missing in two places,
// the name table and the font itself, and both are checked.
void TestViewModels::everySymbolHasAGlyph()
{
    // The font is loaded directly from the resource and not looked up by family, so a system font
    // cannot stand in for a missing glyph.
    QRawFont font(QString::fromLatin1(IconCatalog::fontResource), 24);
    QVERIFY(font.isValid());
    // The list is kept by hand and nothing collects the names from the screens. A symbol used
    // somewhere new is covered only once it has been added here.
    const QStringList used = {"key.fill",
                              "book.closed",
                              "book.closed.fill",
                              "slider.horizontal.3",
                              "gearshape.2",
                              "shield.lefthalf.filled",
                              "laptopcomputer",
                              "server.rack",
                              "person.crop.circle",
                              "person.crop.circle.fill",
                              "plus",
                              "trash",
                              "plus.square.on.square",
                              "paperplane.circle.fill",
                              "exclamationmark.circle.fill",
                              "checkmark.circle.fill",
                              "xmark.circle.fill",
                              "circle.dotted",
                              "exclamationmark.triangle.fill",
                              "arrow.clockwise",
                              "key.viewfinder",
                              "lock.fill",
                              "lock",
                              "globe",
                              "checklist",
                              "checkmark.circle",
                              "xmark.circle",
                              "arrow.right.circle.fill",
                              "circle",
                              "person.2",
                              "arrow.triangle.merge",
                              "square.stack.3d.down.right",
                              "arrow.triangle.branch",
                              "safari",
                              "plus.circle",
                              "plus.circle.fill",
                              "arrow.down.circle",
                              "arrow.up.circle",
                              "ellipsis.circle",
                              "square.and.arrow.down",
                              "arrow.turn.down.right",
                              "tray.full",
                              "arrow.triangle.pull",
                              "eye",
                              "eye.slash",
                              "folder",
                              "paperplane.fill",
                              "chevron.right",
                              "minus.circle",
                              "doc.on.clipboard"};
    for (const QString &symbol : used) {
        // Zero means that the name is not in the table. This is checked first, because the font
        // question makes sense only for a real code point.
        const char32_t glyph = IconCatalog::codepoint(symbol);
        QVERIFY2(glyph != 0, qPrintable(symbol));
        QVERIFY2(font.supportsCharacter(glyph), qPrintable(symbol));
    }
}

// ---------------------------------------------------------------------------
// Preset editor, secret editor, .env import

namespace {

// A secret with a value that is not empty by default, so that tests about names do not depend on
// how empty values are treated.
SecretItem namedSecret(const QString &name, const QString &value = QStringLiteral("v"))
{
    SecretItem item;
    item.name = name;
    item.value = value;
    return item;
}

// A preset with no problems: one secret, one repository.
SecretSet applicablePreset()
{
    // Each call constructs a new preset with its own secret. A test that needs the identifiers
    // later has to keep the returned object and must not call this again for them.
    SecretSet set;
    set.name = QStringLiteral("Deploy");
    set.secrets = {namedSecret(QStringLiteral("API_KEY"))};
    set.repositories = {QStringLiteral("acme/api")};
    return set;
}

// An editor opened on the only preset of a running state. Edits made through the editor are
// written to that state, and stored() reads them back from there, not from the editor.
struct EditorFixture
{
    // The harness is declared before the editor, so it is destroyed after it. The editor uses the
    // harness's services and must not outlive them.
    UiHarness h;
    PresetEditorViewModel editor;

    explicit EditorFixture(const SecretSet &set)
    {
        h.start();
        // The preset is in the state before the editor receives its identifier, so the editor
        // finds it at once. The bottom bar test also covers the other order, with the identifier
        // before the services.
        h.state->setSecretSets({set});
        editor.setServices(h.services.get());
        editor.setPresetId(set.id);
    }
    // Returns a copy of the first preset, which stays the edited one even when a duplicate is
    // added behind it. The list must not be empty, so it cannot be used once the last preset is
    // deleted.
    [[nodiscard]] SecretSet stored() const { return h.state->secretSets().constFirst(); }
};

} // namespace

// The table covers the judgement of a name: which message is shown, and whether saving is allowed.
// The two differ in one case, an untouched new secret, which cannot be saved but shows no
// complaint yet.
void TestViewModels::secretNameMessages_data()
{
    QTest::addColumn<bool>("isNew");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("canSave");

    const QString invalid = QStringLiteral("Solo letras, números y guion bajo (_).");
    const QString required = QStringLiteral("El nombre es obligatorio.");
    const QString taken = QStringLiteral("Ya hay otro secreto con este nombre.");
    // The preset also holds API_KEY; the secret being edited is OWN_KEY.
    QTest::newRow("new, not typed yet") << true << QString() << QString() << false;
    QTest::newRow("new, inner blank") << true << QStringLiteral("api key") << invalid << false;
    // Lower case and outer blanks are not errors, because the name is trimmed and upper-cased when
    // saved: " db_url " is stored as DB_URL.
    QTest::newRow("new, lower case") << true << QStringLiteral(" db_url ") << QString() << true;
    // Unlike the untouched field, this one has been typed in, so the missing name is now reported.
    QTest::newRow("new, blanks only") << true << QStringLiteral(" \t ") << required << false;
    QTest::newRow("new, reserved prefix")
            << true << QStringLiteral("github_x") << QStringLiteral("No puede empezar por GITHUB_.") << false;
    // An existing secret had a name, so an empty field is reported at once; the leniency for an
    // untouched field applies to new secrets only.
    QTest::newRow("existing, emptied") << false << QString() << required << false;
    // Names are compared after upper-casing, so "Api_Key" collides with the other secret API_KEY.
    QTest::newRow("existing, another's name in other case") << false << QStringLiteral("Api_Key") << taken << false;
    // The secret being edited is left out of the comparison. Otherwise it would collide with
    // itself and could never be saved under its own name.
    QTest::newRow("existing, keeps its own name") << false << QStringLiteral("own_key") << QString() << true;
}

void TestViewModels::secretNameMessages()
{
    QFETCH(bool, isNew);
    QFETCH(QString, name);
    QFETCH(QString, message);
    QFETCH(bool, canSave);

    SecretSet set = applicablePreset();
    set.secrets.append(namedSecret(QStringLiteral("OWN_KEY")));
    EditorFixture f(set);
    if (isNew)
        f.editor.addSecret();
    else
        f.editor.editSecret(uuidText(set.secrets[1].id));
    SecretEditorViewModel sheet;
    sheet.setServices(f.h.services.get());
    // Hands the sheet the secret to edit and the names it may not take, and ties its result back
    // to this editor. That is why saving in the sheet below changes the stored preset without
    // further calls.
    f.editor.prepareSecretEditor(&sheet);
    QCOMPARE(sheet.isNew(), isNew);
    QCOMPARE(sheet.confirmTitle(), isNew ? QStringLiteral("Añadir") : QStringLiteral("Guardar"));

    sheet.setName(name);
    QCOMPARE(sheet.nameMessage(), message);
    QCOMPARE(sheet.canSave(), canSave);
    // The message takes the place of the general hint, so the footer always shows exactly one of
    // the two.
    QCOMPARE(sheet.nameFooter(),
             message.isEmpty() ? QStringLiteral("Letras, números y guion bajo. Se guarda en mayúsculas.") : message);

    // Saving is refused while it may not; otherwise the name goes in normalized.
    QSignalSpy finished(&sheet, &SecretEditorViewModel::finished);
    // Saving is called in every row, also where the button would be disabled, so the refusal is
    // shown to lie in the view-model and not only in the view.
    sheet.save();
    QCOMPARE(finished.count(), canSave ? 1 : 0);
    if (canSave) {
        // A new secret is appended at the end, while an edited one stays at its position, here
        // index 1.
        const SecretItem &saved = isNew ? f.stored().secrets.constLast() : f.stored().secrets.at(1);
        QCOMPARE(saved.name, name.trimmed().toUpper());
        QCOMPARE(f.stored().secrets.size(), isNew ? 3 : 2);
    } else {
        // The whole preset is compared, so a refused save cannot have left a partial change
        // behind.
        QCOMPARE(f.stored(), set);
    }
}

// The form of the value control depends on three things: whether the secret is new, whether the
// value is shown, and whether it spans several lines, since a masked field cannot hold line
// breaks.
void TestViewModels::secretValueForms_data()
{
    QTest::addColumn<bool>("isNew");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("form");
    QTest::addColumn<QString>("hiddenText");

    using VM = SecretEditorViewModel;
    QTest::newRow("new: editor") << true << QString() << int(VM::Editor) << QString();
    QTest::newRow("single line: masked") << false << QStringLiteral("s3cr3t") << int(VM::Masked) << QString();
    QTest::newRow("empty: masked") << false << QString() << int(VM::Masked) << QString();
    QTest::newRow("three lines: hidden") << false << QStringLiteral("a\nb\nc") << int(VM::HiddenMultiline)
                                         << QStringLiteral("Valor multilínea oculto (3 líneas)");
    // The number of lines is the number of line feeds plus one, so a value that ends in a line
    // feed counts the empty line after it: one feed, two lines.
    QTest::newRow("trailing line feed counts") << false << QStringLiteral("-----KEY-----\n") << int(VM::HiddenMultiline)
                                               << QStringLiteral("Valor multilínea oculto (2 líneas)");
}

void TestViewModels::secretValueForms()
{
    QFETCH(bool, isNew);
    QFETCH(QString, value);
    QFETCH(int, form);
    QFETCH(QString, hiddenText);

    SecretSet set = applicablePreset();
    set.secrets[0].value = value;
    EditorFixture f(set);
    if (isNew)
        f.editor.addSecret();
    else
        f.editor.editSecret(uuidText(set.secrets[0].id));
    SecretEditorViewModel sheet;
    f.editor.prepareSecretEditor(&sheet);

    QCOMPARE(sheet.title(), isNew ? QStringLiteral("Nuevo secreto") : QStringLiteral("Editar secreto"));
    // A new secret starts with its value visible, since there is nothing stored to protect; an
    // existing one starts hidden.
    QCOMPARE(sheet.reveal(), isNew);
    QCOMPARE(int(sheet.valueForm()), form);
    if (!hiddenText.isEmpty())
        QCOMPARE(sheet.hiddenValueText(), hiddenText);
    // "Mostrar valor" always turns the control into the editor and back.
    sheet.setReveal(true);
    QCOMPARE(sheet.valueForm(), SecretEditorViewModel::Editor);
    sheet.setReveal(false);
    // Hiding the value again brings an existing secret back to its first form. A new one has an
    // empty value here, so it turns into the masked field, a form it did not start with.
    QCOMPARE(int(sheet.valueForm()), isNew ? int(SecretEditorViewModel::Masked) : form);
}

// Covers what the sheet does with changes: when it may be swiped away, what pasting replaces, and
// which of cancelling and saving reaches the preset.
void TestViewModels::secretEditorChangesPasteAndCancel()
{
    SecretSet set = applicablePreset();
    set.secrets.append(namedSecret(QStringLiteral("SECOND"), QStringLiteral("old")));
    EditorFixture f(set);
    f.editor.editSecret(uuidText(set.secrets[1].id));
    QVERIFY(f.editor.isEditingSecret());
    SecretEditorViewModel sheet;
    sheet.setServices(f.h.services.get());
    f.editor.prepareSecretEditor(&sheet);
    QVERIFY(sheet.dismissible());

    // Paste replaces the whole value; an empty clipboard changes nothing.
    f.h.pasteboard.offered = QStringLiteral("line 1\nline 2");
    sheet.paste();
    QCOMPARE(sheet.value(), QStringLiteral("line 1\nline 2"));
    QVERIFY(!sheet.dismissible());
    // The empty optional stands for a clipboard without text. Pasting then must keep the value and
    // not clear it.
    f.h.pasteboard.offered.reset();
    sheet.paste();
    QCOMPARE(sheet.value(), QStringLiteral("line 1\nline 2"));
    // Typing the original value again makes the sheet dismissible, so it compares the contents
    // with the starting point and does not merely remember that something was typed.
    sheet.setValue(QStringLiteral("old"));
    QVERIFY(sheet.dismissible()); // back to what it was

    // Cancelling after changes hands nothing back.
    sheet.setName(QStringLiteral("renamed"));
    QSignalSpy finished(&sheet, &SecretEditorViewModel::finished);
    // Cancelling reports that the sheet is finished, just as saving does. The difference lies only
    // in whether the preset has been changed.
    sheet.cancel();
    QCOMPARE(finished.count(), 1);
    f.editor.closeSecretEditor();
    QVERIFY(!f.editor.isEditingSecret());
    QCOMPARE(f.stored(), set);

    // Saving an existing secret replaces it in place, value exactly as typed.
    f.editor.editSecret(uuidText(set.secrets[1].id));
    // A new view-model for the second visit, as a newly opened sheet would have, so that nothing
    // carries over from the cancelled edit.
    SecretEditorViewModel again;
    f.editor.prepareSecretEditor(&again);
    again.setName(QStringLiteral(" second "));
    // The name is normalized on saving but the value is not touched: its blanks and the final line
    // feed may be part of the secret and have to survive exactly.
    again.setValue(QStringLiteral("  spaced value \n"));
    again.save();
    QCOMPARE(f.stored().secrets.size(), 2);
    // The identifier stays the same, so the row of this secret is updated and not replaced.
    QCOMPARE(f.stored().secrets[1].id, set.secrets[1].id);
    QCOMPARE(f.stored().secrets[1].name, QStringLiteral("SECOND"));
    QCOMPARE(f.stored().secrets[1].value, QStringLiteral("  spaced value \n"));
}

// The text under a secret's name hints at the value without showing it: dots for a single line, a
// line count for several, and a note when it is empty.
void TestViewModels::secretRowTexts_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("detail");

    QTest::newRow("empty") << QString() << QStringLiteral("Valor vacío");
    QTest::newRow("three characters") << QStringLiteral("abc") << QStringLiteral("•••");
    // The dots stop at twelve, so a long value neither fills the row nor gives away its length.
    QTest::newRow("forty characters") << QString(40, QLatin1Char('x')) << QString(12, QChar(0x2022));
    // The emoji is a sequence of several code points held together by joiners. Counting what the
    // user sees as one character gives one dot; counting code units would give many.
    QTest::newRow("one emoji is one character") << QStringLiteral("👩‍👩‍👧") << QStringLiteral("•");
    QTest::newRow("two line feeds") << QStringLiteral("a\nb\nc") << QStringLiteral("Multilínea · 3 líneas");
    // Only a line feed makes a value multiline. A lone carriage return is counted as a character,
    // so the three characters give three dots.
    QTest::newRow("carriage return alone") << QStringLiteral("a\rb") << QStringLiteral("•••");
}

void TestViewModels::secretRowTexts()
{
    QFETCH(QString, value);
    QFETCH(QString, detail);
    QCOMPARE(SecretRow::valueDetail(value), detail);
}

// Five secrets cover each kind of row: without a name, two that become duplicates once normalized,
// one with a forbidden character and one that is fine.
void TestViewModels::secretRowsTitlesAndWarnings()
{
    SecretSet set = applicablePreset();
    set.secrets = {namedSecret(QString(), QString()), namedSecret(QStringLiteral("region")),
                   namedSecret(QStringLiteral("REGION ")), namedSecret(QStringLiteral("db url")),
                   namedSecret(QStringLiteral("fine"))};
    EditorFixture f(set);
    QAbstractItemModelTester tester(f.editor.secretRows(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // A reference to the model's own list and not a copy, so the same variable shows the new state
    // after the preset has been edited further down.
    const QList<SecretRow> &rows = f.editor.secretRowsModel().rows();
    QCOMPARE(rows.size(), 5);
    QCOMPARE(rows[0].title, QStringLiteral("Sin nombre"));
    QVERIFY(rows[0].unnamed);
    QCOMPARE(rows[0].detail, QStringLiteral("Valor vacío"));
    QCOMPARE(rows[0].warning, QStringLiteral("El nombre es obligatorio."));
    // Titles show the normalized form. That also explains the warning: "region" and "REGION " are
    // different texts but would be sent under the same name, so both rows are marked.
    QCOMPARE(rows[1].title, QStringLiteral("REGION"));
    QCOMPARE(rows[1].warning, QStringLiteral("Nombre duplicado."));
    QCOMPARE(rows[2].warning, QStringLiteral("Nombre duplicado."));
    QCOMPARE(rows[3].warning, QStringLiteral("Solo letras, números y guion bajo (_)."));
    QCOMPARE(rows[4].title, QStringLiteral("FINE"));
    QCOMPARE(rows[4].warning, std::nullopt);
    QCOMPARE(f.editor.secretsHeader(), QStringLiteral("Secretos (5)"));

    // Renaming one of the pair clears both marks with one change per row.
    QSignalSpy changed(f.editor.secretRows(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(f.editor.secretRows(), &QAbstractItemModel::modelReset);
    SecretSet edited = f.stored();
    edited.secrets[2].name = QStringLiteral("ZONE");
    f.h.state->setPreset(set.id, edited);
    // The renamed row changes its title and loses its mark, and the other one of the pair only
    // loses its mark: two rows, one signal each, although only one secret was edited.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(reset.count(), 0);
    QCOMPARE(rows[1].warning, std::nullopt);

    // Swipe-to-delete removes that one secret.
    f.editor.removeSecret(uuidText(set.secrets[0].id));
    // The name of the removed secret was empty, so it can only have been found by its identifier.
    QCOMPARE(f.stored().secrets.size(), 4);
    QCOMPARE(f.editor.secretRows()->rowCount(), 4);
}

// The form is one flat model put together from several lists. The test checks that a change in one
// part arrives with the row numbers of the whole form, moved down by the parts above it.
void TestViewModels::editorFormRowsFollowBothLists()
{
    SecretSet set = applicablePreset();
    set.repositories = {QStringLiteral("acme/a"), QStringLiteral("acme/b")};
    set.secrets = {namedSecret(QStringLiteral("ONE")), namedSecret(QStringLiteral("TWO"))};
    EditorFixture f(set);
    QAbstractItemModel *rows = f.editor.formRows();
    QAbstractItemModelTester tester(rows, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QHash<int, QByteArray> names = rows->roleNames();
    // Looks a role up by the name that a view would use. The result is -1 when the name does not
    // exist, which makes the data empty and the layout comparison fail.
    const auto role = [&](const char *name) { return names.key(name, -1); };
    // Each row as kind:partRow:its text ("fullName" or "title").
    const auto layout = [&] {
        QStringList out;
        for (int i = 0; i < rows->rowCount(); ++i) {
            const QModelIndex at = rows->index(i, 0);
            const QString kind = at.data(role("kind")).toString();
            const QString text = kind == QLatin1String("repository") ? at.data(role("fullName")).toString()
                                                                     : at.data(role("title")).toString();
            // partRow is the position inside a row's own part and starts again at 0 for each one,
            // unlike the row number of the form.
            out.append(QStringLiteral("%1:%2:%3").arg(kind).arg(at.data(role("partRow")).toInt()).arg(text));
        }
        return out;
    };
    // The parts follow each other in a fixed order: repositories, one destination row, secrets,
    // then the row for the variables section, which is there even without variables.
    QCOMPARE(layout(),
             (QStringList{"repository:0:acme/a", "repository:1:acme/b", "destination:0:", "secret:0:ONE",
                          "secret:1:TWO", "variables:0:"}));

    // Changes to either list reach the view as row signals at the right place.
    QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(rows, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(rows, &QAbstractItemModel::modelReset);
    // One write changes two lists at once, so the form has to combine signals from both parts
    // without giving wrong positions in between.
    SecretSet edited = f.stored();
    edited.repositories.append(QStringLiteral("acme/c"));
    edited.secrets[1].name = QStringLiteral("ONE");
    f.h.state->setPreset(set.id, edited);
    QCOMPARE(inserted.count(), 1);
    // Argument 1 of rowsInserted is the first new row. The third repository lands at row 2, behind
    // the two that were there.
    QCOMPARE(inserted.constFirst().at(1).toInt(), 2);
    QCOMPARE(changed.count(), 2); // both secrets become duplicates
    // When this signal was sent, the secrets still began at row 3: two repositories and the
    // destination come before them. Had the new repository been inserted first, the number would
    // be 4.
    QCOMPARE(changed.constFirst().at(0).value<QModelIndex>().row(), 3); // secrets follow first
    f.editor.removeRepository(QStringLiteral("acme/a"));
    QCOMPARE(removed.constLast().at(1).toInt(), 0);
    f.editor.removeSecret(uuidText(set.secrets[0].id));
    // The repositories are now b and c, the destination is row 2, and the first secret is row 3.
    // In its own part that secret was row 0.
    QCOMPARE(removed.constLast().at(1).toInt(), 3);
    QCOMPARE(reset.count(), 0);
    QCOMPARE(layout(),
             (QStringList{"repository:0:acme/b", "repository:1:acme/c", "destination:0:", "secret:0:ONE",
                          "variables:0:"}));

    // Variables are their own part, under the secrets.
    edited = f.stored();
    edited.variables = {VariableItem{QUuid::createUuid(), QStringLiteral("REGION"), QStringLiteral("eu")}};
    f.h.state->setPreset(set.id, edited);
    // Two repositories, the destination, one secret and the row of the variables section take rows
    // 0 to 4, so the first variable is inserted at row 5.
    QCOMPARE(inserted.constLast().at(1).toInt(), 5);
    QCOMPARE(layout().last(), QStringLiteral("variable:0:REGION"));
    QCOMPARE(reset.count(), 0);
}

// Variables behave like secrets with two differences: their values are shown in the row, and they
// exist only for some targets.
void TestViewModels::editorVariablesSection()
{
    SecretSet set = applicablePreset();
    set.variables = {VariableItem{QUuid::createUuid(), QStringLiteral("REGION"), QStringLiteral("eu\nwest")}};
    EditorFixture f(set);
    const SecretRowsModel &rows = f.editor.variableRowsModel();
    QCOMPARE(f.editor.variablesHeader(), QStringLiteral("Variables (1)"));
    QVERIFY(f.editor.variablesEnabled());
    // The line feed in the stored value is shown as an arrow, so that a value of several lines
    // still fits into one row.
    QCOMPARE(rows.rows().constFirst().detail, QStringLiteral("eu ↵ west")); // the value, in plain sight

    // Adding: the editor judges the name against the other variables, saves it upper-case.
    f.editor.addVariable();
    QVERIFY(f.editor.isEditingVariable());
    VariableEditorViewModel editor;
    editor.setServices(f.h.services.get());
    f.editor.prepareVariableEditor(&editor);
    QCOMPARE(editor.title(), QStringLiteral("Nueva variable"));
    // A new variable without a name cannot be saved, by the same rule as for a new secret.
    QVERIFY(!editor.canSave());
    editor.setName(QStringLiteral("Region "));
    // Compared after trimming and upper-casing, so "Region " collides with the stored REGION. The
    // message has the wording for variables.
    QCOMPARE(editor.nameMessage(), QStringLiteral("Ya hay otra variable con este nombre."));
    QVERIFY(!editor.canSave());
    editor.setName(QStringLiteral("node env"));
    QCOMPARE(editor.nameMessage(), QStringLiteral("Solo letras, números y guion bajo (_)."));
    editor.setName(QStringLiteral(" node_env"));
    editor.setValue(QStringLiteral("production"));
    QVERIFY(!editor.dismissible());
    editor.save();
    f.editor.closeVariableEditor(); // as the sheet does when it closes
    QCOMPARE(f.stored().variables.size(), 2);
    QCOMPARE(f.stored().variables[1].name, QStringLiteral("NODE_ENV"));
    QCOMPARE(f.stored().variables[1].value, QStringLiteral("production"));

    // A duplicate stored some other way is flagged on its row and in the problems.
    SecretSet edited = f.stored();
    // Written straight to the state, past the sheet, which would have refused the name. Data that
    // arrives in another way still has to be flagged.
    edited.variables[1].name = QStringLiteral("region");
    f.h.state->setPreset(set.id, edited);
    QCOMPARE(rows.rows()[1].warning, std::optional<QString>(QStringLiteral("Nombre duplicado.")));
    QVERIFY(f.editor.problemsMessage().contains(QStringLiteral("La variable REGION está duplicada.")));
    f.editor.removeVariable(uuidText(edited.variables[1].id));
    QCOMPARE(f.stored().variables.size(), 1);

    // Dependabot and Codespaces have no variables: the section is disabled, its items kept.
    for (const int target : {1, 2}) {
        f.editor.setTarget(target);
        QVERIFY(!f.editor.variablesEnabled());
        QCOMPARE(f.editor.variablesFooter(), QStringLiteral("Las variables solo existen para Actions y entornos."));
        f.editor.addVariable();
        // The section being disabled is enforced in the view-model as well: neither adding nor
        // editing opens the sheet, even when called directly.
        QVERIFY(!f.editor.isEditingVariable());
        f.editor.editVariable(uuidText(set.variables[0].id));
        QVERIFY(!f.editor.isEditingVariable());
        QCOMPARE(f.stored().variables.size(), 1);
    }
    // Target 3 is the environment, which has variables again. The section comes back without
    // anything having to be restored, because the items were never removed.
    f.editor.setTarget(3);
    QVERIFY(f.editor.variablesEnabled());
}

// The imported pairs go to either secrets or variables, and the choice is offered only when the
// preset's target knows variables.
void TestViewModels::importAsVariables()
{
    SecretSet set = applicablePreset();
    EditorFixture f(set);
    const int secretsBefore = int(set.secrets.size());
    ImportEnvViewModel import;
    import.setServices(f.h.services.get());
    // Tells the import which preset it works for. The offered destinations depend on that preset,
    // so this comes before they are checked.
    f.editor.prepareImport(&import);
    QVERIFY(import.canChooseDestination());
    QCOMPARE(import.destination(), 0);
    import.setDestination(1);
    QVERIFY(import.contentFooter().contains(QStringLiteral("Las variables")));
    import.setText(QStringLiteral("region=eu\nexport NODE_ENV=\"production\""));
    import.importItems();
    // The secrets must not grow when the pairs go to the variables.
    QCOMPARE(f.stored().secrets.size(), secretsBefore);
    QCOMPARE(f.stored().variables.size(), 2);
    // Variable names are upper-cased on import: "region" becomes REGION. The second line loses its
    // export word and the quotes around the value.
    QCOMPARE(f.stored().variables[0].name, QStringLiteral("REGION"));
    QCOMPARE(f.stored().variables[1].value, QStringLiteral("production"));

    // Where variables do not exist, the pairs can only become secrets.
    f.editor.setTarget(1);
    // A new import after the change of target, because the earlier one was prepared while
    // variables were available.
    ImportEnvViewModel dependabot;
    dependabot.setServices(f.h.services.get());
    f.editor.prepareImport(&dependabot);
    QVERIFY(!dependabot.canChooseDestination());
    // Asking for variables is ignored and the destination stays 0, so the pair below ends up among
    // the secrets and the two variables remain as they were.
    dependabot.setDestination(1);
    QCOMPARE(dependabot.destination(), 0);
    dependabot.setText(QStringLiteral("EXTRA=1"));
    dependabot.importItems();
    QCOMPARE(f.stored().secrets.size(), secretsBefore + 1);
    QCOMPARE(f.stored().variables.size(), 2);
}

// The preview lists what would be imported from the typed text. Only names appear in it, since the
// values may be secret.
void TestViewModels::importPreviewAndEnabling_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("empty") << QString() << QStringList();
    // Nothing here is a pair: comments with and without indentation, and lines that have no equals
    // sign, with or without the export word.
    QTest::newRow("comments and lines without equals")
            << QStringLiteral("# API_KEY=1\n  # note\nJUST_A_WORD\nexport B") << QStringList();
    // The first line ends in a carriage return and line feed, and two spaces follow the export
    // word in the second. The last line has a value but no name and is skipped.
    QTest::newRow("names normalized, values never shown")
            << QStringLiteral("my_key=secret-1\r\nexport  db_url=\"postgres://x\"\n=orphan")
            << QStringList{QStringLiteral("MY_KEY"), QStringLiteral("DB_URL")};
}

void TestViewModels::importPreviewAndEnabling()
{
    QFETCH(QString, text);
    QFETCH(QStringList, names);

    UiHarness h;
    h.start();
    ImportEnvViewModel import;
    import.setServices(h.services.get());
    import.setText(text);
    QCOMPARE(import.previewNames(), names);
    QCOMPARE(import.canImport(), !names.isEmpty());
    QCOMPARE(import.previewHeader(), QStringLiteral("Se importarán (%1)").arg(names.size()));
    // A second look at the names by content: the values in the table contain these two words, so a
    // value that slipped into the preview would be caught even if the expected list were wrong
    // too.
    for (const QString &name : import.previewNames())
        QVERIFY(!name.contains(QStringLiteral("secret")) && !name.contains(QStringLiteral("postgres")));

    QSignalSpy finished(&import, &ImportEnvViewModel::finished);
    import.importItems();
    // An import with nothing in it does not finish, so the sheet would stay open and not close
    // without having done anything.
    QCOMPARE(finished.count(), names.isEmpty() ? 0 : 1);
}

// Importing into a preset that already has secrets updates those with the same name and adds the
// rest.
void TestViewModels::importMergesIntoThePreset()
{
    // The preset has a blank row and a lower-case api_key, so the import meets a secret to drop
    // and one to update under another spelling.
    SecretSet fresh; // as addSet makes it: one blank secret
    fresh.name = QStringLiteral("Nuevo preset");
    fresh.secrets = {SecretItem{}};
    fresh.secrets.append(namedSecret(QStringLiteral("api_key"), QStringLiteral("1")));
    EditorFixture f(fresh);
    f.editor.setShowImport(true);
    ImportEnvViewModel import;
    import.setServices(f.h.services.get());
    f.editor.prepareImport(&import);

    // Paste replaces the whole text.
    import.setText(QStringLiteral("JUNK=1"));
    f.h.pasteboard.offered = QStringLiteral("API_KEY=2\nmy_key=x y\nmy_key=z");
    import.paste();
    QCOMPARE(import.text(), f.h.pasteboard.offered.value());
    import.importItems();

    const SecretSet merged = f.stored();
    // Two secrets remain because API_KEY was merged into api_key and both my_key lines became one.
    // Without ignoring case and without merging repeated names there would be four.
    QCOMPARE(merged.secrets.size(), 2); // the blank row is gone
    // The existing secret keeps its identifier and its spelling; only the value changes, from 1 to
    // 2.
    QCOMPARE(merged.secrets[0].id, fresh.secrets[1].id);
    QCOMPARE(merged.secrets[0].name, QStringLiteral("api_key"));
    QCOMPARE(merged.secrets[0].value, QStringLiteral("2"));
    // Unlike the variables above, an imported secret keeps the case it was written in; the
    // editor's rows show it in upper case anyway.
    QCOMPARE(merged.secrets[1].name, QStringLiteral("my_key")); // kept as parsed
    // The name occurs twice in the pasted text, and the later line wins.
    QCOMPARE(merged.secrets[1].value, QStringLiteral("z"));
}

// The fake picker stores file contents by URL and answers when the test says so. That makes each
// outcome reproducible without a file on disk: bad encoding, missing file, good file, error and
// cancellation.
void TestViewModels::importFromPickedFile()
{
    UiHarness h;
    h.start();
    ImportEnvViewModel import;
    import.setServices(h.services.get());
    import.setText(QStringLiteral("KEEP=1"));
    const QUrl latin1 = QUrl::fromLocalFile(QStringLiteral("/tmp/latin1.env"));
    const QUrl good = QUrl::fromLocalFile(QStringLiteral("/tmp/good.env"));
    // The byte F1 is ñ in Latin-1. In UTF-8 it announces a longer sequence, and the letter that
    // follows cannot continue it, so the content is invalid.
    h.filePicker.files.insert(latin1, QByteArray("CLAVE=a\xf1o\n"));
    // The bytes C3 91 are Ñ in UTF-8. The hexadecimal escape ends there because the next letter,
    // O, is not a hexadecimal digit.
    h.filePicker.files.insert(good, QByteArray("A\xc3\x91O=1\n"));

    // Not UTF-8: the message, and the text stays.
    import.openFile();
    QVERIFY(import.showFileImporter());
    // Delivers the picker's answer: the chosen URL and an optional error. The importer flag is
    // true from openFile() until this call and drops as soon as the answer arrives.
    QVERIFY(h.filePicker.finish({latin1, std::nullopt}));
    QVERIFY(!import.showFileImporter());
    QCOMPARE(import.fileError(), QStringLiteral("No se pudo leer el archivo como texto UTF-8."));
    QCOMPARE(import.text(), QStringLiteral("KEEP=1"));

    // Unreadable: the same message.
    import.openFile();
    // This URL was never added to the fake's files, so reading it fails. The user sees the same
    // message as for a file in the wrong encoding.
    QVERIFY(h.filePicker.finish({QUrl::fromLocalFile(QStringLiteral("/nonexistent")), std::nullopt}));
    QCOMPARE(import.fileError(), QStringLiteral("No se pudo leer el archivo como texto UTF-8."));

    // A valid file replaces the text and clears the message.
    import.openFile();
    QVERIFY(h.filePicker.finish({good, std::nullopt}));
    // Success also removes the message of the failed attempts before it, which would otherwise
    // stand beside a text that was read correctly.
    QCOMPARE(import.fileError(), QString());
    QCOMPARE(import.text(), QStringLiteral("AÑO=1\n"));

    // The picker's own failure is shown as it came; cancelling changes nothing.
    import.openFile();
    QVERIFY(h.filePicker.finish({std::nullopt, QStringLiteral("Sin permiso")}));
    QCOMPARE(import.fileError(), QStringLiteral("Sin permiso"));
    import.openFile();
    // Neither a URL nor an error means that the user cancelled. The message from the previous
    // attempt is therefore still there, and so is the text.
    QVERIFY(h.filePicker.finish({}));
    QCOMPARE(import.fileError(), QStringLiteral("Sin permiso"));
    QCOMPARE(import.text(), QStringLiteral("AÑO=1\n"));
    // One presentation for each openFile(): wrong encoding, missing file, valid file, picker error
    // and cancellation.
    QCOMPARE(h.filePicker.presented, 5);
}

// The bottom bar shows one status at a time. Problems come before the time of the last send, and
// only without problems can the preset be applied.
void TestViewModels::editorBottomBar_data()
{
    QTest::addColumn<SecretSet>("set");
    QTest::addColumn<int>("statusKind");
    QTest::addColumn<QString>("statusText");
    QTest::addColumn<QString>("applyTitle");
    QTest::addColumn<bool>("canApply");

    using VM = PresetEditorViewModel;
    // The expected texts are relative, so the last send is counted back from the fixed clock and
    // not from the real time, which would drift.
    const QDateTime now = FixedClock().now();

    SecretSet fresh;
    fresh.name = QStringLiteral("Nuevo preset");
    fresh.secrets = {SecretItem{}};
    // Two problems exist, but the bar has room for one: the first is written out and the "(+1)"
    // counts the other.
    QTest::newRow("new preset") << fresh << int(VM::Problems)
                                << QStringLiteral("Selecciona al menos un repositorio. (+1)")
                                << QStringLiteral("Aplicar preset") << false;

    SecretSet ready = applicablePreset();
    QTest::newRow("ready, never sent") << ready << int(VM::NoStatus) << QString() << QStringLiteral("Aplicar preset")
                                       << true;

    SecretSet sent = applicablePreset();
    sent.repositories = {QStringLiteral("a/1"), QStringLiteral("a/2"), QStringLiteral("a/3")};
    sent.lastSentAt = now.addSecs(-2 * 3600);
    QTest::newRow("three repositories, sent")
            << sent << int(VM::LastSent) << QStringLiteral("Último envío hace 2 horas")
            << QStringLiteral("Aplicar a 3 repositorios") << true;

    // A copy of the preset that was sent, with settings that leave every merge method off. The
    // problem takes the place of the last send, and a single problem carries no count.
    SecretSet noMerge = sent;
    noMerge.repositorySettings = RepositorySettings{};
    QTest::newRow("one problem, no count")
            << noMerge << int(VM::Problems) << QStringLiteral("Activa al menos un método de merge.")
            << QStringLiteral("Aplicar a 3 repositorios") << false;
}

void TestViewModels::editorBottomBar()
{
    QFETCH(SecretSet, set);
    QFETCH(int, statusKind);
    QFETCH(QString, statusText);
    QFETCH(QString, applyTitle);
    QFETCH(bool, canApply);

    EditorFixture f(set);
    QCOMPARE(int(f.editor.statusKind()), statusKind);
    QCOMPARE(f.editor.statusText(), statusText);
    QCOMPARE(f.editor.applyTitle(), applyTitle);
    QCOMPARE(f.editor.canApply(), canApply);
    f.editor.requestApply();
    // Asking to apply opens the confirmation only when applying is allowed, so the question cannot
    // appear for a preset with problems.
    QCOMPARE(f.editor.confirmSend(), canApply);

    // A page may hand over the identifier before the services.
    PresetEditorViewModel early;
    // The reverse order of the fixture. Both orders have to lead to the same texts, since bindings
    // on a page are not evaluated in a guaranteed order.
    early.setPresetId(set.id);
    early.setServices(f.h.services.get());
    QCOMPARE(early.statusText(), statusText);
    QCOMPARE(early.canApply(), canApply);

    // A run in progress disables the button even without problems.
    QSignalSpy canApplyChanged(&f.editor, &PresetEditorViewModel::canApplyChanged);
    f.h.state->uploadEngine().setUploading(true);
    QVERIFY(!f.editor.canApply());
    // The signal is expected only where the value really changed: a preset with problems could not
    // be applied before the run either.
    QCOMPARE(canApplyChanged.count(), canApply ? 1 : 0);
}

// The question names the preset and its destination, and the message lists what will be sent,
// leaving out whatever the preset does not contain.
void TestViewModels::applyConfirmationTexts_data()
{
    QTest::addColumn<SecretSet>("set");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");

    // Begins with a space because it is appended to the sentence before it. It belongs to the
    // secrets, so it is missing from the case below that has none.
    const QString overwrite = QStringLiteral(" Los secretos que ya existan con el mismo nombre se sobrescribirán.");
    SecretSet one = applicablePreset();
    QTest::newRow("one repository") << one << QStringLiteral("¿Aplicar «Deploy» a acme/api?")
                                    << QStringLiteral("Se aplicará: 1 secreto (Actions).") + overwrite;

    SecretSet three = applicablePreset();
    three.name.clear();
    three.repositories = {QStringLiteral("a/1"), QStringLiteral("a/2"), QStringLiteral("a/3")};
    three.target = SecretTarget::environment;
    // The blanks around the environment name are dropped in the message, which shows «prod».
    three.environment = QStringLiteral(" prod ");
    three.repositorySettings = RepositorySettings::presetDefault();
    QTest::newRow("three repositories, unnamed")
            << three << QStringLiteral("¿Aplicar «Sin nombre» a 3 repositorios?")
            << QStringLiteral("Se aplicará: 1 secreto (entorno «prod») · ajustes de pull requests.") + overwrite;

    SecretSet pages = applicablePreset();
    pages.secrets.clear();
    // Default Pages settings mean publishing from a branch, which is how the message describes
    // them.
    pages.pages = PagesSettings{};
    QTest::newRow("Pages only") << pages << QStringLiteral("¿Aplicar «Deploy» a acme/api?")
                                << QStringLiteral("Se aplicará: GitHub Pages: Desde una rama.");
}

void TestViewModels::applyConfirmationTexts()
{
    QFETCH(SecretSet, set);
    QFETCH(QString, title);
    QFETCH(QString, message);

    EditorFixture f(set);
    QCOMPARE(f.editor.confirmTitle(), title);
    QCOMPARE(f.editor.confirmMessage(), message);

    // A quota that covers the run adds nothing; one that does not is named,
    // and the open confirmation hears of each change of the quota.
    const QMetaObject *meta = f.editor.metaObject();
    // The notify signal is looked up through the property, as a QML binding does. The test
    // therefore checks the signal that really refreshes an open question, whatever it is called.
    QSignalSpy notified(&f.editor, meta->property(meta->indexOfProperty("confirmMessage")).notifySignal());
    // The renewal lies an hour ahead, so the quota counts as current and not as one that has been
    // renewed already.
    const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(3600);
    f.h.state->setApiQuota(ApiQuota{5000, 5000, later});
    QCOMPARE(f.editor.confirmMessage(), message);
    // The text did not change, but the signal is still sent, because every change of the quota may
    // affect the message.
    QCOMPARE(notified.count(), 1);
    f.h.state->setApiQuota(ApiQuota{5000, 0, later});
    QCOMPARE(notified.count(), 2);
    // Only the beginning and the end of the sentence are fixed. The estimated number of requests
    // in between is left open, so it can change without breaking this test.
    QVERIFY2(f.editor.confirmMessage().startsWith(message + QStringLiteral(" Esta ejecución necesita unas ")),
             qPrintable(f.editor.confirmMessage()));
    QVERIFY(f.editor.confirmMessage().endsWith(QStringLiteral(" peticiones y quedan 0.")));
}

// Goes through the optional parts of a preset. Each one is either absent, which leaves the
// repositories as they are, or present with values, and switching a part off forgets its values.
void TestViewModels::editorSettingsSections()
{
    SecretSet set = applicablePreset();
    EditorFixture f(set);
    PresetEditorViewModel &e = f.editor;

    // Pull requests: switching on gives the defaults, whatever was there before.
    QCOMPARE(e.pullRequestsFooter(),
             QStringLiteral("Desactivado: no se cambian los ajustes de pull requests de los repositorios."));
    // There are no settings to change while the section is off, and the call must not create them
    // as a side effect.
    e.setCreationPolicy(1); // ignored while off
    QCOMPARE(f.stored().repositorySettings, std::nullopt);
    e.setPullRequestsEnabled(true);
    QCOMPARE(f.stored().repositorySettings, RepositorySettings::presetDefault());
    // The setters take the positions of choices in a list: policy 1 is collaborators only, and 2
    // for deleting the branch is an explicit no.
    e.setCreationPolicy(1);
    e.setDeleteBranchOnMerge(2);
    e.setAllowMergeCommit(false);
    e.setAllowSquashMerge(false);
    e.setAllowRebaseMerge(false);
    QCOMPARE(f.stored().repositorySettings->pullRequestCreationPolicy, PullRequestCreationPolicy::collaboratorsOnly);
    QCOMPARE(f.stored().repositorySettings->deleteBranchOnMerge, false);
    // All three merge methods are off now. That is allowed as an intermediate state, but the
    // footer turns into an error.
    QVERIFY(e.pullRequestsFooterIsError());
    QCOMPARE(e.pullRequestsFooter(), QStringLiteral("Debe quedar al menos un método de merge activado."));
    // Off and on again is the way to forget the changes: the policy, the branch choice and the
    // three merge methods are all back at their defaults.
    e.setPullRequestsEnabled(false);
    e.setPullRequestsEnabled(true);
    QCOMPARE(f.stored().repositorySettings, RepositorySettings::presetDefault());
    QCOMPARE(e.deleteBranchOnMerge(), 0);
    QVERIFY(e.pullRequestsFooter().startsWith(QStringLiteral("Se aplican a todos los repositorios del preset.")));

    // Pages: "No cambiar" forgets; choosing a type again starts from the defaults.
    e.setPagesSource(1);
    e.setPagesBranch(QStringLiteral("gh-pages"));
    e.setPagesFolder(1);
    QVERIFY(e.showPagesBranch());
    e.setPagesSource(2); // the rows go, the values stay
    QVERIFY(!e.showPagesBranch());
    // Switching to the workflow source hides branch and folder but keeps them, so going back to
    // the branch source would not need them typed again. Folder 1 is "/docs".
    QCOMPARE(f.stored().pages->branch, QStringLiteral("gh-pages"));
    QCOMPARE(f.stored().pages->path, QStringLiteral("/docs"));
    QCOMPARE(f.stored().pages->buildType, PagesBuildType::workflow);
    // Choice 0 removes the Pages settings altogether, unlike the change between the two sources.
    e.setPagesSource(0);
    QCOMPARE(f.stored().pages, std::nullopt);
    QCOMPARE(e.pagesFooter(), QStringLiteral("No se cambia la configuración de GitHub Pages de los repositorios."));
    e.setPagesSource(1);
    QCOMPARE(f.stored().pages, PagesSettings{});
    QCOMPARE(e.pagesFolder(), 0);

    // Destination: the environment row and footer follow the target.
    QCOMPARE(e.destinationFooter(), QStringLiteral("Los secretos se envían a todos los repositorios seleccionados."));
    e.setTarget(3);
    QVERIFY(e.isEnvironment());
    QCOMPARE(f.stored().target, SecretTarget::environment);
    QCOMPARE(e.destinationFooter(),
             QStringLiteral("Si el entorno no existe en algún repositorio, se creará al enviar."));
    // The new target needs a name, and until one is typed the bar reports it as a problem. Typing
    // it clears the status again.
    QCOMPARE(e.statusText(), QStringLiteral("Indica el nombre del entorno."));
    e.setEnvironment(QStringLiteral("production"));
    QCOMPARE(e.statusKind(), PresetEditorViewModel::NoStatus);

    // The name: an empty one titles the screen "Sin nombre".
    e.setName(QString());
    QCOMPARE(e.title(), QStringLiteral("Sin nombre"));
}

// Covers the repository rows of the editor, the list of problems, and the actions that leave the
// screen or change the list of presets.
void TestViewModels::editorRepositoriesAndActions()
{
    SecretSet set = applicablePreset();
    set.name.clear();
    // A name starting with a digit is the one problem that stays through the test, so the list of
    // problems never becomes empty.
    set.secrets.append(namedSecret(QStringLiteral("9LIVES")));
    // The entries include one in another case than the catalogue, one that the catalogue lacks and
    // one that occurs twice.
    set.repositories = {QStringLiteral("Acme/Secret-Repo"), QStringLiteral("acme/public"), QStringLiteral("acme/gone"),
                        QStringLiteral("acme/public")};
    EditorFixture f(set);
    PresetEditorViewModel &e = f.editor;
    QAbstractItemModelTester tester(e.repositoryRows(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    const auto symbols = [&] {
        QStringList out;
        for (const auto &row : e.repositoryRowsModel().rows())
            out.append(row.symbol);
        return out;
    };
    const QString arrow = QStringLiteral("arrow.turn.down.right");
    // The catalogue is still empty, so nothing is known about the repositories and every row has
    // the neutral symbol.
    QCOMPARE(symbols(), (QStringList{arrow, arrow, arrow, arrow}));

    // The lock comes from the catalogue, matched ignoring case.
    Repository priv;
    priv.fullName = QStringLiteral("acme/secret-repo");
    priv.isPrivate = true;
    Repository pub;
    pub.fullName = QStringLiteral("acme/public");
    f.h.state->setRepositories({priv, pub});
    // Only the first entry is known to be private. The public one, the duplicate and the one
    // missing from the catalogue all keep the arrow.
    QCOMPARE(symbols(), (QStringList{QStringLiteral("lock"), arrow, arrow, arrow}));
    QCOMPARE(e.repositoriesValue(), QStringLiteral("4"));

    // "Quitar" removes every identical entry, nothing else.
    e.removeRepository(QStringLiteral("acme/public"));
    // Both identical entries go in one call, which leaves two of the four.
    QCOMPARE(f.stored().repositories, (QStringList{QStringLiteral("Acme/Secret-Repo"), QStringLiteral("acme/gone")}));
    // Removal compares exactly, in contrast to the lock above: another spelling matches nothing,
    // and the list keeps its two entries.
    e.removeRepository(QStringLiteral("ACME/GONE"));
    QCOMPARE(f.stored().repositories.size(), 2);

    // The problem alert lists every problem as a bullet.
    QCOMPARE(e.problemsMessage(), QStringLiteral("• 9LIVES: No puede empezar por un número."));
    e.removeRepository(QStringLiteral("Acme/Secret-Repo"));
    e.removeRepository(QStringLiteral("acme/gone"));
    QCOMPARE(e.repositoriesValue(), QStringLiteral("Ninguno"));
    // The problem about the repositories comes first, which is also the order that decides what
    // the bottom bar writes out.
    QCOMPARE(e.problemsMessage(),
             QStringLiteral("• Selecciona al menos un repositorio.\n"
                            "• 9LIVES: No puede empezar por un número."));

    // "Repositorios" pushes this preset's selection; "Duplicar" stays here.
    f.h.services->navigation()->setPath({Route::set(set.id)});
    e.openRepositories();
    // The selection is pushed on top of the editor, so going back returns to this preset.
    QCOMPARE(f.h.services->navigation()->path(), (QList<Route>{Route::set(set.id), Route::repositories(set.id)}));
    e.duplicate();
    QCOMPARE(f.h.state->secretSets().size(), 2);
    // The suffix is added to the stored name and not to the displayed "Sin nombre", so the copy of
    // an unnamed preset has only the suffix, with its leading space.
    QCOMPARE(f.h.state->secretSets().at(1).name, QStringLiteral(" (copia)"));
    QCOMPARE(e.setId(), uuidText(set.id));

    // A deleted preset: edits are dropped, nothing is applied.
    f.h.state->deleteSet(set.id);
    QVERIFY(!e.exists());
    e.setName(QStringLiteral("ghost"));
    // The one preset left is the copy. The edit of the deleted preset neither changed it nor
    // brought the old one back.
    QCOMPARE(f.h.state->secretSets().size(), 1);
    QVERIFY(!e.canApply());
}

// The catalogue search: locale-aware, case-insensitive containment of the
// query trimmed of blanks only; catalogue order kept.
void TestViewModels::repositorySearch_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("header");

    const QStringList names{QStringLiteral("acme/foobar"), QStringLiteral("mona/api"), QStringLiteral("FOO-org/x"),
                            QStringLiteral("acme/tool")};
    QTest::newRow("any case, catalogue order")
            << "es_ES" << names << "Foo" << QStringList{"acme/foobar", "FOO-org/x"} << "Resultados (2)";
    QTest::newRow("empty query lists all") << "es_ES" << names << "" << names << "Repositorios (4)";
    // The filter uses the trimmed text and the heading the raw one. Blanks alone therefore match
    // all four entries but still count as a search.
    QTest::newRow("blanks only: everything, as results")
            << "es_ES" << names << QStringLiteral(" \t\u00A0") << names << "Resultados (4)";
    QTest::newRow("blanks trimmed at both ends")
            << "es_ES" << names << QStringLiteral("\u2003 TOOL\t") << QStringList{"acme/tool"} << "Resultados (1)";
    // A line break is not one of the trimmed blanks, so it stays part of the text to find, and no
    // name contains it.
    QTest::newRow("a line break is not trimmed")
            << "es_ES" << names << QStringLiteral("tool\n") << QStringList{} << "Resultados (0)";
    QTest::newRow("blank inside is kept") << "es_ES" << names << "acme /" << QStringList{} << "Resultados (0)";

    // The user's language decides the letter pairs.
    const QStringList turkish{QStringLiteral("ege/İZMİR-app"), QStringLiteral("ege/ISTANBUL")};
    // In Turkish i and İ are a pair, and so are ı and I. A comparison that ignores the language
    // would not find İZMİR when "izmir" is typed.
    QTest::newRow("Turkish dotted capital I")
            << "tr_TR" << turkish << "izmir" << QStringList{"ege/İZMİR-app"} << "Resultados (1)";
    QTest::newRow("Turkish dotless capital I")
            << "tr_TR" << turkish << "ıstanbul" << QStringList{"ege/ISTANBUL"} << "Resultados (1)";
    // The same name as in the row above, with the other i. Outside Turkish the ordinary pair
    // applies, so the locale decides and not the letters in the name.
    QTest::newRow("Spanish reads I as i")
            << "es_ES" << turkish << "istanbul" << QStringList{"ege/ISTANBUL"} << "Resultados (1)";
    // Greek has two lower-case sigmas, one of them only for the end of a word. Both belong to the
    // capital Σ, so the typed form has to match it.
    QTest::newRow("Greek final sigma") << "el_GR" << QStringList{QStringLiteral("ΟΔΟΣ/api")} << "οδος/"
                                       << QStringList{"ΟΔΟΣ/api"} << "Resultados (1)";
}

void TestViewModels::repositorySearch()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, names);
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    QFETCH(QString, header);

    // Has to stand before the change of the default locale in the next line, since it remembers
    // the locale that is current when it is created.
    LocaleGuard guard;
    QLocale::setDefault(QLocale(locale));
    UiHarness h;
    h.start();
    h.state->setRepositories(catalogue(names));
    RepositoriesViewModel browser;
    browser.setServices(h.services.get());
    browser.setQuery(query);

    QCOMPARE(fullNames(browser.filteredRepositories()), expected);
    // The rows and the filtered list are two views of the same result and must agree in number as
    // well.
    QCOMPARE(browser.results()->count(), expected.size());
    QCOMPARE(browser.catalogueHeader(), header);
}

// A typed owner/name that the catalogue lacks is offered as a candidate. The two screens differ in
// one point: the selection also leaves out what is already selected.
void TestViewModels::manualCandidate_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("selection");
    QTest::addColumn<QString>("browserCandidate"); // empty: none
    QTest::addColumn<QString>("selectionCandidate");

    const QStringList none;
    QTest::newRow("not in the catalogue") << "acme/newrepo" << none << "acme/newrepo"
                                          << "acme/newrepo";
    QTest::newRow("trimmed, case kept") << " Acme/NewRepo\t" << none << "Acme/NewRepo"
                                        << "Acme/NewRepo";
    // A doubled slash is tolerated and kept as typed, while a third piece with text in it, or a
    // missing owner, rules the candidate out.
    QTest::newRow("extra slashes kept") << "acme//newrepo" << none << "acme//newrepo"
                                        << "acme//newrepo";
    QTest::newRow("a space inside") << "acme/new repo" << none << ""
                                    << "";
    QTest::newRow("no slash") << "acme" << none << ""
                              << "";
    QTest::newRow("empty owner") << "/newrepo" << none << ""
                                 << "";
    QTest::newRow("three pieces") << "acme/new/repo" << none << ""
                                  << "";
    // The catalogue already has this entry, if in another case, so there is nothing to offer; the
    // entry itself is found by the search, as the test checks at its end.
    QTest::newRow("in the catalogue in another case") << "ACME/Tool" << none << ""
                                                      << "";
    // Being selected does not matter to the browser, which opens repositories and does not select
    // them, so it still offers the candidate.
    QTest::newRow("already selected in another case") << "acme/newrepo" << QStringList{"ACME/NewRepo"} << "acme/newrepo"
                                                      << "";
    QTest::newRow("a trailing line break") << "acme/newrepo\n"
                                           << none << ""
                                           << "";
}

void TestViewModels::manualCandidate()
{
    QFETCH(QString, query);
    QFETCH(QStringList, selection);
    QFETCH(QString, browserCandidate);
    QFETCH(QString, selectionCandidate);

    UiHarness h;
    const QUuid id = startWithPreset(h, {QStringLiteral("acme/tool"), QStringLiteral("mona/api")}, selection);
    RepositoriesViewModel browser;
    browser.setServices(h.services.get());
    RepositorySelectionViewModel picker;
    picker.setServices(h.services.get());
    picker.setSetId(uuidText(id));
    browser.setQuery(query);
    picker.setQuery(query);

    // A string column cannot express "no candidate", so the table uses an empty string for it and
    // this turns it into an empty optional.
    const auto candidate = [](const QString &text) {
        return text.isEmpty() ? std::optional<QString>() : std::optional<QString>(text);
    };
    QCOMPARE(browser.manualCandidate(), candidate(browserCandidate));
    QCOMPARE(picker.manualCandidate(), candidate(selectionCandidate));
    // The same candidate gets a different verb on each screen: the browser opens it and the
    // selection adds it. Without a candidate the title is empty.
    QCOMPARE(browser.candidateTitle(),
             browserCandidate.isEmpty() ? QString() : QStringLiteral("Abrir «%1»").arg(browserCandidate));
    QCOMPARE(picker.candidateTitle(),
             selectionCandidate.isEmpty() ? QString() : QStringLiteral("Añadir «%1»").arg(selectionCandidate));
    // A catalogue entry typed in another case is still listed.
    if (query == QStringLiteral("ACME/Tool"))
        QCOMPARE(fullNames(browser.filteredRepositories()), QStringList{"acme/tool"});
}

// The columns after the expected selection describe side effects: what is left in the search
// field, and which selected names count as manual additions because the catalogue lacks them.
void TestViewModels::toggleSelection_data()
{
    QTest::addColumn<QStringList>("selection");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("queryAfter");
    QTest::addColumn<QStringList>("manualAfter");

    // The selection may hold the same repository in several spellings. One tap removes them all,
    // otherwise the row would still look selected afterwards.
    QTest::newRow("removes every match ignoring case") << QStringList{"Acme/Tool", "mona/api", "acme/TOOL"} << ""
                                                       << "acme/tool" << QStringList{"mona/api"} << "" << QStringList{};
    QTest::newRow("appends the catalogue spelling; the search stays")
            << QStringList{"mona/api"} << "tool"
            << "acme/tool" << QStringList{"mona/api", "acme/tool"} << "tool" << QStringList{};
    // The search text was the candidate itself, so it has served its purpose once added and is
    // cleared. Adding a result, as in the row above, leaves the search for further choices.
    QTest::newRow("adding the candidate appends it and clears the search")
            << QStringList{"mona/api"} << " acme/NewRepo "
            << "acme/NewRepo" << QStringList{"mona/api", "acme/NewRepo"} << "" << QStringList{"acme/NewRepo"};
    // The name comes in another spelling than the stored one and is still recognised as selected,
    // so it is removed and not added a second time.
    QTest::newRow("removing a manual addition keeps the search")
            << QStringList{"acme/newrepo", "mona/api"} << "acme/newrepo"
            << "ACME/NewRepo" << QStringList{"mona/api"} << "acme/newrepo" << QStringList{};
}

void TestViewModels::toggleSelection()
{
    QFETCH(QStringList, selection);
    QFETCH(QString, query);
    QFETCH(QString, name);
    QFETCH(QStringList, expected);
    QFETCH(QString, queryAfter);
    QFETCH(QStringList, manualAfter);

    UiHarness h;
    const QUuid id = startWithPreset(h, {QStringLiteral("acme/tool"), QStringLiteral("mona/api")}, selection);
    RepositorySelectionViewModel picker;
    picker.setServices(h.services.get());
    picker.setSetId(uuidText(id));
    picker.setQuery(query);
    QCOMPARE(h.haptics.selections, 0);

    picker.toggleSelection(name);
    QCOMPARE(h.state->preset(id).repositories, expected); // written through at once
    QCOMPARE(picker.selection(), expected);
    QCOMPARE(picker.query(), queryAfter);
    QCOMPARE(picker.manualAdditions(), manualAfter);
    // One tap gives one haptic signal, however many entries it removed.
    QCOMPARE(h.haptics.selections, 1);
    QCOMPARE(picker.title(),
             expected.isEmpty() ? QStringLiteral("Repositorios")
                                : QStringLiteral("%1 seleccionados").arg(expected.size()));
    // The catalogue rows show the new state.
    for (int row = 0; row < picker.results()->rowCount(); ++row) {
        const QModelIndex index = picker.results()->index(row, 0);
        const QString fullName = index.data(RepositoryResultsModel::FullNameRole).toString();
        // Selection is compared ignoring case here too, so a row counts as selected even when the
        // preset has the name in another spelling.
        const bool selected = std::any_of(expected.cbegin(), expected.cend(), [&](const QString &n) {
            return n.compare(fullName, Qt::CaseInsensitive) == 0;
        });
        QCOMPARE(index.data(RepositoryResultsModel::SelectedRole).toBool(), selected);
    }
}

// Covers the actions that change many entries at once, and what the screen does after its preset
// has disappeared.
void TestViewModels::selectAllResultsAndClear()
{
    UiHarness h;
    const QUuid id = startWithPreset(h,
                                     {QStringLiteral("acme/tool"), QStringLiteral("mona/api"),
                                      QStringLiteral("acme/foobar"), QStringLiteral("acme/web")},
                                     {QStringLiteral("ACME/foobar")});
    RepositorySelectionViewModel picker;
    picker.setServices(h.services.get());
    picker.setSetId(uuidText(id));
    QCOMPARE(picker.selectAllTitle(), QStringLiteral("Seleccionar todos"));

    picker.setQuery(QStringLiteral("acme"));
    QCOMPARE(picker.selectAllTitle(), QStringLiteral("Seleccionar resultados"));
    QVERIFY(picker.canSelectAll());
    // Adds the results that are missing, in catalogue order, behind what was selected. acme/foobar
    // is already there as "ACME/foobar", so it is neither added again nor respelled.
    picker.selectAllResults();
    QCOMPARE(h.state->preset(id).repositories, (QStringList{"ACME/foobar", "acme/tool", "acme/web"}));
    QCOMPARE(picker.query(), QStringLiteral("acme"));
    QCOMPARE(picker.title(), QStringLiteral("3 seleccionados"));

    // Nothing to select without results; the raw text names the button.
    picker.setQuery(QStringLiteral("  "));
    // Blanks select everything, yet the title speaks of results, because the wording follows the
    // raw text just as the heading of the catalogue does.
    QCOMPARE(picker.selectAllTitle(), QStringLiteral("Seleccionar resultados"));
    picker.setQuery(QStringLiteral("zzz"));
    QVERIFY(!picker.canSelectAll());

    QVERIFY(picker.canClearSelection());
    picker.clearSelection();
    QCOMPARE(h.state->preset(id).repositories, QStringList{});
    QVERIFY(!picker.canClearSelection());
    QCOMPARE(picker.title(), QStringLiteral("Repositorios"));
    // One signal for selecting all results and one for clearing, not one for each repository
    // involved.
    QCOMPARE(h.haptics.selections, 2);

    // A preset deleted meanwhile: the writes are dropped.
    h.state->deleteSet(id);
    QVERIFY(!picker.exists());
    // The screen may still be open when its preset is deleted. A tap then must not bring the
    // preset back.
    picker.toggleSelection(QStringLiteral("acme/tool"));
    QVERIFY(h.state->secretSets().isEmpty());
}

// The overlay covers an empty list with one of three explanations: loading, empty or no results.
// Whenever something else is there to show, it stays away.
void TestViewModels::catalogueHeaderFooterAndOverlay_data()
{
    QTest::addColumn<bool>("selectionScreen");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("loading");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("selection");
    QTest::addColumn<QString>("overlay");
    QTest::addColumn<QString>("header");

    const QStringList two{"acme/tool", "mona/api"};
    const QStringList none;
    // The two screens share these rules, so each row is made for both; the cases that differ
    // because of the selection follow after the loop.
    for (const bool picker : {false, true}) {
        const char *screen = picker ? "selection: " : "browser: ";
        // The tag is built in a temporary that lives until the end of the statement. That is
        // enough, because QTest keeps its own copy of it.
        QTest::newRow(QByteArray(screen).append("first load").constData())
                << picker << none << true << "" << none << "loading"
                << "";
        // Entries that are already there stay visible during a reload; the overlay for loading is
        // only for a list with nothing in it.
        QTest::newRow(QByteArray(screen).append("refresh with entries").constData())
                << picker << two << true << "" << none << "none"
                << "Repositorios (2)";
        QTest::newRow(QByteArray(screen).append("empty catalogue").constData())
                << picker << none << false << "" << none << "empty"
                << "";
        QTest::newRow(QByteArray(screen).append("no results").constData())
                << picker << two << false << "zzz" << none << "noResults"
                << "Resultados (0)";
        // The search finds nothing, but the typed name can be offered, and that row takes the
        // place of the explanation.
        QTest::newRow(QByteArray(screen).append("a candidate instead of results").constData())
                << picker << two << false << "acme/new" << none << "none"
                << "Resultados (0)";
    }
    // The catalogue is empty, but a selected name outside it is listed, so the selection screen
    // has content. The same data in the browser below gives the empty state.
    QTest::newRow("selection: manual additions instead of the empty state")
            << true << none << false << "" << QStringList{"acme/newrepo"} << "none"
            << "";
    QTest::newRow("browser: selection plays no part")
            << false << none << false << "" << QStringList{"acme/newrepo"} << "empty"
            << "";
}

void TestViewModels::catalogueHeaderFooterAndOverlay()
{
    QFETCH(bool, selectionScreen);
    QFETCH(QStringList, names);
    QFETCH(bool, loading);
    QFETCH(QString, query);
    QFETCH(QStringList, selection);
    QFETCH(QString, overlay);
    QFETCH(QString, header);

    UiHarness h;
    const QUuid id = startWithPreset(h, names, selection);
    // Sets the loading flag directly. No request is made, so the state stays as the row describes
    // it for the whole test.
    h.state->setLoadingRepositories(loading);
    std::unique_ptr<RepositoryCatalogueViewModel> vm;
    if (selectionScreen) {
        auto picker = std::make_unique<RepositorySelectionViewModel>();
        // Called through the concrete type before the pointer is moved into one of the base type,
        // which serves both screens and is all the remaining checks need.
        picker->setSetId(uuidText(id));
        vm = std::move(picker);
    } else {
        vm = std::make_unique<RepositoriesViewModel>();
    }
    vm->setServices(h.services.get());
    vm->setQuery(query);

    QCOMPARE(vm->overlayName(), overlay);
    QCOMPARE(vm->catalogueHeader(), header);
    if (overlay == QStringLiteral("noResults"))
        QCOMPARE(vm->noResultsTitle(), QStringLiteral("Sin resultados para «%1»").arg(query));

    // The footer follows the account filter; the error row the last failure.
    QCOMPARE(vm->catalogueFooter(), QString());
    QSignalSpy footer(vm.get(), &RepositoryCatalogueViewModel::catalogueFooterChanged);
    h.state->setSettings({QStringLiteral("https://github.com"), QStringLiteral("mi-org"), QStringLiteral("mona")});
    // Changing the account filter has to announce the new footer, since an open screen would
    // otherwise keep the old text.
    QCOMPARE(footer.count(), 1);
    QCOMPARE(vm->catalogueFooter(),
             QStringLiteral("Solo se muestran los repositorios de mi-org. Puedes cambiarlo en Ajustes."));
    h.state->setRepositoriesError(QStringLiteral("Sin conexión."));
    QCOMPARE(vm->errorText(), QStringLiteral("Sin conexión."));
    QCOMPARE(vm->resultCount(), int(vm->filteredRepositories().size()));
}

// The rows follow every query and a new catalogue through row signals only,
// and always equal a plain filter of the catalogue.
void TestViewModels::resultRowsFollowWithoutReset()
{
    UiHarness h;
    h.start();
    QStringList names;
    // Three owners with seven repositories each, so matches are spread over the list and a filter
    // leaves several separate runs.
    for (const char *owner : {"acme", "Mona", "zeta-org"})
        for (const char *repo : {"api", "web", "tool", "docs", "apiary", "webhooks", "blog"})
            names << QStringLiteral("%1/%2").arg(QLatin1String(owner), QLatin1String(repo));
    h.state->setRepositories(catalogue(names));

    RepositoriesViewModel browser;
    browser.setServices(h.services.get());
    RepositoryResultsModel *rows = browser.results();
    QAbstractItemModelTester tester(rows, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy resets(rows, &QAbstractItemModel::modelReset);
    QSignalSpy removals(rows, &QAbstractItemModel::rowsRemoved);

    // A deliberately simple filter to compare with. It works on the whole list each time, so it
    // cannot share a mistake with the step-by-step updates of the model.
    const auto expected = [&](const QString &query, const QStringList &from) {
        QStringList out;
        for (const QString &name : from)
            if (name.contains(query.trimmed(), Qt::CaseInsensitive))
                out << name;
        return out;
    };
    const auto shown = [&] {
        QStringList out;
        for (int row = 0; row < rows->rowCount(); ++row)
            out << rows->index(row, 0).data(RepositoryResultsModel::FullNameRole).toString();
        return out;
    };
    // The sequence narrows, widens, clears and jumps to unrelated searches, because each of these
    // asks the model for a different mix of insertions and removals.
    for (const char *query : {"a", "ap", "api", "apia", "api", "w", "we", "", "o", "MONA/", "zeta-org/api", "e", "t",
                              "", "s", "web", "b"}) {
        browser.setQuery(QString::fromLatin1(query));
        QCOMPARE(shown(), expected(QString::fromLatin1(query), names));
    }
    // Makes sure that the rows really were updated by removals; otherwise the missing resets at
    // the end would say little.
    QVERIFY(removals.count() > 0);

    // Narrowing removes runs, never the rows that stay.
    browser.setQuery(QStringLiteral("api"));
    // Cleared after "api" is in place, so only the step from "api" to "apia" is counted.
    removals.clear();
    browser.setQuery(QStringLiteral("apia"));
    // The search "api" shows api and apiary for each owner. The longer text drops the three api
    // rows, and each lies between rows that stay, so there are three runs.
    QCOMPARE(removals.count(), 3); // one run per owner

    // A reloaded catalogue: one entry gone, two new, one moved.
    QStringList reloaded = names;
    reloaded.removeAll(QStringLiteral("Mona/api"));
    reloaded.insert(0, QStringLiteral("new/apiary"));
    reloaded.append(QStringLiteral("acme/apiary2"));
    // Brings an entry from the last owner to the second place, so the new catalogue also contains
    // a move and not only additions and a loss.
    reloaded.move(reloaded.indexOf(QStringLiteral("zeta-org/apiary")), 1);
    h.state->setRepositories(catalogue(reloaded));
    // The search is still "apia", so the reloaded catalogue has to be filtered at once, without
    // the query being set again.
    QCOMPARE(shown(), expected(QStringLiteral("apia"), reloaded));
    // These searches reach what "apia" hides, such as the removed Mona/api, so they show that the
    // model took over the whole new catalogue and not only the visible part.
    for (const char *query : {"api", "", "web", "z"}) {
        browser.setQuery(QString::fromLatin1(query));
        QCOMPARE(shown(), expected(QString::fromLatin1(query), reloaded));
    }
    QCOMPARE(resets.count(), 0);
}

// A full name is split at its first slash, and an empty piece is dropped, so that the name shown
// in a row is never empty.
void TestViewModels::rowNamesSplitAtTheFirstSlash_data()
{
    QTest::addColumn<QString>("fullName");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("owner");

    QTest::newRow("owner and name") << "acme/tool"
                                    << "tool"
                                    << "acme";
    QTest::newRow("only the first slash") << "a/b/c"
                                          << "b/c"
                                          << "a";
    QTest::newRow("no slash") << "tool"
                              << "tool"
                              << "";
    QTest::newRow("empty owner dropped") << "/tool"
                                         << "tool"
                                         << "";
    // The name would be empty, so the owner moves into its place and the owner line stays empty.
    QTest::newRow("empty name dropped") << "acme/"
                                        << "acme"
                                        << "";
    // Only the first slash divides; the second one stays at the beginning of the name.
    QTest::newRow("doubled slash") << "acme//tool"
                                   << "/tool"
                                   << "acme";
}

void TestViewModels::rowNamesSplitAtTheFirstSlash()
{
    QFETCH(QString, fullName);
    QFETCH(QString, name);
    QFETCH(QString, owner);

    const RepositoryNameParts parts = splitFullName(fullName);
    QCOMPARE(parts.name, name);
    QCOMPARE(parts.owner, owner);

    // The browser's rows show the same pieces.
    RepositoryResultsModel rows;
    // The first row holds the name under test and is marked private, the second is public, so the
    // lock is shown to come from each entry itself.
    rows.setCatalogue({repository(fullName, true), repository(QStringLiteral("acme/public"))});
    QCOMPARE(rows.index(0).data(RepositoryResultsModel::NameRole).toString(), name);
    QCOMPARE(rows.index(0).data(RepositoryResultsModel::OwnerRole).toString(), owner);
    QCOMPARE(rows.index(0).data(RepositoryResultsModel::IsPrivateRole).toBool(), true);
    QCOMPARE(rows.index(1).data(RepositoryResultsModel::IsPrivateRole).toBool(), false);
}

// Refreshing is asynchronous and belongs to the application state. The screen only waits for it
// and may disappear in the meantime.
void TestViewModels::pullToRefreshWaitsForTheLoad()
{
    test::TestGitHubServer server;
    server.start();
    server.addRepositories(2);
    // The delay keeps the load running long enough for the second half of the test, where the
    // screen has to be destroyed while the answer is still pending.
    server.setLatency(std::chrono::milliseconds(300));
    UiHarness h;
    storeConnection(h, {QString::fromStdString(server.baseURL()), QString(), QStringLiteral("mona-dev")},
                    test::kDefaultTestToken);
    h.start();
    // Held by pointer so that the test can destroy it in the middle of a load, as closing the
    // screen does.
    auto browser = std::make_unique<RepositoriesViewModel>();
    browser->setServices(h.services.get());
    QCOMPARE(browser->overlayName(), QStringLiteral("empty")); // shown without loading by itself
    // Unlike the list of presets, this screen sends nothing when it is shown; it waits for the
    // user to pull.
    QCOMPARE(h.network.requests, 0);

    browser->refresh();
    QVERIFY(browser->isRefreshing());
    QCOMPARE(browser->overlayName(), QStringLiteral("loading"));
    QTRY_COMPARE(h.state->repositories().size(), 2);
    // The end of the refresh is awaited separately, because the catalogue may arrive before the
    // screen has been told that the load is over.
    QTRY_VERIFY(!browser->isRefreshing());
    QCOMPARE(browser->catalogueHeader(), QStringLiteral("Repositorios (2)"));

    // A screen closed during the load is left alone when it ends.
    browser->refresh();
    browser.reset();
    // The load goes on without the screen and ends normally. Running the event loop up to that
    // point is what would bring a late call into the destroyed view-model to light.
    QTRY_VERIFY(!h.state->isLoadingRepositories());
}

// Creates the application object that timers, fonts and the event loop need, and runs the slots.
// The generated file included after it is required because a class with Q_OBJECT is defined in
// this source file and not in a header.
QTEST_MAIN(TestViewModels)
#include "tst_uiviewmodels.moc"
