/*
 * Builds the fixtures that screen tests run on: an application state and its services over
 * in-memory stores, a journal with known content, QML windows, and probes for warnings, model
 * signals and items. A test usually fills the stores first, then calls start(), then opens a
 * journal, an editor or a window, because the services are created from the state and the windows
 * attach those services. The window loaders return null on failure instead of asserting, so
 * callers must check. The search helpers walk object children and visual children together,
 * breadth first. The captured warnings live in file-level variables shared by the message handler
 * and the collector.
 */
#include "uitestsupport.h"

#include "app/journal/restore.h"

#include <QMutex>
#include <QTest>
#include <QSet>
#include <QQuickStyle>
#include <QSGRendererInterface>

namespace talvora::testing {

// Call once the stores are filled and before anything that uses `state` or `services`, which are
// null until then.
void UiHarness::start()
{
    state = std::make_unique<AppState>(store, preferences);
    // The limit is in milliseconds, so a stalled transfer is aborted after 20 seconds instead of
    // hanging the test.
    network.setTransferTimeout(20000);
    // A redirect is followed only when scheme, host and port stay the same.
    network.setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    state->setNetworkAccessManager(&network);
    // The services take a reference to the state, so the state must exist first and outlive them;
    // the harness declares it earlier, which makes it the later one to be destroyed.
    services = std::make_unique<Services>(*state, urlOpener, haptics, clock,
                                          AppInfo{QStringLiteral("1.2"), QStringLiteral("7")});
    services->setPasteboard(&pasteboard);
    services->setFilePicker(&filePicker);
    services->setFileSaver(&fileSaver);
}

bool UiHarness::openJournal()
{
    journalFolder = std::make_unique<QTemporaryDir>();
    // The folder is checked first, so the journal is not opened when no temporary directory could
    // be made. The database file goes away with the folder, and a second call replaces the folder.
    return journalFolder->isValid() && state->journal().open(journalFolder->filePath(QStringLiteral("journal.sqlite")));
}

// Writes the runs oldest first, each as beginRun, record, endRun, with times derived from `now`.
// With a clock at 12:00 on 1 June, the older run starts at 12:00 on 31 May, the removal at 09:00
// and the apply at 11:35.
SampleJournal fillSampleJournal(Journal &journal, const QDateTime &now)
{
    SampleJournal sample;
    sample.webPreset = QUuid::createUuid();
    sample.productionPreset = QUuid::createUuid();
    // Starts a run and returns the id the journal gave it, which every later record() and endRun()
    // for that run needs.
    const auto run = [&](JournalRun::Kind kind, const QUuid &preset, const QString &name, const QString &destination,
                         const QDateTime &at) {
        JournalRun r;
        r.kind = kind;
        r.startedAt = at;
        r.presetId = preset;
        r.presetName = name;
        r.destination = destination;
        return journal.beginRun(r);
    };
    // Fills only the fields common to all lines; before, after, message and restore are set by the
    // caller where a line needs them.
    const auto line = [](const QDateTime &at, const QString &repository, JournalLine::What what, const QString &name,
                         JournalLine::Outcome outcome) {
        JournalLine l;
        l.at = at;
        l.repository = repository;
        l.what = what;
        l.name = name;
        l.outcome = outcome;
        return l;
    };
    using What = JournalLine::What;
    using Outcome = JournalLine::Outcome;
    const QString api = QStringLiteral("acme/api");
    const QString web = QStringLiteral("acme/web");

    // A day before: one line that could not be kept.
    const QDateTime dayBefore = now.addDays(-1);
    sample.olderRun = run(JournalRun::Kind::apply, sample.webPreset, QStringLiteral("Web · Actions"),
                          QStringLiteral("Actions"), dayBefore);
    JournalLine older = line(dayBefore.addSecs(2), api, What::variable, QStringLiteral("REGION"), Outcome::created);
    older.after = QStringLiteral("eu-west-1");
    journal.record(sample.olderRun, older);
    journal.endRun(sample.olderRun);

    const QDateTime removalAt = now.addSecs(-3 * 3600);
    sample.removalRun = run(JournalRun::Kind::removal, sample.productionPreset, QStringLiteral("Producción"),
                            QStringLiteral("Entorno «prod»"), removalAt);
    journal.record(sample.removalRun,
                   line(removalAt.addSecs(1), api, What::removal, QStringLiteral("OLD_TOKEN"), Outcome::removed));
    // The same name in the second repository has the outcome `absent`, so one removal run shows
    // both results.
    journal.record(sample.removalRun,
                   line(removalAt.addSecs(1), web, What::removal, QStringLiteral("OLD_TOKEN"), Outcome::absent));
    journal.endRun(sample.removalRun);

    const QDateTime applyAt = now.addSecs(-25 * 60);
    sample.applyRun = run(JournalRun::Kind::apply, sample.webPreset, QStringLiteral("Web · Actions"),
                          QStringLiteral("Actions"), applyAt);
    journal.record(sample.applyRun,
                   line(applyAt.addSecs(1), api, What::secret, QStringLiteral("API_KEY"), Outcome::created));
    JournalLine variable = line(applyAt.addSecs(2), api, What::variable, QStringLiteral("REGION"), Outcome::updated);
    variable.before = QStringLiteral("eu-west-1");
    variable.after = QStringLiteral("us-east-1");
    // The restore data is built from the name and the earlier value, so `before` must be set by
    // now: it is dereferenced here.
    variable.restore = variableRestore(api, std::nullopt, variable.name, *variable.before);
    journal.record(sample.applyRun, variable);
    JournalLine failed = line(applyAt.addSecs(3), web, What::secret, QStringLiteral("API_KEY"), Outcome::failed);
    failed.message = QStringLiteral("Permiso denegado (403).");
    journal.record(sample.applyRun, failed);
    JournalLine settings =
            line(applyAt.addSecs(4), web, What::pullRequestSettings, QStringLiteral("Pull requests"), Outcome::updated);
    settings.before = QStringLiteral("Squash: no");
    settings.after = QStringLiteral("Squash: sí");
    journal.record(sample.applyRun, settings);
    journal.endRun(sample.applyRun);

    const std::vector<qint64> ids = journal.lineIds({}, sample.applyRun);
    // The positions follow the order of the record() calls above: secret, variable, failed line,
    // settings. Recording another line in this run changes the count, and the three line ids then
    // stay 0, so adjust this check and the indexes together.
    if (ids.size() == 4) {
        sample.secretLine = ids[0];
        sample.variableLine = ids[1];
        sample.failedLine = ids[2];
    }
    return sample;
}

void storeConnection(UiHarness &h, const AppSettings &settings, const QByteArray &token)
{
    // Settings and token are stored separately. An empty token adds nothing, but it does not
    // remove one that is already in the store.
    h.preferences.values.insert(SettingsKey, encodeSettings(settings));
    if (!token.isEmpty())
        h.store.items.insert(TokenAccount, token);
}

SecretItem namedSecret(const QString &name, const QString &value)
{
    SecretItem item;
    item.name = name;
    item.value = value;
    return item;
}

SecretSet applicablePreset()
{
    SecretSet set;
    set.name = QStringLiteral("Deploy");
    // The value comes from the default argument of namedSecret(), so the secret is not empty.
    set.secrets = {namedSecret(QStringLiteral("API_KEY"))};
    set.repositories = {QStringLiteral("acme/api")};
    return set;
}

// The preset is put in the state before the editor is given its id, and the editor gets its
// services before that id. The harness is declared before the editor, so the services are still
// there when the editor is destroyed.
EditorFixture::EditorFixture(const SecretSet &set)
{
    h.start();
    h.state->setSecretSets({set});
    editor.setServices(h.services.get());
    editor.setPresetId(set.id);
}

// Subscribes for the whole life of the watch; the slots ignore signals while no repository is set.
// `m_context` is the last member and so the first destroyed, which cuts the connections before the
// other members go.
RepositoryRowsWatch::RepositoryRowsWatch(QAbstractItemModel &model, int repositoryRole)
    : m_model(model),
      m_role(repositoryRole)
{
    QObject::connect(
            &model, &QAbstractItemModel::dataChanged, &m_context,
            [this](const QModelIndex &from, const QModelIndex &to) { rowsTouched("changed", from.row(), to.row()); });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, &m_context,
                     [this](const QModelIndex &, int first, int last) { rowsTouched("inserted", first, last); });
    // Listens before the removal, because afterwards the rows could no longer be asked which
    // repository they belong to.
    QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, &m_context,
                     [this](const QModelIndex &, int first, int last) { rowsTouched("removed", first, last); });
    // Makes a slot for one kind of signal. These signals count as strays whatever rows they
    // concern, and they do not add to `signalsSeen`. The inner lambda keeps only the pointer
    // `what`, so pass string literals.
    const auto forbidden = [this](const char *what) {
        return [this, what] {
            if (m_repository)
                strays << QStringLiteral("%1 while %2 changed").arg(QLatin1String(what), *m_repository);
        };
    };
    QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeMoved, &m_context, forbidden("rows moved"));
    QObject::connect(&model, &QAbstractItemModel::layoutAboutToBeChanged, &m_context, forbidden("layout changed"));
    QObject::connect(&model, &QAbstractItemModel::modelAboutToBeReset, &m_context, forbidden("reset"));
}

