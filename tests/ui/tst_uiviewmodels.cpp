// The screens' rules, through their view-models over a real AppState with
// in-memory storage and, where a request is made, the test GitHub server.

#include "uitestsupport.h"

#include "ui/connectionsectionsmodel.h"
#include "ui/iconcatalog.h"
#include "ui/presetlistviewmodel.h"
#include "ui/relativetime.h"
#include "ui/repositoriesviewmodel.h"
#include "ui/repositoryselectionviewmodel.h"
#include "ui/rootviewmodel.h"
#include "ui/settingsviewmodel.h"
#include "ui/talvoraapp.h"
#include "ui/uploadviewmodel.h"

#include "model/preferences.h"
#include "model/records.h"

#include <QAbstractItemModelTester>
#include <QRawFont>
#include <QSignalSpy>
#include <QTest>

using namespace talvora;
using namespace talvora::testing;

namespace {

const QString settingsKey = QStringLiteral("settings");

void storeConnection(UiHarness &h, const AppSettings &settings, const QByteArray &token)
{
    h.preferences.values.insert(settingsKey, encodeSettings(settings));
    if (!token.isEmpty())
        h.store.items.insert(TokenAccount, token);
}

Repository repository(const QString &fullName, bool isPrivate = false)
{
    static qint64 nextId = 1;
    Repository r;
    r.id = nextId++;
    r.fullName = fullName;
    r.isPrivate = isPrivate;
    r.owner.login = fullName.section(u'/', 0, 0);
    return r;
}

QList<Repository> catalogue(const QStringList &names)
{
    QList<Repository> list;
    for (const QString &name : names)
        list.append(repository(name));
    return list;
}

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
    QLocale saved;
    ~LocaleGuard() { QLocale::setDefault(saved); }
};

UploadResult line(UploadResult::Status status)
{
    UploadResult result;
    result.name = QStringLiteral("API_KEY");
    result.status = std::move(status);
    return result;
}

} // namespace

class TestViewModels : public QObject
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
    void uploadSummaryAndCounts();
    void uploadRetryTitleOutcomeAndHaptics();
    void uploadPauseBannerCountsDown();
    void setRowTexts();
    void deletionConfirmation();
    void catalogueLoadedWhenShownEmpty();
    void rootSavesOnPresetChangesAndLeavingTheForeground();
    void storageAlertDismissal();
    void everySymbolHasAGlyph();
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

void TestViewModels::submitRuleAndTokenPlaceholder_data()
{
    QTest::addColumn<bool>("storedToken");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("canSubmit");

    QTest::newRow("no token, empty field") << false << QString() << false;
    QTest::newRow("no token, blanks") << false << QStringLiteral(" \t\u00A0\u2003") << false;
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
    storeConnection(h, AppSettings::defaults(), storedToken ? QByteArray("ghp_stored") : QByteArray());
    h.start();
    ConnectionSectionsModel form;
    form.setServices(h.services.get());
    form.setToken(typed);

    QCOMPARE(form.canSubmit(), canSubmit);
    QCOMPARE(form.tokenPlaceholder(), storedToken ? QStringLiteral("Deja vacío para mantener el actual")
                                                  : QStringLiteral("github_pat_… o ghp_…"));
}

void TestViewModels::fieldsFilledFromStoredSettingsOnlyWhenEmpty()
{
    UiHarness h;
    storeConnection(h, {QStringLiteral("https://ghe.example.com"), QStringLiteral("acme"), QStringLiteral("mona")},
                    "ghp_stored");
    h.start();
    ConnectionSectionsModel form;
    form.setServices(h.services.get());
    form.setServerURL(QStringLiteral("typed.example.com"));
    form.appear();
    QCOMPARE(form.serverURL(), QStringLiteral("typed.example.com"));
    QCOMPARE(form.account(), QStringLiteral("acme"));
    QCOMPARE(form.token(), QString());

    ConnectionSectionsModel fresh;
    fresh.setServices(h.services.get());
    fresh.appear();
    QCOMPARE(fresh.serverURL(), QStringLiteral("https://ghe.example.com"));
    QCOMPARE(fresh.serverPlaceholder(), QStringLiteral("https://github.com"));
}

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
    QVERIFY(!form.isConnecting());
    QCOMPARE(form.focusedField(), ConnectionSectionsModel::Account);

    // A server text with a space fails at once, without any request.
    form.setToken(QStringLiteral("ghp_x"));
    form.setServerURL(QStringLiteral("bad host"));
    form.returnPressed(ConnectionSectionsModel::Account);
    QCOMPARE(form.focusedField(), ConnectionSectionsModel::None);
    QTRY_VERIFY(!form.isConnecting());
    QCOMPARE(form.error(), QStringLiteral("GitHub respondió 0: La URL del servidor no es válida."));
}

