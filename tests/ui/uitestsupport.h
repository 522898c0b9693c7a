#pragma once

// Shared pieces of the screen tests and the screenshot tool: platform fakes,
// an AppState over in-memory stores, and a QML engine that loads the real
// pages with these services.

#include "app/appstate.h"
#include "support/appfixture.h"
#include "support/memorystores.h"
#include "ui/platform.h"
#include "ui/presets/preseteditorviewmodel.h"
#include "ui/services.h"

#include "model/records.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QList>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUrl>

#include <memory>
#include <optional>

namespace talvora::testing {

class RecordingUrlOpener final : public UrlOpener
{
public:
    void open(const QUrl &url) override { opened.append(url); }
    QList<QUrl> opened;
};

class CountingHaptics final : public Haptics
{
public:
    void success() override { ++successes; }
    void error() override { ++errors; }
    void selectionChanged() override { ++selections; }
    int successes = 0;
    int errors = 0;
    int selections = 0;
};

class FixedClock final : public Clock
{
public:
    [[nodiscard]] QDateTime now() const override { return time; }
    QDateTime time = QDateTime(QDate(2025, 6, 1), QTime(12, 0), Qt::UTC);
};

class ManualScenePhase final : public ScenePhase
{
    Q_OBJECT
public:
    [[nodiscard]] Phase phase() const override { return current; }
    void moveTo(Phase next)
    {
        current = next;
        Q_EMIT phaseChanged(next);
    }
    Phase current = Phase::active;
};

class FakePasteboard final : public Pasteboard
{
public:
    [[nodiscard]] std::optional<QString> text() const override { return offered; }
    std::optional<QString> offered;
};

// Shows nothing: a test answers the pending request with finish().
class FakeFilePicker final : public TextFilePicker
{
public:
    void present(QObject *, Done done) override
    {
        ++presented;
        pending = std::move(done);
    }
    [[nodiscard]] std::optional<QByteArray> read(const QUrl &file) override
    {
        return files.contains(file) ? std::optional(files.value(file)) : std::nullopt;
    }
    // Answers the open picker; false when none is open.
    bool finish(const Outcome &outcome)
    {
        if (!pending)
            return false;
        std::exchange(pending, {})(outcome);
        return true;
    }

    int presented = 0;
    Done pending;
    QHash<QUrl, QByteArray> files; // readable files and their bytes
};

// Shows nothing: a test answers the pending request with finish(); what is
// written is kept in `written`.
class FakeFileSaver final : public TextFileSaver
{
public:
    void present(QObject *, const QString &name, Done done) override
    {
        suggested = name;
        pending = std::move(done);
    }
    [[nodiscard]] bool write(const QUrl &file, const QByteArray &bytes) override
    {
        if (failWrites)
            return false;
        written.insert(file, bytes);
        return true;
    }
    bool finish(const Outcome &outcome)
    {
        if (!pending)
            return false;
        std::exchange(pending, {})(outcome);
        return true;
    }

    QString suggested;
    Done pending;
    bool failWrites = false;
    QHash<QUrl, QByteArray> written;
};

// Everything a screen needs, over in-memory storage. Fill `store` and
// `preferences` before calling start().
struct UiHarness
{
    MemoryCredentialStore store;
    MemoryPreferences preferences;
    RecordingUrlOpener urlOpener;
    CountingHaptics haptics;
    FixedClock clock;
    FakePasteboard pasteboard;
    FakeFilePicker filePicker;
    FakeFileSaver fileSaver;
    // Reaches the test GitHub server as an Enterprise Server address.
    EnterpriseNetwork network;
    std::unique_ptr<AppState> state;
    std::unique_ptr<Services> services;
    std::unique_ptr<QTemporaryDir> journalFolder;

