// The repository settings, branch pull and empty commit screens through their
// view-models, against the test GitHub server: what they show, what they send
// and what they keep when GitHub refuses.

#include "uitestsupport.h"

#include "support/testgithubserver.h"

#include "ui/repositories/branchtoolviewmodels.h"
#include "ui/repositories/repositorysettingsviewmodel.h"

#include "github/githuberror.h"

#include <QTest>

#include <memory>

// Tests view-models over real requests to a local server, with no page drawn. Apart from the title
// check, each test builds a Connected, prepares a repository on its server, and loads a
// view-model. It then edits, saves, pulls or creates, and compares both the view-model's
// properties and the requests the server recorded. Work is asynchronous: a test starts an action,
// waits for isLoading(), isSaving() or the like to turn false, then reads the result. Repository
// state has to be set before the load that should see it, and recorded requests cleared before the
// action whose traffic is counted. The metatype declaration lets std::optional<std::string> be a
// data column.
Q_DECLARE_METATYPE(std::optional<std::string>)

using namespace talvora;
using namespace talvora::testing;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// The same name in two string types: calls on the server take std::string, the view-models take
// QString. Connected::sent() spells the name out again in its path, so all three have to change
// together.
const std::string repo = "acme/tools";
const QString repoName = QStringLiteral("acme/tools");
// Shared by the settings load, the branch list reload and the empty commit, which must all show
// the same text for a 404.
const QString notFoundText =
        QStringLiteral("No encontrado (404). Comprueba el repositorio y que el token tenga acceso a él.");

// A connected application whose server is the test GitHub server.
struct Connected
{
    // The order matters: the stored settings contain the server's baseURL(), so the server starts
    // first, and the token and settings are in place before the harness starts.
    Connected()
    {
        server.start();
        h.store.items.insert(TokenAccount, QByteArray(test::kDefaultTestToken));
        h.preferences.values.insert(
                QStringLiteral("settings"),
                encodeSettings({QString::fromStdString(server.baseURL()), QString(), QStringLiteral("mona-dev")}));
        h.start();
    }

    // Builds a view-model that has read nothing yet, for tests that must act before or during the
    // first load. It gets a raw pointer to the harness's services, so it must not outlive this
    // Connected. Returning a unique_ptr lets a test close the screen at a chosen moment with
    // reset().
    template<typename T>
    std::unique_ptr<T> screen(const QString &repository = repoName, const QString &defaultBranch = {})
    {
        auto vm = std::make_unique<T>();
        vm->setServices(h.services.get());
        vm->setRepository(repository);
        // Only the branch tools have a default branch to set. With if constexpr the call is not
        // compiled for RepositorySettingsViewModel, and the argument is then ignored.
        if constexpr (std::is_base_of_v<BranchToolViewModel, T>)
            vm->setDefaultBranch(defaultBranch);
        return vm;
    }

    // A settings screen with its first load done.
    std::unique_ptr<RepositorySettingsViewModel> loadedSettings(const QString &repository = repoName)
    {
        auto vm = screen<RepositorySettingsViewModel>(repository);
        vm->reload();
        // QVERIFY cannot be used here because it returns without a value, so a load that times out
        // only warns and the caller's next checks fail. The wait relies on reload() raising
        // isLoading() before it returns; otherwise it would end at once. loadFailures() checks
        // that.
        if (!QTest::qWaitFor([&] { return !vm->isLoading(); }, 10000))
            qWarning("the settings did not load");
        return vm;
    }

    // The counterpart of loadedSettings() for the pull and empty commit screens. The default
    // branch is handed over before reload(), since the initial selection is made from it.
    template<typename T>
    std::unique_ptr<T> loadedTool(const QString &defaultBranch)
    {
        auto vm = screen<T>(repoName, defaultBranch);
        vm->reload();
        if (!QTest::qWaitFor([&] { return !vm->isLoading(); }, 10000))
            qWarning("the branches did not load");
        return vm;
    }

    // The path is added to the repository's own, so "" means the repository itself. The match is
    // exact: a load also reads "/pages", yet sent("GET", "") counts one request for it. The method
    // "*" matches any method.
    [[nodiscard]] std::vector<test::RecordedRequest> sent(const std::string &method, const std::string &path) const
    {
        return server.requests(method, "/repos/acme/tools" + path);
    }

    // Members are destroyed in reverse order, so the harness goes before the server it talks to.
    // Keep the server declared first.
    test::TestGitHubServer server;
    UiHarness h;
};

// With admin false, the server leaves the merge options out of its answer, which
// tokenWithoutAdministrationRights() depends on.
test::RepositoryOptions options(bool admin, std::string defaultBranch = "main")
{
    test::RepositoryOptions options;
    options.admin = admin;
    options.defaultBranch = std::move(defaultBranch);
    return options;
}

// A request body as compact JSON with its members sorted by name.
QString jsonText(const test::RecordedRequest &request)
{
    return QString::fromStdString(request.jsonBody().dump());
}

