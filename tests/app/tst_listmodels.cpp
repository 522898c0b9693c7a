// The list models follow AppState's lists through row signals only: every
// kind of change lands as the right inserts, removals, moves and changes,
// never as a reset, and the models stay consistent under the model tester.

#include "app/appstate.h"
#include "app/listmodels.h"
#include "memorystores.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

using namespace talvora;
using namespace talvora::testing;

namespace {

// Presets named by one letter; the same letter is the same identity.
QUuid idOf(QChar letter)
{
    // A version 5 UUID is computed from its name, so separate calls agree on a letter's id. With
    // random ids, a second list would share no identity with the first and no row could be
    // matched.
    return QUuid::createUuidV5(QUuid(), QString(letter));
}

// Builds one preset per letter, in the order given. A letter also listed in `changed` keeps its id
// but gets a longer name, which is how a case asks for an edit of an existing row.
QList<SecretSet> sets(const QString &letters, const QString &changed = QString())
{
    QList<SecretSet> result;
    for (const QChar letter : letters) {
        SecretSet set;
        set.id = idOf(letter);
        set.name = QString(letter);
        if (changed.contains(letter))
            set.name += QStringLiteral(" editado");
        result << set;
    }
    return result;
}

// Reads the names through the model's role rather than from its list. With one-letter names the
// result is the same string that was given to sets(), so order and content are compared at once.
QString namesOf(const QAbstractItemModel &model)
{
    QString names;
    for (int row = 0; row < model.rowCount(); ++row)
        names += model.index(row, 0).data(SecretSetListModel::NameRole).toString();
    return names;
}

} // namespace

// QtTest runs the private slots, and presetChanges_data feeds its rows to presetChanges. Because
// the class is declared in a .cpp file, the moc output has to be included at the end.
class TestListModels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void presetChanges_data();
    void presetChanges();
    void stateOperationsSignalRows();
    void uploadRowsChangeOneAtATime();
    void repositoryRoles();
};

void TestListModels::presetChanges_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("changed"); // letters whose content differs afterwards
    // The four numbers count signals, not rows: neighbouring rows that come or go together count
    // once.
    QTest::addColumn<int>("inserted");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("moved");
    QTest::addColumn<int>("dataChanged");

    // Three rows arrive in one contiguous block, so one insertion is expected.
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
    // b and d are separated by c, which stays, so they can't share one removal; in "remove
    // middle", b and c are neighbours and do.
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
    // Three moves are enough, for instance abcd, dabc, dcab, dcba: once three rows are placed, the
    // last is already right.
    QTest::newRow("reverse") << "abcd"
                             << "dcba"
                             << "" << 0 << 0 << 3 << 0;
    // Removing a, c and e takes three signals because b and d stand between them. That leaves bdf;
    // f moves to the front, x and y go in at separate places, and d changes its name.
    QTest::newRow("mixed") << "abcdef"
                           << "fxbdy"
                           << "d" << 2 << 3 << 1 << 1;
    // Both a rows have the same id and content, so rows can't be matched by id alone; one move
    // still has to turn aab into aba.
    QTest::newRow("duplicate identities") << "aab"
                                          << "aba"
                                          << "" << 0 << 0 << 1 << 0;
    QTest::newRow("replace all") << "abc"
                                 << "xyz"
                                 << "" << 1 << 1 << 0 << 0;
}

void TestListModels::presetChanges()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, changed);
    QFETCH(int, inserted);
    QFETCH(int, removed);
    QFETCH(int, moved);
    QFETCH(int, dataChanged);

    SecretSetListModel model;
    // Attached while the model is still empty, so the first fill is checked too. Inconsistent
    // signals are reported as QtTest failures.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.sync(sets(before));
    QCOMPARE(namesOf(model), before);

    // The spies start after the first sync, so the counts below cover only the change from
    // `before` to `after`.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy counts(&model, &SecretSetListModel::countChanged);

    const QList<SecretSet> target = sets(after, changed);
    model.sync(target);

    QCOMPARE(model.sets(), target);
    QCOMPARE(resets.size(), 0);
    QCOMPARE(inserts.size(), inserted);
    QCOMPARE(removals.size(), removed);
    QCOMPARE(moves.size(), moved);
    QCOMPARE(changes.size(), dataChanged);
    // The count is announced once per sync, and only if the length differs: "mixed" goes from 6 to
    // 5 and signals once despite five insertions and removals, while "replace all" stays at 3 and
    // signals nothing.
    QCOMPARE(counts.size(), before.size() == after.size() ? 0 : 1);
    QCOMPARE(model.count(), int(after.size()));
}