void RepositoryRowsWatch::begin(const QString &repository)
{
    m_repository = repository;
}

void RepositoryRowsWatch::end()
{
    m_repository.reset();
}

// Checks every row of the signalled range, both ends included: a change of rows 2 to 4 reads three
// rows but counts as one signal. Each row of another repository adds its own entry to `strays`.
void RepositoryRowsWatch::rowsTouched(const char *what, int first, int last)
{
    if (!m_repository)
        return;
    ++signalsSeen;
    for (int row = first; row <= last; ++row) {
        const QString of = m_model.index(row, 0).data(m_role).toString();
        if (of != *m_repository)
            strays << QStringLiteral("row %1 of %2 %3 while %4 changed")
                              .arg(row)
                              .arg(of, QLatin1String(what), *m_repository);
    }
}

namespace {

// Guards `collected`, since Qt may call the message handler from any thread.
QMutex warningsMutex;
QStringList collected;
QtMessageHandler previousHandler = nullptr;

// Keeps warnings, criticals and fatals, and passes every message on, debug and info included, so
// normal output is not lost. The lock is released before the previous handler runs, so that
// handler is not called with the mutex held.
void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) {
        QMutexLocker lock(&warningsMutex);
        collected.append(message);
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

// Keep only one collector alive at a time: a second would record collect() as its own previous
// handler, and each message would then call it endlessly.
WarningCollector::WarningCollector()
{
    previousHandler = qInstallMessageHandler(collect);
}

WarningCollector::~WarningCollector()
{
    // Puts back the handler found at construction. The collected messages stay in the file-level
    // list, so call clear() before checking a new stretch of work.
    qInstallMessageHandler(previousHandler);
    previousHandler = nullptr;
}

QStringList WarningCollector::warnings() const
{
    QMutexLocker lock(&warningsMutex);
    return collected;
}

void WarningCollector::clear()
{
    QMutexLocker lock(&warningsMutex);
    collected.clear();
}

// Both choices are process-wide and take effect only if made early: the graphics API before the
// first window, the style before any QML that imports the controls.
void prepareQuick()
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QQuickStyle::setStyle(QStringLiteral("Material"));
}