// Joins the titles so that one comparison checks their number, order and text, as in "Desde una
// rama|GitHub Actions". An option with no title would show as an empty piece.
QString titles(const QVariantList &options)
{
    QStringList list;
    for (const QVariant &option : options)
        list << option.toMap().value(QStringLiteral("title")).toString();
    return list.join(QLatin1Char('|'));
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the rows for the slot
// it is named after. No state is shared between tests or rows, because each run builds its own
// objects.
class TestRepositoryScreens : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void titleIsTheLastPieceOfTheName_data();
    void titleIsTheLastPieceOfTheName();
    void tokenWithoutAdministrationRights();
    void pullRequestSectionByWhatGitHubReturns_data();
    void pullRequestSectionByWhatGitHubReturns();
    void oneChangedSwitchSendsOnlyThatField_data();
    void oneChangedSwitchSendsOnlyThatField();
    void pagesTurnedOnFromABranchThenMovedToActions();
    void pagesFailureAfterAGoodPatchKeepsWhatWasSaved();
    void saveRunsToItsEndAfterTheScreenCloses();
    void loadFailures();
    void branchDefaults_data();
    void branchDefaults();
    void selectionChangesAndReloads();
    void mergeOutcomes_data();
    void mergeOutcomes();
    void emptyCommitMessageAndResult();
    void leavingTheScreenDropsWhatIsRunning();
    void closedBranchListAsksForNoFurtherPage();
};

void TestRepositoryScreens::titleIsTheLastPieceOfTheName_data()
{
    QTest::addColumn<QString>("repository");
    QTest::addColumn<QString>("title");
    QTest::newRow("owner/name") << QStringLiteral("acme/tools") << QStringLiteral("tools");
    QTest::newRow("trailing slash") << QStringLiteral("acme/tools/") << QStringLiteral("tools");
    QTest::newRow("no slash") << QStringLiteral("tools") << QStringLiteral("tools");
    // There is no non-empty piece to pick here, so the whole text is expected back rather than an
    // empty title.
    QTest::newRow("only slashes") << QStringLiteral("//") << QStringLiteral("//");
}

void TestRepositoryScreens::titleIsTheLastPieceOfTheName()
{
    QFETCH(QString, repository);
    QFETCH(QString, title);
    // title() is static, so this test needs neither a server nor a loaded screen.
    QCOMPARE(RepositorySettingsViewModel::title(repository), title);
}

void TestRepositoryScreens::tokenWithoutAdministrationRights()
{
    Connected c;
    c.server.addRepository(repo, options(false));
    auto vm = c.loadedSettings();

    QCOMPARE(vm->formState(), RepositorySettingsViewModel::LoadedForm);
    QVERIFY(vm->showAdminWarning());
    QVERIFY(vm->mergeOptionsMissing());
    // The switches read on, since nothing says otherwise; the page disables them.
    QVERIFY(vm->allowMergeCommit() && vm->allowSquashMerge() && vm->allowRebaseMerge());
    // Unlike the three merge switches, which fall back to on, this setting is reported as absent
    // when GitHub did not return it.
    QVERIFY(!vm->hasDeleteBranchOnMerge());
    QCOMPARE(vm->pullRequestFooter(),
             QStringLiteral("GitHub no devolvió las opciones de merge: el token necesita permiso de "
                            "administración sobre el repositorio."));
    QVERIFY(!vm->pullRequestFooterIsError());

    // Editing stays possible; GitHub's refusal lands in the save error row.
    vm->setAllowRebaseMerge(false);
    // The missing rights only produce a warning; they do not block saving. The refusal has to come
    // from the server's answer.
    QVERIFY(vm->canSave());
    vm->save();
    QTRY_VERIFY(!vm->isSaving());
    QVERIFY(vm->saveError().has_value());
    QVERIFY(vm->saveError()->startsWith(QStringLiteral("Permiso denegado (403)")));
    QVERIFY(!vm->saved());
    // The refused edit stays in the form so the user can try again, and the success signal is not
    // given.
    QVERIFY(!vm->allowRebaseMerge());
    QCOMPARE(c.h.haptics.successes, 0);
}

void TestRepositoryScreens::pullRequestSectionByWhatGitHubReturns_data()
{
    QTest::addColumn<std::optional<std::string>>("policy");
    QTest::addColumn<bool>("picker");
    QTest::addColumn<QString>("footer");

    const QString restrictFooter = QStringLiteral(
            "«Solo colaboradores» limita la creación de pull requests a quien tiene permiso de escritura; el "
            "resto puede verlos y comentarlos.");
    const QString noPolicyFooter = QStringLiteral("Este servidor no permite restringir quién crea pull requests.");
    QTest::newRow("collaborators only") << std::optional<std::string>("collaborators_only") << true << restrictFooter;
    QTest::newRow("all") << std::optional<std::string>("all") << true << restrictFooter;
    QTest::newRow("absent") << std::optional<std::string>() << false << noPolicyFooter;
    // A value the application does not know is treated like a missing one: no picker is offered,
    // so the form cannot overwrite it.
    QTest::newRow("unrecognised") << std::optional<std::string>("everyone") << false << noPolicyFooter;
}

