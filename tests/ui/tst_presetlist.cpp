// The preset list: its rows' texts, rows that follow every change of the
// presets without a reset, deletion, and loading the catalogue when shown.

#include "uitestsupport.h"

#include "ui/components/relativetime.h"
#include "ui/presets/presetlistviewmodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using namespace talvora;
using namespace talvora::testing;

namespace {

// Presets named by one letter; the same letter is the same identity.
QList<SecretSet> lettered(const QString &letters, const QString &changed = QString())
{
    QList<SecretSet> result;
    for (const QChar letter : letters) {
        SecretSet set;
        // The id depends on the letter alone, so "a" has the same id in separate calls, and "aab"
        // holds two sets that share one. With random ids the model could match nothing between two
        // lists, and an edit would look like a removal and an insert.
        set.id = QUuid::createUuidV5(QUuid(), QString(letter));
        set.name = QString(letter);
        // A changed letter keeps its id and differs in its name, which is what makes it an edit:
        // "b" becomes "b editado".
        if (changed.contains(letter))
            set.name += QStringLiteral(" editado");
        result << set;
    }
    return result;
}

// Joins the titles in row order, so with one-letter presets a whole order compares as one string
// such as "dabc".
QString titlesOf(const QAbstractItemModel &model)
{
    QString titles;
    for (int row = 0; row < model.rowCount(); ++row)
        titles += model.index(row, 0).data(SetRowsModel::TitleRole).toString();
    return titles;
}

} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data fills the table for the slot it
// is named after, which then runs once per row of it.
class TestPresetList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void setRowTexts();
    void setRowsFollowEveryKindOfChange_data();
    void setRowsFollowEveryKindOfChange();
    void listFollowsTheState();
    void deletionConfirmation();
    void catalogueLoadedWhenShownEmpty();
};

// Checks the texts on the static functions first, then through the roles of a live list, and ends
// with single changes whose signals are counted.
void TestPresetList::setRowTexts()
{
    const QDateTime now(QDate(2025, 6, 1), QTime(12, 0), Qt::UTC);
    SecretSet set;
    QCOMPARE(SetRowsModel::title(set), QStringLiteral("Sin nombre"));
    QCOMPARE(SetRowsModel::sentText(set, now), QString());
    set.lastSentAt = now.addSecs(-2 * 3600);
    QCOMPARE(SetRowsModel::sentText(set, now), QStringLiteral("Enviado hace 2 horas"));
    QCOMPARE(relativeTimeText(now.addDays(-3), now), QStringLiteral("hace 3 días"));
    QCOMPARE(relativeTimeText(now, now), QStringLiteral("ahora"));
    // A time ahead of now reads as the present. Elapsed time is cut down to whole units: 61
    // seconds make 1 minute, 400 days make 1 year.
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
    // Without an id of its own this copy would share env's, and the calls below look presets up by
    // id.
    ok.id = QUuid::createUuid();
    ok.environment = QStringLiteral("production");
    ok.repositories = {QStringLiteral("a/one")};
    h.state->setSecretSets({env, ok});

    PresetListViewModel list;
    list.setServices(h.services.get());
    QAbstractItemModel *rows = list.rows();
    // The tester listens to the model from here on and turns a broken model contract, such as rows
    // that change without being announced, into a test failure. It has to exist before the changes
    // it is meant to watch.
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
    h.services->navigation()->openNewPreset();
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(reset.count(), 0);
    QCOMPARE(rows->index(2, 0).data(SetRowsModel::TitleRole).toString(), QStringLiteral("Nuevo preset"));
    QCOMPARE(list.routes().size(), 1);

    // A copy lands right after its original; a deletion removes one row; an
    // edit changes one row.
    QSignalSpy removed(rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(rows, &QAbstractItemModel::dataChanged);
    // Spy counts add up, so 2 covers the new preset and this copy. The order is now env, its copy,
    // ok, new preset; deleting env leaves ok at row 1 of 3, where its new name is looked for.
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

// Every kind of change of the list lands as the fewest inserts, removals,
// moves and changes, never as a reset.
void TestPresetList::setRowsFollowEveryKindOfChange_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("changed"); // letters whose content differs afterwards
    // The four numbers count signals, not rows: neighbouring rows handled together count once, so
    // filling an empty list with three rows is one insert.
    QTest::addColumn<int>("inserted");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("moved");
    QTest::addColumn<int>("dataChanged");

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
    // b and c are neighbours and leave in one signal; in the next case b and d are apart and need
    // two.
    QTest::newRow("remove middle") << "abcd"
                                   << "ad"
                                   << "" << 0 << 1 << 0 << 0;
    QTest::newRow("remove two apart") << "abcde"
                                      << "ace"
                                      << "" << 0 << 2 << 0 << 0;
    QTest::newRow("edit one") << "abc"
                              << "abc"
                              << "b" << 0 << 0 << 0 << 1;
    QTest::newRow("nothing") << "abc"
                             << "abc"
                             << "" << 0 << 0 << 0 << 0;
    QTest::newRow("move to front") << "abcd"
                                   << "dabc"
                                   << "" << 0 << 0 << 1 << 0;
    // One row can stay while the other three move around it, so 3 is the least for four rows.
    QTest::newRow("reverse") << "abcd"
                             << "dcba"
                             << "" << 0 << 0 << 3 << 0;
    // a, c and e leave as three separate runs, f moves to the front, x and y come in at two
    // places, and d stays behind b with a new name: 3 removals, 1 move, 2 inserts, 1 change.
    QTest::newRow("mixed") << "abcdef"
                           << "fxbdy"
                           << "d" << 2 << 3 << 1 << 1;
    // Both a rows have the same id, so an id alone does not tell which old row a new one
    // continues. Swapping b with the second a still has to cost a single move.
    QTest::newRow("duplicate identities") << "aab"
                                          << "aba"
                                          << "" << 0 << 0 << 1 << 0;
    QTest::newRow("replace all") << "abc"
                                 << "xyz"
                                 << "" << 1 << 1 << 0 << 0;
}

void TestPresetList::setRowsFollowEveryKindOfChange()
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
    // The first fill comes before the spies are attached, so its insert is not counted.
    model.setSets(lettered(before));
    QCOMPARE(titlesOf(model), before);

    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

    const QList<SecretSet> target = lettered(after, changed);
    model.setSets(target);

    // Built from the names and not from `after`, because edited presets carry a suffix: "edit one"
    // expects "ab editadoc".
    QString expected;
    for (const SecretSet &set : target)
        expected += set.name;
    QCOMPARE(titlesOf(model), expected);
    QCOMPARE(resets.size(), 0);
    QCOMPARE(inserts.size(), inserted);
    QCOMPARE(removals.size(), removed);
    QCOMPARE(moves.size(), moved);
    QCOMPARE(changes.size(), dataChanged);
}

