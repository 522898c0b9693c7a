// The repository settings screen facing every fault the test GitHub server can
// produce: a failed save, a failed reload and a failed Pages read each show
// their Spanish text and keep what the screen showed.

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

} // namespace

class TestRepositorySettingsFaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void faultsKeepTheForm_data();
    void faultsKeepTheForm();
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

QTEST_MAIN(TestRepositorySettingsFaults)
#include "tst_repositorysettingsfaults.moc"
