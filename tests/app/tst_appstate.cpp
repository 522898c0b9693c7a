// AppState: start-up load, the debounced and immediate saves of the presets,
// and the lock that keeps unreadable stored presets from being overwritten.

#include "app/appstate.h"
#include "support/memorystores.h"
#include "model/error.h"
#include "model/keychainstore.h"
#include "model/serveraddress.h"

#include <QElapsedTimer>
#include <QMetaProperty>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace talvora;
using namespace talvora::testing;

namespace {

// Gives each secret a fresh random id on every call, so two calls with the same name yield sets
// that don't compare equal. The accented, non-ASCII value also sends multi-byte text through the
// encoding in every test that stores a preset.
SecretSet preset(const QString &name)
{
    SecretSet set;
    set.name = name;
    set.secrets = {SecretItem{QUuid::createUuid(), QStringLiteral("API_KEY"), QStringLiteral("valor «ñ»")}};
    set.repositories = {QStringLiteral("octocat/hello-world")};
    return set;
}

// Built once and shared, because calling preset() again would produce other secret ids and
// comparisons would fail. The startup rows rely on its size of two.
const QList<SecretSet> storedPresets = {preset(QStringLiteral("Producción")), preset(QStringLiteral("Pruebas"))};

// Half of an encoded array has lost its closing bracket, so it can't be parsed as a whole.
QByteArray truncatedPresets()
{
    const QByteArray bytes = encodePresets(storedPresets);
    return bytes.left(bytes.size() / 2);
}

// Runs the real decoder to obtain the exact message the state is expected to show, so the tests
// hold no copied error text.
QString decodingFailure(const QByteArray &bytes)
{
    try {
        (void)decodePresets(bytes);
    } catch (const std::exception &error) {
        return describeError(error);
    }
    // Reached only when decoding succeeds. The null string then means "no error", the same
    // convention the expectedError column uses.
    return {};
}

const qint32 lockedStatus = KeychainStatus::authFailed;

} // namespace

class TestAppState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyFieldIsAPropertyWithItsOwnSignal_data();
    void everyFieldIsAPropertyWithItsOwnSignal();
    void firstStartWithNothingStored();
    void storedSettings_data();
    void storedSettings();
    void settingsFromQSettingsFile();
    void startupLoad_data();
    void startupLoad();
    void lockedStateNeverWrites();
    void burstOfEditsWritesOnce();
    void saveNowCancelsPendingSave();
    void failedSaveKeepsPresetsAndGoodSaveClearsError();
    void pendingSaveOfDestroyedStateIsWrittenOnceAtOnce();
    void eachPresetTellsOfItsOwnChanges();

private:
    // Works on a copy of the list and hands the whole list back before scheduling, so the delayed
    // save finds the new preset already in the state.
    static void edit(AppState &state, const QString &name)
    {
        // What the root screen does on every change of the presets.
        QList<SecretSet> sets = state.secretSets();
        sets.append(preset(name));
        state.setSecretSets(sets);
        state.scheduleSave();
    }
};

// Screens bind to the state's properties, found by walking its meta-object:
// each must tell of its changes, and each field the state keeps through a
// signal no other field shares (a shared one would re-read unrelated bindings
// on every change). A value derived from a field may share the field's.
void TestAppState::everyFieldIsAPropertyWithItsOwnSignal_data()
{
    QTest::addColumn<const QMetaObject *>("meta");
    QTest::addColumn<QString>("someField");
    QTest::newRow("state") << &AppState::staticMetaObject << QStringLiteral("secretSets");
    QTest::newRow("engine") << &UploadEngine::staticMetaObject << QStringLiteral("uploads");
}

