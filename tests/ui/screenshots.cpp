// Renders every screen of the application in its main states to PNG files,
// at 390x844 and the main ones again at 1280x800, for review by eye.
//
//   talvora_screenshots OUTDIR
//
// The application runs against the in-process test GitHub server with
// realistic data and an in-memory credential store.

#include "uitestsupport.h"

#include "ui/history/historyviewmodel.h"

#include "support/testgithubserver.h"

#include "ui/repositories/branchtoolviewmodels.h"
#include "ui/connection/connectionsectionsmodel.h"
#include "ui/upload/githubstatusviewmodel.h"
#include "ui/upload/removalviewmodel.h"
#include "ui/presets/importenvviewmodel.h"
#include "ui/presets/preseteditorviewmodel.h"
#include "ui/presets/presetfromrepositoryviewmodel.h"
#include "ui/presets/sections/secretssectionmodel.h"
#include "ui/presets/sections/variablessectionmodel.h"
#include "ui/presets/secreteditorviewmodel.h"
#include "ui/presets/variableeditorviewmodel.h"
#include "ui/presets/presetlistviewmodel.h"
#include "ui/repositories/repositoriesviewmodel.h"
#include "ui/repositories/repositoryselectionviewmodel.h"
#include "ui/repositories/repositorysettingsviewmodel.h"
#include "ui/rootviewmodel.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>
#include <QTest>
#include <QTextStream>

#include <functional>

Q_IMPORT_QML_PLUGIN(TalvoraPlugin)

using namespace talvora;
using namespace talvora::testing;