void TestRepositoryScreens::pullRequestSectionByWhatGitHubReturns()
{
    QFETCH(std::optional<std::string>, policy);
    QFETCH(bool, picker);
    QFETCH(QString, footer);

    Connected c;
    c.server.addRepository(repo);
    // Copying the state, changing one member and putting it back leaves the other settings as
    // addRepository() made them. This has to happen before loadedSettings(), which reads them.
    test::RepositorySettingsState settings = c.server.settings(repo);
    settings.pullRequestCreationPolicy = policy;
    c.server.setSettings(repo, settings);
    auto vm = c.loadedSettings();

    QCOMPARE(vm->hasCreationPolicy(), picker);
    QCOMPARE(vm->pullRequestFooter(), footer);
    QVERIFY(!vm->showAdminWarning());
    QVERIFY(!vm->isDirty());
    QVERIFY(!vm->canSave());
    // Only the rows with a picker are sure to hold a policy; in the "absent" row the optional is
    // empty and must not be dereferenced.
    if (picker)
        QCOMPARE(vm->creationPolicy(), QString::fromStdString(*policy));

    // Every method off: the red footer wins and "Guardar" stays off though the settings changed.
    vm->setAllowMergeCommit(false);
    vm->setAllowSquashMerge(false);
    vm->setAllowRebaseMerge(false);
    QVERIFY(vm->isDirty());
    QVERIFY(!vm->canSave());
    QVERIFY(vm->pullRequestFooterIsError());
    QCOMPARE(vm->pullRequestFooter(), QStringLiteral("Debe quedar al menos un método de merge activado."));
    // save() has to refuse by itself when canSave() is false, not only rely on a disabled button.
    // The count of one PATCH further down also proves that nothing was sent here.
    vm->save();
    QVERIFY(!vm->isSaving());

    // One back on: saving sends the two that changed, never a policy that was not read.
    vm->setAllowSquashMerge(true);
    QVERIFY(vm->canSave());
    vm->save();
    QTRY_VERIFY(!vm->isSaving());
    QVERIFY2(!vm->saveError(), qPrintable(vm->saveError().value_or(QString())));
    const auto patches = c.sent("PATCH", "");
    QCOMPARE(patches.size(), 1u);
    // Squash went off and on again, so it equals the loaded value and is left out. Changes are
    // found by comparing with what was loaded, not by noting which switches were touched.
    QCOMPARE(jsonText(patches[0]), QStringLiteral(R"({"allow_merge_commit":false,"allow_rebase_merge":false})"));
}

void TestRepositoryScreens::oneChangedSwitchSendsOnlyThatField_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QByteArray>("body"); // JSON
    QTest::newRow("delete branch") << QStringLiteral("delete") << QByteArray(R"({"delete_branch_on_merge":true})");
    QTest::newRow("squash") << QStringLiteral("squash") << QByteArray(R"({"allow_squash_merge":false})");
    QTest::newRow("policy") << QStringLiteral("policy")
                            << QByteArray(R"({"pull_request_creation_policy":"collaborators_only"})");
}

void TestRepositoryScreens::oneChangedSwitchSendsOnlyThatField()
{
    QFETCH(QString, field);
    QFETCH(QByteArray, body);

    Connected c;
    c.server.addRepository(repo);
    test::RepositorySettingsState settings = c.server.settings(repo);
    // The server must return a known policy, or the form would have none to change. "all" differs
    // from the "collaborators_only" that the policy row selects, so that row counts as an edit.
    settings.pullRequestCreationPolicy = "all";
    c.server.setSettings(repo, settings);
    auto vm = c.loadedSettings();
    QVERIFY(vm->hasDeleteBranchOnMerge());
    QVERIFY(!vm->deleteBranchOnMerge());
    // Drops the reads made by the load, so the counts below cover the save alone.
    c.server.clearRequests();

    if (field == QLatin1String("delete"))
        vm->setDeleteBranchOnMerge(true);
    else if (field == QLatin1String("squash"))
        vm->setAllowSquashMerge(false);
    else
        vm->setCreationPolicy(QStringLiteral("collaborators_only"));
    QVERIFY(vm->canSave());
    vm->save();
    // Checked before the event loop runs again, so save() itself must raise the flag, not the
    // first answer.
    QVERIFY(vm->isSaving());
    QVERIFY(!vm->canSave()); // no second save while one runs
    QTRY_VERIFY(!vm->isSaving());

    QVERIFY(!vm->saveError());
    QVERIFY(vm->saved());
    QCOMPARE(c.h.haptics.successes, 1);
    // Taken once isSaving() is false, so the read-back must already have been requested by then.
    // The three requests are the PATCH and the two reads of a load: the repository and its Pages.
    const auto requests = c.server.requests();
    QCOMPARE(c.sent("PATCH", "").size(), 1u);
    QCOMPARE(jsonText(c.sent("PATCH", "")[0]), QString::fromUtf8(body));
    QCOMPARE(c.sent("*", "/pages").size(), 1u); // the reload's read, nothing written
    QCOMPARE(c.sent("GET", "/pages").size(), 1u);
    // Then everything is read back, the PATCH first.
    QCOMPARE(requests.size(), 3u);
    QCOMPARE(requests[1].method, std::string("GET"));
    QCOMPARE(requests[1].rawPath, std::string("/repos/acme/tools"));
    QVERIFY(!vm->isDirty());
    QVERIFY(!vm->canSave());
}