// Keeps a map from signal index to the first property that uses it. A second property arriving
// with the same index fails the test, and the message names both.
void TestAppState::everyFieldIsAPropertyWithItsOwnSignal()
{
    QFETCH(const QMetaObject *, meta);
    QFETCH(QString, someField);
    // failedRepositories from uploads, isConnected from token
    const QSet<QString> derived = {QStringLiteral("failedRepositories"), QStringLiteral("isConnected")};
    QHash<int, QString> ownerOfSignal;
    // Starting at propertyOffset() skips what is inherited from QObject, such as objectName, which
    // has no bearing on the state's fields.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        const QString name = QString::fromLatin1(property.name());
        QVERIFY2(property.hasNotifySignal() || property.isConstant(), qPrintable(name));
        // A constant property has no changes to announce. A derived one is excused only while it
        // is read-only: if isConnected became writable, it would need a signal of its own like any
        // other field.
        if (property.isConstant() || (!property.isWritable() && derived.contains(name)))
            continue;
        const int signal = property.notifySignalIndex();
        QVERIFY2(!ownerOfSignal.contains(signal),
                 qPrintable(name + QStringLiteral(" shares its signal with ") + ownerOfSignal.value(signal)));
        ownerOfSignal.insert(signal, name);
    }
    // Guards against a loop that visited nothing, which would otherwise pass without checking
    // anything. The named field must have been recorded as the owner of a signal.
    QVERIFY(ownerOfSignal.contains(meta->property(meta->indexOfProperty(qPrintable(someField))).notifySignalIndex()));
}

// The exact list of reads fixes their order as well as their number: token first, then presets.
// The startup row with a failing token read depends on that order.
void TestAppState::firstStartWithNothingStored()
{
    // The stores are declared before the state and so are destroyed after it. That order matters
    // because destroying a state with a pending save still writes to the store.
    MemoryCredentialStore store;
    MemoryPreferences preferences;
    AppState state(store, preferences);

    QCOMPARE(state.settings(), (AppSettings{PublicWebAddress, QString(), QString()}));
    QVERIFY(state.token().isEmpty());
    QVERIFY(state.secretSets().isEmpty());
    QVERIFY(state.repositories().isEmpty());
    QVERIFY(!state.isLoadingRepositories());
    QVERIFY(!state.repositoriesError());
    QVERIFY(state.uploadEngine().uploads().isEmpty());
    QVERIFY(!state.uploadEngine().uploadSetID());
    QVERIFY(state.uploadEngine().uploadSetName().isEmpty());
    QVERIFY(state.uploadEngine().uploadDestination().isEmpty());
    QVERIFY(!state.uploadEngine().isUploading());
    QVERIFY(!state.storageError());
    QVERIFY(!state.saveTask());
    QVERIFY(!state.loadFailed());

    // Loading writes nothing anywhere.
    QCOMPARE(store.reads, QStringList({TokenAccount, SecretSetsAccount}));
    QVERIFY(store.writes.isEmpty());
    QVERIFY(preferences.values.isEmpty());

    // Saving the empty list works and stores an empty array.
    state.saveNow();
    // An empty list is stored as the two bytes of an empty array, not as a missing or zero-length
    // item. The startup rows show the difference: "[]" loads as no presets, while a zero-length
    // item is a decoding error.
    QCOMPARE(store.items.value(SecretSetsAccount), QByteArray("[]"));
    QVERIFY(!state.storageError());
}

void TestAppState::storedSettings_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<AppSettings>("expected");

    const AppSettings defaults{PublicWebAddress, QString(), QString()};
    const AppSettings enterprise{QStringLiteral("https://ghe.example.com"), QStringLiteral("acme"),
                                 QStringLiteral("octocat")};
    QTest::newRow("valid") << encodeSettings(enterprise) << enterprise;
    QTest::newRow("not JSON") << QByteArray("{not json") << defaults;
    // Well-formed JSON whose field has the wrong type, a number where the address is text. The
    // whole settings value falls back to the defaults.
    QTest::newRow("wrong shape") << QByteArray(R"({"serverURL":42})") << defaults;
    QTest::newRow("array") << QByteArray("[]") << defaults;
    QTest::newRow("empty") << QByteArray("") << defaults;
}