// The screen's rows follow the state: an edit changes its own row only, and
// presets added, moved or removed land as rows.
void TestPresetList::listFollowsTheState()
{
    UiHarness h;
    h.start();
    h.state->setSecretSets(lettered(QStringLiteral("abc")));
    PresetListViewModel list;
    list.setServices(h.services.get());
    QAbstractItemModel &rows = *list.rows();
    QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(titlesOf(rows), QStringLiteral("abc"));

    QSignalSpy changes(&rows, &QAbstractItemModel::dataChanged);
    QSignalSpy inserts(&rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy removals(&rows, &QAbstractItemModel::rowsRemoved);
    SecretSet b = h.state->secretSets().at(1);
    b.name = QStringLiteral("B");
    h.state->setPreset(b.id, b);
    QCOMPARE(titlesOf(rows), QStringLiteral("aBc"));
    QCOMPARE(changes.size(), 1);
    // The first two arguments of the signal are the top-left and bottom-right index; both on row 1
    // mean that a and c were not announced as changed.
    QCOMPARE(changes.first().at(0).toModelIndex().row(), 1);
    QCOMPARE(changes.first().at(1).toModelIndex().row(), 1);

    // A new order with nothing added, removed or changed.
    QList<SecretSet> reordered = h.state->secretSets();
    // The insert and removal counts at the end of the test include this step, so the new order has
    // to arrive as moves; taking rows out and putting them back would push both counts above 1.
    std::reverse(reordered.begin(), reordered.end());
    h.state->setSecretSets(reordered);
    QCOMPARE(titlesOf(rows), QStringLiteral("cBa"));

    // The copy follows B directly. The deletion after it takes c, the first entry of the reversed
    // list.
    h.state->duplicateSet(b.id);
    QCOMPARE(titlesOf(rows), QStringLiteral("cBB (copia)a"));
    h.state->deleteSet(reordered.first().id);
    QCOMPARE(titlesOf(rows), QStringLiteral("BB (copia)a"));
    QCOMPARE(inserts.size(), 1);
    QCOMPARE(removals.size(), 1);
}

// Deletion has two steps: a request only marks the preset, and the state keeps it until the
// confirmation. Both ways out, cancel and confirm, must clear the mark.
void TestPresetList::deletionConfirmation()
{
    UiHarness h;
    h.start();
    SecretSet unnamed;
    h.state->setSecretSets({unnamed});
    // Puts the preset's editor on the navigation path, so that the deletion has a screen to close.
    h.services->navigation()->setPath({Route::set(unnamed.id)});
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
    QVERIFY(h.services->navigation()->path().isEmpty()); // its editor closed
    QVERIFY(list.isEmpty());
}

void TestPresetList::catalogueLoadedWhenShownEmpty()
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
    // No event loop turn lies between the two calls, so the load must be marked as running by the
    // time appear() returns. QTRY_COMPARE then runs the loop until the three entries arrive.
    QVERIFY(h.state->isLoadingRepositories());
    QTRY_COMPARE(h.state->repositories().size(), 3);
    // With a filled catalogue a second appear() must neither start a load nor send a request,
    // hence the count taken just before it.
    const int before = h.network.requests;
    list.appear();
    QVERIFY(!h.state->isLoadingRepositories());
    QCOMPARE(h.network.requests, before);
}

// The macro supplies main() and the application object. The moc include after it is needed because
// the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestPresetList)
#include "tst_presetlist.moc"