// Follows one site through its life: absent, created with POST from a branch, then updated with
// PUT. The default branch is "trunk" so that the suggested branch is seen to come from the
// repository and not from a fixed "main".
void TestRepositoryScreens::pagesTurnedOnFromABranchThenMovedToActions()
{
    Connected c;
    c.server.addRepository(repo, options(true, "trunk"));
    auto vm = c.loadedSettings();

    QVERIFY(!vm->pages());
    QCOMPARE(vm->buildType(), QStringLiteral("none"));
    QCOMPARE(titles(vm->buildTypeOptions()), QStringLiteral("Desactivado|Desde una rama|GitHub Actions"));
    QCOMPARE(vm->pagesFooter(), QString());
    QVERIFY(!vm->showBranchFields());

    vm->selectBuildType(QStringLiteral("legacy"));
    QVERIFY(vm->showBranchFields());
    QCOMPARE(vm->pagesBranch(), QStringLiteral("trunk"));
    QCOMPARE(vm->pagesPath(), QStringLiteral("/"));
    QCOMPARE(vm->pagesFooter(), QStringLiteral("GitHub Pages no está activado: se activará al guardar."));
    QVERIFY(vm->canSave());

    // A branch of blanks cannot be saved; "Desactivado" undoes the choice.
    vm->setPagesBranch(QStringLiteral(" \t\u00A0"));
    QVERIFY(!vm->canSave());
    // Going back to "none" drops the Pages values altogether, which equals the loaded state of no
    // site, so the form is no longer dirty.
    vm->selectBuildType(QStringLiteral("none"));
    QVERIFY(!vm->pages());
    QVERIFY(!vm->isDirty());
    // Chosen again, an empty branch falls back to the default branch.
    vm->selectBuildType(QStringLiteral("legacy"));
    QCOMPARE(vm->pagesBranch(), QStringLiteral("trunk"));

    // A branch that does not exist yet is created from the default branch on save.
    vm->setPagesBranch(QStringLiteral("gh-pages"));
    vm->setPagesPath(QStringLiteral("/docs"));
    c.server.clearRequests();
    vm->save();
    QTRY_VERIFY(!vm->isSaving());
    QVERIFY2(!vm->saveError(), qPrintable(vm->saveError().value_or(QString())));
    // No pull request setting was edited, so the save skips the PATCH and goes straight to Pages.
    // A site that does not exist yet is created with POST; the later change to an existing one
    // uses PUT.
    QCOMPARE(c.sent("PATCH", "").size(), 0u);
    QCOMPARE(c.sent("POST", "/pages").size(), 1u);
    QCOMPARE(c.server.branchHead(repo, "gh-pages"), c.server.branchHead(repo, "trunk"));
    const std::optional<test::PagesState> site = c.server.pages(repo);
    // Guards the dereferences that follow: QVERIFY leaves the test when no site was created.
    QVERIFY(site);
    QCOMPARE(site->sourceBranch, std::optional<std::string>("gh-pages"));
    QCOMPARE(site->sourcePath, std::string("/docs"));

    // Read back: Pages is on, so it can no longer be turned off here.
    QVERIFY(vm->originalPages());
    QVERIFY(!vm->isDirty());
    // "Desactivado" is offered only while the loaded state has no site, so three options become
    // two after the read-back.
    QCOMPARE(titles(vm->buildTypeOptions()), QStringLiteral("Desde una rama|GitHub Actions"));
    QCOMPARE(vm->siteURL(), QString::fromStdString(site->htmlURL));
    QCOMPARE(vm->pagesFooter(),
             QStringLiteral("El sitio se publica desde la rama y carpeta indicadas. Si la rama no existe, se "
                            "crea desde el último commit de main."));
    vm->openSite();
    // The harness's opener records addresses in a list, so this checks both the address and that
    // it was opened exactly once.
    QCOMPARE(c.h.urlOpener.opened, QList<QUrl>{QUrl(QString::fromStdString(site->htmlURL))});

    // GitHub Actions hides the branch and folder and updates the site.
    vm->selectBuildType(QStringLiteral("workflow"));
    QVERIFY(!vm->showBranchFields());
    QCOMPARE(vm->pagesFooter(), QStringLiteral("El sitio se publica con un workflow de GitHub Actions."));
    c.server.clearRequests();
    vm->save();
    QTRY_VERIFY(!vm->isSaving());
    QVERIFY(!vm->saveError());
    const auto puts = c.sent("PUT", "/pages");
    QCOMPARE(puts.size(), 1u);
    // The branch and folder are left out for a workflow build, although the form held "gh-pages"
    // and "/docs" just before.
    QCOMPARE(jsonText(puts[0]), QStringLiteral(R"({"build_type":"workflow"})"));
    QCOMPARE(c.server.pages(repo)->buildType, std::string("workflow"));
}

