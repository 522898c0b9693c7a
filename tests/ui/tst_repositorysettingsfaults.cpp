// The repository settings screen facing every fault the test GitHub server can
// produce: a failed save, a failed reload and a failed Pages read each show
// their Spanish text and keep what the screen showed. Also a reload asked for
// during a slow save, and one asked for while fields are edited.

#include "uitestsupport.h"

#include "support/faultkinds.h"
#include "support/testgithubserver.h"
#include "ui/repositories/repositorysettingsviewmodel.h"

#include <QTest>

#include <memory>

using namespace talvora;
using namespace talvora::testing;

namespace {

const std::string repo = "acme/tools";

bool isSuccessStatus(Fault fault)
{
    return fault == Fault::MalformedSuccess || fault == Fault::WrongShapeSuccess;
}

// A harness connected to `server` and the screen of "acme/tools", not read yet.
struct LoadedScreen
{
    UiHarness h;
    RepositorySettingsViewModel vm;

    explicit LoadedScreen(test::TestGitHubServer &server)
    {
        h.store.items.insert(TokenAccount, QByteArray(test::kDefaultTestToken));
        h.preferences.values.insert(
                SettingsKey,
                encodeSettings({QString::fromStdString(server.baseURL()), QString(), QStringLiteral("mona-dev")}));
        h.start();
        vm.setServices(h.services.get());
        vm.setRepository(QString::fromStdString(repo));
    }
};

enum class ReloadRequest { Refresh, ScreenShown, Reload };

} // namespace

Q_DECLARE_METATYPE(ReloadRequest)

class TestRepositorySettingsFaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void faultsKeepTheForm_data();
    void faultsKeepTheForm();
    void reloadWaitsForTheSave_data();
    void reloadWaitsForTheSave();
    void reloadAsksBeforeDiscardingEdits();
};

void TestRepositorySettingsFaults::faultsKeepTheForm_data()
{
    QTest::addColumn<Fault>("fault");
    for (const Fault fault : allFaults)
        QTest::newRow(faultName(fault)) << fault;
}

void TestRepositorySettingsFaults::faultsKeepTheForm()
{
    QFETCH(Fault, fault);
    test::TestGitHubServer server;
    server.start();
    server.addRepository(repo);
    server.setPages(repo, test::PagesState{"workflow", std::nullopt, "/", std::nullopt, {}});
    UiHarness h;
    h.store.items.insert(TokenAccount, QByteArray(test::kDefaultTestToken));
    h.preferences.values.insert(
            SettingsKey,
            encodeSettings({QString::fromStdString(server.baseURL()), QString(), QStringLiteral("mona-dev")}));
    h.start();
    h.state->setTransferTimeout(faultTimeout);

    RepositorySettingsViewModel vm;
    vm.setServices(h.services.get());
    vm.setRepository(QString::fromStdString(repo));
    vm.reload();
    QTRY_VERIFY(!vm.isLoading());
    QCOMPARE(vm.formState(), RepositorySettingsViewModel::LoadedForm);

    // An unsaved edit of each group.
    vm.setAllowSquashMerge(false);
    vm.selectBuildType(QStringLiteral("legacy"));
    vm.setPagesBranch(QStringLiteral("gh-pages"));
    const RepositorySettings original = vm.original();
    const RepositorySettings edited = vm.edited();
    const std::optional<PagesSettings> pages = vm.pages();
    const std::optional<RepositoryDetails> details = vm.details();
    QVERIFY(vm.canSave());

    const auto keepsWhatItShowed = [&] {
        QCOMPARE(vm.details(), details);
        QCOMPARE(vm.original(), original);
        QCOMPARE(vm.edited(), edited);
        QCOMPARE(vm.pages(), pages);
        QVERIFY(vm.canSave());
    };

    // A save refused by GitHub: a 2xx answer to the PATCH is not read, so
    // only the other faults fail it.
    if (!isSuccessStatus(fault)) {
        injectFault(server, "PATCH", "/repos/acme/tools", fault);
        vm.save();
        QTRY_VERIFY(!vm.isSaving());
        QCOMPARE(vm.saveError().value_or(QString()), faultText(fault));
        QVERIFY(!vm.saved());
        keepsWhatItShowed();
        server.clearInjections();
    }

    // A reload that fails keeps the form and its edits behind the error.
    injectFault(server, "GET", "/repos/acme/tools", fault);
    vm.reload();
    QTRY_VERIFY(!vm.isLoading());
    QCOMPARE(vm.formState(), RepositorySettingsViewModel::LoadErrorForm);
    QCOMPARE(vm.loadError().value_or(QString()), faultText(fault, QStringLiteral("falta «default_branch»")));
    keepsWhatItShowed();
    server.clearInjections();

    // Pages that cannot be read show only their error. A 404 means no site,
    // and every member of a site's answer is optional, so {"id":1} is one.
    if (fault != Fault::NotFoundJson && fault != Fault::NotFoundBare && fault != Fault::WrongShapeSuccess) {
        injectFault(server, "GET", "/repos/acme/tools/pages", fault);
        vm.reload();
        QTRY_VERIFY(!vm.isLoading());
        QCOMPARE(vm.formState(), RepositorySettingsViewModel::LoadedForm);
        QCOMPARE(vm.pagesError().value_or(QString()), faultText(fault));
        QVERIFY(!vm.pages());
        QVERIFY(vm.details());
        server.clearInjections();
    }

    // GitHub answers again: everything reads back, no error left.
    vm.reload();
    QTRY_VERIFY(!vm.isLoading());
    QCOMPARE(vm.formState(), RepositorySettingsViewModel::LoadedForm);
    QVERIFY(!vm.pagesError());
    QCOMPARE(vm.buildType(), QStringLiteral("workflow"));
}