void TestViewModels::tokenLinksFollowTheServerField()
{
    UiHarness h;
    h.start();
    ConnectionSectionsModel form;
    form.setServices(h.services.get());

    form.openFineGrained();
    form.setServerURL(QStringLiteral("ghe.example.com/"));
    form.openClassic();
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

void TestViewModels::connectSuccessShowsWhatWasStored()
{
    test::TestGitHubServer server;
    server.start();
    UiHarness h;
    h.start();
    ConnectionSectionsModel form;
    form.setServices(h.services.get());
    QSignalSpy connected(&form, &ConnectionSectionsModel::connected);

    const QString serverURL = QString::fromStdString(server.baseURL());
    form.setToken(QString::fromLatin1(test::kDefaultTestToken));
    form.setServerURL(QStringLiteral("ignored.example.com"));
    // An account typed as an address names the server too.
    form.setAccount(serverURL + QStringLiteral("/orgs/acme/teams"));
    form.submit();
    QVERIFY(form.isConnecting());
    QVERIFY(!form.canSubmit());
    QTRY_COMPARE(connected.count(), 1);

    QVERIFY(!form.isConnecting());
    QVERIFY(!form.hasError());
    QCOMPARE(form.token(), QString());
    QCOMPARE(form.serverURL(), serverURL);
    QCOMPARE(form.account(), QStringLiteral("acme"));
    QCOMPARE(h.state->token(), QString::fromLatin1(test::kDefaultTestToken));
}

void TestViewModels::connectFailureKeepsTheFields_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("error");
    QTest::newRow("rejected token") << QStringLiteral("ghp_caducado") << QStringLiteral("Token inválido o caducado (401).");
}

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
    form.setAccount(QStringLiteral("@acme"));
    form.submit();
    QTRY_VERIFY(!form.isConnecting());

    QCOMPARE(connected.count(), 0);
    QCOMPARE(form.error(), error);
    QCOMPARE(form.token(), token);
    QCOMPARE(form.serverURL(), serverURL);
    QCOMPARE(form.account(), QStringLiteral("@acme"));
    QVERIFY(h.state->token().isEmpty());
}

void TestViewModels::settingsHeaderAndVersion()
{
    UiHarness h;
    storeConnection(h, {QStringLiteral("https://ghe.example.com:8443"), QString(), QString()}, "ghp_stored");
    h.start();
    SettingsViewModel settings;
    settings.setServices(h.services.get());

    QCOMPARE(settings.accountTitle(), QStringLiteral("Conectado"));
    QCOMPARE(settings.accountSubtitle(), QStringLiteral("ghe.example.com"));
    h.state->setSettings({QStringLiteral("https://github.com"), QStringLiteral("acme"), QStringLiteral("mona")});
    QCOMPARE(settings.accountTitle(), QStringLiteral("mona"));
    QCOMPARE(settings.accountSubtitle(), QStringLiteral("github.com/acme"));
    QCOMPARE(settings.versionText(), QStringLiteral("Versión 1.2 (7)"));
    QCOMPARE(SettingsViewModel::versionText(AppInfo{}), QStringLiteral("Versión ? (?)"));

    // The quota line waits for an answer that carried the headers.
    QVERIFY(!settings.showQuota());
    QSignalSpy quotaChanges(&settings, &SettingsViewModel::quotaChanged);
    h.state->setApiQuota(ApiQuota{5000, 4956, QDateTime(QDate(2025, 6, 1), QTime(9, 5), Qt::LocalTime)});
    QCOMPARE(quotaChanges.size(), 1);
    QVERIFY(settings.showQuota());
    QCOMPARE(settings.quotaText(), QStringLiteral("Cuota de la API: 4956 de 5000 · se renueva a las 09:05"));
    QCOMPARE(SettingsViewModel::quotaText(ApiQuota{60, 0, QDateTime(QDate(2025, 6, 1), QTime(21, 40, 59),
                                                                      Qt::LocalTime)
                                                                    .toUTC()}),
             QStringLiteral("Cuota de la API: 0 de 60 · se renueva a las 21:40"));

    settings.setConfirmDisconnect(true);
    settings.disconnect();
    QVERIFY(!settings.confirmDisconnect());
    QVERIFY(h.state->token().isEmpty());
    QVERIFY(!h.store.items.contains(TokenAccount));
}