void TestAppState::storedSettings()
{
    QFETCH(QByteArray, stored);
    QFETCH(AppSettings, expected);

    MemoryCredentialStore store;
    MemoryPreferences preferences;
    // Has to be in place before the state is constructed, since loading happens in the
    // constructor.
    preferences.values.insert(SettingsKey, stored);
    AppState state(store, preferences);

    QCOMPARE(state.settings(), expected);
    // Undecodable settings are silent and left as they are.
    QVERIFY(!state.storageError());
    QVERIFY(!state.loadFailed());
    QCOMPARE(preferences.values.value(SettingsKey), stored);
}

void TestAppState::settingsFromQSettingsFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("talvora.ini"));
    // The trailing slash is deliberate test data: the address must come back exactly as stored,
    // without being tidied on the way.
    const AppSettings enterprise{QStringLiteral("https://ghe.example.com/"), QStringLiteral("acme"),
                                 QStringLiteral("octocat")};
    {
        // The enclosing block ends the writer, and with it the QSettings it owns, before the
        // reader opens the same file. QSettings writes unsaved changes out when it is destroyed.
        SettingsPreferences writer(std::make_unique<QSettings>(file, QSettings::IniFormat));
        // A key that was never written reads as absent, not as an empty value.
        QVERIFY(!writer.data(SettingsKey));
        writer.setData(encodeSettings(enterprise), SettingsKey);
    }
    SettingsPreferences reader(std::make_unique<QSettings>(file, QSettings::IniFormat));
    QCOMPARE(reader.data(SettingsKey).value_or(QByteArray()), encodeSettings(enterprise));

    MemoryCredentialStore store;
    AppState state(store, reader);
    QCOMPARE(state.settings(), enterprise);
}

void TestAppState::startupLoad_data()
{
    // Null and empty differ in this table: QByteArray() leaves the item out of the store, while
    // QByteArray("") stores an item of zero bytes.
    QTest::addColumn<QByteArray>("token"); // null: no item
    QTest::addColumn<QByteArray>("presets"); // null: no item
    QTest::addColumn<bool>("tokenReadFails");
    QTest::addColumn<bool>("presetsReadFail");
    QTest::addColumn<QString>("expectedToken");
    QTest::addColumn<int>("expectedPresets");
    QTest::addColumn<QString>("expectedError"); // null: absent, and not locked
    QTest::addColumn<bool>("presetsRead");

    const QByteArray presets = encodePresets(storedPresets);
    const QString keychainFailure = KeychainError(lockedStatus).errorDescription();

    QTest::newRow("token and presets") << QByteArray("ghp_abc") << presets << false << false
                                       << QStringLiteral("ghp_abc") << 2 << QString() << true;
    QTest::newRow("token only") << QByteArray("ghp_abc") << QByteArray() << false << false << QStringLiteral("ghp_abc")
                                << 0 << QString() << true;
    QTest::newRow("presets only") << QByteArray() << presets << false << false << QString() << 2 << QString() << true;
    QTest::newRow("empty preset list") << QByteArray() << QByteArray("[]") << false << false << QString() << 0
                                       << QString() << true;
    // The bytes 0xff and 0xfe can't occur in UTF-8, and each becomes one replacement character.
    // The token therefore loads as "ghp_", two U+FFFD and "x", with no error and no lock.
    QTest::newRow("token not UTF-8") << QByteArray("ghp_\xff\xfe"
                                                   "x")
                                     << presets << false << false << QStringLiteral("ghp_\uFFFD\uFFFDx") << 2
                                     << QString() << true;
    // A failed token read ends the load at once. The presets are in the store but are never asked
    // for, and the state still counts as failed to load, so an empty list can't replace them.
    QTest::newRow("token read fails: presets left unread")
            << QByteArray("ghp_abc") << presets << true << false << QString() << 0 << keychainFailure << false;
    // presetsRead is true here because a failed attempt counts as a read. The token was fetched
    // earlier and survives the failure.
    QTest::newRow("presets read fails: token kept") << QByteArray("ghp_abc") << presets << false << true
                                                    << QStringLiteral("ghp_abc") << 0 << keychainFailure << true;
    QTest::newRow("presets truncated JSON")
            << QByteArray("ghp_abc") << truncatedPresets() << false << false << QStringLiteral("ghp_abc") << 0
            << decodingFailure(truncatedPresets()) << true;
    QTest::newRow("presets not an array")
            << QByteArray("ghp_abc") << QByteArray(R"({"name":"x"})") << false << false << QStringLiteral("ghp_abc")
            << 0 << decodingFailure(R"({"name":"x"})") << true;
    QTest::newRow("presets empty item") << QByteArray() << QByteArray("") << false << false << QString() << 0
                                        << decodingFailure("") << true;
}