// A save has two steps, first the PATCH of the settings and then the Pages request. This test
// fails the second, so the first has already taken effect on the server and must not be sent
// again.
void TestRepositoryScreens::pagesFailureAfterAGoodPatchKeepsWhatWasSaved()
{
    Connected c;
    c.server.addRepository(repo);
    auto vm = c.loadedSettings();
    vm->setAllowSquashMerge(false);
    vm->selectBuildType(QStringLiteral("workflow"));
    // Only creating the site is refused; the PATCH goes to another path and succeeds.
    c.server.injectStatus("POST", "/repos/acme/tools/pages", 422);
    vm->save();
    QTRY_VERIFY(!vm->isSaving());

    QCOMPARE(vm->saveError(), QStringLiteral("GitHub respondió 422: Unprocessable Entity"));
    QVERIFY(!vm->saved());
    QCOMPARE(c.server.settings(repo).allowSquashMerge, std::optional<bool>(false));
    // The pull-request change is saved and no longer counts; Pages still does.
    QCOMPARE(vm->original(), vm->edited());
    // After the PATCH its values become the new original, which leaves Pages as the only
    // difference. That is what keeps canSave() true and makes the retry send Pages alone.
    QVERIFY(vm->pagesDirty());
    QVERIFY(vm->canSave());
    QCOMPARE(c.sent("GET", "").size(), 1u); // no reload after a failure

    // The next attempt sends only Pages and clears the error.
    c.server.clearInjections();
    c.server.clearRequests();
    vm->save();
    // Read before any answer can arrive, so it is save() that clears the old error, not the later
    // success.
    QVERIFY(!vm->saveError());
    QTRY_VERIFY(!vm->isSaving());
    QVERIFY(vm->saved());
    QCOMPARE(c.sent("PATCH", "").size(), 0u);
    QCOMPARE(c.sent("POST", "/pages").size(), 1u);
}

// Leaving the screen while the PATCH is answered must not cut the save in
// half: the Pages change still goes out; only the screen hears nothing.
void TestRepositoryScreens::saveRunsToItsEndAfterTheScreenCloses()
{
    Connected c;
    c.server.addRepository(repo);
    auto vm = c.loadedSettings();
    vm->setAllowSquashMerge(false);
    vm->selectBuildType(QStringLiteral("legacy"));
    vm->setPagesBranch(QStringLiteral("gh-pages"));
    vm->setPagesPath(QStringLiteral("/docs"));
    c.server.clearRequests();
    c.server.injectDelay("PATCH", "/repos/acme/tools", 300ms);
    vm->save();
    // Waits until the server holds the delayed PATCH. Closing the screen earlier could destroy it
    // before the request had left, and the test would then check something else.
    QTRY_COMPARE(c.server.inFlight(), 1);
    vm.reset();

    // The site appears only when the Pages request has been handled, so this waits for the second
    // step, which runs with the view-model already gone.
    QTRY_VERIFY_WITH_TIMEOUT(c.server.pages(repo).has_value(), 10000);
    QCOMPARE(c.server.settings(repo).allowSquashMerge, std::optional<bool>(false));
    QCOMPARE(c.server.pages(repo)->sourceBranch, std::optional<std::string>("gh-pages"));
    QCOMPARE(c.server.pages(repo)->sourcePath, std::string("/docs"));
    QCOMPARE(c.sent("POST", "/pages").size(), 1u);
    // The checks below expect nothing to happen. The pause gives a late success signal or
    // read-back time to show itself; without it they could pass too early.
    QTest::qWait(200);
    QCOMPARE(c.h.haptics.successes, 0);
    QCOMPARE(c.sent("GET", "").size(), 0u); // nothing read back for a closed screen
}

void TestRepositoryScreens::loadFailures()
{
    Connected c;
    c.server.addRepository(repo);

    // A typed name that does not exist.
    auto missing = c.loadedSettings(QStringLiteral("acme/nope"));
    QCOMPARE(missing->formState(), RepositorySettingsViewModel::LoadErrorForm);
    QCOMPARE(missing->loadError(), notFoundText);
    QVERIFY(!missing->canSave());
    // The loading overlay must give way to the error even though no details were ever loaded.
    QVERIFY(!missing->showLoadingOverlay());

    // Pages that cannot be read: only its error, and saving never touches Pages.
    c.server.injectStatus("GET", "/repos/acme/tools/pages", 500);
    auto vm = c.loadedSettings();
    QCOMPARE(vm->formState(), RepositorySettingsViewModel::LoadedForm);
    QCOMPARE(vm->pagesError(), QStringLiteral("GitHub respondió 500: Internal Server Error"));
    // With no Pages values in the form there is nothing to compare or send, so the other settings
    // can still be edited and saved.
    QVERIFY(!vm->pages());
    vm->setAllowMergeCommit(false);
    QVERIFY(vm->canSave());

    // A later failed reload shows the error but keeps the form and its edits.
    c.server.injectStatus("GET", "/repos/acme/tools", 404);
    vm->reload();
    QVERIFY(vm->isLoading());
    QVERIFY(!vm->showLoadingOverlay()); // the form stays once loaded
    QTRY_VERIFY(!vm->isLoading());
    QCOMPARE(vm->formState(), RepositorySettingsViewModel::LoadErrorForm);
    QCOMPARE(vm->loadError(), notFoundText);
    // The failed reload replaces neither the details nor the edit made before it, so the form
    // behind the error can still be saved.
    QVERIFY(vm->details());
    QVERIFY(!vm->allowMergeCommit());
    QVERIFY(vm->canSave());

    // "Reintentar" that works replaces the unsaved edit with what GitHub holds.
    c.server.clearInjections();
    vm->reload();
    // reload() clears the previous error as it starts, before GitHub has answered.
    QVERIFY(!vm->loadError());
    QTRY_VERIFY(!vm->isLoading());
    QCOMPARE(vm->formState(), RepositorySettingsViewModel::LoadedForm);
    QVERIFY(vm->allowMergeCommit());
    QVERIFY(!vm->pagesError());
    QVERIFY(!vm->isDirty());
}

