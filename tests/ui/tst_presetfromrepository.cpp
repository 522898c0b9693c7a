// "Crear preset desde un repositorio…" through its view-model, against the
// test server: picking from the catalogue, the checklist with its counts and
// its failed reads, creating the preset and opening it, and the editor that
// keeps a preset with missing secret values from being applied.

#include "uitestsupport.h"

#include "ui/presets/presetfromrepositoryviewmodel.h"
#include "ui/presets/sections/secretssectionmodel.h"
#include "ui/rootviewmodel.h"

#include "model/secretnames.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace talvora;
using namespace talvora::testing;
using namespace Qt::StringLiterals;

namespace {

struct Connected
{
    Connected()
    {
        server.start();
        test::RepositoryOptions options;
        options.organization = true;
        server.addRepository("acme/app", options);
        server.addRepository("acme/web", options);
        server.setSecret("acme/app", test::SecretDestination::Actions, "API_KEY", "x");
        server.setVariable("acme/app", "REGION", "eu-west-1");
        server.addEnvironment("acme/app", "production");
        // The plan of the source does not offer Pages' reads to this token.
        server.injectStatus("GET", "/repos/acme/app/pages", 403);
        h.store.items.insert(TokenAccount, QByteArray(test::kDefaultTestToken));
        h.preferences.values.insert(
                u"settings"_s, encodeSettings({QString::fromStdString(server.baseURL()), QString(), u"mona-dev"_s}));
        h.start();
    }
    test::TestGitHubServer server;
    UiHarness h;
};

CapturedPartRow partRow(const PresetFromRepositoryViewModel &vm, const QString &key)
{
    for (const CapturedPartRow &row : vm.parts()) {
        if (row.key == key)
            return row;
    }
    return {};
}

} // namespace

class TestPresetFromRepository : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pickReadCheckAndCreate();
    void aGivenRepositoryIsReadWithoutPicking();
    void theEditorKeepsMissingValuesFromApplying();
};