void storeTokenWithOfflineServer(UiHarness &h)
{
    h.store.items.insert(TokenAccount, "ghp_stored");
    // The space makes this unusable as a host name, while the token stored above is not empty.
    h.preferences.values.insert(SettingsKey,
                                encodeSettings({QStringLiteral("bad host"), QString(), QStringLiteral("mona")}));
}

QQuickItem *findItem(QQuickWindow *window, const char *objectName)
{
    QList<QObject *> queue{window->contentItem()};
    // An item can be reached both through its object parent and its visual parent; this set makes
    // sure it is visited once.
    QSet<QObject *> seen;
    while (!queue.isEmpty()) {
        QObject *object = queue.takeFirst();
        if (!object || seen.contains(object))
            continue;
        seen.insert(object);
        if (object->objectName() == QLatin1String(objectName)) {
            // An object with the right name that is not an item does not end the search; its
            // children are still queued.
            if (auto *found = qobject_cast<QQuickItem *>(object))
                return found;
        }
        queue.append(object->children());
        if (auto *asItem = qobject_cast<QQuickItem *>(object)) {
            for (QQuickItem *child : asItem->childItems())
                queue.append(child);
        }
    }
    return nullptr;
}

QObject *findInTree(QQuickWindow *window, const QMetaObject &type)
{
    QList<QObject *> queue{window->contentItem()};
    QSet<QObject *> seen;
    while (!queue.isEmpty()) {
        QObject *object = queue.takeFirst();
        if (!object || seen.contains(object))
            continue;
        seen.insert(object);
        // The cast also accepts objects of a class derived from `type`.
        if (type.cast(object))
            return object;
        queue.append(object->children());
        if (auto *item = qobject_cast<QQuickItem *>(object)) {
            for (QQuickItem *child : item->childItems())
                queue.append(child);
        }
    }
    // Popups live in the overlay, outside the content item.
    for (QObject *child : window->findChildren<QObject *>()) {
        if (type.cast(child))
            return child;
    }
    return nullptr;
}