// The rows expect one order of choice. The source is "main" if present, else the default branch,
// else the first by name; the target is the first other branch. The commit screen starts from the
// default branch, else the first by name. With "dev" as default and "main" beside it, the pull
// goes from "main" to "dev", while the commit goes to "dev".
void TestRepositoryScreens::branchDefaults_data()
{
    QTest::addColumn<QString>("defaultBranch");
    QTest::addColumn<QStringList>("others");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("commitBranch");

    QTest::newRow("main and dev, default dev") << "dev" << QStringList{"main"} << "main"
                                               << "dev"
                                               << "dev";
    QTest::newRow("trunk and x, default trunk") << "trunk" << QStringList{"x"} << "trunk"
                                                << "x"
                                                << "trunk";
    // The branches are added as "b" then "a", yet "a" is expected as source, so the name decides
    // and not the order of creation.
    QTest::newRow("default branch gone") << "gone" << QStringList{"b", "a"} << "a"
                                         << "b"
                                         << "a";
    QTest::newRow("a single branch") << "main" << QStringList{} << "main"
                                     << ""
                                     << "main";
}

void TestRepositoryScreens::branchDefaults()
{
    QFETCH(QString, defaultBranch);
    QFETCH(QStringList, others);
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(QString, commitBranch);

    Connected c;
    c.server.addRepository(repo, options(true, defaultBranch.toStdString()));
    for (const QString &branch : others)
        c.server.addBranch(repo, branch.toStdString());
    // The repository is created with "gone" as its default and then loses that branch, so the
    // default names a branch missing from the list.
    if (defaultBranch == QLatin1String("gone"))
        c.server.removeBranch(repo, "gone");

    auto pull = c.loadedTool<BranchPullViewModel>(defaultBranch);
    QCOMPARE(pull->source(), source);
    QCOMPARE(pull->target(), target);
    QCOMPARE(pull->overlay(), BranchToolViewModel::NoOverlay);
    // A pull needs two different branches. With a single one the target stays empty, the button is
    // off and the footer says why.
    QCOMPARE(pull->canPull(), !target.isEmpty());
    if (target.isEmpty()) {
        QCOMPARE(pull->selectionFooter(),
                 QStringLiteral("El repositorio solo tiene una rama: no hay rama de destino para el pull."));
    } else {
        QCOMPARE(
                pull->selectionFooter(),
                u"Trae a «"_s + target + u"» los cambios de «"_s + source
                        + u"» con un merge hecho en GitHub. Si hay conflictos, no se modifica nada y se indicará aquí."_s);
    }

    auto commit = c.loadedTool<EmptyCommitViewModel>(defaultBranch);
    QCOMPARE(commit->branch(), commitBranch);
    QCOMPARE(commit->message(), QStringLiteral("Empty commit"));
    // Holds in the single-branch row too, since an empty commit needs one branch and the message
    // is already filled in.
    QVERIFY(commit->canCreate());
}

void TestRepositoryScreens::selectionChangesAndReloads()
{
    Connected c;
    c.server.addRepository(repo);
    c.server.addBranch(repo, "dev");
    c.server.addBranch(repo, "feature");
    auto vm = c.loadedTool<BranchPullViewModel>(QStringLiteral("main"));
    QCOMPARE(vm->branches(), (QStringList{"dev", "feature", "main"}));
    QCOMPARE(vm->source(), QStringLiteral("main"));
    QCOMPARE(vm->target(), QStringLiteral("dev"));

    // The target chosen as source: the target moves to the first other branch.
    vm->setSource(QStringLiteral("dev"));
    // The source is never among its own targets: taking "dev" out of dev, feature, main leaves
    // "feature" first, which becomes the target.
    QCOMPARE(vm->targets(), (QStringList{"feature", "main"}));
    QCOMPARE(vm->target(), QStringLiteral("feature"));
    vm->setTarget(QStringLiteral("main"));

    vm->pull();
    QVERIFY(vm->isPulling());
    QVERIFY(!vm->canPull());
    QTRY_VERIFY(!vm->isPulling());
    QCOMPARE(vm->resultKind(), QStringLiteral("merged"));

    // Pull-to-refresh keeps the still-valid selection and the result.
    vm->reload();
    QTRY_VERIFY(!vm->isLoading());
    QCOMPARE(vm->source(), QStringLiteral("dev"));
    QCOMPARE(vm->target(), QStringLiteral("main"));
    QCOMPARE(vm->resultKind(), QStringLiteral("merged"));

    // Changing either picker removes it.
    vm->setTarget(QStringLiteral("feature"));
    QCOMPARE(vm->resultKind(), QStringLiteral("none"));

    // A source that vanished is chosen afresh; a failed reload keeps the list.
    c.server.removeBranch(repo, "dev");
    vm->reload();
    QTRY_VERIFY(!vm->isLoading());
    // The source "dev" is gone, so it falls back to "main". The target "feature" still exists and
    // differs from the new source, so it is kept.
    QCOMPARE(vm->source(), QStringLiteral("main"));
    QCOMPARE(vm->target(), QStringLiteral("feature"));
    c.server.injectStatus("GET", "/repos/acme/tools/branches", 404);
    vm->reload();
    QTRY_VERIFY(!vm->isLoading());
    QCOMPARE(vm->loadError(), notFoundText);
    // The failed read leaves the last good list in place, so the error is shown without an overlay
    // covering the pickers.
    QCOMPARE(vm->branches(), (QStringList{"feature", "main"}));
    QCOMPARE(vm->overlay(), BranchToolViewModel::NoOverlay);
}

