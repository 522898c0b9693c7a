// The preset editor: its secret and variable rows, the form's rows, the
// bottom bar and the apply confirmation, the settings sections, and the
// repositories and actions.

#include "uitestsupport.h"

#include "ui/presets/preseteditorviewmodel.h"
#include "ui/presets/sections/organizationsectionmodel.h"
#include "ui/presets/sections/environmentssectionmodel.h"
#include "ui/presets/sections/pagessectionmodel.h"
#include "ui/presets/sections/presetsectionregistry.h"
#include "ui/presets/sections/pullrequestssectionmodel.h"
#include "ui/presets/sections/secretssectionmodel.h"
#include "ui/presets/sections/securitysectionmodel.h"
#include "ui/presets/sections/variablessectionmodel.h"

#include "github/organizationrecords.h"
#include "model/secretnames.h"
#include "support/testgithubserver.h"

#include <QAbstractItemModelTester>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <set>

// Lets a whole preset travel in a QVariant, which addColumn and QFETCH need for the data tables.
// The macro has to stand at global scope.
Q_DECLARE_METATYPE(talvora::SecretSet)

using namespace talvora;
using namespace talvora::testing;
using Names = std::vector<std::string>;
Q_DECLARE_METATYPE(Names)

namespace {

// An editor on an exact-mode organization preset (secret DEPLOY_KEY for
// acme/b) against the test server, where acme/a reads it now.
struct ExactModeFixture
{
    // Declared first and so destroyed last: the editor and the harness that talk to the server are
    // gone before it is.
    test::TestGitHubServer server;
    UiHarness h;
    PresetEditorViewModel editor;
    SecretSet set;
    // The address the confirmation reads to learn who has access now; the tests delay or fail this
    // GET to steer the check.
    const char *selectionPath = "/orgs/acme/actions/secrets/DEPLOY_KEY/repositories";

    // A visibility of "selected" gives the secret a list holding acme/a; any other leaves the list
    // empty, as no selection applies. The account filter goes into the stored settings.
    explicit ExactModeFixture(const char *visibility = "selected", const QString &accountFilter = {})
    {
        server.start();
        server.addOrganization("acme");
        test::RepositoryOptions options;
        options.organization = true;
        for (const char *name : {"acme/a", "acme/b", "acme/d"})
            server.addRepository(name, options);
        // The visibility is compared as a std::string because comparing two char pointers would
        // compare addresses and not text.
        server.setOrganizationSecret(
                "acme", test::SecretDestination::Actions, "DEPLOY_KEY",
                test::OrganizationSecretState{"viejo", visibility,
                                              visibility == std::string("selected") ? Names{"acme/a"} : Names{}});
        // Stored ahead of h.start(), so the app finds its connection when it starts.
        storeConnection(
                h, AppSettings{QString::fromStdString(server.baseURL()), accountFilter, QStringLiteral("mona-dev")},
                QByteArray(test::kDefaultTestToken));
        h.start();
        set.name = QStringLiteral("Org");
        set.secrets = {namedSecret(QStringLiteral("DEPLOY_KEY"), QStringLiteral("nuevo"))};
        set.repositories = {QStringLiteral("acme/b")};
        set.target = SecretTarget::organization;
        // The last value switches exact mode on: the secret should end up readable by the preset's
        // repositories alone.
        set.organization = OrganizationDestination{QStringLiteral("acme"), OrganizationSecretKind::actions, true};
        h.state->setSecretSets({set});
        editor.setServices(h.services.get());
        editor.setPresetId(set.id);
    }

    // Asks the server and not the editor, so a test sees what the run really left behind.
    [[nodiscard]] Names readers() const
    {
        return server.organizationSecret("acme", test::SecretDestination::Actions, "DEPLOY_KEY")->selectedRepositories;
    }
    // Both halves are needed: "not uploading" is also true before the run has begun, and a filled
    // list of uploads is also true while it is still going.
    void waitForTheRun()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!h.state->uploadEngine().isUploading() && !h.state->uploadEngine().uploads().isEmpty(),
                                 10000);
    }
};

} // namespace

// The slots run in the order declared here, which differs from the order of the definitions:
// editorFollowsOnlyItsOwnPreset comes first although its body stands last. Tests that need an app
// build their own fixture, so they do not depend on that order.
class TestPresetEditor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void editorFollowsOnlyItsOwnPreset();
    void secretRowTexts_data();
    void secretRowTexts();
    void secretRowsTitlesAndWarnings();
    void editorFormRowsFollowBothLists();
    void editorVariablesSection();
    void variableEditorFollowsDestination_data();
    void variableEditorFollowsDestination();
    void editorBottomBar_data();
    void editorBottomBar();
    void applyConfirmationTexts_data();
    void applyConfirmationTexts();
    void exactModeWaitsForItsCheck();
    void exactModeAfterAFailedCheck_data();
    void exactModeAfterAFailedCheck();
    void exactModeOnAnItemVisibleToAll();
    void organizationPickerOffersOrganizationsOnly_data();
    void organizationPickerOffersOrganizationsOnly();
    void pullRequestsSection();
    void pagesSection();
    void environmentsSection();
    void environmentsExactModeNamesWhatItRemoves();
    void securitySection();
    void editorDestinationAndName();
    void sectionsSignalOnlyTheirOwnChanges();
    void sectionsFollowTheRegistryOrder();
    void editorRepositoriesAndActions();
};

// What a row shows in place of a secret's value: one bullet per character up to a limit, or the
// number of lines, but never the text itself.
void TestPresetEditor::secretRowTexts_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("detail");

    QTest::newRow("empty") << QString() << QStringLiteral("Falta el valor");
    QTest::newRow("three characters") << QStringLiteral("abc") << QStringLiteral("•••");
    // The bullets stop at twelve, so a value of forty characters does not give away its length.
    QTest::newRow("forty characters") << QString(40, QLatin1Char('x')) << QString(12, QChar(0x2022));
    // Several code points joined into one visible symbol; counting UTF-16 units or code points
    // would give more than one bullet.
    QTest::newRow("one emoji is one character") << QStringLiteral("👩‍👩‍👧") << QStringLiteral("•");
    QTest::newRow("two line feeds") << QStringLiteral("a\nb\nc") << QStringLiteral("Multilínea · 3 líneas");
    // Only a line feed makes a value multi-line. The lone carriage return counts as a character:
    // a, the return and b give three bullets.
    QTest::newRow("carriage return alone") << QStringLiteral("a\rb") << QStringLiteral("•••");
}

// The text comes from a static function of the value alone, so this test needs no editor.
void TestPresetEditor::secretRowTexts()
{
    QFETCH(QString, value);
    QFETCH(QString, detail);
    QCOMPARE(SecretRow::valueDetail(value), detail);
}