    void start();
    // Opens the state's journal in a folder of its own; after start().
    bool openJournal();
};

// What fillSampleJournal() wrote, by the ids the journal gave it.
struct SampleJournal
{
    QUuid webPreset; // "Web · Actions"
    QUuid productionPreset; // "Producción"
    qint64 applyRun = 0; // the newest: Web · Actions on two repositories
    qint64 removalRun = 0; // Producción, a removal
    qint64 olderRun = 0; // Web · Actions, a day before, marked incomplete
    qint64 variableLine = 0; // REGION on acme/api: "eu-west-1" → "us-east-1", restorable
    qint64 secretLine = 0; // API_KEY on acme/api, created
    qint64 failedLine = 0; // API_KEY on acme/web, 403
};
// Three runs of two presets, with a variable changed, a secret written, a
// failed line, a pull-request setting and a removal; times are before `now`.
SampleJournal fillSampleJournal(Journal &journal, const QDateTime &now);

// Stores a connection as a previous session left it; an empty token stores
// none. Call before start().
void storeConnection(UiHarness &h, const AppSettings &settings, const QByteArray &token);

// A secret with a name and a value.
SecretItem namedSecret(const QString &name, const QString &value = QStringLiteral("v"));

// A preset with no problems: one secret, one repository.
SecretSet applicablePreset();

// The preset editor open on `set`, the only preset of a started harness.
struct EditorFixture
{
    UiHarness h;
    PresetEditorViewModel editor;

    explicit EditorFixture(const SecretSet &set);
    [[nodiscard]] SecretSet stored() const { return h.state->secretSets().constFirst(); }
};

// Collects the QML engine's warnings (and any other warning) while alive.
class WarningCollector
{
public:
    WarningCollector();
    ~WarningCollector();
    [[nodiscard]] QStringList warnings() const;
    void clear();
};

// Watches a list model of repository panels while one repository changes:
// between begin() and end(), every row it signals about (changed, inserted,
// about to be removed) must be of that repository, read through
// `repositoryRole`, and nothing may be moved, laid out again or reset. What
// broke that is kept in `strays`.
class RepositoryRowsWatch
{
public:
    RepositoryRowsWatch(QAbstractItemModel &model, int repositoryRole);
    void begin(const QString &repository);
    void end();

    QStringList strays;
    int signalsSeen = 0; // inside begin() and end()

private:
    void rowsTouched(const char *what, int first, int last);

    QAbstractItemModel &m_model;
    int m_role;
    std::optional<QString> m_repository;
    QObject m_context; // ends the connections with the watch
};

// Software rendering and the Material style, before any window exists.
void prepareQuick();

// The first object of type T in the window, searching both the object tree
// and the item tree (a Loader's item is a child item, not a child object).
QObject *findInTree(QQuickWindow *window, const QMetaObject &type);
template<typename T>
T *findInTree(QQuickWindow *window)
{
    return static_cast<T *>(findInTree(window, T::staticMetaObject));
}

// A connected start whose stored server is unusable, so the catalogue load
// never reaches out. Call before start().
void storeTokenWithOfflineServer(UiHarness &h);

// The first item named `objectName` in the window's item and object trees.
QQuickItem *findItem(QQuickWindow *window, const char *objectName);

// Loads the root window of the application with the harness's services.
// Returns the window, or nullptr when it did not load.
QQuickWindow *loadMainWindow(QQmlApplicationEngine &engine, UiHarness &harness);
// The main window loaded, shown (at `size` when given) and exposed; null when
// any of that failed.
QQuickWindow *showMainWindow(QQmlApplicationEngine &engine, UiHarness &harness, QSize size = {});

// A phone-sized window holding one StackView whose first page is titled
// "Repositorios", as the repository browser will be; open(fullName) pushes the
// repository settings screen for that repository and returns it.
// Returns the window, or nullptr when it did not load.
QQuickWindow *loadRepositoryStackWindow(QQmlApplicationEngine &engine, UiHarness &harness);
QQuickItem *openRepositorySettings(QQuickWindow *window, const QString &fullName);
// Pops the top screen of that window's stack without a transition.
void closeTopScreen(QQuickWindow *window);
// The first item named `objectName` under `root`, in breadth-first order.
QQuickItem *findNamedItem(QQuickItem *root, const QString &objectName);
// Every object of that name under the window, over the object and item trees
// (a popup is an object, not an item), in breadth-first order; and the first.
QList<QObject *> findNamedObjects(QQuickWindow *window, const char *objectName);
QObject *findNamedObject(QQuickWindow *window, const char *objectName);

} // namespace talvora::testing