namespace {

SecretItem secret(const QString &name, const QString &value)
{
    SecretItem item;
    item.name = name;
    item.value = value;
    return item;
}

QList<SecretSet> samplePresets(const QDateTime &now)
{
    SecretSet api;
    api.name = QStringLiteral("Producción API");
    api.secrets = {secret(QStringLiteral("API_KEY"), QStringLiteral("k-123")),
                   secret(QStringLiteral("DATABASE_URL"), QStringLiteral("postgres://db")),
                   secret(QStringLiteral("SENTRY_DSN"), QStringLiteral("https://sentry"))};
    api.repositories = {QStringLiteral("mona-dev/api"), QStringLiteral("mona-dev/worker"),
                        QStringLiteral("acme-labs/billing")};
    api.lastSentAt = now.addSecs(-2 * 3600);

    SecretSet bots;
    bots.name = QStringLiteral("Dependabot npm");
    bots.target = SecretTarget::dependabot;
    bots.secrets = {secret(QStringLiteral("NPM_TOKEN"), QStringLiteral("npm_x"))};
    bots.repositories = {QStringLiteral("mona-dev/web")};
    bots.lastSentAt = now.addDays(-3);

    SecretSet staging;
    staging.name = QStringLiteral("Staging");
    staging.target = SecretTarget::environment;
    staging.environment = QString();
    staging.secrets = {secret(QStringLiteral("DEPLOY_KEY"), QStringLiteral("x")),
                       secret(QStringLiteral("SLACK_WEBHOOK"), QStringLiteral("y"))};
    staging.repositories = {QStringLiteral("acme-labs/site"), QStringLiteral("acme-labs/docs")};

    SecretSet pages;
    pages.name = QStringLiteral("Docs con Pages");
    pages.secrets.clear();
    pages.pages = PagesSettings{};
    pages.repositorySettings = RepositorySettings::presetDefault();
    pages.repositories = {QStringLiteral("acme-labs/docs"), QStringLiteral("acme-labs/handbook"),
                          QStringLiteral("mona-dev/notes"), QStringLiteral("mona-dev/blog")};
    pages.lastSentAt = now.addSecs(-15 * 60);

    SecretSet codespaces;
    codespaces.name = QString();
    codespaces.target = SecretTarget::codespaces;
    codespaces.secrets = {secret(QStringLiteral("GH_PACKAGES"), QStringLiteral("p"))};

    return {api, bots, staging, pages, codespaces};
}

// Lets bindings, layouts and animations settle, then grabs the window.
bool capture(QQuickWindow *window, const QString &path)
{
    QTest::qWait(450);
    const QImage image = window->grabWindow();
    if (image.isNull() || !image.save(path))
        return false;
    QTextStream(stdout) << path << '\n';
    return true;
}

// A highlighted button is drawn filled with the accent colour, as the window
// draws it; a renderer without shader effects leaves it white on white.
bool highlightedButtonIsFilled(QQuickWindow *window, const char *objectName)
{
    QQuickItem *button = findItem(window, objectName);
    if (!button) {
        QTextStream(stderr) << "no " << objectName << " on the screen\n";
        return false;
    }
    const QImage image = window->grabWindow();
    const QPointF inside = button->mapToScene(QPointF(8, button->height() / 2)) * image.devicePixelRatio();
    const QColor colour = image.pixelColor(inside.toPoint());
    if (colour.lightness() > 200) {
        QTextStream(stderr) << objectName << " is drawn without its fill (" << colour.name() << ")\n";
        return false;
    }
    return true;
}

// The one live instance of a view-model in the window (pages being torn
// down may still hold theirs until the event loop deletes them).
template<typename T>
T *find(QQuickWindow *window)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    T *found = findInTree<T>(window);
    if (!found)
        qFatal("no %s in the window", T::staticMetaObject.className());
    return found;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Drawn by the window's own renderer, not the tests' software one: the
    // Material style draws raised buttons through a shader effect that the
    // software renderer leaves out.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        QTextStream(stderr) << "usage: talvora_screenshots OUTDIR\n";
        return 2;
    }
    const QDir out(args.at(1));
    if (!QDir().mkpath(out.absolutePath())) {
        QTextStream(stderr) << "cannot create " << out.absolutePath() << '\n';
        return 1;
    }

    // The test server with realistic data: the repositories the presets name
    // and a catalogue around them.
    test::TestGitHubServer server;
    server.start();
    for (const char *name : {"mona-dev/api", "mona-dev/worker", "mona-dev/web", "mona-dev/notes", "mona-dev/blog",
                             "acme-labs/site", "acme-labs/docs", "acme-labs/handbook"})
        server.addRepository(name);
    test::RepositoryOptions privateRepository;
    privateRepository.isPrivate = true;
    server.addRepository("acme-labs/billing", privateRepository);
    server.addRepositories(30);
    const QString serverURL = QString::fromStdString(server.baseURL());

    UiHarness harness;
    harness.clock.time = QDateTime::currentDateTimeUtc();
    harness.start();
    AppState &state = *harness.state;
    Navigation &navigation = *harness.services->navigation();

    QQmlApplicationEngine engine;
    QQuickWindow *window = loadMainWindow(engine, harness);
    if (!window) {
        QTextStream(stderr) << "the root window did not load\n";
        return 1;
    }
    window->resize(390, 844);

    bool ok = true;
    const auto shot = [&](const QString &name) {
        ok = capture(window, out.filePath(name + QStringLiteral(".png"))) && ok;
    };
    const auto waitFor = [](const std::function<bool()> &done) {
        for (int i = 0; i < 300 && !done(); ++i)
            QTest::qWait(20);
        return done();
    };

    shot(QStringLiteral("01-onboarding"));

    // A rejected token, typed into the form.
    auto *form = find<ConnectionSectionsModel>(window);
    form->setServerURL(serverURL);
    form->setToken(QStringLiteral("ghp_caducado"));
    form->submit();
    ok = waitFor([&] { return !form->isConnecting(); }) && ok;
    shot(QStringLiteral("02-onboarding-error"));

    // The right token: the tabs replace onboarding, the catalogue loads.
    form->setToken(QString::fromLatin1(test::kDefaultTestToken));
    form->submit();
    ok = waitFor([&] { return !state.token().isEmpty() && !state.repositories().isEmpty(); }) && ok;
    shot(QStringLiteral("03-presets-empty"));
    ok = highlightedButtonIsFilled(window, "createPresetButton") && ok;

    state.setSecretSets(samplePresets(harness.clock.now()));
    shot(QStringLiteral("04-presets-full"));

    auto *list = find<PresetListViewModel>(window);
    list->requestDeletion(list->rows()->index(2, 0).data(SetRowsModel::PresetIdRole).toString());
    shot(QStringLiteral("05-presets-delete-confirmation"));
    list->cancelDeletion();

    list->setShowSettings(true);
    shot(QStringLiteral("06-settings"));
    list->setShowSettings(false);

    // An apply run with one rejected secret and one repository whose key
    // cannot be read, slowed down so it can be seen running.
    server.injectStatus("PUT", "/repos/mona-dev/worker/actions/secrets/DATABASE_URL", 422);
    server.injectStatus("GET", "/repos/acme-labs/billing/actions/secrets/public-key", 403);
    server.injectDelay("PUT", "*", std::chrono::milliseconds(700));
    const SecretSet api = state.secretSets().at(0);
    {
        auto run = state.uploadEngine().start(api.id);
        ok = waitFor([&] { return state.uploadEngine().isUploading(); }) && ok;
        QTest::qWait(900);
        shot(QStringLiteral("07-upload-running"));
        ok = waitFor([&] { return !state.uploadEngine().isUploading(); }) && ok;
    }
    shot(QStringLiteral("08-upload-failures"));
    find<PresetListViewModel>(window)->closeUploadSheet();
    server.clearInjections();

    const SecretSet docs = state.secretSets().at(3);
    {
        auto run = state.uploadEngine().start(docs.id);
        ok = waitFor([&] { return navigation.showUploadSheet() && !state.uploadEngine().isUploading(); }) && ok;
    }
    shot(QStringLiteral("09-upload-success"));
    list->closeUploadSheet();
    harness.clock.time = QDateTime::currentDateTimeUtc().addSecs(40);
    static_cast<SetRowsModel *>(list->rows())->refreshTimes();
    shot(QStringLiteral("10-presets-after-runs"));

    // The preset editor: a new preset, then one full of problems.
    navigation.openNewPreset();
    ok = waitFor([&] { return findInTree<PresetEditorViewModel>(window) != nullptr; }) && ok;
    shot(QStringLiteral("11-editor-new"));

    auto *editor = find<PresetEditorViewModel>(window);
    SecretSet full = state.preset(editor->preset().id);
    full.name = QStringLiteral("Backend producción");
    full.repositories = {QStringLiteral("acme-labs/billing"), QStringLiteral("mona-dev/api"),
                         QStringLiteral("mona-dev/a-very-long-repository-name-that-truncates"),
                         QStringLiteral("otra-org/typed-by-hand")};
    full.target = SecretTarget::environment;
    full.secrets = {secret(QStringLiteral("api_key"), QStringLiteral("k-123")),
                    secret(QStringLiteral("API_KEY"), QStringLiteral("0123456789012345678901234567890123456789")),
                    secret(QStringLiteral("db url"), QStringLiteral("postgres://db")),
                    secret(QStringLiteral("TLS_CERT"),
                           QStringLiteral("-----BEGIN CERTIFICATE-----\nMIIB…\n-----END CERTIFICATE-----")),
                    secret(QString(), QString())};
    full.repositorySettings = RepositorySettings{};
    full.pages = PagesSettings{};
    full.pages->branch = QStringLiteral("gh-pages");
    full.lastSentAt = harness.clock.now().addDays(-1);
    state.setPreset(full.id, full);
    shot(QStringLiteral("12-editor-full-problems"));
    if (QQuickItem *editorForm = findItem(window, "editorForm")) {
        // From the list's origin: a header above its rows starts before 0.
        const qreal origin = editorForm->property("originY").toReal();
        editorForm->setProperty("contentY", origin + 620);
        shot(QStringLiteral("13-editor-full-problems-middle"));
        QMetaObject::invokeMethod(editorForm, "toEnd");
        shot(QStringLiteral("14-editor-full-problems-end"));
        QMetaObject::invokeMethod(editorForm, "positionViewAtBeginning");
    } else {
        ok = false;
    }
    editor->setShowProblems(true);
    shot(QStringLiteral("15-editor-problems-alert"));
    editor->setShowProblems(false);

    editor->section<SecretsSectionModel>()->add();
    ok = waitFor([&] { return findInTree<SecretEditorViewModel>(window) != nullptr; }) && ok;
    find<SecretEditorViewModel>(window)->setName(QStringLiteral("api key"));
    shot(QStringLiteral("16-secret-new"));
    editor->section<SecretsSectionModel>()->closeEditor();
    QTest::qWait(300);
    editor->section<SecretsSectionModel>()->edit(uuidText(full.secrets[3].id));
    QTest::qWait(100);
    shot(QStringLiteral("17-secret-multiline-hidden"));
    find<SecretEditorViewModel>(window)->setReveal(true);
    shot(QStringLiteral("18-secret-multiline-shown"));
    editor->section<SecretsSectionModel>()->closeEditor();
    QTest::qWait(300);

    editor->setShowImport(true);
    ok = waitFor([&] { return findInTree<ImportEnvViewModel>(window) != nullptr; }) && ok;
    find<ImportEnvViewModel>(window)->setText(
            QStringLiteral("# producción\nexport DB_URL=\"postgres://db/app\"\nsentry_dsn=https://x@sentry\n"
                           "API_KEY='k-456'\nsin igual\n"));
    shot(QStringLiteral("19-import-preview"));
    find<ImportEnvViewModel>(window)->setText(QString());
    shot(QStringLiteral("20-import-empty"));
    editor->setShowImport(false);
    QTest::qWait(300);

    // A preset ready to go, and its confirmation.
    SecretSet ready = full;
    ready.secrets = {full.secrets[0], full.secrets[3]};
    ready.repositorySettings = RepositorySettings::presetDefault();
    ready.environment = QStringLiteral("production");
    state.setPreset(full.id, ready);
    shot(QStringLiteral("21-editor-ready"));
    ok = highlightedButtonIsFilled(window, "applyButton") && ok;

    // Variables under the secrets (one duplicate), then the section disabled
    // for Dependabot, then the variable editor.
    {
        SecretSet withVariables = ready;
        withVariables.variables = {
                VariableItem{QUuid::createUuid(), QStringLiteral("REGION"), QStringLiteral("eu-west-1")},
                VariableItem{QUuid::createUuid(), QStringLiteral("NODE_ENV"), QStringLiteral("production")},
                VariableItem{QUuid::createUuid(), QStringLiteral("region"), QStringLiteral("us-east-1")}};
        state.setPreset(full.id, withVariables);
        QQuickItem *editorForm = findItem(window, "editorForm");
        if (editorForm)
            editorForm->setProperty("contentY", editorForm->property("originY").toReal() + 330);
        shot(QStringLiteral("21a-editor-variables"));
        withVariables.target = SecretTarget::dependabot;
        state.setPreset(full.id, withVariables);
        shot(QStringLiteral("21b-editor-variables-dependabot"));
        withVariables.target = SecretTarget::environment;
        state.setPreset(full.id, withVariables);
        editor->section<VariablesSectionModel>()->add();
        ok = waitFor([&] { return findInTree<VariableEditorViewModel>(window) != nullptr; }) && ok;
        if (auto *variableEditor = findInTree<VariableEditorViewModel>(window)) {
            variableEditor->setName(QStringLiteral("deploy_url"));
            variableEditor->setValue(QStringLiteral("https://acme.example/deploy"));
        }
        shot(QStringLiteral("21c-variable-new"));
        editor->section<VariablesSectionModel>()->closeEditor();
        QTest::qWait(300);
        if (editorForm)
            QMetaObject::invokeMethod(editorForm, "positionViewAtBeginning");
        state.setPreset(full.id, ready);
    }
    {
        // The security switches, some chosen, some left as they are.
        SecretSet withSecurity = ready;
        withSecurity.security = SecuritySettings{true,         true,
                                                 std::nullopt, true,
                                                 std::nullopt, WorkflowPermission::read,
                                                 false,        AllowedActions::localOnly};
        state.setPreset(full.id, withSecurity);
        QTest::qWait(300);
        if (QQuickItem *editorForm = findItem(window, "editorForm")) {
            QMetaObject::invokeMethod(editorForm, "toEnd");
            QTest::qWait(300);
            shot(QStringLiteral("21d-editor-security"));
            QMetaObject::invokeMethod(editorForm, "positionViewAtBeginning");
        } else {
            ok = false;
        }
        state.setPreset(full.id, ready);
        QTest::qWait(300);
    }
    editor->requestApply();
    shot(QStringLiteral("22-editor-apply-confirmation"));
    editor->setConfirmSend(false);
    QTest::qWait(300);

    // The same secrets stored once in their organization, only for the preset's repositories.
    server.addOrganization("acme-labs");
    SecretSet organization = ready;
    organization.repositories = {QStringLiteral("acme-labs/billing")};
    organization.target = SecretTarget::organization;
    organization.organization =
            OrganizationDestination{QStringLiteral("acme-labs"), OrganizationSecretKind::dependabot, true};
    state.setPreset(full.id, organization);
    QTest::qWait(300);
    shot(QStringLiteral("22b-editor-organization"));
    {
        // Exact mode's confirmation names who loses access; the organization
        // row's deletion says who reads the secret now.
        server.addRepository("acme-labs/old-site");
        const std::string name = organization.secrets[0].name.trimmed().toUpper().toStdString();
        server.setOrganizationSecret("acme-labs", test::SecretDestination::Dependabot, name,
                                     test::OrganizationSecretState{"x", "selected", {"acme-labs/old-site"}});
        editor->requestApply();
        ok = waitFor([&] { return editor->confirmPendingText().isEmpty(); }) && ok;
        QTest::qWait(300);
        shot(QStringLiteral("22b1-editor-organization-apply-confirmation"));
        editor->setConfirmSend(false);
        QTest::qWait(300);
        if (auto *removal = findInTree<RemovalViewModel>(window)) {
            removal->requestOrganizationDeletion(uuidText(organization.secrets[0].id));
            ok = waitFor([&] { return removal->shown(); }) && ok;
            QTest::qWait(300);
            shot(QStringLiteral("22b2-organization-deletion-confirmation"));
            removal->setShown(false);
            QTest::qWait(300);
        } else {
            ok = false;
        }
    }
    state.setPreset(full.id, ready);
    list->pop();

    // "Estado en GitHub": every line state, a repository that is gone, one
    // without rights, then a missing environment.
    {
        test::RepositoryOptions locked;
        locked.admin = false;
        server.addRepository("acme-labs/locked", locked);
        const auto at = [&](qint64 secondsAgo) {
            return harness.clock.now().addSecs(-secondsAgo).toString(Qt::ISODate).toStdString();
        };
        server.plantSecret("mona-dev/api", test::SecretDestination::Actions, "API_KEY", at(90 * 86400), at(3 * 86400));
        server.plantSecret("mona-dev/api", test::SecretDestination::Actions, "DATABASE_URL", at(90 * 86400),
                           at(2 * 3600));
        server.plantSecret("mona-dev/api", test::SecretDestination::Actions, "OLD_TOKEN", at(400 * 86400),
                           at(400 * 86400));
        server.plantSecret("mona-dev/worker", test::SecretDestination::Actions, "API_KEY", at(9 * 86400),
                           at(9 * 86400));
        SecretSet check;
        check.name = QStringLiteral("Producción API");
        check.secrets = {secret(QStringLiteral("API_KEY"), QStringLiteral("k")),
                         secret(QStringLiteral("DATABASE_URL"), QStringLiteral("d")),
                         secret(QStringLiteral("SENTRY_DSN"), QStringLiteral("s"))};
        check.repositories = {QStringLiteral("mona-dev/api"), QStringLiteral("mona-dev/worker"),
                              QStringLiteral("acme-labs/gone"), QStringLiteral("acme-labs/locked")};
        check.repositorySettings =
                RepositorySettings{PullRequestCreationPolicy::collaboratorsOnly, true, true, false, true};
        check.lastSentAt = harness.clock.now().addDays(-1);
        SecretSet environment;
        environment.name = QStringLiteral("Staging");
        environment.target = SecretTarget::environment;
        environment.environment = QStringLiteral("staging");
        environment.secrets = {secret(QStringLiteral("DEPLOY_KEY"), QStringLiteral("x"))};
        environment.repositories = {QStringLiteral("mona-dev/notes")};
        environment.pages = PagesSettings{PagesBuildType::workflow, {}, QStringLiteral("/"), std::nullopt};
        QList<SecretSet> sets = state.secretSets();
        sets << check << environment;
        state.setSecretSets(sets);

        const auto openStatus = [&](const SecretSet &set) {
            navigation.setPath({Route::set(set.id), Route::githubStatus(set.id)});
            ok = waitFor([&] {
                     auto *status = findInTree<GitHubStatusViewModel>(window);
                     return status && status->presetId() == uuidText(set.id) && !status->isReading();
                 }) && ok;
            QTest::qWait(400);
        };
        openStatus(check);
        shot(QStringLiteral("22a-github-status"));
        if (QQuickItem *sections = findItem(window, "statusSections")) {
            sections->setProperty("contentY", 700);
            shot(QStringLiteral("22b-github-status-scrolled"));
            sections->setProperty("contentY", 0);
        } else {
            ok = false;
        }
        find<GitHubStatusViewModel>(window)->setOnlyChanges(true);
        shot(QStringLiteral("22c-github-status-only-changes"));
        {
            // A name found only on GitHub, ticked, and the question before removing it.
            auto *status = find<GitHubStatusViewModel>(window);
            status->setOnlyChanges(false);
            status->toggleSelected(QStringLiteral("OLD_TOKEN"));
            QTest::qWait(300);
            shot(QStringLiteral("22e-github-status-selected"));
            status->requestRemoveSelected();
            QTest::qWait(300);
            shot(QStringLiteral("22f-github-status-removal-confirmation"));
            status->removal()->setShown(false);
            status->toggleSelected(QStringLiteral("OLD_TOKEN"));
            QTest::qWait(300);
        }
        {
            // A secret removed from every repository of its preset, from its row:
            // the question, the run, and its outcome (one repository refuses).
            navigation.setPath({Route::set(check.id)});
            ok = waitFor([&] { return findInTree<RemovalViewModel>(window) != nullptr; }) && ok;
            QTest::qWait(400);
            auto *removal = find<RemovalViewModel>(window);
            removal->requestSecret(uuidText(check.secrets[0].id));
            QTest::qWait(300);
            shot(QStringLiteral("22g-removal-confirmation"));
            server.injectDelay("DELETE", "*", std::chrono::milliseconds(2000));
            removal->confirm();
            ok = waitFor([&] { return state.uploadEngine().isUploading(); }) && ok;
            QTest::qWait(300);
            shot(QStringLiteral("22h-removal-running"));
            ok = waitFor([&] { return !state.uploadEngine().isUploading(); }) && ok;
            QTest::qWait(300);
            shot(QStringLiteral("22i-removal-finished"));
            find<PresetListViewModel>(window)->closeUploadSheet();
            server.clearInjections();
            QTest::qWait(300);
        }
        openStatus(environment);
        shot(QStringLiteral("22d-github-status-missing-environment"));

        // Environments by name: the editor's section, then "Estado en GitHub"
        // with one environment to create, one to change and one never touched.
        server.addUser("mona-dev", 5821347);
        server.addUser("hubot", 583231);
        server.setEnvironmentRules(
                "mona-dev/api", "production",
                nlohmann::json{{"wait_timer", 5},
                               {"reviewers", nlohmann::json::array({{{"type", "User"}, {"id", 583231}}})},
                               {"deployment_branch_policy", nullptr}});
        server.addEnvironment("mona-dev/api", "preview");
        SecretSet environments;
        environments.name = QStringLiteral("Entornos protegidos");
        environments.repositories = {QStringLiteral("mona-dev/api"), QStringLiteral("mona-dev/worker")};
        environments.environments = EnvironmentsSettings{
                {DeploymentEnvironment{QStringLiteral("production"),
                                       {{EnvironmentReviewer::Type::user, QStringLiteral("mona-dev")},
                                        {EnvironmentReviewer::Type::team, QStringLiteral("release")}},
                                       true,
                                       30,
                                       {DeploymentBranchPolicy::Kind::custom,
                                        {QStringLiteral("main"), QStringLiteral("release/*")},
                                        {QStringLiteral("v*")}}}},
                false};
        sets = state.secretSets();
        sets << environments;
        state.setSecretSets(sets);
        navigation.setPath({Route::set(environments.id)});
        ok = waitFor([&] { return findItem(window, "editorForm") != nullptr; }) && ok;
        QTest::qWait(400);
        QQuickItem *editorForm = findItem(window, "editorForm");
        if (editorForm) {
            // The security section comes last: the environments end just above it.
            QMetaObject::invokeMethod(editorForm, "toEnd");
            QTest::qWait(300);
            auto *content = editorForm->property("contentItem").value<QQuickItem *>();
            QQuickItem *anchor = findItem(window, "addEnvironmentButton");
            if (content && anchor) {
                const qreal y = anchor->mapToItem(content, QPointF(0, 0)).y();
                editorForm->setProperty("contentY", y + 160 - editorForm->height());
                QTest::qWait(300);
            }
        }
        ok = editorForm && findItem(window, "addEnvironmentButton") && ok;
        shot(QStringLiteral("21e-editor-environments"));
        environments.environments->environments[0].reviewers = {
                {EnvironmentReviewer::Type::user, QStringLiteral("mona-dev")}};
        state.setPreset(environments.id, environments);
        openStatus(environments);
        shot(QStringLiteral("22l-github-status-environments"));
        // The security switches per repository: a change, the same, kept on by
        // GitHub (public), not offered (private), and no admin right.
        test::SecurityState worker = server.security("mona-dev/worker");
        worker.dependabotAlerts = true;
        worker.defaultWorkflowPermissions = "read";
        server.setSecurity("mona-dev/worker", worker);
        SecretSet security;
        security.name = QStringLiteral("Seguridad");
        security.repositories = {QStringLiteral("mona-dev/api"), QStringLiteral("mona-dev/worker"),
                                 QStringLiteral("acme-labs/billing"), QStringLiteral("acme-labs/locked")};
        security.security = SecuritySettings{
                true, std::nullopt, true, std::nullopt, true, WorkflowPermission::read, std::nullopt, std::nullopt};
        QList<SecretSet> withSecurity = state.secretSets();
        withSecurity << security;
        state.setSecretSets(withSecurity);
        openStatus(security);
        shot(QStringLiteral("22j-github-status-security"));
        if (QQuickItem *sections = findItem(window, "statusSections")) {
            sections->setProperty("contentY", 600);
            QTest::qWait(200);
            shot(QStringLiteral("22k-github-status-security-scrolled"));
        }
        navigation.setPath({});
        // The screens after these show the presets as before.
        sets.removeLast();
        state.setSecretSets(sets);
        QTest::qWait(300);
    }

    // The repository browser: the catalogue, then a search that matches one
    // entry and offers to open the typed name.
    QQuickItem *tabBar = nullptr;
    for (QList<QQuickItem *> queue{window->contentItem()}; !queue.isEmpty() && !tabBar;) {
        QQuickItem *next = queue.takeFirst();
        if (next->objectName() == QLatin1String("tabBar"))
            tabBar = next;
        queue.append(next->childItems());
    }
    if (tabBar) {
        tabBar->setProperty("currentIndex", 1);
        auto *browser = find<RepositoriesViewModel>(window);
        state.setRepositoriesError(QStringLiteral("No se pudo conectar con el servidor."));
        shot(QStringLiteral("23-repositories-load-error"));
        state.setRepositoriesError(std::nullopt);
        browser->setQuery(QStringLiteral("acme-labs/b"));
        shot(QStringLiteral("24-repositories-search-candidate"));
        browser->setQuery(QString());
        tabBar->setProperty("currentIndex", 0);
    } else {
        ok = false;
    }

    // The selection of a preset with two names typed by hand, then a search
    // offering a third.
    navigation.setPath({Route::set(api.id), Route::repositories(api.id)});
    ok = waitFor([&] { return findInTree<RepositorySelectionViewModel>(window) != nullptr; }) && ok;
    if (auto *picker = findInTree<RepositorySelectionViewModel>(window)) {
        for (const QString &typed : {QStringLiteral("otra-org/cli"), QStringLiteral("mona-dev/legacy-app")}) {
            picker->setQuery(typed);
            picker->toggleSelection(typed);
        }
        shot(QStringLiteral("25-selection-manual-additions"));
        picker->setQuery(QStringLiteral("mona-dev/n"));
        shot(QStringLiteral("26-selection-search-candidate"));
    }
    navigation.setPath({});

    // A preset taken from a repository that is already right: the picking,
    // the read, the checklist with one part GitHub refused to show, and the
    // new preset in its editor.
    const std::string source = "mona-dev/plantilla";
    server.addRepository(source);
    for (const char *name : {"API_KEY", "DATABASE_URL", "SENTRY_DSN", "NPM_TOKEN"})
        server.setSecret(source, test::SecretDestination::Actions, name, "valor-de-ejemplo");
    server.setVariable(source, "NODE_VERSION", "20");
    server.setVariable(source, "REGION", "eu-west-1");
    server.setVariable(source, "LOG_LEVEL", "info");
    server.addEnvironment(source, "production");
    server.setEnvironmentRules(
            source, "production",
            nlohmann::json{
                    {"wait_timer", 10},
                    {"reviewers", nlohmann::json::array({{{"type", "User"}, {"id", 583231}}})},
                    {"deployment_branch_policy", {{"protected_branches", false}, {"custom_branch_policies", true}}}});
    server.addBranchPolicy(source, "production", "main");
    server.addBranchPolicy(source, "production", "v*", "tag");
    server.addEnvironment(source, "staging");
    server.injectStatus("GET", "/repos/mona-dev/plantilla/pages", 403);
    const QList<SecretSet> beforeCapture = state.secretSets();
    const auto openCapture = [&] {
        list->setProperty("showFromRepository", true);
        waitFor([&] { return findInTree<PresetFromRepositoryViewModel>(window) != nullptr; });
        QTest::qWait(400);
        return findInTree<PresetFromRepositoryViewModel>(window);
    };
    if (auto *capture = openCapture()) {
        capture->setQuery(QStringLiteral("mona-dev/"));
        QTest::qWait(200);
        shot(QStringLiteral("27a-from-repository-pick"));
        server.injectDelay("GET", "/repos/mona-dev/plantilla/actions/secrets", std::chrono::milliseconds(1500), 1);
        capture->choose(QString::fromStdString(source));
        QTest::qWait(300);
        shot(QStringLiteral("27b-from-repository-reading"));
        ok = waitFor([&] { return capture->step() == QStringLiteral("checklist"); }) && ok;
        shot(QStringLiteral("27c-from-repository-checklist"));
        capture->create();
        ok = waitFor([&] { return findItem(window, "editorForm") != nullptr; }) && ok;
        QTest::qWait(400);
        shot(QStringLiteral("27d-from-repository-editor"));
    }
    navigation.setPath({});
    list->setProperty("showFromRepository", false);
    state.setSecretSets(beforeCapture);

    state.setStorageError(QStringLiteral("El Llavero no respondió (-25308)."));
    shot(QStringLiteral("27-storage-alert"));
    state.setStorageError(std::nullopt);

    // The Historial over a journal of three runs: the list, then the newest
    // run with a change, a failed line and a secret, then a restore asked.
    ok = harness.openJournal() && ok;
    const SampleJournal sample = fillSampleJournal(state.journal(), harness.clock.time);
    navigation.setPath({Route::history()});
    ok = waitFor([&] { return findInTree<HistoryViewModel>(window) != nullptr; }) && ok;
    QTest::qWait(400);
    shot(QStringLiteral("28-history-runs"));
    if (auto *history = findInTree<HistoryViewModel>(window)) {
        history->selectRun(sample.applyRun);
        QTest::qWait(400);
        shot(QStringLiteral("29-history-run-lines"));
        history->requestRestore(sample.variableLine);
        QTest::qWait(400);
        shot(QStringLiteral("30-history-restore-confirmation"));
        history->cancelRestore();
        history->selectRun(0);
        history->setSearch(QStringLiteral("denegado"));
        history->applyFilterNow();
        QTest::qWait(300);
        shot(QStringLiteral("31-history-search"));
    }
    navigation.setPath({});

    // The same window maximised: each list with the page opened from it
    // beside it, forms at a readable width, sheets as dialogs in the middle.
    window->resize(1280, 800);
    navigation.setPath({});
    shot(QStringLiteral("wide-01-presets"));
    list->open(uuidText(api.id));
    shot(QStringLiteral("wide-02-presets-editor"));
    list->open(uuidText(docs.id));
    shot(QStringLiteral("wide-03-presets-other-editor"));
    list->requestDeletion(uuidText(docs.id));
    shot(QStringLiteral("wide-04-delete-confirmation"));
    list->cancelDeletion();
    list->setShowSettings(true);
    shot(QStringLiteral("wide-05-settings"));
    list->setShowSettings(false);
    {
        auto run = state.uploadEngine().start(docs.id);
        ok = waitFor([&] { return navigation.showUploadSheet() && !state.uploadEngine().isUploading(); }) && ok;
    }
    shot(QStringLiteral("wide-06-upload"));
    list->closeUploadSheet();
    navigation.setPath({Route::set(api.id), Route::repositories(api.id)});
    ok = waitFor([&] { return findInTree<RepositorySelectionViewModel>(window) != nullptr; }) && ok;
    shot(QStringLiteral("wide-07-selection"));
    navigation.setPath({});
    if (auto *capture = openCapture()) {
        capture->choose(QString::fromStdString(source));
        ok = waitFor([&] { return capture->step() == QStringLiteral("checklist"); }) && ok;
        shot(QStringLiteral("wide-07b-from-repository-checklist"));
    }
    list->setProperty("showFromRepository", false);
    if (tabBar) {
        tabBar->setProperty("currentIndex", 1);
        shot(QStringLiteral("wide-08-repositories"));
        QMetaObject::invokeMethod(findItem(window, "repositoriesView"), "openRepository",
                                  Q_ARG(QVariant, QStringLiteral("mona-dev/api")));
        ok = waitFor([&] {
                 auto *vm = findInTree<RepositorySettingsViewModel>(window);
                 return vm && !vm->isLoading();
             }) && ok;
        shot(QStringLiteral("wide-09-repository-settings"));
        tabBar->setProperty("currentIndex", 0);
    }
    navigation.setPath({Route::history()});
    ok = waitFor([&] { return findInTree<HistoryViewModel>(window) != nullptr; }) && ok;
    if (auto *history = findInTree<HistoryViewModel>(window))
        history->selectRun(sample.applyRun);
    QTest::qWait(400);
    shot(QStringLiteral("wide-10-history"));
    navigation.setPath({});
    window->resize(390, 844);

    // The repository settings screen and its two branch tools, pushed as the
    // repository browser pushes them.
    {
        test::RepositorySettingsState settings;
        settings.pullRequestCreationPolicy = "collaborators_only";
        settings.allowRebaseMerge = false;
        server.setSettings("mona-dev/api", settings);
        test::PagesState pages;
        pages.buildType = "workflow";
        server.setPages("mona-dev/api", pages);
        test::RepositoryOptions vendor;
        vendor.admin = false;
        server.addRepository("acme-labs/vendor", vendor);
        server.addBranch("mona-dev/web", "dev");
        server.addBranch("mona-dev/web", "release");
        server.setMergeConflict("mona-dev/web", "release", "main");
    }
    QQmlApplicationEngine repositoryEngine;
    QQuickWindow *repositoryWindow = loadRepositoryStackWindow(repositoryEngine, harness);
    if (!repositoryWindow) {
        QTextStream(stderr) << "the repository window did not load\n";
        return 1;
    }
    repositoryWindow->resize(390, 844);
    const auto repositoryShot = [&](const QString &name) {
        ok = capture(repositoryWindow, out.filePath(name + QStringLiteral(".png"))) && ok;
    };
    QQuickItem *page = nullptr;
    const auto openSettings = [&](const QString &fullName) {
        page = openRepositorySettings(repositoryWindow, fullName);
        auto *vm = page ? page->property("model").value<RepositorySettingsViewModel *>() : nullptr;
        if (!vm)
            qFatal("the repository settings screen did not open for %s", qPrintable(fullName));
        ok = waitFor([&] { return !vm->isLoading(); }) && ok;
        return vm;
    };
    const auto back = [&] { closeTopScreen(repositoryWindow); };
    const auto click = [&](QQuickItem *page, const char *name) {
        QQuickItem *control = page ? findNamedItem(page, QString::fromLatin1(name)) : nullptr;
        if (!control || !QMetaObject::invokeMethod(control, "clicked")) {
            QTextStream(stderr) << "no " << name << " to click\n";
            ok = false;
        }
    };

    openSettings(QStringLiteral("mona-dev/api"));
    repositoryShot(QStringLiteral("12-repository-settings-admin"));
    back();
    openSettings(QStringLiteral("acme-labs/vendor"));
    repositoryShot(QStringLiteral("13-repository-settings-not-admin"));
    back();
    openSettings(QStringLiteral("acme-labs/no-existe"));
    repositoryShot(QStringLiteral("14-repository-settings-load-error"));
    back();
    RepositorySettingsViewModel *web = openSettings(QStringLiteral("mona-dev/web"));
    QQuickItem *webPage = page;
    web->selectBuildType(PagesBuildType::legacy);
    web->setPagesPath(QStringLiteral("/docs"));
    repositoryShot(QStringLiteral("15-repository-settings-pages-from-branch"));

    click(webPage, "branchPullLink");
    auto *pull = find<BranchPullViewModel>(repositoryWindow);
    ok = waitFor([&] { return !pull->isLoading() && !pull->branches().isEmpty(); }) && ok;
    pull->setTarget(QStringLiteral("dev"));
    pull->pull();
    ok = waitFor([&] { return !pull->isPulling(); }) && ok;
    repositoryShot(QStringLiteral("16-branch-pull-result"));
    pull->setTarget(QStringLiteral("release"));
    pull->pull();
    ok = waitFor([&] { return !pull->isPulling(); }) && ok;
    repositoryShot(QStringLiteral("17-branch-pull-conflict"));
    back();

    click(webPage, "emptyCommitLink");
    auto *commit = find<EmptyCommitViewModel>(repositoryWindow);
    ok = waitFor([&] { return !commit->isLoading() && !commit->branches().isEmpty(); }) && ok;
    commit->setMessage(QStringLiteral("Relanzar CI"));
    commit->create();
    ok = waitFor([&] { return !commit->isCreating(); }) && commit->hasCreated() && ok;
    repositoryShot(QStringLiteral("18-empty-commit-done"));

    // Onboarding on a wide window, last: it leaves the account.
    window->resize(1280, 800);
    state.disconnect();
    shot(QStringLiteral("wide-00-onboarding"));

    return ok ? 0 : 1;
}