void TestPresetFromRepository::pickReadCheckAndCreate()
{
    Connected c;
    c.h.state->loadRepositories();
    QTRY_COMPARE(c.h.state->repositories().size(), 2);
    PresetFromRepositoryViewModel vm;
    vm.setServices(c.h.services.get());
    RootViewModel root;
    root.setServices(c.h.services.get());
    QSignalSpy tab(&root, &RootViewModel::presetsTabRequested);
    QSignalSpy created(&vm, &PresetFromRepositoryViewModel::created);

    // The catalogue and its search, as the selection screen has them.
    QCOMPARE(vm.step(), u"pick"_s);
    QCOMPARE(vm.resultCount(), 2);
    vm.setQuery(u"APP"_s);
    QCOMPARE(vm.resultCount(), 1);
    vm.setQuery(u"acme/elsewhere"_s);
    QCOMPARE(vm.candidateTitle(), u"Leer «acme/elsewhere»"_s);

    vm.choose(u"acme/app"_s);
    QCOMPARE(vm.step(), u"reading"_s);
    QCOMPARE(vm.readingText(), u"Leyendo «acme/app»…"_s);
    QVERIFY(!vm.canCreate());
    QTRY_COMPARE(vm.step(), u"checklist"_s);

    QCOMPARE(partRow(vm, u"secrets"_s).label, u"Secretos · 1 (solo los nombres)"_s);
    QCOMPARE(partRow(vm, u"variables"_s).label, u"Variables · 1"_s);
    QCOMPARE(partRow(vm, u"environments"_s).label, u"Entornos · 1"_s);
    for (const QString &key : {u"secrets"_s, u"variables"_s, u"environments"_s, u"security"_s}) {
        QVERIFY2(partRow(vm, key).checked, qPrintable(key));
        QVERIFY(partRow(vm, key).canTake);
    }
    // A failed read: disabled and unchecked, its reason under it.
    const CapturedPartRow pages = partRow(vm, u"pages"_s);
    QCOMPARE(pages.label, u"GitHub Pages"_s);
    QVERIFY(!pages.canTake);
    QVERIFY(!pages.checked);
    QVERIFY(pages.failed);
    QVERIFY(pages.detail.contains(u"403"_s));
    vm.setChecked(u"pages"_s, true); // cannot be taken whatever the toggle says
    QVERIFY(!partRow(vm, u"pages"_s).checked);

    // A toggle changes its own row, never the whole list.
    QAbstractItemModelTester tester(vm.partsModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy changed(vm.partsModel(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(vm.partsModel(), &QAbstractItemModel::modelReset);
    QSignalSpy removed(vm.partsModel(), &QAbstractItemModel::rowsRemoved);
    vm.setChecked(u"variables"_s, false);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(reset.count() + removed.count(), 0);

    // Nothing checked: nothing to create.
    for (const CapturedPartRow &row : QList<CapturedPartRow>(vm.parts()))
        vm.setChecked(row.key, false);
    QVERIFY(!vm.canCreate());
    vm.setChecked(u"secrets"_s, true);
    vm.setChecked(u"variables"_s, true);
    QVERIFY(vm.canCreate());

    const qsizetype before = c.h.state->secretSets().size();
    c.server.clearRequests();
    vm.create();
    QCOMPARE(created.count(), 1);
    QCOMPARE(tab.count(), 1);
    QCOMPARE(c.h.state->secretSets().size(), before + 1);
    const SecretSet made = c.h.state->secretSets().constLast();
    QCOMPARE(made.name, u"Como «acme/app»"_s);
    QVERIFY(made.repositories.isEmpty());
    QCOMPARE(made.secrets.size(), 1);
    QCOMPARE(made.secrets.first().name, u"API_KEY"_s);
    QVERIFY(made.secrets.first().value.isEmpty());
    QCOMPARE(made.variables.size(), 1);
    QCOMPARE(made.environments, std::nullopt); // unchecked
    QCOMPARE(c.h.services->navigation()->path(), QList<Route>{Route::set(made.id)});
    QCOMPARE(c.server.requestCount(), std::size_t(0)); // creating applies nothing

    // Back to another repository.
    QVERIFY(vm.canPickAgain());
    vm.pickAgain();
    QCOMPARE(vm.step(), u"pick"_s);
    QVERIFY(vm.parts().isEmpty());
}

void TestPresetFromRepository::aGivenRepositoryIsReadWithoutPicking()
{
    Connected c;
    PresetFromRepositoryViewModel vm;
    vm.setRepository(u"acme/app"_s);
    vm.setServices(c.h.services.get());
    QCOMPARE(vm.step(), u"reading"_s);
    QVERIFY(!vm.canPickAgain());
    QTRY_COMPARE(vm.step(), u"checklist"_s);
    QCOMPARE(vm.checklistHeader(), u"Qué tomar de «acme/app»"_s);
    QVERIFY(vm.canCreate());

    // Leaving while a read is under way drops it: no checklist comes.
    PresetFromRepositoryViewModel left;
    left.setRepository(u"acme/web"_s);
    left.setServices(c.h.services.get());
    left.cancel();
    QTest::qWait(300);
    QCOMPARE(left.step(), u"reading"_s);
    QVERIFY(left.parts().isEmpty());

    // Without a usable connection nothing is read, and the screen says so.
    UiHarness offline;
    storeTokenWithOfflineServer(offline);
    offline.start();
    PresetFromRepositoryViewModel unreachable;
    unreachable.setRepository(u"acme/app"_s);
    unreachable.setServices(offline.services.get());
    QTRY_VERIFY(!unreachable.readFailure().isEmpty());
    QCOMPARE(unreachable.step(), u"reading"_s);
    QVERIFY(!unreachable.canCreate());
}

void TestPresetFromRepository::theEditorKeepsMissingValuesFromApplying()
{
    Connected c;
    PresetFromRepositoryViewModel vm;
    vm.setRepository(u"acme/app"_s);
    vm.setServices(c.h.services.get());
    QTRY_COMPARE(vm.step(), u"checklist"_s);
    vm.create();
    QUuid id = c.h.state->secretSets().constLast().id;
    SecretSet made = c.h.state->preset(id);
    made.repositories = {u"acme/web"_s};
    c.h.state->setPreset(id, made);

    PresetEditorViewModel editor;
    editor.setServices(c.h.services.get());
    editor.setPresetId(uuidText(id));
    const SecretRow row = editor.section<SecretsSectionModel>()->rowsModel().rows().constFirst();
    QCOMPARE(row.detail, missingValueText);
    QCOMPARE(row.warning, missingValueText);
    QVERIFY(editor.problemsMessage().contains(u"API_KEY: Falta el valor. Escríbelo o quita el secreto."_s));
    QVERIFY(!editor.canApply());
    QVERIFY(editor.canCheckOnGitHub()); // "Estado en GitHub" needs no value
    editor.requestApply();
    QVERIFY(!editor.confirmSend());
    c.server.clearRequests();
    editor.confirmApply();
    QTest::qWait(200);
    QCOMPARE(c.server.requests("PUT", "*").size(), std::size_t(0));

    // Once typed, the preset can go.
    made.secrets.first().value = u"nuevo"_s;
    c.h.state->setPreset(id, made);
    QVERIFY(editor.canApply());
}

QTEST_MAIN(TestPresetFromRepository)
#include "tst_presetfromrepository.moc"