void TestListModels::stateOperationsSignalRows()
{
    MemoryCredentialStore store;
    MemoryPreferences preferences;
    // AppState loads the presets while it is being constructed, so the item must be in the store
    // first.
    store.items.insert(SecretSetsAccount, encodePresets(sets(QStringLiteral("ab"))));
    AppState state(store, preferences);
    QAbstractItemModel *model = state.secretSetsModel();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(namesOf(*model), QStringLiteral("ab")); // the start-up load is in the model

    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removals(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changes(model, &QAbstractItemModel::dataChanged);

    state.duplicateSet(idOf(u'a'));
    QCOMPARE(inserts.size(), 1);
    // Argument 1 of rowsInserted is the first new row. The copy lands directly after its original:
    // a, a (copia), b.
    QCOMPARE(inserts.last().at(1).toInt(), 1);
    QCOMPARE(model->index(1, 0).data(SecretSetListModel::NameRole).toString(), QStringLiteral("a (copia)"));

    state.addSet();
    QCOMPARE(inserts.size(), 2);
    // The new preset goes to the end, after a, its copy and b.
    QCOMPARE(inserts.last().at(1).toInt(), 3);

    SecretSet edited = state.preset(idOf(u'b'));
    edited.repositories = {QStringLiteral("acme/app")};
    state.setPreset(edited.id, edited);
    QCOMPARE(changes.size(), 1);
    // b was at row 1 and is now at row 2, pushed down by the copy.
    QCOMPARE(changes.last().at(0).toModelIndex().row(), 2);
    QCOMPARE(model->index(2, 0).data(SecretSetListModel::RepositoryCountRole).toInt(), 1);

    state.deleteSet(idOf(u'a'));
    QCOMPARE(removals.size(), 1);
    QCOMPARE(removals.last().at(1).toInt(), 0);
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(resets.size(), 0);
    // With a gone from row 0, the copy, b and the new preset remain, so b is found at row 1.
    QCOMPARE(qobject_cast<SecretSetListModel *>(model)->indexOf(uuidText(edited.id)), 1);
}

void TestListModels::uploadRowsChangeOneAtATime()
{
    UploadListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const UploadResult line{QUuid::createUuid(), QStringLiteral("API_KEY"), UploadResult::Status::pending()};
    QList<RepositoryUpload> uploads = {{QStringLiteral("acme/app"), {line, line}, std::nullopt},
                                       {QStringLiteral("acme/web"), {line}, std::nullopt}};
    model.sync(uploads);
    QCOMPARE(model.rowCount(), 2);

    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    // This edits only the test's own list; the model learns of it through updateRow.
    uploads[1].results[0].status = UploadResult::Status::failed(QStringLiteral("Sin permiso"));
    model.updateRow(1, uploads[1]);
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes[0].at(0).toModelIndex().row(), 1);
    model.updateRow(1, uploads[1]); // no change, no signal
    QCOMPARE(changes.size(), 1);

    const QModelIndex row = model.index(1);
    QCOMPARE(row.data(UploadListModel::FailedCountRole).toInt(), 1);
    // The row's only line has failed, which counts as finished; row 0 still has pending lines.
    QCOMPARE(row.data(UploadListModel::IsFinishedRole).toBool(), true);
    QCOMPARE(model.index(0).data(UploadListModel::IsFinishedRole).toBool(), false);
    const QVariantList lines = model.lines(1);
    QCOMPARE(lines.size(), 1);
    const QVariantMap first = lines[0].toMap();
    QCOMPARE(first.value(QStringLiteral("name")).toString(), QStringLiteral("API_KEY"));
    QCOMPARE(first.value(QStringLiteral("status")).toString(), QStringLiteral("failed"));
    QCOMPARE(first.value(QStringLiteral("message")).toString(), QStringLiteral("Sin permiso"));
    QCOMPARE(first.value(QStringLiteral("id")).toString(), uuidText(line.id));
    // A row past the end gives an empty list.
    QVERIFY(model.lines(5).isEmpty());

    uploads[0].error = QStringLiteral("Caído");
    model.sync(uploads);
    QCOMPARE(changes.size(), 2);
    // An error on the repository as a whole counts all its lines as failed: both are still
    // pending, yet the count is 2. Row 1 is unchanged, so the sync adds just one signal.
    QCOMPARE(model.index(0).data(UploadListModel::FailedCountRole).toInt(), 2);
    QCOMPARE(model.index(0).data(UploadListModel::ErrorRole).toString(), QStringLiteral("Caído"));
}

void TestListModels::repositoryRoles()
{
    RepositoryListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    Repository known{7, QStringLiteral("acme/app"), true, {QStringLiteral("acme")}, Repository::Permissions{true}};
    // Without permissions the admin role yields an invalid QVariant, which keeps "not known"
    // distinct from "not an admin".
    Repository unknown{8, QStringLiteral("mona/tool"), false, {QStringLiteral("mona")}, std::nullopt};
    model.sync({known, unknown});

    QCOMPARE(model.index(0).data(RepositoryListModel::NameRole).toString(), QStringLiteral("app"));
    QCOMPARE(model.index(0).data(RepositoryListModel::OwnerRole).toString(), QStringLiteral("acme"));
    QCOMPARE(model.index(0).data(RepositoryListModel::AdminRole), QVariant(true));
    QVERIFY(!model.index(1).data(RepositoryListModel::AdminRole).isValid());
    QCOMPARE(model.index(1).data(RepositoryListModel::IsPrivateRole).toBool(), false);

    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
    // Dropping the first repository must appear as one removal, with the second keeping its row.
    model.sync({unknown});
    QCOMPARE(removals.size(), 1);
    QCOMPARE(resets.size(), 0);
}

// The models need no GUI, so the test runs on a QCoreApplication and works without a display.
QTEST_GUILESS_MAIN(TestListModels)
#include "tst_listmodels.moc"