void TestRepositorySettingsFaults::reloadWaitsForTheSave_data()
{
    QTest::addColumn<ReloadRequest>("request");
    QTest::addColumn<bool>("saveFails");
    QTest::newRow("F5 or pull-to-refresh") << ReloadRequest::Refresh << false;
    QTest::newRow("screen shown again") << ReloadRequest::ScreenShown << false;
    QTest::newRow("read now") << ReloadRequest::Reload << false;
    QTest::newRow("F5, save refused") << ReloadRequest::Refresh << true;
    QTest::newRow("read now, save refused") << ReloadRequest::Reload << true;
}

// GitHub's values arriving mid-save used to replace the Pages fields the save
// had still to send: Pages was skipped and the save read as done.
void TestRepositorySettingsFaults::reloadWaitsForTheSave()
{
    QFETCH(ReloadRequest, request);
    QFETCH(bool, saveFails);
    test::TestGitHubServer server;
    server.start();
    server.addRepository(repo);
    LoadedScreen screen(server);
    RepositorySettingsViewModel &vm = screen.vm;
    vm.reload();
    QTRY_VERIFY(!vm.isLoading());
    QVERIFY(!vm.pages());

    vm.setAllowSquashMerge(false);
    vm.selectBuildType(QStringLiteral("legacy"));
    vm.setPagesBranch(QStringLiteral("gh-pages"));
    const RepositorySettings edited = vm.edited();
    const std::optional<PagesSettings> pages = vm.pages();
    if (saveFails)
        server.injectStatus("PATCH", "/repos/acme/tools", 422);
    server.injectDelay("PATCH", "/repos/acme/tools", std::chrono::milliseconds(400));
    vm.save();
    QVERIFY(vm.isSaving());
    QVERIFY(!vm.canSave());

    switch (request) {
    case ReloadRequest::Refresh: vm.refresh(); break;
    case ReloadRequest::ScreenShown: vm.screenShown(); break;
    case ReloadRequest::Reload: vm.reload(); break;
    }
    // Nothing is read while the save is under way, and the fields stay.
    QVERIFY(!vm.isLoading());
    QVERIFY(!vm.confirmReload());
    QCOMPARE(vm.edited(), edited);
    QCOMPARE(vm.pages(), pages);
    QTRY_VERIFY_WITH_TIMEOUT(!vm.isSaving(), 5000);

    if (!saveFails) {
        QVERIFY(vm.saved());
        QVERIFY(!vm.saveError());
        const std::optional<test::PagesState> site = server.pages(repo);
        QVERIFY(site);
        QCOMPARE(site->buildType, std::string("legacy"));
        QCOMPARE(site->sourceBranch, std::optional<std::string>("gh-pages"));
        QCOMPARE(vm.buildType(), QStringLiteral("legacy"));
        QVERIFY(!vm.isDirty());
        QVERIFY(!vm.confirmReload());
        return;
    }
    // Refused: the edits are still unsaved, so the waiting reload asks first.
    QVERIFY(vm.saveError());
    QVERIFY(!server.pages(repo));
    QCOMPARE(vm.edited(), edited);
    QCOMPARE(vm.pages(), pages);
    QVERIFY(vm.confirmReload());
    QVERIFY(!vm.isLoading());
}

void TestRepositorySettingsFaults::reloadAsksBeforeDiscardingEdits()
{
    test::TestGitHubServer server;
    server.start();
    server.addRepository(repo);
    server.setPages(repo, test::PagesState{"workflow", std::nullopt, "/", std::nullopt, {}});
    LoadedScreen screen(server);
    RepositorySettingsViewModel &vm = screen.vm;
    vm.reload();
    QTRY_VERIFY(!vm.isLoading());
    const RepositorySettings original = vm.original();

    // Nothing edited: F5 reads at once.
    server.clearRequests();
    vm.refresh();
    QVERIFY(!vm.confirmReload());
    QTRY_VERIFY(!vm.isLoading());
    QCOMPARE(server.requests("GET", "/repos/acme/tools").size(), std::size_t(1));

    vm.setAllowSquashMerge(false);
    vm.selectBuildType(QStringLiteral("legacy"));
    vm.setPagesBranch(QStringLiteral("gh-pages"));
    const RepositorySettings edited = vm.edited();
    const std::optional<PagesSettings> pages = vm.pages();

    // Coming back to the screen asks too; "Seguir editando" keeps everything
    // and reads nothing.
    server.clearRequests();
    vm.screenShown();
    QVERIFY(vm.confirmReload());
    QVERIFY(!vm.isLoading());
    QVERIFY(!vm.isLoading());
    vm.keepEditing();
    QVERIFY(!vm.confirmReload());
    QCOMPARE(vm.edited(), edited);
    QCOMPARE(vm.pages(), pages);
    QCOMPARE(server.requestCount(), std::size_t(0));

    // F5 asks; "Descartar y volver a cargar" puts GitHub's values back.
    vm.refresh();
    QVERIFY(vm.confirmReload());
    vm.discardAndReload();
    QVERIFY(!vm.confirmReload());
    QTRY_VERIFY(!vm.isLoading());
    QCOMPARE(vm.edited(), original);
    QCOMPARE(vm.buildType(), QStringLiteral("workflow"));
    QVERIFY(!vm.isDirty());
}

QTEST_MAIN(TestRepositorySettingsFaults)
#include "tst_repositorysettingsfaults.moc"