void TestRepositoryScreens::mergeOutcomes_data()
{
    QTest::addColumn<QString>("outcome");
    QTest::newRow("up to date (204)") << QStringLiteral("upToDate");
    QTest::newRow("merge commit") << QStringLiteral("merged");
    QTest::newRow("conflict (409)") << QStringLiteral("conflict");
}

void TestRepositoryScreens::mergeOutcomes()
{
    QFETCH(QString, outcome);

    Connected c;
    c.server.addRepository(repo);
    c.server.addBranch(repo, "dev");
    // A branch from addBranch() already leads to a real merge, so the "merged" row needs no setup.
    // Giving "dev" the same head as "main" leaves nothing to bring over.
    if (outcome == QLatin1String("upToDate"))
        c.server.setBranchHead(repo, "dev", *c.server.branchHead(repo, "main"));
    if (outcome == QLatin1String("conflict"))
        c.server.setMergeConflict(repo, "dev", "main");
    auto vm = c.loadedTool<BranchPullViewModel>(QStringLiteral("main"));
    QCOMPARE(vm->source(), QStringLiteral("main"));
    QCOMPARE(vm->target(), QStringLiteral("dev"));

    vm->pull();
    QTRY_VERIFY(!vm->isPulling());
    const auto merges = c.sent("POST", "/merges");
    QCOMPARE(merges.size(), 1u);
    // "base" is the branch that receives the changes, here the target, and "head" is the source.
    // Swapping them would merge the wrong way round.
    QCOMPARE(jsonText(merges[0]), QStringLiteral(R"({"base":"dev","head":"main"})"));

    if (outcome == QLatin1String("upToDate")) {
        QCOMPARE(vm->resultKind(), QStringLiteral("upToDate"));
        QCOMPARE(vm->resultText(), QStringLiteral("«dev» ya tiene todos los cambios de «main»."));
        QCOMPARE(vm->resultURL(), QString());
        QVERIFY(!vm->pullError());
    } else if (outcome == QLatin1String("merged")) {
        // Read after the pull, so this is the merge commit that "dev" now points to; the text
        // shows its first seven characters.
        const QString head = QString::fromStdString(*c.server.branchHead(repo, "dev"));
        QCOMPARE(vm->resultKind(), QStringLiteral("merged"));
        QCOMPARE(vm->resultText(), u"Pull completado: commit "_s + head.left(7) + u" en dev."_s);
        QVERIFY(vm->resultURL().contains(head));
        vm->openResult();
        QCOMPARE(c.h.urlOpener.opened, QList<QUrl>{QUrl(vm->resultURL())});
    } else {
        // A conflict is reported as an error and not as a kind of result, so the two are never
        // shown together.
        QCOMPARE(vm->resultKind(), QStringLiteral("none"));
        QCOMPARE(vm->pullError(),
                 QStringLiteral("No se puede hacer el pull: «main» tiene cambios en conflicto con «dev». No se "
                                "ha modificado nada; resuelve los conflictos en local y vuelve a intentarlo."));
        // A new attempt clears the old error at once.
        vm->pull();
        QVERIFY(!vm->pullError());
        // Lets the second attempt finish before the view-model and the server are destroyed at the
        // end of the test.
        QTRY_VERIFY(!vm->isPulling());
    }
}

void TestRepositoryScreens::emptyCommitMessageAndResult()
{
    Connected c;
    c.server.addRepository(repo);
    c.server.addBranch(repo, "dev");
    auto vm = c.loadedTool<EmptyCommitViewModel>(QStringLiteral("main"));
    vm->setBranch(QStringLiteral("dev"));

    // Includes the Unicode line separator and the no-break space, which must count as blank just
    // like a space or tab.
    vm->setMessage(QStringLiteral(" \t\n\u2028\u00A0"));
    QVERIFY(!vm->canCreate());
    vm->create();
    QVERIFY(!vm->isCreating());

    // A padded message is sent trimmed; the commit is empty and moves the branch.
    const std::string parent = *c.server.branchHead(repo, "dev");
    vm->setMessage(QStringLiteral("\n  Re-run CI \t\n"));
    vm->create();
    QVERIFY(vm->isCreating());
    QTRY_VERIFY(!vm->isCreating());
    QVERIFY2(!vm->createError(), qPrintable(vm->createError().value_or(QString())));
    const std::string head = *c.server.branchHead(repo, "dev");
    const std::optional<test::CommitState> commit = c.server.commit(repo, head);
    QVERIFY(commit);
    QCOMPARE(commit->message, std::string("Re-run CI"));
    QCOMPARE(commit->parents, std::vector<std::string>{parent});
    // An equal tree is what makes the commit empty: it adds a step to the history without changing
    // a file.
    QCOMPARE(commit->treeSHA, c.server.commit(repo, parent)->treeSHA);
    QCOMPARE(vm->createdText(), u"Commit "_s + QString::fromStdString(head).left(7) + u" creado en dev."_s);
    QVERIFY(!vm->createdURL().isEmpty());
    QCOMPARE(c.h.haptics.successes, 1);

    // Another branch clears the result.
    vm->setBranch(QStringLiteral("main"));
    QVERIFY(!vm->created());

    // A commit answered without a web address: the line without "Ver en GitHub".
    const std::string mainHead = *c.server.branchHead(repo, "main");
    const std::string tree = c.server.commit(repo, mainHead)->treeSHA;
    // The injected answer names this commit as the one just created. It has to exist on the
    // server, because create() then moves "main" to it, as the last check of this block confirms.
    const std::string bare = c.server.addCommit(repo, "Empty commit", {mainHead}, tree);
    c.server.injectStatus("POST", "/repos/acme/tools/git/commits", 201,
                          nlohmann::json{{"sha", bare}, {"tree", {{"sha", tree}}}}.dump());
    vm->create();
    QTRY_VERIFY(!vm->isCreating());
    QVERIFY(vm->created());
    QCOMPARE(vm->createdText(), u"Commit "_s + QString::fromStdString(bare).left(7) + u" creado en main."_s);
    QCOMPARE(vm->createdURL(), QString());
    QCOMPARE(c.server.branchHead(repo, "main"), std::optional<std::string>(bare));

    // A branch deleted meanwhile: the fixed 404 text.
    c.server.clearInjections();
    c.server.removeBranch(repo, "main");
    vm->create();
    QTRY_VERIFY(!vm->isCreating());
    QCOMPARE(vm->createError(), notFoundText);
    // The failed attempt also removes the result of the earlier commit, so an old success is not
    // shown beside the error.
    QVERIFY(!vm->created());
}