// Checks the titles and warnings of five rows, then that an edit reaches the view as changes to
// the rows concerned and not as a reset.
void TestPresetEditor::secretRowsTitlesAndWarnings()
{
    SecretSet set = applicablePreset();
    // One item without name or value, a pair that differs only in case and a trailing space, one
    // with a space inside, and one that is fine.
    set.secrets = {namedSecret(QString(), QString()), namedSecret(QStringLiteral("region")),
                   namedSecret(QStringLiteral("REGION ")), namedSecret(QStringLiteral("db url")),
                   namedSecret(QStringLiteral("fine"))};
    EditorFixture f(set);
    QAbstractItemModelTester tester(f.editor.section<SecretsSectionModel>()->rows(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Bound by reference to the model's list, so the checks after the edit read the updated rows
    // without fetching them again.
    const QList<SecretRow> &rows = f.editor.section<SecretsSectionModel>()->rowsModel().rows();
    QCOMPARE(rows.size(), 5);
    QCOMPARE(rows[0].title, QStringLiteral("Sin nombre"));
    QVERIFY(rows[0].unnamed);
    QCOMPARE(rows[0].detail, QStringLiteral("Falta el valor"));
    QCOMPARE(rows[0].warning, QStringLiteral("El nombre es obligatorio."));
    // Titles show the name in upper case even though the preset still stores it as typed, here
    // "region".
    QCOMPARE(rows[1].title, QStringLiteral("REGION"));
    QCOMPARE(rows[1].warning, QStringLiteral("Nombre duplicado."));
    // "region" and "REGION " count as the same name, so both rows carry the mark and not just the
    // later one.
    QCOMPARE(rows[2].warning, QStringLiteral("Nombre duplicado."));
    QCOMPARE(rows[3].warning, QStringLiteral("Solo letras, números y guion bajo (_)."));
    QCOMPARE(rows[4].title, QStringLiteral("FINE"));
    QCOMPARE(rows[4].warning, std::nullopt);
    QCOMPARE(f.editor.section<SecretsSectionModel>()->header(), QStringLiteral("Secretos (5)"));

    // Renaming one of the pair clears both marks with one change per row.
    QSignalSpy changed(f.editor.section<SecretsSectionModel>()->rows(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(f.editor.section<SecretsSectionModel>()->rows(), &QAbstractItemModel::modelReset);
    SecretSet edited = f.stored();
    edited.secrets[2].name = QStringLiteral("ZONE");
    f.h.state->setPreset(set.id, edited);
    // One change for the renamed row, whose title and warning go out together, and one for its
    // former twin, which loses its mark.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(reset.count(), 0);
    QCOMPARE(rows[1].warning, std::nullopt);

    // Swipe-to-delete removes that one secret.
    f.editor.section<SecretsSectionModel>()->remove(uuidText(set.secrets[0].id));
    QCOMPARE(f.stored().secrets.size(), 4);
    QCOMPARE(f.editor.section<SecretsSectionModel>()->rows()->rowCount(), 4);
}

// The form is one flat list made of several parts, so a row's position depends on the lengths of
// the parts above it. The test edits different parts and checks that the signals carry positions
// in the whole list.
void TestPresetEditor::editorFormRowsFollowBothLists()
{
    SecretSet set = applicablePreset();
    set.repositories = {QStringLiteral("acme/a"), QStringLiteral("acme/b")};
    set.secrets = {namedSecret(QStringLiteral("ONE")), namedSecret(QStringLiteral("TWO"))};
    EditorFixture f(set);
    QAbstractItemModel *rows = f.editor.formRows();
    QAbstractItemModelTester tester(rows, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QHash<int, QByteArray> names = rows->roleNames();
    // Finds a role's number by name, as QML does; an unknown name gives -1, which matches no role
    // and so yields empty data.
    const auto role = [&](const char *name) { return names.key(name, -1); };
    // Each row as kind:partRow:its text ("fullName" or "title").
    const auto layout = [&] {
        QStringList out;
        for (int i = 0; i < rows->rowCount(); ++i) {
            const QModelIndex at = rows->index(i, 0);
            const QString kind = at.data(role("kind")).toString();
            const QString text = kind == QLatin1String("repository") ? at.data(role("fullName")).toString()
                                                                     : at.data(role("title")).toString();
            out.append(QStringLiteral("%1:%2:%3").arg(kind).arg(at.data(role("partRow")).toInt()).arg(text));
        }
        return out;
    };
    // Rows 0 and 1 are repositories, 2 the destination, 3 the secrets' header, 4 and 5 the
    // secrets, 6 their end and 7 the variables' header. partRow starts again at 0 within each
    // part.
    QCOMPARE(layout(),
             (QStringList{"repository:0:acme/a", "repository:1:acme/b", "destination:0:", "secrets.header:0:",
                          "secrets.item:0:ONE", "secrets.item:1:TWO", "secrets.end:0:", "variables.header:0:"}));

    // Changes to either list reach the view as row signals at the right place.
    QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(rows, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(rows, &QAbstractItemModel::modelReset);
    // One edit touches two parts at once, a repository added and a secret renamed, so the position
    // of the secrets shifts in the same step as their content changes.
    SecretSet edited = f.stored();
    edited.repositories.append(QStringLiteral("acme/c"));
    edited.secrets[1].name = QStringLiteral("ONE");
    f.h.state->setPreset(set.id, edited);
    QCOMPARE(inserted.count(), 1);
    // Argument 1 of rowsInserted is the first new row: the third repository lands at row 2, after
    // the two already there.
    QCOMPARE(inserted.constFirst().at(1).toInt(), 2);
    QCOMPARE(changed.count(), 2); // both secrets become duplicates
    // Under the three repositories, the destination and the secrets' header.
    QCOMPARE(changed.constFirst().at(0).value<QModelIndex>().row(), 5);
    f.editor.removeRepository(QStringLiteral("acme/a"));
    QCOMPARE(removed.constLast().at(1).toInt(), 0);
    f.editor.section<SecretsSectionModel>()->remove(uuidText(set.secrets[0].id));
    // With acme/a gone there are two repositories, the destination at row 2 and the header at 3,
    // so the first secret sits at row 4.
    QCOMPARE(removed.constLast().at(1).toInt(), 4);
    QCOMPARE(reset.count(), 0);
    QCOMPARE(layout(),
             (QStringList{"repository:0:acme/b", "repository:1:acme/c", "destination:0:", "secrets.header:0:",
                          "secrets.item:0:ONE", "secrets.end:0:", "variables.header:0:"}));

    // Variables are their own part, under the secrets.
    edited = f.stored();
    edited.variables = {VariableItem{QUuid::createUuid(), QStringLiteral("REGION"), QStringLiteral("eu")}};
    f.h.state->setPreset(set.id, edited);
    // The variables' header is at row 6 by now (two repositories, destination, secrets' header,
    // one secret, its end), so the first variable goes in at row 7.
    QCOMPARE(inserted.constLast().at(1).toInt(), 7);
    QCOMPARE(layout().last(), QStringLiteral("variables.item:0:REGION"));
    QCOMPARE(reset.count(), 0);
}

// Follows a variable through adding, a duplicate, removal and a destination without variables. The
// section decides whether an editor may open, the editor judges the name, and the stored preset is
// the proof.
void TestPresetEditor::editorVariablesSection()
{
    SecretSet set = applicablePreset();
    set.variables = {VariableItem{QUuid::createUuid(), QStringLiteral("REGION"), QStringLiteral("eu\nwest")}};
    EditorFixture f(set);
    const SecretRowsModel &rows = f.editor.section<VariablesSectionModel>()->rowsModel();
    QCOMPARE(f.editor.section<VariablesSectionModel>()->header(), QStringLiteral("Variables (1)"));
    QVERIFY(f.editor.section<VariablesSectionModel>()->enabled());
    // A line feed in the value is drawn as an arrow so that the row stays on one line.
    QCOMPARE(rows.rows().constFirst().detail, QStringLiteral("eu ↵ west")); // the value, in plain sight

    // Adding: the editor judges the name against the other variables, saves it upper-case.
    f.editor.section<VariablesSectionModel>()->add();
    QVERIFY(f.editor.section<VariablesSectionModel>()->isEditing());
    VariableEditorViewModel editor;
    editor.setServices(f.h.services.get());
    // Hands the editor what it needs to judge a name; the duplicate message below could not appear
    // without the preset's other variables.
    f.editor.section<VariablesSectionModel>()->prepareEditor(&editor);
    QCOMPARE(editor.title(), QStringLiteral("Nueva variable"));
    QVERIFY(!editor.canSave());
    // Differs from REGION only in case and a trailing space, and is still refused as a duplicate.
    editor.setName(QStringLiteral("Region "));
    QCOMPARE(editor.nameMessage(), QStringLiteral("Ya hay otra variable con este nombre."));
    QVERIFY(!editor.canSave());
    editor.setName(QStringLiteral("node env"));
    QCOMPARE(editor.nameMessage(), QStringLiteral("Solo letras, números y guion bajo (_)."));
    // The leading space is dropped and the name stored in upper case, so this one ends as
    // "NODE_ENV".
    editor.setName(QStringLiteral(" node_env"));
    editor.setValue(QStringLiteral("production"));
    // With unsaved input the sheet must not be dismissed by a stray gesture.
    QVERIFY(!editor.dismissible());
    editor.save();
    f.editor.section<VariablesSectionModel>()->closeEditor(); // as the sheet does when it closes
    QCOMPARE(f.stored().variables.size(), 2);
    QCOMPARE(f.stored().variables[1].name, QStringLiteral("NODE_ENV"));
    QCOMPARE(f.stored().variables[1].value, QStringLiteral("production"));

    // A duplicate stored some other way is flagged on its row and in the problems.
    SecretSet edited = f.stored();
    edited.variables[1].name = QStringLiteral("region");
    // Written straight to the state, past the editor that would have refused it, so the row and
    // the problem list have to catch it themselves.
    f.h.state->setPreset(set.id, edited);
    QCOMPARE(rows.rows()[1].warning, std::optional<QString>(QStringLiteral("Nombre duplicado.")));
    QVERIFY(f.editor.problemsMessage().contains(QStringLiteral("La variable REGION está duplicada.")));
    f.editor.section<VariablesSectionModel>()->remove(uuidText(edited.variables[1].id));
    QCOMPARE(f.stored().variables.size(), 1);

    // Dependabot and Codespaces have no variables: the section is disabled, its items kept.
    for (const int target : {1, 2}) {
        f.editor.setTarget(target);
        QVERIFY(!f.editor.section<VariablesSectionModel>()->enabled());
        QCOMPARE(f.editor.section<VariablesSectionModel>()->footer(),
                 QStringLiteral("Las variables solo existen para Actions y entornos."));
        f.editor.section<VariablesSectionModel>()->add();
        QVERIFY(!f.editor.section<VariablesSectionModel>()->isEditing());
        f.editor.section<VariablesSectionModel>()->edit(uuidText(set.variables[0].id));
        QVERIFY(!f.editor.section<VariablesSectionModel>()->isEditing());
        QCOMPARE(f.stored().variables.size(), 1);
    }
    // Target 3 is an environment, which has variables, so the section comes back with what it
    // kept.
    f.editor.setTarget(3);
    QVERIFY(f.editor.section<VariablesSectionModel>()->enabled());
}

// The numbers are the destination picker's positions: 1 Dependabot, 2 Codespaces, 3 an
// environment. The first two have no variables, so an open variable sheet has to close.
void TestPresetEditor::variableEditorFollowsDestination_data()
{
    QTest::addColumn<int>("target");
    QTest::addColumn<bool>("stillEditing");

    QTest::newRow("Dependabot closes it") << 1 << false;
    QTest::newRow("Codespaces closes it") << 2 << false;
    QTest::newRow("an environment keeps it") << 3 << true;
}

void TestPresetEditor::variableEditorFollowsDestination()
{
    QFETCH(int, target);
    QFETCH(bool, stillEditing);

    SecretSet set = applicablePreset();
    set.variables = {VariableItem{QUuid::createUuid(), QStringLiteral("REGION"), QStringLiteral("eu")}};
    EditorFixture f(set);
    f.editor.section<VariablesSectionModel>()->edit(uuidText(set.variables[0].id));
    QVERIFY(f.editor.section<VariablesSectionModel>()->isEditing());
    // Attached after the sheet is open, so the signal from opening it is not counted.
    QSignalSpy editingChanged(f.editor.section<VariablesSectionModel>(), &VariablesSectionModel::editingChanged);

    // The destination switches while the sheet is open.
    f.editor.setTarget(target);
    QCOMPARE(f.editor.section<VariablesSectionModel>()->isEditing(), stillEditing);
    // The signal goes with a real change: silence when the sheet stays open, at least one signal
    // when it closes.
    QCOMPARE(editingChanged.isEmpty(), stillEditing);
    QCOMPARE(f.stored().variables, set.variables); // kept for when variables apply again
}

// Covers the three states of the status line: problems, nothing to say, and the last send. A
// problem wins over the last send, as the final row shows.
void TestPresetEditor::editorBottomBar_data()
{
    QTest::addColumn<SecretSet>("set");
    QTest::addColumn<int>("statusKind");
    QTest::addColumn<QString>("statusText");
    QTest::addColumn<QString>("applyTitle");
    QTest::addColumn<bool>("canApply");

    using VM = PresetEditorViewModel;
    // Taken from the fixed clock and not the real one, so "hace 2 horas" comes out the same in
    // each run.
    const QDateTime now = FixedClock().now();

    SecretSet fresh;
    fresh.name = QStringLiteral("Nuevo preset");
    // One empty secret and no repository. The status names the first problem and "(+1)" counts the
    // other one.
    fresh.secrets = {SecretItem{}};
    QTest::newRow("new preset") << fresh << int(VM::Problems)
                                << QStringLiteral("Selecciona al menos un repositorio. (+1)")
                                << QStringLiteral("Aplicar preset") << false;

    SecretSet ready = applicablePreset();
    QTest::newRow("ready, never sent") << ready << int(VM::NoStatus) << QString() << QStringLiteral("Aplicar preset")
                                       << true;

    SecretSet sent = applicablePreset();
    // Several repositories put their number in the button; a preset with a single one keeps the
    // plain "Aplicar preset".
    sent.repositories = {QStringLiteral("a/1"), QStringLiteral("a/2"), QStringLiteral("a/3")};
    // Minus 7200 seconds from the clock, which the status words as two hours ago.
    sent.lastSentAt = now.addSecs(-2 * 3600);
    QTest::newRow("three repositories, sent")
            << sent << int(VM::LastSent) << QStringLiteral("Último envío hace 2 horas")
            << QStringLiteral("Aplicar a 3 repositorios") << true;

    SecretSet noMerge = sent;
    // Default-built settings have no merge method switched on. That is the only problem, so no
    // count follows it, and it hides the send time that is still stored.
    noMerge.repositorySettings = RepositorySettings{};
    QTest::newRow("one problem, no count")
            << noMerge << int(VM::Problems) << QStringLiteral("Activa al menos un método de merge.")
            << QStringLiteral("Aplicar a 3 repositorios") << false;
}

// Checks the bar's texts and then that the same condition guards the action behind the button, in
// either order of setting up and while a run is going.
void TestPresetEditor::editorBottomBar()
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
    // Asking to apply opens the confirmation only for a preset that can be applied, so both values
    // have to agree.
    f.editor.requestApply();
    QCOMPARE(f.editor.confirmSend(), canApply);

    // A page may hand over the identifier before the services.
    PresetEditorViewModel early;
    early.setPresetId(set.id);
    early.setServices(f.h.services.get());
    QCOMPARE(early.statusText(), statusText);
    QCOMPARE(early.canApply(), canApply);

    // A run in progress disables the button even without problems.
    QSignalSpy canApplyChanged(&f.editor, &PresetEditorViewModel::canApplyChanged);
    // Sets the engine's flag directly, without a real run. A preset that could not be applied
    // anyway stays as it was, so it must send no signal.
    f.h.state->uploadEngine().setUploading(true);
    QVERIFY(!f.editor.canApply());
    QCOMPARE(canApplyChanged.count(), canApply ? 1 : 0);
}

// The message lists the parts the preset applies, and the overwrite warning belongs to the secrets
// alone: the Pages row expects a message without it.
void TestPresetEditor::applyConfirmationTexts_data()
{
    QTest::addColumn<SecretSet>("set");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");

    const QString overwrite = QStringLiteral(" Los secretos que ya existan con el mismo nombre se sobrescribirán.");
    SecretSet one = applicablePreset();
    QTest::newRow("one repository") << one << QStringLiteral("¿Aplicar «Deploy» a acme/api?")
                                    << QStringLiteral("Se aplicará: 1 secreto (Actions).") + overwrite;

    SecretSet three = applicablePreset();
    // With the name cleared, the title falls back to "Sin nombre".
    three.name.clear();
    three.repositories = {QStringLiteral("a/1"), QStringLiteral("a/2"), QStringLiteral("a/3")};
    three.target = SecretTarget::environment;
    // Spaces around the environment's name are dropped in the text, which reads «prod».
    three.environment = QStringLiteral(" prod ");
    three.repositorySettings = RepositorySettings::presetDefault();
    QTest::newRow("three repositories, unnamed")
            << three << QStringLiteral("¿Aplicar «Sin nombre» a 3 repositorios?")
            << QStringLiteral("Se aplicará: 1 secreto (entorno «prod») · ajustes de pull requests.") + overwrite;

    SecretSet pages = applicablePreset();
    pages.secrets.clear();
    pages.pages = PagesSettings{};
    QTest::newRow("Pages only") << pages << QStringLiteral("¿Aplicar «Deploy» a acme/api?")
                                << QStringLiteral("Se aplicará: GitHub Pages: Desde una rama.");
}

// Checks the plain texts first, then what the API quota adds to the message while the confirmation
// could be open.
void TestPresetEditor::applyConfirmationTexts()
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
    QSignalSpy notified(&f.editor, meta->property(meta->indexOfProperty("confirmMessage")).notifySignal());
    // The quota's reset time lies an hour ahead of the real clock, so it has not passed while the
    // test runs.
    const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(3600);
    f.h.state->setApiQuota(ApiQuota{5000, 5000, later});
    // The quota change is signalled although the text stays the same: 5000 requests left are
    // plenty for this run.
    QCOMPARE(f.editor.confirmMessage(), message);
    QCOMPARE(notified.count(), 1);
    // The second number is what remains. With none left the run cannot be covered, and the message
    // says so.
    f.h.state->setApiQuota(ApiQuota{5000, 0, later});
    QCOMPARE(notified.count(), 2);
    // The estimate itself stands between the two checked ends and is left open, so a change in how
    // many requests a run needs does not break this test.
    QVERIFY2(f.editor.confirmMessage().startsWith(message + QStringLiteral(" Esta ejecución necesita unas ")),
             qPrintable(f.editor.confirmMessage()));
    QVERIFY(f.editor.confirmMessage().endsWith(QStringLiteral(" peticiones y quedan 0.")));
}

// Exact mode can take access away, so applying has to wait until the confirmation can name who
// loses it. The test presses the button during the check and again after it.
void TestPresetEditor::exactModeWaitsForItsCheck()
{
    ExactModeFixture f;
    // Holds back a single read for 1.5 seconds, long enough to look at the confirmation while the
    // check is pending.
    f.server.injectDelay("GET", f.selectionPath, std::chrono::milliseconds(1500), 1);
    f.editor.requestApply();
    QVERIFY(f.editor.confirmSend());
    QCOMPARE(f.editor.confirmPendingText(), QStringLiteral("Comprobando el acceso…"));
    QVERIFY(f.editor.confirmMessage().endsWith(QStringLiteral("Comprobando qué repositorios perderán el acceso…")));

    // "Aplicar" before the check has ended: nothing starts, the question stays.
    f.editor.confirmApply();
    QVERIFY(f.editor.confirmSend());
    QVERIFY(!f.h.state->uploadEngine().isUploading());
    QVERIFY(f.h.state->uploadEngine().uploads().isEmpty());

    QTRY_VERIFY_WITH_TIMEOUT(f.editor.confirmPendingText().isEmpty(), 10000);
    // acme/a reads the secret now and is not in the preset, so it is the one named.
    QVERIFY(f.editor.confirmMessage().endsWith(QStringLiteral("Perderán el acceso: DEPLOY_KEY: acme/a.")));
    QCOMPARE(f.editor.confirmActionText(), QStringLiteral("Aplicar"));
    f.editor.confirmApply();
    f.waitForTheRun();
    // The exact result: acme/b has been added and acme/a removed.
    QCOMPARE(f.readers(), Names{"acme/b"});
}

// Two ways for the check to fail: GitHub refuses the read, or answers with a list that does not
// hold as many repositories as it announces.
void TestPresetEditor::exactModeAfterAFailedCheck_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body"); // empty: GitHub's error body
    QTest::addColumn<QString>("reason");

    QTest::newRow("selection refused") << 403 << QString() << OrganizationPermissionError::text;
    // A 200 is not enough. The body announces two repositories and lists none, and treating that
    // as complete would hide who loses access. The expected reason is built from the same numbers,
    // 2 and 0.
    QTest::newRow("selection shorter than its count")
            << 200 << QStringLiteral("{\"total_count\": 2, \"repositories\": []}")
            << IncompleteSelectionError(2, 0).errorDescription();
}

// When the check fails the user may still go on, but in a reduced way: repositories are added and
// none removed, since nobody could be named beforehand.
void TestPresetEditor::exactModeAfterAFailedCheck()
{
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(QString, reason);

    ExactModeFixture f;
    // Only the check's read fails; the run's own read goes through.
    f.server.injectStatus("GET", f.selectionPath, status,
                          body.isEmpty() ? std::nullopt : std::optional(body.toStdString()), 1);
    f.editor.requestApply();
    // The changed button text marks the end of the failed check, and it says what pressing it will
    // do.
    QTRY_COMPARE_WITH_TIMEOUT(f.editor.confirmActionText(), QStringLiteral("Aplicar sin quitar nada"), 10000);
    QVERIFY(f.editor.confirmPendingText().isEmpty());
    QVERIFY2(f.editor.confirmMessage().endsWith(
                     QStringLiteral(" No se pudo comprobar qué repositorios perderán el acceso: ") + reason
                     + QStringLiteral(" Con «Aplicar sin quitar nada», los repositorios del preset reciben el acceso "
                                      "y ninguno lo pierde.")),
             qPrintable(f.editor.confirmMessage()));

    // Applying then adds the preset's repositories and drops nobody.
    f.editor.confirmApply();
    f.waitForTheRun();
    // acme/a keeps its access even though the preset is in exact mode, and acme/b joins it.
    QCOMPARE(f.readers(), (Names{"acme/a", "acme/b"}));
    // The run reports the same thing in numbers: two readers, one added and none removed.
    QCOMPARE(f.h.state->uploadEngine().uploads().first().results.first().detail,
             QStringLiteral("visible para 2 repositorios (+1, −0)"));
}

// A secret visible to the whole organization has no list of repositories to narrow, so exact mode
// cannot change it. The texts must say so instead of announcing removals.
void TestPresetEditor::exactModeOnAnItemVisibleToAll()
{
    ExactModeFixture f("all");
    // The editor says what the switch does, and where it does nothing.
    QVERIFY(f.editor.destinationFooter().contains(QStringLiteral("visibles solo para los repositorios del preset")));
    QVERIFY(f.editor.destinationFooter().contains(
            QStringLiteral("No tiene efecto en un secreto visible para todos los repositorios o para los privados")));
    // This sentence promises that present readers keep access, which exact mode does not, so it
    // may appear only with the switch off.
    QVERIFY(!f.editor.destinationFooter().contains(QStringLiteral("repositorios que ya tenían acceso se mantienen")));

    f.editor.requestApply();
    QTRY_VERIFY_WITH_TIMEOUT(f.editor.confirmPendingText().isEmpty(), 10000);
    QVERIFY2(f.editor.confirmMessage().endsWith(
                     QStringLiteral(" «Solo los repositorios del preset» no tiene efecto en DEPLOY_KEY: es visible "
                                    "para todos los repositorios de la organización.")),
             qPrintable(f.editor.confirmMessage()));
    // Saying that nobody loses access would suggest the switch had been at work, so that text must
    // be absent.
    QVERIFY(!f.editor.confirmMessage().contains(QStringLiteral("Ningún repositorio")));

    // Without exact mode the footer keeps its promise.
    f.editor.section<OrganizationSectionModel>()->setOnlyPresetRepositories(false);
    QVERIFY(f.editor.destinationFooter().endsWith(
            QStringLiteral("Su visibilidad y los repositorios que ya tenían acceso se mantienen.")));
}

// Two kinds of account filter that might slip into the list: the user's own login, typed with a
// space and capitals, and an unrelated account.
void TestPresetEditor::organizationPickerOffersOrganizationsOnly_data()
{
    QTest::addColumn<QString>("accountFilter");
    QTest::newRow("the user's own login, as typed") << QStringLiteral(" Mona-Dev");
    QTest::newRow("another account") << QStringLiteral("otra-cuenta");
}

// The list has two sources, the organizations the server reports and the preset's present choice.
// The filter from the settings is neither, so it must not appear in either row.
void TestPresetEditor::organizationPickerOffersOrganizationsOnly()
{
    QFETCH(QString, accountFilter);
    ExactModeFixture f("selected", accountFilter);
    // The preset's own choice stays on offer, to show what it holds; the
    // account filter never joins GitHub's list of organizations.
    f.editor.section<OrganizationSectionModel>()->setOrganization(QStringLiteral("vieja"));
    // Polled because the server's answer comes later; "vieja" is unknown to the server and is
    // there only as the preset's choice.
    QTRY_COMPARE(f.editor.section<OrganizationSectionModel>()->organizationOptions(),
                 (QStringList{QStringLiteral("acme"), QStringLiteral("vieja")}));
    f.editor.section<OrganizationSectionModel>()->setOrganization(QStringLiteral("acme"));
    // With the choice moved back to a known organization, "vieja" has no reason left to be
    // offered. No wait is needed as the server's list is already in.
    QCOMPARE(f.editor.section<OrganizationSectionModel>()->organizationOptions(), QStringList{QStringLiteral("acme")});
}

// The section stores nothing while it is off, and switching it off discards the choices. The test
// reads the stored preset after each step to see this.
void TestPresetEditor::pullRequestsSection()
{
    EditorFixture f(applicablePreset());
    PullRequestsSectionModel &e = *f.editor.section<PullRequestsSectionModel>();

    // Switching on gives the defaults, whatever was there before.
    QCOMPARE(e.footer(),
             QStringLiteral("Desactivado: no se cambian los ajustes de pull requests de los repositorios."));
    e.setCreationPolicy(1); // ignored while off
    QCOMPARE(f.stored().repositorySettings, std::nullopt);
    e.setEnabled(true);
    QCOMPARE(f.stored().repositorySettings, RepositorySettings::presetDefault());
    // Position 1 is "collaborators only". In the branch picker next to it, 0 means leave as is and
    // 2 means off.
    e.setCreationPolicy(1);
    e.setDeleteBranchOnMerge(2);
    e.setAllowMergeCommit(false);
    e.setAllowSquashMerge(false);
    // The last of the three merge methods goes off. The choice is still stored, but the footer
    // turns into an error.
    e.setAllowRebaseMerge(false);
    QCOMPARE(f.stored().repositorySettings->pullRequestCreationPolicy, PullRequestCreationPolicy::collaboratorsOnly);
    QCOMPARE(f.stored().repositorySettings->deleteBranchOnMerge, false);
    QVERIFY(e.footerIsError());
    QCOMPARE(e.footer(), QStringLiteral("Debe quedar al menos un método de merge activado."));
    // Off and on again: the defaults return, and neither the policy nor the merge choices set
    // above come back.
    e.setEnabled(false);
    e.setEnabled(true);
    QCOMPARE(f.stored().repositorySettings, RepositorySettings::presetDefault());
    QCOMPARE(e.deleteBranchOnMerge(), 0);
    QVERIFY(e.footer().startsWith(QStringLiteral("Se aplican a todos los repositorios del preset.")));
}

// The source picker has 0 for no change, 1 for a branch and 2 for a workflow. Moving between 1 and
// 2 keeps the branch and folder; going through 0 drops them.
void TestPresetEditor::pagesSection()
{
    EditorFixture f(applicablePreset());
    PagesSectionModel &e = *f.editor.section<PagesSectionModel>();

    // "No cambiar" forgets; choosing a type again starts from the defaults.
    e.setSource(1);
    e.setBranch(QStringLiteral("gh-pages"));
    // Folder 1 is stored as "/docs"; 0 is the one a new setting starts with.
    e.setFolder(1);
    QVERIFY(e.showBranch());
    e.setSource(2); // the rows go, the values stay
    QVERIFY(!e.showBranch());
    QCOMPARE(f.stored().pages->branch, QStringLiteral("gh-pages"));
    QCOMPARE(f.stored().pages->path, QStringLiteral("/docs"));
    QCOMPARE(f.stored().pages->buildType, PagesBuildType::workflow);
    // No change means no Pages settings stored at all, not settings with empty values.
    e.setSource(0);
    QCOMPARE(f.stored().pages, std::nullopt);
    QCOMPARE(e.footer(), QStringLiteral("No se cambia la configuración de GitHub Pages de los repositorios."));
    e.setSource(1);
    // Equal to default-built settings, so neither "gh-pages" nor "/docs" survived the step through
    // 0.
    QCOMPARE(f.stored().pages, PagesSettings{});
    QCOMPARE(e.folder(), 0);
}

// Goes from no environment to one and back, checking how typed text becomes stored reviewers,
// timers and branches, and which states count as problems.
void TestPresetEditor::environmentsSection()
{
    SecretSet preset = applicablePreset();
    preset.target = SecretTarget::environment;
    // The spaces are there to be trimmed: the environment added below is named "production"
    // without them.
    preset.environment = QStringLiteral(" production ");
    EditorFixture f(preset);
    EnvironmentsSectionModel &e = *f.editor.section<EnvironmentsSectionModel>();
    QCOMPARE(e.count(), 0);

    // The first one takes the name of the environment the secrets go into.
    e.addEnvironment();
    QCOMPARE(e.count(), 1);
    QCOMPARE(f.stored().environments->environments[0].name, QStringLiteral("production"));
    e.setUsers(0, QStringLiteral(" alice, @bob,, ALICE "));
    e.setTeams(0, QStringLiteral("acme/ops, deploy"));
    // Replaces the whole list of users and leaves the teams alone. In the stored order users come
    // before teams, although the teams were typed first.
    e.setUsers(0, QStringLiteral("carol, alice"));
    const QList<EnvironmentReviewer> expected{{EnvironmentReviewer::Type::user, QStringLiteral("carol")},
                                              {EnvironmentReviewer::Type::user, QStringLiteral("alice")},
                                              {EnvironmentReviewer::Type::team, QStringLiteral("ops")},
                                              {EnvironmentReviewer::Type::team, QStringLiteral("deploy")}};
    QCOMPARE(f.stored().environments->environments[0].reviewers, expected);
    // The team typed as "acme/ops" is kept and shown as "ops", without its organization.
    QCOMPARE(e.environments()[0].toMap()[QStringLiteral("teams")].toString(), QStringLiteral("ops, deploy"));

    // A timer out of range and a custom policy naming nothing are problems;
    // text that is not a number is not taken.
    e.setWaitTimer(0, QStringLiteral("50000"));
    e.setWaitTimer(0, QStringLiteral("abc"));
    // "abc" left the earlier number in place. 50000 is stored as typed although it is over the
    // limit of 43 200, so that the problem list can name it.
    QCOMPARE(f.stored().environments->environments[0].waitTimer, 50000);
    // Policy 2 is the custom one, which needs at least one branch or tag; none has been named yet.
    e.setPolicy(0, 2);
    QVERIFY(problems(f.stored())
                    .contains(QStringLiteral("La espera del entorno «production» debe ir de 0 a 43 200 minutos.")));
    QVERIFY(problems(f.stored())
                    .contains(QStringLiteral("El entorno «production» no nombra ninguna rama ni etiqueta.")));
    e.setWaitTimer(0, QStringLiteral("30"));
    e.setBranches(0, QStringLiteral("main, release/*"));
    // Both problems are gone, the timer with 30 and the policy with its two patterns.
    QVERIFY(problems(f.stored()).isEmpty());
    QVERIFY(e.footer().startsWith(QStringLiteral("Solo se añade")));
    e.setExact(true);
    QVERIFY(e.footer().startsWith(QStringLiteral("Cada entorno quedará como el preset")));

    // Removing the last environment leaves nothing stored.
    e.removeEnvironment(0);
    // An empty list would differ from a preset that never had environments, so the whole setting
    // is dropped.
    QCOMPARE(f.stored().environments, std::nullopt);
}

// Exact mode on environments: the confirmation names what will be removed, and the run may remove
// just that. A change made on the server in between has to survive.
void TestPresetEditor::environmentsExactModeNamesWhatItRemoves()
{
    test::TestGitHubServer server;
    server.start();
    test::RepositoryOptions options;
    options.organization = true;
    for (const char *name : {"acme/a", "acme/b"})
        server.addRepository(name, options);
    // Rules on the server refer to people by number, so the checks at the end read 101 for alice,
    // 103 for carol and 104 for dave.
    server.addUser("alice", 101);
    server.addUser("carol", 103);
    // Both repositories start with carol as the one reviewer, so the removal of one person
    // concerns two places.
    for (const char *name : {"acme/a", "acme/b"})
        server.setEnvironmentRules(
                name, "production",
                nlohmann::json{{"wait_timer", 0},
                               {"reviewers", nlohmann::json::array({{{"type", "User"}, {"id", 103}}})},
                               {"deployment_branch_policy", nullptr}});
    UiHarness h;
    storeConnection(h, AppSettings{QString::fromStdString(server.baseURL()), {}, QStringLiteral("mona-dev")},
                    QByteArray(test::kDefaultTestToken));
    h.start();
    SecretSet set;
    set.name = QStringLiteral("Entornos");
    set.repositories = {QStringLiteral("acme/a"), QStringLiteral("acme/b")};
    // The preset wants alice as the only reviewer, and the last value turns exact mode on: carol
    // has to go.
    set.environments =
            EnvironmentsSettings{{DeploymentEnvironment{QStringLiteral("production"),
                                                        {{EnvironmentReviewer::Type::user, QStringLiteral("alice")}},
                                                        false,
                                                        0,
                                                        {}}},
                                 true};
    h.state->setSecretSets({set});
    PresetEditorViewModel editor;
    editor.setServices(h.services.get());
    editor.setPresetId(set.id);

    editor.requestApply();
    QCOMPARE(editor.confirmPendingText(), QStringLiteral("Comprobando los entornos…"));
    QTRY_VERIFY_WITH_TIMEOUT(editor.confirmPendingText().isEmpty(), 10000);
    // The same removal in both repositories is one entry with a count. alice is only added, so
    // this sentence does not mention her.
    QVERIFY2(editor.confirmMessage().endsWith(QStringLiteral(
                     "Se quitará o bajará de los entornos: revisor carol de «production» (2 repositorios).")),
             qPrintable(editor.confirmMessage()));
    // Someone adds a reviewer after the confirmation: the run keeps them.
    server.addUser("dave", 104);
    // acme/b now has carol and dave; acme/a still has carol alone. The confirmation was worked out
    // before this, so it does not name dave.
    server.setEnvironmentRules(
            "acme/b", "production",
            nlohmann::json{{"wait_timer", 0},
                           {"reviewers",
                            nlohmann::json::array({{{"type", "User"}, {"id", 103}}, {{"type", "User"}, {"id", 104}}})},
                           {"deployment_branch_policy", nullptr}});
    editor.confirmApply();
    QTRY_VERIFY_WITH_TIMEOUT(!h.state->uploadEngine().isUploading() && !h.state->uploadEngine().uploads().isEmpty(),
                             10000);
    // Collects the reviewers into a set, so their order in the server's answer does not matter.
    const auto ids = [&](const char *repository) {
        std::set<qint64> found;
        const nlohmann::json rules = server.environmentRules(repository, "production");
        for (const auto &entry : rules["reviewers"])
            found.insert(entry["id"].get<qint64>());
        return found;
    };
    QCOMPARE(ids("acme/a"), (std::set<qint64>{101}));
    // carol was named and is gone, alice has come in, and dave stays because the confirmation
    // never spoke of removing him.
    QCOMPARE(ids("acme/b"), (std::set<qint64>{101, 104}));
}

// The switches are addressed by row and choice, so the test pins which row writes which setting,
// and that bad positions are ignored.
void TestPresetEditor::securitySection()
{
    // Kept unchanged to compare the stored form byte for byte at the end.
    const SecretSet before = applicablePreset();
    EditorFixture f(before);
    SecuritySectionModel &e = *f.editor.section<SecuritySectionModel>();

    // Every switch, in the order applied, left as is.
    const QVariantList rows = e.switches();
    QCOMPARE(rows.size(), 8);
    QCOMPARE(rows[0].toMap().value(QStringLiteral("label")).toString(), QStringLiteral("Alertas de Dependabot"));
    QCOMPARE(rows[5].toMap().value(QStringLiteral("label")).toString(),
             QStringLiteral("Permisos del token de los flujos de trabajo"));
    // Each switch starts at 0, "No cambiar", and offers three options, so valid choices run from 0
    // to 2.
    for (const QVariant &row : rows) {
        QCOMPARE(row.toMap().value(QStringLiteral("value")).toInt(), 0);
        QCOMPARE(row.toMap().value(QStringLiteral("options")).toList().size(), 3);
    }
    QCOMPARE(f.stored().security, std::nullopt);

    // Each choice sets only its own switch: 1 and 2 are the two values after "No cambiar".
    e.choose(0, 1); // alerts on
    e.choose(3, 2); // push protection off
    e.choose(5, 1); // the token reads only
    e.choose(6, 2); // workflows may not approve
    e.choose(7, 2); // only this owner's actions
    // Rows run from 0 to 7, so 8 is out of range and must leave the settings alone.
    e.choose(8, 1); // no such switch
    e.choose(1, 3); // no such choice
    // Starts with nothing set and gets the five valid choices. The comparison covers the untouched
    // switches too, so a choice that spilled into another row would show.
    SecuritySettings expected;
    expected.dependabotAlerts = true;
    expected.secretScanningPushProtection = false;
    expected.workflowPermission = WorkflowPermission::read;
    expected.workflowsCanApprovePullRequests = false;
    expected.allowedActions = AllowedActions::localOnly;
    QCOMPARE(f.stored().security, std::optional(expected));
    // Reads the choice back from the stored value: false for push protection is position 2 again.
    QCOMPARE(e.choice(3), 2);
    QCOMPARE(e.switches()[7].toMap().value(QStringLiteral("value")).toInt(), 2);
    QCOMPARE(summary(f.stored()).endsWith(QStringLiteral("seguridad")), true);

    // Back to "No cambiar" everywhere: no section at all, stored as before it had one.
    for (int row : {0, 3, 5, 6, 7})
        e.choose(row, 0);
    QCOMPARE(f.stored().security, std::nullopt);
    // The encoded presets are equal as well, so using the section and undoing it leaves no trace
    // in what is saved.
    QCOMPARE(encodePresets({f.stored()}), encodePresets({before}));
}

// Changing the destination moves the footer and the problems with it, and the title has a fallback
// for an empty name.
void TestPresetEditor::editorDestinationAndName()
{
    EditorFixture f(applicablePreset());
    PresetEditorViewModel &e = f.editor;

    // The environment row and footer follow the target.
    QCOMPARE(e.destinationFooter(), QStringLiteral("Los secretos se envían a todos los repositorios seleccionados."));
    // Position 3 selects an environment, which needs a name. Until it has one, the status shows a
    // problem.
    e.setTarget(3);
    QVERIFY(e.isEnvironment());
    QCOMPARE(f.stored().target, SecretTarget::environment);
    QCOMPARE(e.destinationFooter(),
             QStringLiteral("Si el entorno no existe en algún repositorio, se creará al enviar."));
    QCOMPARE(e.statusText(), QStringLiteral("Indica el nombre del entorno."));
    e.setEnvironment(QStringLiteral("production"));
    // The problem is gone and the preset has never been sent, so the status has nothing to say.
    QCOMPARE(e.statusKind(), PresetEditorViewModel::NoStatus);

    // The name: an empty one titles the screen "Sin nombre".
    e.setName(QString());
    QCOMPARE(e.title(), QStringLiteral("Sin nombre"));
}

// Runs one edit per case and collects which sections signalled. A section that signals too much
// makes views refresh for nothing; one that signals too little leaves them out of date.
void TestPresetEditor::sectionsSignalOnlyTheirOwnChanges()
{
    // Each edit, on an organization preset with a secret and a variable, and
    // the sections that must tell their views; the others stay quiet.
    struct Case
    {
        const char *name;
        std::function<void(PresetEditorViewModel &)> edit;
        // Section keys in alphabetical order, because the collected ones are sorted before they
        // are compared.
        QStringList changed;
    };
    const QList<Case> cases{
            {"a variable added",
             [](PresetEditorViewModel &e) {
                 e.section<VariablesSectionModel>()->save(
                         VariableItem{QUuid::createUuid(), QStringLiteral("ZONE"), QStringLiteral("b")});
             },
             {QStringLiteral("variables")}},
            {"a secret renamed",
             [](PresetEditorViewModel &e) {
                 // Takes the stored secret with its id and changes the name, so that saving
                 // replaces that item instead of adding another.
                 SecretItem secret = e.preset().secrets.constFirst();
                 secret.name = QStringLiteral("OTHER");
                 e.section<SecretsSectionModel>()->save(secret);
             },
             {QStringLiteral("secrets")}},
            {"exact mode off",
             [](PresetEditorViewModel &e) { e.section<OrganizationSectionModel>()->setOnlyPresetRepositories(false); },
             {QStringLiteral("organization")}},
            {"pull requests on",
             [](PresetEditorViewModel &e) { e.section<PullRequestsSectionModel>()->setEnabled(true); },
             {QStringLiteral("pullRequests")}},
            {"Pages from a branch",
             [](PresetEditorViewModel &e) { e.section<PagesSectionModel>()->setSource(1); },
             {QStringLiteral("pages")}},
            {"Dependabot alerts on",
             [](PresetEditorViewModel &e) { e.section<SecuritySectionModel>()->choose(0, 1); },
             {QStringLiteral("security")}},
            {"the preset renamed", [](PresetEditorViewModel &e) { e.setName(QStringLiteral("Otro")); }, {}},
            // Variables stop applying and the storage note leaves the organization.
            {"to Actions secrets",
             [](PresetEditorViewModel &e) { e.setTarget(0); },
             {QStringLiteral("organization"), QStringLiteral("secrets"), QStringLiteral("variables")}},
            {"organization secrets for Dependabot",
             [](PresetEditorViewModel &e) { e.section<OrganizationSectionModel>()->setOrganizationKind(1); },
             {QStringLiteral("organization"), QStringLiteral("variables")}},
    };
    // Each case gets its own preset and editor, so neither edits nor signals carry over from the
    // case before.
    for (const Case &c : cases) {
        SecretSet set = applicablePreset();
        set.target = SecretTarget::organization;
        // Exact mode is on and the kind is Actions, so that switching exact mode off, or the kind
        // to Dependabot, is a real change.
        set.organization = OrganizationDestination{QStringLiteral("acme"), OrganizationSecretKind::actions, true};
        set.variables = {VariableItem{QUuid::createUuid(), QStringLiteral("REGION"), QStringLiteral("eu")}};
        EditorFixture f(set);
        // A QSignalSpy can be neither copied nor moved, so the vector holds pointers to them.
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (PresetSection *section : f.editor.sectionList())
            spies.push_back(std::make_unique<QSignalSpy>(section, &PresetSection::changed));
        c.edit(f.editor);
        // An edit that changed nothing would also leave the sections quiet and pass for the wrong
        // reason.
        QVERIFY2(f.stored() != set, c.name);
        QStringList changed;
        // The spies were made in the order of sectionList(), so the same index names the section
        // that signalled.
        for (size_t i = 0; i < spies.size(); ++i) {
            if (!spies[i]->isEmpty())
                changed.append(f.editor.sectionList().at(qsizetype(i))->key());
        }
        changed.sort();
        QVERIFY2(changed == c.changed, qPrintable(QStringLiteral("%1: %2").arg(c.name, changed.join(u','))));
    }
}

// The order is checked three times over: in the registry, in the editor's list of sections, and on
// the page by where the rows are drawn.
void TestPresetEditor::sectionsFollowTheRegistryOrder()
{
    UiHarness h;
    storeTokenWithOfflineServer(h);
    h.start();
    SecretSet set = applicablePreset();
    set.target = SecretTarget::organization;
    set.organization = OrganizationDestination{QStringLiteral("acme"), OrganizationSecretKind::actions, false};
    set.variables = {VariableItem{QUuid::createUuid(), QStringLiteral("REGION"), QStringLiteral("eu")}};
    h.state->setSecretSets({set});

    // The registry's keys, from sections made over a bare host.
    struct BareHost : PresetSectionHost
    {
        SecretSet preset;
        const SecretSet &currentPreset() const override { return preset; }
        void changePreset(const std::function<void(SecretSet &)> &) override { }
        std::optional<GitHubClient> makeClient() const override { return std::nullopt; }
        QList<Repository> repositoryCatalogue() const override { return {}; }
    } host;
    // Parent of the sections made below, so it deletes them. It is declared after the host and
    // therefore goes first, while the host they refer to still exists.
    QObject owner;
    QStringList registry;
    for (const PresetSectionFactory &make : presetSectionFactories())
        registry.append(make(host, &owner)->key());
    // No key may occur twice, since the comparisons below identify a section by its key alone.
    QCOMPARE(registry.size(), QSet<QString>(registry.cbegin(), registry.cend()).size());

    // On the page, each section's first part sits under the previous one's.
    QQmlApplicationEngine engine;
    // The window is far taller than a phone screen, to give the sections room to be laid out at
    // once and have positions to compare.
    QQuickWindow *window = showMainWindow(engine, h, QSize(390, 2000));
    QVERIFY(window);
    h.services->navigation()->setPath({Route::set(set.id)});
    // The page appears some time after the path is set, so its view model is polled for before it
    // is used.
    QTRY_VERIFY(findInTree<PresetEditorViewModel>(window));
    auto *editor = findInTree<PresetEditorViewModel>(window);
    // The frame holds one section per registry entry, in its order.
    QStringList frameOrder;
    for (const PresetSection *section : editor->sectionList())
        frameOrder.append(section->key());
    QCOMPARE(frameOrder, registry);
    // Waits for rows that come from two different sections, so the positions are not read from a
    // half-built page.
    QTRY_VERIFY(findItem(window, "pagesFooter") && findItem(window, "variableRow"));
    // A QMap keeps its keys sorted, so the values read out at the end run from the top of the page
    // to the bottom.
    QMap<qreal, QString> top; // by the scene position of its first part
    QList<QQuickItem *> pending{window->contentItem()};
    // Walks the whole item tree from the window's root, each item adding its children to the end
    // of the queue.
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        pending.append(item->childItems());
        // Items without such a property give a null pointer and are passed over. The class name is
        // compared by its start because QML adds a suffix of its own to type names.
        const auto *section = item->property("section").value<PresetSection *>();
        if (!section || !QByteArray(item->metaObject()->className()).startsWith("SectionRow"))
            continue;
        // Scene coordinates, since rows with different parents cannot be compared by their own y.
        const qreal y = item->mapToScene(QPointF(0, 0)).y();
        const auto found = std::find(top.cbegin(), top.cend(), section->key());
        // Keeps the highest part of each section: if one is found at 300 and later at 200, the
        // entry at 300 is replaced by the one at 200.
        if (found == top.cend() || y < found.key()) {
            if (found != top.cend())
                top.remove(found.key());
            top.insert(y, section->key());
        }
    }
    QCOMPARE(top.values(), registry);
}

// Repository names are matched in two ways: loosely when looking up the lock, exactly when
// removing an entry. After that come the problem list, the actions and a deleted preset.
void TestPresetEditor::editorRepositoriesAndActions()
{
    SecretSet set = applicablePreset();
    set.name.clear();
    // Begins with a digit, which is the one problem this preset has until its repositories are
    // gone.
    set.secrets.append(namedSecret(QStringLiteral("9LIVES")));
    // Mixed case in the first entry, the same entry twice, and one the catalogue will not know.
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
    // With no catalogue loaded nothing is known to be private, so each row has the plain arrow.
    QCOMPARE(symbols(), (QStringList{arrow, arrow, arrow, arrow}));

    // The lock comes from the catalogue, matched ignoring case.
    Repository priv;
    priv.fullName = QStringLiteral("acme/secret-repo");
    priv.isPrivate = true;
    Repository pub;
    pub.fullName = QStringLiteral("acme/public");
    f.h.state->setRepositories({priv, pub});
    // Only the private repository gets the lock. A public one and one missing from the catalogue
    // look the same.
    QCOMPARE(symbols(), (QStringList{QStringLiteral("lock"), arrow, arrow, arrow}));
    // The count is of entries, so the repeated acme/public counts twice.
    QCOMPARE(e.repositoriesValue(), QStringLiteral("4"));

    // "Quitar" removes every identical entry, nothing else.
    e.removeRepository(QStringLiteral("acme/public"));
    QCOMPARE(f.stored().repositories, (QStringList{QStringLiteral("Acme/Secret-Repo"), QStringLiteral("acme/gone")}));
    e.removeRepository(QStringLiteral("ACME/GONE"));
    // "ACME/GONE" does not equal the stored "acme/gone", so nothing was removed: removal respects
    // case, unlike the lock.
    QCOMPARE(f.stored().repositories.size(), 2);

    // The problem alert lists every problem as a bullet.
    QCOMPARE(e.problemsMessage(), QStringLiteral("• 9LIVES: No puede empezar por un número."));
    e.removeRepository(QStringLiteral("Acme/Secret-Repo"));
    e.removeRepository(QStringLiteral("acme/gone"));
    QCOMPARE(e.repositoriesValue(), QStringLiteral("Ninguno"));
    // The missing repository comes ahead of the faulty secret, one bullet per line.
    QCOMPARE(e.problemsMessage(),
             QStringLiteral("• Selecciona al menos un repositorio.\n"
                            "• 9LIVES: No puede empezar por un número."));

    // "Repositorios" pushes this preset's selection; "Duplicar" stays here.
    f.h.services->navigation()->setPath({Route::set(set.id)});
    e.openRepositories();
    QCOMPARE(f.h.services->navigation()->path(), (QList<Route>{Route::set(set.id), Route::repositories(set.id)}));
    e.duplicate();
    QCOMPARE(f.h.state->secretSets().size(), 2);
    // The suffix is added to the stored name, which is empty here, so the copy is called just "
    // (copia)" and not "Sin nombre (copia)".
    QCOMPARE(f.h.state->secretSets().at(1).name, QStringLiteral(" (copia)"));
    // The editor stays on the original, although the copy now stands after it in the list.
    QCOMPARE(e.presetId(), uuidText(set.id));

    // A deleted preset: edits are dropped, nothing is applied.
    f.h.state->deleteSet(set.id);
    QVERIFY(!e.exists());
    e.setName(QStringLiteral("ghost"));
    // One preset is left, the copy: the edit neither brought the deleted one back nor created
    // another.
    QCOMPARE(f.h.state->secretSets().size(), 1);
    QVERIFY(!e.canApply());
}

// Typing in one preset's editor costs the other open editors nothing; its
// own edit, and its deletion, they still follow.
void TestPresetEditor::editorFollowsOnlyItsOwnPreset()
{
    SecretSet shown = applicablePreset();
    EditorFixture f(shown);
    SecretSet other = applicablePreset();
    // Given an id of its own, so that the two presets cannot share one.
    other.id = QUuid::createUuid();
    f.h.state->setSecretSets({shown, other});
    // Attached once both presets are in place, so the signals from loading them are not counted.
    QSignalSpy reread(&f.editor, &PresetEditorViewModel::presetChanged);

    other.name = QStringLiteral("Otro");
    f.h.state->setPreset(other.id, other);
    // The other preset was stored and this editor did not read its own again.
    QCOMPARE(reread.size(), 0);

    shown.name = QStringLiteral("Renombrado");
    f.h.state->setPreset(shown.id, shown);
    QCOMPARE(reread.size(), 1);
    QCOMPARE(f.editor.name(), QStringLiteral("Renombrado"));

    f.h.state->deleteSet(shown.id);
    // The deletion counts as one more change, from 1 to 2, which is how an open page learns that
    // its preset is gone.
    QCOMPARE(reread.size(), 2);
    QVERIFY(!f.editor.exists());
}

// One test opens the main window and so needs a GUI application object, which QTEST_MAIN creates
// when the test is built with Qt Gui.
QTEST_MAIN(TestPresetEditor)
#include "tst_preseteditor.moc"