void TestViewModels::uploadSummaryAndCounts()
{
    using S = UploadResult::Status;
    // 3 repositories of 4 lines; 5 finished: 2 created, 3 updated.
    QList<RepositoryUpload> uploads = {
        {QStringLiteral("a/one"), {line(S::created()), line(S::created()), line(S::updated()), line(S::updated())}, {}},
        {QStringLiteral("a/two"), {line(S::updated()), line(S::running()), line(S::pending()), line(S::pending())}, {}},
        {QStringLiteral("a/three"), {line(S::pending()), line(S::pending()), line(S::pending()), line(S::pending())}, {}},
    };
    QCOMPARE(UploadViewModel::summaryText(uploads, true),
             QStringLiteral("3 repositorios · 5 de 12 · 2 creado(s) · 3 actualizado(s)"));

    const QList<RepositoryUpload> one = {
        {QStringLiteral("a/one"), {line(S::updated()), line(S::updated())}, {}}};
    QCOMPARE(UploadViewModel::summaryText(one, false), QStringLiteral("1 repositorio · 2 actualizado(s)"));
    QCOMPARE(UploadViewModel::summaryText({}, false), QStringLiteral("0 repositorios"));

    // A repository that failed as a whole counts its lines as failed.
    const QString notSent = QStringLiteral("No se envió");
    const QList<RepositoryUpload> failed = {
        {QStringLiteral("a/one"), {line(S::created())}, {}},
        {QStringLiteral("a/two"), {line(S::failed(notSent)), line(S::failed(notSent))}, QStringLiteral("Sin clave")},
    };
    QCOMPARE(UploadViewModel::summaryText(failed, false),
             QStringLiteral("2 repositorios · 1 creado(s) · 2 con error"));
    QCOMPARE(UploadSectionsModel::sectionStatus(failed[1]), QStringLiteral("failed"));
    QCOMPARE(UploadSectionsModel::sectionStatus(uploads[1]), QStringLiteral("running"));
    QCOMPARE(UploadSectionsModel::sectionStatus({QStringLiteral("a/x"), {}, QStringLiteral("e")}),
             QStringLiteral("done"));

    QCOMPARE(UploadSectionsModel::statusWord(S::Kind::pending), QStringLiteral("Pendiente"));
    QCOMPARE(UploadSectionsModel::statusWord(S::Kind::running), QStringLiteral("Enviando"));
    QCOMPARE(UploadSectionsModel::statusWord(S::Kind::created), QStringLiteral("Creado"));
    QCOMPARE(UploadSectionsModel::statusWord(S::Kind::updated), QStringLiteral("Actualizado"));
    QCOMPARE(UploadSectionsModel::statusWord(S::Kind::failed), QStringLiteral("Error"));
}