void TestRepositoryScreens::leavingTheScreenDropsWhatIsRunning()
{
    Connected c;
    c.server.addRepository(repo);
    c.server.addBranch(repo, "dev");
    c.server.injectDelay("*", "*", 300ms);
    // Waits until at least this many requests were recorded and all have been answered; a status
    // of 0 marks one still waiting. The count is needed because an empty list would otherwise pass
    // at once.
    const auto answered = [&](std::size_t count) {
        return QTest::qWaitFor(
                [&] {
                    const auto all = c.server.requests();
                    return all.size() >= count
                            && std::all_of(all.begin(), all.end(), [](const auto &r) { return r.status != 0; });
                },
                10000);
    };

    // Closed during the first read of the settings, of the branches.
    auto settings = c.screen<RepositorySettingsViewModel>();
    settings->reload();
    auto pull = c.screen<BranchPullViewModel>(repoName, QStringLiteral("main"));
    pull->reload();
    // Both first reads are now held by the server's delay, so the screens close while their
    // answers are pending.
    QTRY_VERIFY(c.server.inFlight() == 2);
    settings.reset();
    pull.reset();
    QVERIFY(answered(2));
    QTest::qWait(100);
    // A settings load goes on to read Pages after the details. The count staying at two shows that
    // closing the screen ends a chain of reads, unlike the writes further down.
    QCOMPARE(c.server.requestCount(), 2u); // nothing read after the details

    // Closed while an empty commit and a save are under way: no success signal.
    c.server.clearInjections();
    // Both screens load with the delay lifted; it is set again just before create() and save().
    auto commit = c.loadedTool<EmptyCommitViewModel>(QStringLiteral("main"));
    auto saving = c.loadedSettings();
    saving->setAllowRebaseMerge(false);
    c.server.clearRequests();
    c.server.injectDelay("*", "*", 300ms);
    commit->create();
    saving->save();
    QTRY_VERIFY(c.server.inFlight() == 2);
    commit.reset();
    saving.reset();
    // The commit's requests run to their end; the screens just never hear of it.
    QVERIFY(QTest::qWaitFor(
            [&] {
                // Moving the branch is the last step of an empty commit, so this PATCH shows that
                // the whole chain ran. The sizes are tested before indexing because the lists may
                // still be empty.
                const auto moved = c.server.requests("PATCH", "/repos/acme/tools/git/refs/heads/main");
                const auto patched = c.server.requests("PATCH", "/repos/acme/tools");
                return moved.size() == 1 && moved[0].status != 0 && patched.size() == 1 && patched[0].status != 0;
            },
            10000));
    QTest::qWait(200);
    QCOMPARE(c.h.haptics.successes, 0);
    // The PATCH went out before the screen closed; nothing read it back.
    QCOMPARE(c.server.requests("GET", "/repos/acme/tools").size(), 0u);
}

void TestRepositoryScreens::closedBranchListAsksForNoFurtherPage()
{
    Connected c;
    c.server.addRepository(repo);
    c.server.addBranches(repo, 250); // three pages
    c.server.injectDelay("GET", "/repos/acme/tools/branches", 300ms);
    auto pull = c.screen<BranchPullViewModel>(repoName, QStringLiteral("main"));
    pull->reload();
    // The second request goes out once the first page has arrived, so at this point the load is in
    // the middle of its pages.
    QTRY_COMPARE_WITH_TIMEOUT(c.sent("GET", "/branches").size(), 2u, 10000);
    pull.reset(); // while the second page is on its way

    // The list holds two requests by now, so back() is the second page. Its answer must have come
    // before the absence of a third request means anything.
    QTRY_VERIFY_WITH_TIMEOUT(c.sent("GET", "/branches").back().status != 0, 10000);
    QTest::qWait(200);
    QCOMPARE(c.sent("GET", "/branches").size(), 2u);
}

QTEST_MAIN(TestRepositoryScreens)
#include "tst_repositoryviewmodels.moc"