// The harness must have been started, as its services are dereferenced, and they are attached
// before loading so that the pages find them while being created. A root object that is not a
// window also gives null.
QQuickWindow *loadMainWindow(QQmlApplicationEngine &engine, UiHarness &harness)
{
    Services::attach(engine, *harness.services);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Talvora/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return nullptr;
    return qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
}

QQuickWindow *showMainWindow(QQmlApplicationEngine &engine, UiHarness &harness, QSize size)
{
    QQuickWindow *window = loadMainWindow(engine, harness);
    if (!window)
        return nullptr;
    // The default QSize is invalid, which leaves the size set in QML.
    if (size.isValid())
        window->resize(size);
    window->show();
    // Waits until the window system exposes the window. On a timeout the caller gets null,
    // although the engine still owns the loaded window.
    return QTest::qWaitForWindowExposed(window) ? window : nullptr;
}

QQuickWindow *loadRepositoryStackWindow(QQmlApplicationEngine &engine, UiHarness &harness)
{
    Services::attach(engine, *harness.services);
    // Qt 6.4 does not search the resource root of QML modules by itself.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The window shows itself through `visible: true`. Its functions `open` and `back` are called
    // by name from C++ below, so rename them in both places.
    engine.loadData(QByteArrayLiteral(R"(
import QtQuick
import QtQuick.Controls.Material
import Talvora

ApplicationWindow {
    width: 390
    height: 844
    visible: true
    Material.theme: Material.Light
    Material.accent: Theme.accent
    color: Theme.groupedBackground

    function back() {
        stack.pop(StackView.Immediate)
    }
    function open(fullName) {
        return stack.push(settingsPage, { repository: fullName }, StackView.Immediate)
    }

    NavigationStack {
        id: stack
        objectName: "repositoryStack"
        anchors.fill: parent
        initialItem: Page {
            title: "Repositorios"
            background: Rectangle { color: Theme.groupedBackground }
            header: NavigationBar { title: "Repositorios"; largeTitle: true }
        }
    }
    Component {
        id: settingsPage
        RepositorySettingsView {}
    }
}
)"),
                    QUrl(QStringLiteral("qrc:/talvora-tests/RepositoryStack.qml")));
    if (engine.rootObjects().isEmpty())
        return nullptr;
    return qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
}

QQuickItem *openRepositorySettings(QQuickWindow *window, const QString &fullName)
{
    QVariant page;
    // QML functions without type annotations take and return QVariant, so both arguments must be
    // declared that way for the call to match. If the call fails, `page` stays empty and the
    // result is null.
    QMetaObject::invokeMethod(window, "open", Q_RETURN_ARG(QVariant, page), Q_ARG(QVariant, fullName));
    return page.value<QQuickItem *>();
}

// The settings page was created from a Component, so the stack destroys it after popping; do not
// use a pointer from openRepositorySettings() afterwards.
void closeTopScreen(QQuickWindow *window)
{
    QMetaObject::invokeMethod(window, "back");
}

// The root itself can match, and a null root gives null. Only what hangs below `root` is searched.
QQuickItem *findNamedItem(QQuickItem *root, const QString &objectName)
{
    QList<QObject *> queue{root};
    QSet<QObject *> seen;
    while (!queue.isEmpty()) {
        QObject *object = queue.takeFirst();
        if (!object || seen.contains(object))
            continue;
        seen.insert(object);
        auto *item = qobject_cast<QQuickItem *>(object);
        if (item && object->objectName() == objectName)
            return item;
        queue.append(object->children());
        if (item) {
            for (QQuickItem *child : item->childItems())
                queue.append(child);
        }
    }
    return nullptr;
}

// Unlike findItem(), this goes on after a match and also accepts objects that are not items.
QList<QObject *> findNamedObjects(QQuickWindow *window, const char *objectName)
{
    QList<QObject *> found;
    QList<QObject *> queue{window->contentItem()};
    QSet<QObject *> seen;
    while (!queue.isEmpty()) {
        QObject *o = queue.takeFirst();
        if (!o || seen.contains(o))
            continue;
        seen.insert(o);
        if (o->objectName() == QLatin1String(objectName))
            found.append(o);
        queue.append(o->children());
        if (auto *asItem = qobject_cast<QQuickItem *>(o)) {
            for (QQuickItem *child : asItem->childItems())
                queue.append(child);
        }
    }
    return found;
}

QObject *findNamedObject(QQuickWindow *window, const char *objectName)
{
    // value(0) yields null for an empty list, where indexing would be invalid.
    return findNamedObjects(window, objectName).value(0);
}

} // namespace talvora::testing