void TestAppState::startupLoad()
{
    QFETCH(QByteArray, token);
    QFETCH(QByteArray, presets);
    QFETCH(bool, tokenReadFails);
    QFETCH(bool, presetsReadFail);
    QFETCH(QString, expectedToken);
    QFETCH(int, expectedPresets);
    QFETCH(QString, expectedError);
    QFETCH(bool, presetsRead);

    MemoryCredentialStore store;
    if (!token.isNull())
        store.items.insert(TokenAccount, token);
    if (!presets.isNull())
        store.items.insert(SecretSetsAccount, presets);
    if (tokenReadFails)
        store.readFailures.insert(TokenAccount, lockedStatus);
    if (presetsReadFail)
        store.readFailures.insert(SecretSetsAccount, lockedStatus);
    MemoryPreferences preferences;

    AppState state(store, preferences);

    QCOMPARE(state.token(), expectedToken);
    QCOMPARE(state.secretSets().size(), expectedPresets);
    if (expectedPresets == 2)
        QCOMPARE(state.secretSets(), storedPresets);
    // A null expectedError stands for a clean load, any other value for a locked state.
    QCOMPARE(state.loadFailed(), !expectedError.isNull());
    QCOMPARE(state.storageError().value_or(QString()), expectedError);
    // QString compares null and empty as equal, so the comparison above can't tell a missing error
    // from an empty one. This line requires the error to be truly absent when none is expected.
    QVERIFY(!expectedError.isNull() || !state.storageError());
    QCOMPARE(store.reads.contains(SecretSetsAccount), presetsRead);
    // Checks the row itself: an empty but non-null message would let a missing error pass the
    // comparison above.
    QVERIFY(!expectedError.isEmpty() || expectedError.isNull());
    QVERIFY(store.writes.isEmpty());
}