void TestViewModels::uploadRetryTitleOutcomeAndHaptics()
{
    using S = UploadResult::Status;
    UiHarness h;
    h.start();
    UploadViewModel upload;
    upload.setServices(h.services.get());
    upload.setActive(true);
    QAbstractItemModelTester tester(upload.sections(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    AppState &state = *h.state;

    state.setUploads({{QStringLiteral("a/one"), {line(S::running()), line(S::pending())}, {}}});
    state.setUploading(true);
    QCOMPARE(upload.title(), QStringLiteral("Aplicando…"));
    QVERIFY(!upload.canClose());
    QCOMPARE(upload.outcomeSymbol(), QStringLiteral("paperplane.circle.fill"));
    QCOMPARE(upload.progressTotal(), 2);
    QCOMPARE(upload.progressValue(), 0);

    state.setUploads({{QStringLiteral("a/one"), {line(S::failed(QStringLiteral("x"))), line(S::created())}, {}},
                      {QStringLiteral("a/two"), {line(S::failed(QStringLiteral("y")))}, {}}});
    state.setUploading(false);
    QCOMPARE(upload.title(), QStringLiteral("Terminado"));
    QCOMPARE(upload.outcome(), UploadViewModel::Failures);
    QCOMPARE(upload.outcomeSymbol(), QStringLiteral("exclamationmark.circle.fill"));
    QVERIFY(upload.showRetry());
    QCOMPARE(upload.retryTitle(), QStringLiteral("Reintentar 2 repositorios"));
    QCOMPARE(h.haptics.errors, 1);

    state.setUploads({{QStringLiteral("a/two"), {line(S::failed(QStringLiteral("y")))}, {}}});
    QCOMPARE(upload.retryTitle(), QStringLiteral("Reintentar 1 repositorio"));

    state.setUploading(true);
    state.setUploads({{QStringLiteral("a/two"), {line(S::updated())}, {}}});
    state.setUploading(false);
    QCOMPARE(upload.outcome(), UploadViewModel::Success);
    QVERIFY(!upload.showRetry());
    QCOMPARE(upload.progressTotal(), 1); // fewer than two lines
    QCOMPARE(h.haptics.successes, 1);

    // Not shown: no signal.
    upload.setActive(false);
    state.setUploading(true);
    state.setUploading(false);
    QCOMPARE(h.haptics.successes + h.haptics.errors, 2);

    upload.close();
    QVERIFY(!state.showUploadSheet());
}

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
    state.setUploadResumesAt(h.clock.time.addSecs(65));
    QVERIFY(upload.isPaused());
    QCOMPARE(upload.pauseText(), QStringLiteral("GitHub pidió esperar: se reanuda en 1:05."));
    // The text follows the clock, and the sheet hears of it every second.
    h.clock.time = h.clock.time.addMSecs(1500);
    const qsizetype before = ticks.size();
    QTRY_VERIFY_WITH_TIMEOUT(ticks.size() > before, 2000);
    QCOMPARE(upload.pauseText(), QStringLiteral("GitHub pidió esperar: se reanuda en 1:04."));

    state.setUploadResumesAt(std::nullopt);
    QVERIFY(!upload.isPaused());
    QCOMPARE(upload.pauseText(), QString());
    const qsizetype stopped = ticks.size();
    QTest::qWait(1200);
    QCOMPARE(ticks.size(), stopped);

    using std::chrono::milliseconds;
    QCOMPARE(UploadViewModel::pauseText(milliseconds(0)), QStringLiteral("GitHub pidió esperar: se reanuda en 0:00."));
    QCOMPARE(UploadViewModel::pauseText(milliseconds(-300)), QStringLiteral("GitHub pidió esperar: se reanuda en 0:00."));
    QCOMPARE(UploadViewModel::pauseText(milliseconds(1)), QStringLiteral("GitHub pidió esperar: se reanuda en 0:01."));
    QCOMPARE(UploadViewModel::pauseText(milliseconds(59'001)), QStringLiteral("GitHub pidió esperar: se reanuda en 1:00."));
    QCOMPARE(UploadViewModel::pauseText(milliseconds(900'000)), QStringLiteral("GitHub pidió esperar: se reanuda en 15:00."));
}

void TestViewModels::setRowTexts()
{
    const QDateTime now(QDate(2025, 6, 1), QTime(12, 0), Qt::UTC);
    SecretSet set;
    QCOMPARE(SetRowsModel::title(set), QStringLiteral("Sin nombre"));
    QCOMPARE(SetRowsModel::sentText(set, now), QString());
    set.lastSentAt = now.addSecs(-2 * 3600);
    QCOMPARE(SetRowsModel::sentText(set, now), QStringLiteral("Enviado hace 2 horas"));
    QCOMPARE(relativeTimeText(now.addDays(-3), now), QStringLiteral("hace 3 días"));
    QCOMPARE(relativeTimeText(now, now), QStringLiteral("ahora"));
    QCOMPARE(relativeTimeText(now.addSecs(30), now), QStringLiteral("ahora"));
    QCOMPARE(relativeTimeText(now.addSecs(-61), now), QStringLiteral("hace 1 minuto"));
    QCOMPARE(relativeTimeText(now.addDays(-400), now), QStringLiteral("hace 1 año"));

    UiHarness h;
    h.start();
    SecretSet env;
    env.name = QStringLiteral("Staging");
    env.target = SecretTarget::environment;
    env.secrets = {SecretItem{QUuid::createUuid(), QStringLiteral("KEY"), QStringLiteral("v")}};
    env.repositories = {QStringLiteral("a/one"), QStringLiteral("a/two"), QStringLiteral("a/three")};
    SecretSet ok = env;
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
    QCOMPARE(rows->index(1, 0).data(SetRowsModel::RepositoriesLabelRole).toString(), QStringLiteral("a/one"));
    QCOMPARE(rows->index(1, 0).data(SetRowsModel::SecretCountRole).toInt(), 1);

    // Rows follow the list: an added preset inserts one row, others stay.
    QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(rows, &QAbstractItemModel::modelReset);
    h.state->addSet();
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(reset.count(), 0);
    QCOMPARE(rows->index(2, 0).data(SetRowsModel::TitleRole).toString(), QStringLiteral("Nuevo preset"));
    QCOMPARE(list.routes().size(), 1);

    // A copy lands right after its original; a deletion removes one row; an
    // edit changes one row.
    QSignalSpy removed(rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(rows, &QAbstractItemModel::dataChanged);
    h.state->duplicateSet(env.id);
    QCOMPARE(inserted.count(), 2);
    QCOMPARE(rows->index(1, 0).data(SetRowsModel::TitleRole).toString(), QStringLiteral("Staging (copia)"));
    h.state->deleteSet(env.id);
    QCOMPARE(removed.count(), 1);
    SecretSet renamed = h.state->preset(ok.id);
    renamed.name = QStringLiteral("Producción");
    h.state->setPreset(ok.id, renamed);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(reset.count(), 0);
    QCOMPARE(rows->rowCount(), 3);
    QCOMPARE(rows->index(1, 0).data(SetRowsModel::TitleRole).toString(), QStringLiteral("Producción"));
}

void TestViewModels::deletionConfirmation()
{
    UiHarness h;
    h.start();
    SecretSet unnamed;
    h.state->setSecretSets({unnamed});
    h.state->setPath({Route::set(unnamed.id)});
    PresetListViewModel list;
    list.setServices(h.services.get());

    list.requestDeletion(uuidText(unnamed.id));
    QVERIFY(list.hasPendingDeletion());
    QCOMPARE(list.deletionTitle(), QStringLiteral("¿Eliminar «Sin nombre»?"));
    list.cancelDeletion();
    QVERIFY(!list.hasPendingDeletion());
    QCOMPARE(h.state->secretSets().size(), 1);

    list.requestDeletion(uuidText(unnamed.id));
    list.confirmDeletion();
    QVERIFY(!list.hasPendingDeletion());
    QVERIFY(h.state->secretSets().isEmpty());
    QVERIFY(h.state->path().isEmpty()); // its editor closed
    QVERIFY(list.isEmpty());
}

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
    QVERIFY(h.state->isLoadingRepositories());
    QTRY_COMPARE(h.state->repositories().size(), 3);
    const int before = h.network.requests;
    list.appear();
    QVERIFY(!h.state->isLoadingRepositories());
    QCOMPARE(h.network.requests, before);
}

void TestViewModels::rootSavesOnPresetChangesAndLeavingTheForeground()
{
    UiHarness h;
    SecretSet stored;
    stored.name = QStringLiteral("Stored");
    h.store.items.insert(SecretSetsAccount, encodePresets({stored}));
    h.start();
    RootViewModel root;
    root.setServices(h.services.get());
    ManualScenePhase phase;
    TalvoraApp app(*h.state, phase);

    QVERIFY(!h.state->saveTask().has_value()); // not for the initial value
    h.state->addSet();
    QVERIFY(h.state->saveTask().has_value());
    QVERIFY(h.store.writes.isEmpty());

    phase.moveTo(ScenePhase::Phase::inactive);
    QCOMPARE(h.store.writes.size(), 1);
    QCOMPARE(decodePresets(h.store.writes.constFirst().data).size(), 2);
    phase.moveTo(ScenePhase::Phase::active);
    QCOMPARE(h.store.writes.size(), 1);
    QTest::qWait(800); // the debounced save was cancelled
    QCOMPARE(h.store.writes.size(), 1);
}

void TestViewModels::storageAlertDismissal()
{
    UiHarness h;
    h.store.readFailures.insert(SecretSetsAccount, -25308);
    h.store.items.insert(TokenAccount, "ghp_stored");
    h.start();
    RootViewModel root;
    root.setServices(h.services.get());

    QVERIFY(!root.showOnboarding());
    QVERIFY(root.hasStorageError());
    QVERIFY(!root.storageError().isEmpty());
    root.dismissStorageError();
    QVERIFY(!root.hasStorageError());
    h.state->saveNow(); // locked: the alert comes back with the locked text
    QCOMPARE(root.storageError(), AppState::lockedMessage);
}

void TestViewModels::everySymbolHasAGlyph()
{
    QRawFont font(QString::fromLatin1(IconCatalog::fontResource), 24);
    QVERIFY(font.isValid());
    const QStringList used = {
        "key.fill", "book.closed", "book.closed.fill", "slider.horizontal.3", "gearshape.2",
        "shield.lefthalf.filled", "laptopcomputer", "server.rack", "person.crop.circle",
        "person.crop.circle.fill", "plus", "trash", "plus.square.on.square", "paperplane.circle.fill",
        "exclamationmark.circle.fill", "checkmark.circle.fill", "xmark.circle.fill", "circle.dotted",
        "exclamationmark.triangle.fill", "arrow.clockwise", "key.viewfinder", "lock.fill", "lock",
        "globe", "checklist", "checkmark.circle", "xmark.circle", "arrow.right.circle.fill", "circle",
        "person.2", "arrow.triangle.merge", "square.stack.3d.down.right", "arrow.triangle.branch",
        "safari", "plus.circle", "plus.circle.fill", "arrow.down.circle", "arrow.up.circle",
        "ellipsis.circle", "square.and.arrow.down", "arrow.turn.down.right", "tray.full",
        "arrow.triangle.pull", "eye", "eye.slash", "folder", "paperplane.fill", "chevron.right"};
    for (const QString &symbol : used) {
        const char32_t glyph = IconCatalog::codepoint(symbol);
        QVERIFY2(glyph != 0, qPrintable(symbol));
        QVERIFY2(font.supportsCharacter(glyph), qPrintable(symbol));
    }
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
    QTest::newRow("blanks only: everything, as results")
            << "es_ES" << names << QStringLiteral(" \t\u00A0") << names << "Resultados (4)";
    QTest::newRow("blanks trimmed at both ends")
            << "es_ES" << names << QStringLiteral("\u2003 TOOL\t") << QStringList{"acme/tool"} << "Resultados (1)";
    QTest::newRow("a line break is not trimmed")
            << "es_ES" << names << QStringLiteral("tool\n") << QStringList{} << "Resultados (0)";
    QTest::newRow("blank inside is kept") << "es_ES" << names << "acme /" << QStringList{} << "Resultados (0)";

    // The user's language decides the letter pairs.
    const QStringList turkish{QStringLiteral("ege/İZMİR-app"), QStringLiteral("ege/ISTANBUL")};
    QTest::newRow("Turkish dotted capital I") << "tr_TR" << turkish << "izmir" << QStringList{"ege/İZMİR-app"}
                                              << "Resultados (1)";
    QTest::newRow("Turkish dotless capital I") << "tr_TR" << turkish << "ıstanbul" << QStringList{"ege/ISTANBUL"}
                                               << "Resultados (1)";
    QTest::newRow("Spanish reads I as i") << "es_ES" << turkish << "istanbul" << QStringList{"ege/ISTANBUL"}
                                          << "Resultados (1)";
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

    LocaleGuard guard;
    QLocale::setDefault(QLocale(locale));
    UiHarness h;
    h.start();
    h.state->setRepositories(catalogue(names));
    RepositoriesViewModel browser;
    browser.setServices(h.services.get());
    browser.setQuery(query);

    QCOMPARE(fullNames(browser.filteredRepositories()), expected);
    QCOMPARE(browser.results()->count(), expected.size());
    QCOMPARE(browser.catalogueHeader(), header);
}

void TestViewModels::manualCandidate_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("selection");
    QTest::addColumn<QString>("browserCandidate"); // empty: none
    QTest::addColumn<QString>("selectionCandidate");

    const QStringList none;
    QTest::newRow("not in the catalogue") << "acme/newrepo" << none << "acme/newrepo" << "acme/newrepo";
    QTest::newRow("trimmed, case kept") << " Acme/NewRepo\t" << none << "Acme/NewRepo" << "Acme/NewRepo";
    QTest::newRow("extra slashes kept") << "acme//newrepo" << none << "acme//newrepo" << "acme//newrepo";
    QTest::newRow("a space inside") << "acme/new repo" << none << "" << "";
    QTest::newRow("no slash") << "acme" << none << "" << "";
    QTest::newRow("empty owner") << "/newrepo" << none << "" << "";
    QTest::newRow("three pieces") << "acme/new/repo" << none << "" << "";
    QTest::newRow("in the catalogue in another case") << "ACME/Tool" << none << "" << "";
    QTest::newRow("already selected in another case")
            << "acme/newrepo" << QStringList{"ACME/NewRepo"} << "acme/newrepo" << "";
    QTest::newRow("a trailing line break") << "acme/newrepo\n" << none << "" << "";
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

    const auto candidate = [](const QString &text) {
        return text.isEmpty() ? std::optional<QString>() : std::optional<QString>(text);
    };
    QCOMPARE(browser.manualCandidate(), candidate(browserCandidate));
    QCOMPARE(picker.manualCandidate(), candidate(selectionCandidate));
    QCOMPARE(browser.candidateTitle(),
             browserCandidate.isEmpty() ? QString() : QStringLiteral("Abrir «%1»").arg(browserCandidate));
    QCOMPARE(picker.candidateTitle(),
             selectionCandidate.isEmpty() ? QString() : QStringLiteral("Añadir «%1»").arg(selectionCandidate));
    // A catalogue entry typed in another case is still listed.
    if (query == QStringLiteral("ACME/Tool"))
        QCOMPARE(fullNames(browser.filteredRepositories()), QStringList{"acme/tool"});
}

void TestViewModels::toggleSelection_data()
{
    QTest::addColumn<QStringList>("selection");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("queryAfter");
    QTest::addColumn<QStringList>("manualAfter");

    QTest::newRow("removes every match ignoring case")
            << QStringList{"Acme/Tool", "mona/api", "acme/TOOL"} << "" << "acme/tool" << QStringList{"mona/api"}
            << "" << QStringList{};
    QTest::newRow("appends the catalogue spelling; the search stays")
            << QStringList{"mona/api"} << "tool" << "acme/tool" << QStringList{"mona/api", "acme/tool"} << "tool"
            << QStringList{};
    QTest::newRow("adding the candidate appends it and clears the search")
            << QStringList{"mona/api"} << " acme/NewRepo " << "acme/NewRepo"
            << QStringList{"mona/api", "acme/NewRepo"} << "" << QStringList{"acme/NewRepo"};
    QTest::newRow("removing a manual addition keeps the search")
            << QStringList{"acme/newrepo", "mona/api"} << "acme/newrepo" << "ACME/NewRepo"
            << QStringList{"mona/api"} << "acme/newrepo" << QStringList{};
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
    QCOMPARE(h.haptics.selections, 1);
    QCOMPARE(picker.title(), expected.isEmpty() ? QStringLiteral("Repositorios")
                                                : QStringLiteral("%1 seleccionados").arg(expected.size()));
    // The catalogue rows show the new state.
    for (int row = 0; row < picker.results()->rowCount(); ++row) {
        const QModelIndex index = picker.results()->index(row, 0);
        const QString fullName = index.data(RepositoryResultsModel::FullNameRole).toString();
        const bool selected = std::any_of(expected.cbegin(), expected.cend(), [&](const QString &n) {
            return n.compare(fullName, Qt::CaseInsensitive) == 0;
        });
        QCOMPARE(index.data(RepositoryResultsModel::SelectedRole).toBool(), selected);
    }
}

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
    picker.selectAllResults();
    QCOMPARE(h.state->preset(id).repositories,
             (QStringList{"ACME/foobar", "acme/tool", "acme/web"}));
    QCOMPARE(picker.query(), QStringLiteral("acme"));
    QCOMPARE(picker.title(), QStringLiteral("3 seleccionados"));

    // Nothing to select without results; the raw text names the button.
    picker.setQuery(QStringLiteral("  "));
    QCOMPARE(picker.selectAllTitle(), QStringLiteral("Seleccionar resultados"));
    picker.setQuery(QStringLiteral("zzz"));
    QVERIFY(!picker.canSelectAll());

    QVERIFY(picker.canClearSelection());
    picker.clearSelection();
    QCOMPARE(h.state->preset(id).repositories, QStringList{});
    QVERIFY(!picker.canClearSelection());
    QCOMPARE(picker.title(), QStringLiteral("Repositorios"));
    QCOMPARE(h.haptics.selections, 2);

    // A preset deleted meanwhile: the writes are dropped.
    h.state->deleteSet(id);
    QVERIFY(!picker.exists());
    picker.toggleSelection(QStringLiteral("acme/tool"));
    QVERIFY(h.state->secretSets().isEmpty());
}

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
    for (const bool picker : {false, true}) {
        const char *screen = picker ? "selection: " : "browser: ";
        QTest::newRow(QByteArray(screen).append("first load").constData())
                << picker << none << true << "" << none << "loading" << "";
        QTest::newRow(QByteArray(screen).append("refresh with entries").constData())
                << picker << two << true << "" << none << "none" << "Repositorios (2)";
        QTest::newRow(QByteArray(screen).append("empty catalogue").constData())
                << picker << none << false << "" << none << "empty" << "";
        QTest::newRow(QByteArray(screen).append("no results").constData())
                << picker << two << false << "zzz" << none << "noResults" << "Resultados (0)";
        QTest::newRow(QByteArray(screen).append("a candidate instead of results").constData())
                << picker << two << false << "acme/new" << none << "none" << "Resultados (0)";
    }
    QTest::newRow("selection: manual additions instead of the empty state")
            << true << none << false << "" << QStringList{"acme/newrepo"} << "none" << "";
    QTest::newRow("browser: selection plays no part")
            << false << none << false << "" << QStringList{"acme/newrepo"} << "empty" << "";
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
    h.state->setLoadingRepositories(loading);
    std::unique_ptr<RepositoryCatalogueViewModel> vm;
    if (selectionScreen) {
        auto picker = std::make_unique<RepositorySelectionViewModel>();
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
    for (const char *query : {"a", "ap", "api", "apia", "api", "w", "we", "", "o", "MONA/", "zeta-org/api",
                              "e", "t", "", "s", "web", "b"}) {
        browser.setQuery(QString::fromLatin1(query));
        QCOMPARE(shown(), expected(QString::fromLatin1(query), names));
    }
    QVERIFY(removals.count() > 0);

    // Narrowing removes runs, never the rows that stay.
    browser.setQuery(QStringLiteral("api"));
    removals.clear();
    browser.setQuery(QStringLiteral("apia"));
    QCOMPARE(removals.count(), 3); // one run per owner

    // A reloaded catalogue: one entry gone, two new, one moved.
    QStringList reloaded = names;
    reloaded.removeAll(QStringLiteral("Mona/api"));
    reloaded.insert(0, QStringLiteral("new/apiary"));
    reloaded.append(QStringLiteral("acme/apiary2"));
    reloaded.move(reloaded.indexOf(QStringLiteral("zeta-org/apiary")), 1);
    h.state->setRepositories(catalogue(reloaded));
    QCOMPARE(shown(), expected(QStringLiteral("apia"), reloaded));
    for (const char *query : {"api", "", "web", "z"}) {
        browser.setQuery(QString::fromLatin1(query));
        QCOMPARE(shown(), expected(QString::fromLatin1(query), reloaded));
    }
    QCOMPARE(resets.count(), 0);
}

void TestViewModels::rowNamesSplitAtTheFirstSlash_data()
{
    QTest::addColumn<QString>("fullName");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("owner");

    QTest::newRow("owner and name") << "acme/tool" << "tool" << "acme";
    QTest::newRow("only the first slash") << "a/b/c" << "b/c" << "a";
    QTest::newRow("no slash") << "tool" << "tool" << "";
    QTest::newRow("empty owner dropped") << "/tool" << "tool" << "";
    QTest::newRow("empty name dropped") << "acme/" << "acme" << "";
    QTest::newRow("doubled slash") << "acme//tool" << "/tool" << "acme";
}

void TestViewModels::rowNamesSplitAtTheFirstSlash()
{
    QFETCH(QString, fullName);
    QFETCH(QString, name);
    QFETCH(QString, owner);

    const RepositoryNameParts parts = splitFullName(fullName);
    QCOMPARE(parts.name, name);
    QCOMPARE(parts.owner, owner);
}

void TestViewModels::pullToRefreshWaitsForTheLoad()
{
    test::TestGitHubServer server;
    server.start();
    server.addRepositories(2);
    server.setLatency(std::chrono::milliseconds(300));
    UiHarness h;
    storeConnection(h, {QString::fromStdString(server.baseURL()), QString(), QStringLiteral("mona-dev")},
                    test::kDefaultTestToken);
    h.start();
    auto browser = std::make_unique<RepositoriesViewModel>();
    browser->setServices(h.services.get());
    QCOMPARE(browser->overlayName(), QStringLiteral("empty")); // shown without loading by itself
    QCOMPARE(h.network.requests, 0);

    browser->refresh();
    QVERIFY(browser->isRefreshing());
    QCOMPARE(browser->overlayName(), QStringLiteral("loading"));
    QTRY_COMPARE(h.state->repositories().size(), 2);
    QTRY_VERIFY(!browser->isRefreshing());
    QCOMPARE(browser->catalogueHeader(), QStringLiteral("Repositorios (2)"));

    // A screen closed during the load is left alone when it ends.
    browser->refresh();
    browser.reset();
    QTRY_VERIFY(!h.state->isLoadingRepositories());
}

QTEST_MAIN(TestViewModels)
#include "tst_uiviewmodels.moc"