void TestAppState::lockedStateNeverWrites()
{
    MemoryCredentialStore store;
    const QByteArray stored = truncatedPresets();
    store.items.insert(SecretSetsAccount, stored);
    MemoryPreferences preferences;
    AppState state(store, preferences);
    QVERIFY(state.loadFailed());
    QCOMPARE(state.storageError(), decodingFailure(stored));

    // The user dismisses the alert and goes on editing.
    state.setStorageError(std::nullopt);
    // Created after the message is cleared, so that clearing isn't counted and the single signal
    // expected below is the lock message appearing.
    QSignalSpy errors(&state, &AppState::storageErrorChanged);
    edit(state, QStringLiteral("Nuevo preset"));
    // The failed load left the list empty, so the edit makes it one. Editing in memory goes on
    // working while saving is locked.
    QCOMPARE(state.secretSets().size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(state.storageError(), AppState::lockedMessage, 2000);
    QCOMPARE(errors.size(), 1);

    state.setStorageError(std::nullopt);
    state.saveNow();
    QCOMPARE(state.storageError(), AppState::lockedMessage);

    // The lock holds for the whole process, and the stored bytes stay as they were.
    QVERIFY(state.loadFailed());
    QVERIFY(store.writes.isEmpty());
    QCOMPARE(store.items.value(SecretSetsAccount), stored);
}

void TestAppState::burstOfEditsWritesOnce()
{
    MemoryCredentialStore store;
    MemoryPreferences preferences;
    AppState state(store, preferences);

    qint64 lastEditMs = 0;
    for (int i = 0; i < 10; ++i) {
        if (i > 0)
            QTest::qWait(100);
        edit(state, QStringLiteral("Preset %1").arg(i));
        // Read from the store's own clock, so it can be subtracted directly from the time stamped
        // on the write.
        lastEditMs = store.clock.elapsed();
    }
    QVERIFY(store.writes.isEmpty());

    QTRY_COMPARE_WITH_TIMEOUT(store.writes.size(), 1, 3000);
    QTest::qWait(300); // nothing else follows
    QCOMPARE(store.writes.size(), 1);

    const MemoryCredentialStore::Write &write = store.writes.first();
    QCOMPARE(write.account, SecretSetsAccount);
    // The single write carries the list as it stood after the last edit, all ten presets, not the
    // one from the first edit of the burst.
    QCOMPARE(write.data, encodePresets(state.secretSets()));
    QCOMPARE(state.secretSets().size(), 10);
    const qint64 delay = write.atMs - lastEditMs;
    // The stamp is taken after edit() has scheduled the save, so the millisecond may turn in
    // between. Scheduled at 900.9 and stamped at 901, a punctual write measures one less than the
    // delay.
    QVERIFY2(delay >= AppState::saveDelay.count() - 1, qPrintable(QString::number(delay)));
    QVERIFY2(delay < AppState::saveDelay.count() + 600, qPrintable(QString::number(delay)));
}

void TestAppState::saveNowCancelsPendingSave()
{
    MemoryCredentialStore store;
    MemoryPreferences preferences;
    AppState state(store, preferences);

    edit(state, QStringLiteral("A"));
    QVERIFY(state.saveTask());
    // A copy of the handle still follows the same task: the cancellation made by saveNow() must be
    // visible through it.
    const SaveTask pending = *state.saveTask();
    QVERIFY(!pending.isCancelled());

    // The scene leaves the active phase right after the edit.
    state.saveNow();
    QCOMPARE(store.writes.size(), 1);
    QVERIFY(pending.isCancelled());
    QVERIFY(state.saveTask()); // the handle is kept, cancelled

    // Waits past the moment the cancelled task would have fired, so a second write would show.
    QTest::qWait(int(AppState::saveDelay.count()) + 300);
    QCOMPARE(store.writes.size(), 1);
    QCOMPARE(store.items.value(SecretSetsAccount), encodePresets(state.secretSets()));

    // A new edit schedules a fresh task that does write.
    edit(state, QStringLiteral("B"));
    // The cancelled handle left in the state must not pass for a pending save, or the edit would
    // never be written.
    QVERIFY(!(*state.saveTask() == pending));
    QTRY_COMPARE_WITH_TIMEOUT(store.writes.size(), 2, 2000);
}

void TestAppState::failedSaveKeepsPresetsAndGoodSaveClearsError()
{
    MemoryCredentialStore store;
    store.items.insert(SecretSetsAccount, encodePresets(storedPresets));
    MemoryPreferences preferences;
    AppState state(store, preferences);
    QCOMPARE(state.secretSets(), storedPresets);

    QList<SecretSet> edited = state.secretSets();
    edited[0].name = QStringLiteral("Producción 2");
    state.setSecretSets(edited);

    store.saveFailures.insert(SecretSetsAccount, lockedStatus);
    state.saveNow();
    QCOMPARE(state.storageError(), KeychainError(lockedStatus).errorDescription());
    QCOMPARE(state.secretSets(), edited);
    // A failed write doesn't lock the state as a failed load does, which is what allows the retry
    // below to write.
    QVERIFY(!state.loadFailed());
    QCOMPARE(store.items.value(SecretSetsAccount), encodePresets(storedPresets));

    // The next trigger retries, and success clears the message.
    store.saveFailures.clear();
    QSignalSpy errors(&state, &AppState::storageErrorChanged);
    state.scheduleSave();
    QTRY_VERIFY_WITH_TIMEOUT(!state.storageError(), 2000);
    QCOMPARE(errors.size(), 1);
    QCOMPARE(store.items.value(SecretSetsAccount), encodePresets(edited));
    QCOMPARE(decodePresets(store.items.value(SecretSetsAccount)), edited);
}

void TestAppState::pendingSaveOfDestroyedStateIsWrittenOnceAtOnce()
{
    MemoryCredentialStore store;
    MemoryPreferences preferences;
    auto state = std::make_unique<AppState>(store, preferences);
    edit(*state, QStringLiteral("A"));
    const SaveTask pending = *state->saveTask();
    state.reset();
    // No event loop runs between the reset and this check, so the write must happen inside the
    // destructor.
    QCOMPARE(store.writes.size(), 1);
    // The delayed body never runs against the gone state.
    QTest::qWait(int(AppState::saveDelay.count()) + 300);
    QCOMPARE(store.writes.size(), 1);
    QVERIFY(!pending.isPending());
}

// A screen of one preset follows that preset alone: an edit of another one,
// or the same value written again, tells it nothing.
void TestAppState::eachPresetTellsOfItsOwnChanges()
{
    MemoryCredentialStore store;
    MemoryPreferences preferences;
    AppState state(store, preferences);
    // Both presets are added before the spies exist, so the counts below start from zero.
    const QUuid first = state.addSet();
    const QUuid second = state.addSet();
    QSignalSpy added(&state, &AppState::presetAdded);
    QSignalSpy changed(&state, &AppState::presetChanged);
    QSignalSpy removed(&state, &AppState::presetRemoved);
    QSignalSpy any(&state, &AppState::secretSetsChanged);
    // Each of the three preset signals carries the id as its first argument. The list keeps the
    // order of emission.
    const auto ids = [](const QSignalSpy &spy) {
        QList<QUuid> list;
        for (const QList<QVariant> &call : spy)
            list.append(call.at(0).toUuid());
        return list;
    };

    SecretSet edited = state.preset(second);
    edited.name = QStringLiteral("Otro nombre");
    state.setPreset(second, edited);
    state.setPreset(second, edited); // unchanged: nothing
    QCOMPARE(ids(changed), QList<QUuid>{second});
    QCOMPARE(any.size(), 1);

    state.duplicateSet(first);
    QCOMPARE(added.size(), 1);
    const QUuid copy = added.at(0).at(0).toUuid();
    // The copy goes directly after its source, making the order first, copy, second.
    QCOMPARE(state.secretSets().at(1).id, copy);

    // A whole new list tells of each difference by id.
    QList<SecretSet> sets = state.secretSets();
    sets.removeAt(0);
    sets[0].name = QStringLiteral("Copia cambiada");
    state.setSecretSets(sets);
    QCOMPARE(ids(removed), QList<QUuid>{first});
    // The spy accumulates: second comes from setPreset() earlier, copy from the new list. The
    // untouched second isn't reported again.
    QCOMPARE(ids(changed), (QList<QUuid>{second, copy}));
    QCOMPARE(ids(added), QList<QUuid>{copy});
    // One signal each for the effective setPreset(), the duplication and the new list, although
    // that list both removed and changed a preset.
    QCOMPARE(any.size(), 3);
}

// Supplies a QCoreApplication, whose event loop the delayed saves and the waits need, without
// requiring a display.
QTEST_GUILESS_MAIN(TestAppState)
#include "tst_appstate.moc"
