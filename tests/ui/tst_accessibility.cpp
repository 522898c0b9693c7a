// What a screen reader gets from the real application QML: on every screen
// the tests can reach, each control a person can use has a role and a name,
// links can be pressed, nothing clickable hides behind a plain label, names
// are plain words, and only what is drawn is exposed as showing.

#include "uitestsupport.h"

#include "ui/history/historyviewmodel.h"
#include "ui/presets/preseteditorviewmodel.h"
#include "ui/presets/sections/secretssectionmodel.h"
#include "ui/presets/presetfromrepositoryviewmodel.h"
#include "ui/presets/presetlistviewmodel.h"
#include "ui/repositories/repositoriesviewmodel.h"
#include "ui/repositories/repositoryselectionviewmodel.h"

#include <QAccessible>
#include <QRegularExpression>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QTest>

#include <functional>

// A statically linked QML module needs its plugin referenced from the executable, or the linker
// may drop it and the engine would not find the module's types. The macro has to stand at global
// scope, outside the namespaces below.
Q_IMPORT_QML_PLUGIN(TalvoraPlugin)

using namespace talvora;
using namespace talvora::testing;

namespace {

// Serves two checks with opposite effects: walk demands a name for these roles, while
// checkClickables accepts them as the owner of a mouse area. Adding a role therefore tightens the
// first check and loosens the second. A plain label, StaticText, falls to the default: it needs no
// name, but a mouse area it owns is reported.
bool isInteractive(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::Link:
    case QAccessible::PageTab:
    case QAccessible::MenuItem:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown: return true;
    default: return false;
    }
}

QString describe(QAccessibleInterface *iface)
{
    // An interface need not have a QObject behind it, so the class name, object name and text each
    // have a fallback for null.
    QObject *object = iface->object();
    // The text of a password field is replaced by an ellipsis, so a failure message does not copy
    // typed content into the test log.
    return QStringLiteral("%1 (role %2, objectName \"%3\", text \"%4\")")
            .arg(object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("?"))
            .arg(int(iface->role()))
            .arg(object ? object->objectName() : QString())
            .arg(object && !iface->state().passwordEdit ? object->property("text").toString() : QStringLiteral("…"));
}

// What a screen reader announces for the element.
QString spokenName(QAccessibleInterface *iface)
{
    // The explicit name wins. The fallback below tries "text" and then "title", and a control with
    // neither comes back empty, which walk reports as "no name".
    QString name = iface->text(QAccessible::Name);
    QObject *object = iface->object();
    // A control named by its own text or title gets that name when a screen
    // reader is running from the start; here, with accessibility switched on
    // late, only explicit names are set, so the implicit one is read directly.
    if (name.isEmpty() && object && !QAccessible::isActive()) {
        name = object->property("text").toString();
        if (name.isEmpty())
            name = object->property("title").toString();
    }
    return name;
}

// Inline Markdown a screen reader would spell out: *emphasis* or `code`.
bool carriesMarkup(const QString &text)
{
    // Static, so the pattern is compiled once for the many elements walked. An asterisk opens
    // emphasis only when the next character is neither a space nor another asterisk: "2 * 3 * 4"
    // does not match, "*API_KEY*" does, and "**bold**" matches from its second asterisk. Backticks
    // need only a pair, even with nothing between them.
    static const QRegularExpression markup(QStringLiteral(R"(`[^`]*`|\*[^*\s][^*]*\*)"));
    return markup.match(text).hasMatch();
}

// Goes depth first through the accessible tree and appends what it finds to problems instead of
// stopping at the first. An invisible element is still searched for secrets and markup, and its
// children are still walked; only the name and press checks depend on visibility.
void walk(QAccessibleInterface *iface, const QStringList &secrets, QStringList &problems, int depth = 0)
{
    // The depth limit ends the recursion should an interface report one of its own ancestors as a
    // child.
    if (!iface || !iface->isValid() || depth > 200)
        return;
    // Nothing typed into a secret field reaches assistive technology.
    for (const auto kind : {QAccessible::Name, QAccessible::Description, QAccessible::Value}) {
        // Runs ahead of the visibility checks, so a secret held by a hidden element is reported
        // too. A secret inside a longer text is enough for a match. An empty entry in the list
        // would match every text.
        for (const QString &secret : secrets) {
            if (iface->text(kind).contains(secret))
                problems << QStringLiteral("tells a secret (text kind %1): ").arg(int(kind)) + describe(iface);
        }
    }
    // One snapshot of the state serves the dump and the visibility checks below.
    const QAccessible::State state = iface->state();
    // Setting this variable to any value prints the tree as it is walked, indented by two spaces
    // per level, which helps to find the element a problem line describes.
    if (qEnvironmentVariableIsSet("TALVORA_DUMP_ACCESSIBILITY"))
        qInfo().noquote() << QString(depth * 2, QLatin1Char(' ')) << iface->role() << iface->text(QAccessible::Name)
                          << (state.invisible ? "invisible" : "") << describe(iface);
    // Value is left out here, unlike in the secret check: it holds what a field contains, where a
    // backtick or an asterisk is legitimate.
    for (const auto kind : {QAccessible::Name, QAccessible::Description}) {
        if (carriesMarkup(iface->text(kind)))
            problems << QStringLiteral("markup in text kind %1: ").arg(int(kind)) + iface->text(kind);
    }
    // A password field is named like any other field; only its content stays hidden.
    if (!state.invisible && state.passwordEdit && iface->text(QAccessible::Name).trimmed().isEmpty())
        problems << QStringLiteral("password field without a name: ") + describe(iface);
    // An editable password field passes through here as well. For it spokenName may fall back on
    // the "text" property, which is its content, so the check above reads the explicit name alone.
    if (!state.invisible && isInteractive(iface->role())) {
        if (spokenName(iface).trimmed().isEmpty())
            problems << QStringLiteral("no name: ") + describe(iface);
        // A link without this action can be found by a screen reader but not opened through it.
        if (iface->role() == QAccessible::Link) {
            QAccessibleActionInterface *actions = iface->actionInterface();
            if (!actions || !actions->actionNames().contains(QAccessibleActionInterface::pressAction()))
                problems << QStringLiteral("link without a press action: ") + describe(iface);
        }
    }
    for (int i = 0; i < iface->childCount(); ++i)
        walk(iface->child(i), secrets, problems, depth + 1);
}

// A visible mouse area must sit inside something a screen reader can press.
void checkClickables(QQuickItem *item, QStringList &problems)
{
    // isVisible() gives the effective visibility, which includes the ancestors, so nothing below a
    // hidden item can be visible and the branch ends here.
    if (!item->isVisible())
        return;
    // The class behind MouseArea is private to Qt Quick, so it is recognised by its class name and
    // not by a cast. A disabled area takes no clicks and is passed over.
    if (item->isEnabled() && qstrcmp(item->metaObject()->className(), "QQuickMouseArea") == 0) {
        QAccessibleInterface *owner = nullptr;
        // The search starts at the area itself and stops at the nearest item with an accessible
        // interface, whatever its role. An area inside a label inside a button is thus owned by
        // the label, and reported, because the label is what a screen reader meets there.
        for (QQuickItem *up = item; up && !owner; up = up->parentItem())
            owner = QAccessible::queryAccessibleInterface(up);
        if (!owner || !isInteractive(owner->role()))
            problems << QStringLiteral("clickable but not a control: ")
                            + (owner ? describe(owner) : QStringLiteral("no accessible owner"));
    }
    for (QQuickItem *child : item->childItems())
        checkClickables(child, problems);
}

// Joins two views of the same window: the accessible tree, as a screen reader walks it, and the
// item tree, which also holds mouse areas without an interface. An element reached by several
// routes gives identical lines, so duplicates are dropped; the order of first appearance stays.
QStringList accessibilityProblems(QQuickWindow *window, const QStringList &secrets)
{
    QStringList problems;
    walk(QAccessible::queryAccessibleInterface(window), secrets, problems);
    checkClickables(window->contentItem(), problems);
    problems.removeDuplicates();
    return problems;
}

// Other tests rely on these values. The secret's value is in the list everyControlIsNamed searches
// for, so the two strings must change together or that check looks for text no screen holds. The
// single secret is what makes presetRowsSayWhatTheyCount expect "1 secreto".
SecretSet samplePreset()
{
    SecretSet set;
    set.name = QStringLiteral("Producción");
    set.secrets = {SecretItem{QUuid::createUuid(), QStringLiteral("API_KEY"), QStringLiteral("sk_liveSecretValue")}};
    set.repositories = {QStringLiteral("acme/api"), QStringLiteral("acme/web")};
    return set;
}

// Builds the end state of an upload by hand, so the progress sheet can be shown without contacting
// a server. The one result line is either created or failed with a message.
RepositoryUpload finishedUpload(const QString &repository, bool failed)
{
    RepositoryUpload upload;
    upload.repository = repository;
    UploadResult line;
    line.id = QUuid::createUuid();
    line.name = QStringLiteral("API_KEY");
    line.status = failed ? UploadResult::Status::failed(QStringLiteral("Permiso denegado (403)."))
                         : UploadResult::Status::created();
    upload.results = {line};
    return upload;
}

// The id is derived from the name, so repositories with different names get ids without a counter
// to pass around. The owner is the part before the slash: "acme" for "acme/repo-07".
Repository listed(const QString &fullName)
{
    Repository r;
    r.id = qHash(fullName);
    r.fullName = fullName;
    r.owner.login = fullName.section(u'/', 0, 0);
    return r;
}

// acme/repo-01 … acme/repo-NN
QList<Repository> numberedRepositories(int count)
{
    QList<Repository> repositories;
    // Two digits with a leading zero, so 7 becomes "07". The search for "repo-07" then finds one
    // row, whereas an unpadded "repo-1" would also match "repo-10". Counts up to 99 keep the
    // width.
    for (int i = 1; i <= count; ++i)
        repositories.append(listed(QStringLiteral("acme/repo-%1").arg(i, 2, 10, QLatin1Char('0'))));
    return repositories;
}

QList<SecretSet> numberedPresets(int count)
{
    QList<SecretSet> sets;
    for (int i = 1; i <= count; ++i) {
        SecretSet set = samplePreset();
        // The presets are copies of one sample, so an own id and name keep them apart. Preset i
        // sits at index i - 1: at(6) is "Preset 07", which the deletion row relies on.
        set.id = QUuid::createUuid();
        set.name = QStringLiteral("Preset %1").arg(i, 2, 10, QLatin1Char('0'));
        sets.append(set);
    }
    return sets;
}

// Elements a screen reader finds showing inside `list`, with their names,
// and the ones among them lying outside the list's part of the screen.
struct Showing
{
    QStringList names; // of the rows so named, or of every element
    // Filled only when a row name is given; a search over every element does not look at
    // positions.
    QStringList offScreen;
};

// Starts from the window, not from the list, so an invisible ancestor hides what lies below it, as
// it would for a screen reader. Here an invisible element ends the branch, unlike in walk.
// Elements outside the list are passed through but not collected.
void collectShowing(QAccessibleInterface *iface, QQuickItem *list, const QString &rowName, Showing &showing)
{
    if (!iface || !iface->isValid() || iface->state().invisible)
        return;
    auto *item = qobject_cast<QQuickItem *>(iface->object());
    if (item && list->isAncestorOf(item)) {
        // Accessible rectangles are in screen coordinates, so the list's own rectangle is taken
        // from item to scene to screen before the two are compared.
        const QRectF sceneRect = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
        const QRect onScreen(list->window()->mapToGlobal(sceneRect.topLeft().toPoint()), sceneRect.size().toSize());
        const QRect rect = iface->rect();
        // Without a row name the name of each element in the list is kept, empty ones included,
        // which lets a test look for the label inside a row.
        if (rowName.isEmpty()) {
            showing.names << iface->text(QAccessible::Name);
        } else if (item->objectName() == rowName) {
            // A row cut by the list's edge still intersects it and passes; only one wholly outside
            // is reported. Its name is collected in both cases.
            if (!rect.intersects(onScreen))
                showing.offScreen << describe(iface);
            showing.names << iface->text(QAccessible::Name);
        }
    }
    for (int i = 0; i < iface->childCount(); ++i)
        collectShowing(iface->child(i), list, rowName, showing);
}

// The visible item so named: the browser tab keeps its own list while hidden.
QQuickItem *visibleNamedItem(QQuickItem *root, const QString &objectName)
{
    // Leaving out the whole hidden subtree matters because the repository browser and the
    // repository selection both name their list "catalogueList"; a search by name alone could
    // return the hidden one.
    if (!root->isVisible())
        return nullptr;
    if (root->objectName() == objectName)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = visibleNamedItem(child, objectName))
            return found;
    }
    return nullptr;
}

using Setup = std::function<void(UiHarness &)>;
using Drive = std::function<void(UiHarness &, QQuickWindow *)>;

// A repository to take a preset from, with one part GitHub refuses to show.
test::TestGitHubServer &sourceServer()
{
    // Static, so the server starts on first use and stays up until the process ends. The rows for
    // both window sizes share it, and the check below keeps the repository from being set up
    // twice.
    static test::TestGitHubServer server;
    if (!server.isRunning()) {
        server.start();
        server.addRepository("acme/app");
        server.setSecret("acme/app", test::SecretDestination::Actions, "API_KEY", "x");
        server.setVariable("acme/app", "REGION", "eu-west-1");
        // The refusal concerns this one path, so the remaining parts of the repository can still
        // be read and the checklist shows both kinds.
        server.injectStatus("GET", "/repos/acme/app/pages", 403);
    }
    return server;
}

// The sheet of "Crear preset desde un repositorio…", over the preset list.
PresetFromRepositoryViewModel *openFromRepository(QQuickWindow *window)
{
    findInTree<PresetListViewModel>(window)->setProperty("showFromRepository", true);
    // The sheet needs a turn of the event loop to be built; its view model cannot be found in the
    // tree before that.
    QTest::qWait(400);
    return findInTree<PresetFromRepositoryViewModel>(window);
}

} // namespace

// A slot ending in _data supplies the rows for the slot of the same name, which Qt Test runs once
// per row. Each run builds its own harness, engine and window; the server in sourceServer is what
// rows share.
class TestAccessibility : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { prepareQuick(); }

    void everyControlIsNamed_data();
    void everyControlIsNamed();
    void linksOpenThroughTheirPressAction();
    void repositoryScreensAreNamed_data();
    void repositoryScreensAreNamed();
    void onlyDrawnRowsAreShowing_data();
    void onlyDrawnRowsAreShowing();
    void presetRowsSayWhatTheyCount();
};

// A row is a window size and two steps around the start of the application: setup fills the stores
// beforehand, drive brings the shown window to the screen under test. To cover another screen, add
// a row inside the loop so that both sizes are tested.
void TestAccessibility::everyControlIsNamed_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<Drive>("drive");
    const Setup offline = storeTokenWithOfflineServer;
    const Setup withPreset = [](UiHarness &h) {
        storeTokenWithOfflineServer(h);
        // The preset goes into the store before h.start(), so the application loads it as saved
        // data; the drives below then read its id back from the state.
        h.store.items.insert(SecretSetsAccount, encodePresets({samplePreset()}));
    };
    const Drive nothing = [](UiHarness &, QQuickWindow *) {};

    // Each screen on a phone and on a wide window.
    for (const QSize &size : {QSize(390, 844), QSize(1280, 800)}) {
        // The width is part of the row name because the same screens are added for both sizes and
        // the names have to differ.
        QTest::addRow("%s, %d px", "onboarding", size.width()) << size << Setup([](UiHarness &) {}) << nothing;
        QTest::addRow("%s, %d px", "onboarding with an error", size.width())
                << size << Setup([](UiHarness &) {}) << Drive([](UiHarness &, QQuickWindow *w) {
                       QObject *form = findItem(w, "connectionSections")->property("model").value<QObject *>();
                       // This token is in the secret list of everyControlIsNamed. It is typed in
                       // before submit, so the error state is checked with a token still in the
                       // form.
                       form->setProperty("token", QStringLiteral("ghp_typedSecretToken"));
                       // The space makes this an invalid host, so submitting leaves the form on
                       // screen with its error.
                       form->setProperty("serverURL", QStringLiteral("bad host"));
                       QMetaObject::invokeMethod(form, "submit");
                   });
        QTest::addRow("%s, %d px", "preset list, empty", size.width()) << size << offline << nothing;
        QTest::addRow("%s, %d px", "preset list", size.width()) << size << withPreset << nothing;
        QTest::addRow("%s, %d px", "repositories tab", size.width())
                << size << offline
                << Drive([](UiHarness &, QQuickWindow *w) { findItem(w, "tabBar")->setProperty("currentIndex", 1); });
        QTest::addRow("%s, %d px", "deletion confirmation", size.width())
                << size << withPreset << Drive([](UiHarness &h, QQuickWindow *w) {
                       findInTree<PresetListViewModel>(w)->requestDeletion(
                               uuidText(h.state->secretSets().constFirst().id));
                   });
        QTest::addRow("%s, %d px", "settings", size.width())
                << size << offline << Drive([](UiHarness &, QQuickWindow *w) {
                       findInTree<PresetListViewModel>(w)->setShowSettings(true);
                   });
        QTest::addRow("%s, %d px", "apply progress", size.width())
                << size << withPreset << Drive([](UiHarness &h, QQuickWindow *) {
                       const SecretSet set = h.state->secretSets().constFirst();
                       // The engine is given its finished state before the sheet opens. One
                       // repository succeeds and the other fails, so both kinds of result are on
                       // screen for the check.
                       h.state->uploadEngine().setUploadSetID(set.id);
                       h.state->uploadEngine().setUploadSetName(set.name);
                       h.state->uploadEngine().setUploads({finishedUpload(QStringLiteral("acme/api"), false),
                                                           finishedUpload(QStringLiteral("acme/web"), true)});
                       h.services->navigation()->setShowUploadSheet(true);
                   });
        QTest::addRow("%s, %d px", "preset editor", size.width())
                << size << withPreset << Drive([](UiHarness &h, QQuickWindow *) {
                       h.services->navigation()->setPath({Route::set(h.state->secretSets().constFirst().id)});
                   });
        // The editor's sheets and dialogs, over a preset whose secret value must
        // never be spoken.
        const auto openEditor = [](UiHarness &h, QQuickWindow *w) {
            h.services->navigation()->setPath({Route::set(h.state->secretSets().constFirst().id)});
            // The editor page has to be built before its view model can be found, and the callers
            // use the returned pointer at once.
            QTest::qWait(400);
            return findInTree<PresetEditorViewModel>(w);
        };
        // The drives run long after this function has returned, so [=] copies openEditor into
        // them; a reference to this local would dangle.
        QTest::addRow("%s, %d px", "secret editor, existing", size.width())
                << size << withPreset << Drive([=](UiHarness &h, QQuickWindow *w) {
                       // Opens the secret that already has a value, so this is the row where a
                       // password field could give away "sk_liveSecretValue".
                       openEditor(h, w)->section<SecretsSectionModel>()->edit(
                               uuidText(h.state->secretSets().constFirst().secrets.constFirst().id));
                   });
        QTest::addRow("%s, %d px", "secret editor, new", size.width())
                << size << withPreset << Drive([=](UiHarness &h, QQuickWindow *w) {
                       openEditor(h, w)->section<SecretsSectionModel>()->add();
                   });
        QTest::addRow("%s, %d px", "import sheet", size.width())
                << size << withPreset
                << Drive([=](UiHarness &h, QQuickWindow *w) { openEditor(h, w)->setShowImport(true); });
        QTest::addRow("%s, %d px", "apply confirmation", size.width())
                << size << withPreset
                << Drive([=](UiHarness &h, QQuickWindow *w) { openEditor(h, w)->requestApply(); });
        QTest::addRow("%s, %d px", "problem alert", size.width())
                << size << withPreset
                << Drive([=](UiHarness &h, QQuickWindow *w) { openEditor(h, w)->setShowProblems(true); });
        QTest::addRow("%s, %d px", "repository selection", size.width())
                << size << withPreset << Drive([](UiHarness &h, QQuickWindow *) {
                       const QUuid id = h.state->secretSets().constFirst().id;
                       // Two routes: the preset's editor lies below and the repository selection
                       // on top, as when a user arrives from the editor.
                       h.services->navigation()->setPath({Route::set(id), Route::repositories(id)});
                   });
        // The Historial over a journal of three runs, a run open, a restore asked.
        const auto openHistory = [](UiHarness &h, QQuickWindow *w) {
            // The journal is opened and filled before the page is pushed, so the page is built
            // over the sample runs. The sample is returned with the view model because its ids are
            // needed to pick a run or a line.
            h.openJournal();
            const SampleJournal sample = fillSampleJournal(h.state->journal(), h.clock.time);
            h.services->navigation()->setPath({Route::history()});
            QTest::qWait(400);
            auto *history = findInTree<HistoryViewModel>(w);
            return std::pair(history, sample);
        };
        QTest::addRow("%s, %d px", "history", size.width())
                << size << offline << Drive([=](UiHarness &h, QQuickWindow *w) { openHistory(h, w); });
        QTest::addRow("%s, %d px", "history run", size.width())
                << size << offline << Drive([=](UiHarness &h, QQuickWindow *w) {
                       const auto [history, sample] = openHistory(h, w);
                       history->selectRun(sample.applyRun);
                   });
        QTest::addRow("%s, %d px", "history restore confirmation", size.width())
                << size << offline << Drive([=](UiHarness &h, QQuickWindow *w) {
                       const auto [history, sample] = openHistory(h, w);
                       // The line to restore belongs to this run, so the run is selected first and
                       // the confirmation opens over it.
                       history->selectRun(sample.applyRun);
                       history->requestRestore(sample.variableLine);
                   });
        QTest::addRow("%s, %d px", "preset from a repository", size.width())
                << size << offline << Drive([](UiHarness &h, QQuickWindow *w) {
                       // The server is offline in this row, so the repository is put into the
                       // state by hand to give the sheet something to list.
                       h.state->setRepositories({Repository{
                               1, QStringLiteral("acme/app"), false, {QStringLiteral("acme")}, std::nullopt}});
                       openFromRepository(w);
                   });
        QTest::addRow("%s, %d px", "preset from a repository, checklist", size.width())
                << size << Setup([](UiHarness &h) {
                       // The checklist is filled from real answers, so this row points the
                       // application at the local test server instead of the offline one.
                       // sourceServer() is called when the setup runs, so the server is not
                       // started while the rows are only being listed.
                       h.store.items.insert(TokenAccount, QByteArray(test::kDefaultTestToken));
                       h.preferences.values.insert(QStringLiteral("settings"),
                                                   encodeSettings({QString::fromStdString(sourceServer().baseURL()),
                                                                   QString(), QStringLiteral("mona-dev")}));
                   })
                << Drive([](UiHarness &, QQuickWindow *w) {
                       PresetFromRepositoryViewModel *vm = openFromRepository(w);
                       // The checking macros return from this lambda only. On a failure the test
                       // is already marked as failed, but everyControlIsNamed goes on to look for
                       // problems in whatever is on screen.
                       QVERIFY(vm);
                       vm->choose(QStringLiteral("acme/app"));
                       QTRY_COMPARE(vm->step(), QStringLiteral("checklist"));
                   });
        QTest::addRow("%s, %d px", "storage alert", size.width())
                << size << offline << Drive([](UiHarness &h, QQuickWindow *) {
                       h.state->setStorageError(QStringLiteral("El Llavero no respondió (-25308)."));
                   });
    }
}

void TestAccessibility::everyControlIsNamed()
{
    QFETCH(QSize, size);
    QFETCH(Setup, setup);
    QFETCH(Drive, drive);
    // The harness is declared before the engine and so is destroyed after it: the QML goes away
    // while the objects it uses still exist.
    UiHarness h;
    setup(h);
    h.start();
    QQmlApplicationEngine engine;
    QQuickWindow *window = showMainWindow(engine, h, size);
    QVERIFY(window);
    drive(h, window);
    QTest::qWait(500); // pages pushed, sheets and dialogs open
    // The offscreen platform has no accessibility bridge; announcing activation
    // makes the controls that exist now set up their roles and names, as they
    // do when a screen reader starts.
    QAccessible::setActive(true);

    // One list for every row: the first token is typed by the onboarding error row and the last
    // value comes from samplePreset. A row that puts a new secret on screen has to add it here.
    const QStringList problems =
            accessibilityProblems(window,
                                  {QStringLiteral("ghp_typedSecretToken"), QStringLiteral("ghp_stored"),
                                   QStringLiteral("sk_liveSecretValue")});
    // Joining the lines lets one failed run show every problem on the screen.
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

void TestAccessibility::linksOpenThroughTheirPressAction()
{
    // No token is stored, so the application starts with the onboarding screen, where these links
    // are.
    UiHarness h;
    h.start();
    QQmlApplicationEngine engine;
    QQuickWindow *window = loadMainWindow(engine, h);
    QVERIFY(window);
    QAccessible::setActive(true);
    for (const char *name : {"fineGrainedLink", "classicLink"}) {
        QAccessibleInterface *link = QAccessible::queryAccessibleInterface(findItem(window, name));
        QVERIFY(link);
        // Either role will do, since both can be pressed; the link's name is the failure message
        // because the loop runs the same check twice.
        QVERIFY2(link->role() == QAccessible::Link || link->role() == QAccessible::Button, name);
        QVERIFY(link->actionInterface());
        // Presses the link as assistive technology does, with no mouse event, so a link that
        // reacts only to clicks would leave the count below short.
        link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
    QTRY_COMPARE(h.urlOpener.opened.size(), 2);
    // The links are pressed in the order of the loop, so the first address belongs to
    // "fineGrainedLink".
    QVERIFY(h.urlOpener.opened.at(0).toString().contains(QLatin1String("personal-access-tokens")));
}

void TestAccessibility::repositoryScreensAreNamed_data()
{
    QTest::addColumn<QString>("link");
    // An empty link means the test stays on the settings page; the other rows follow the named
    // link from there.
    QTest::newRow("repository settings") << QString();
    QTest::newRow("branch pull") << QStringLiteral("branchPullLink");
    QTest::newRow("empty commit") << QStringLiteral("emptyCommitLink");
}

void TestAccessibility::repositoryScreensAreNamed()
{
    QFETCH(QString, link);
    // Declared before the harness, so the server outlives the application that talks to it.
    test::TestGitHubServer server;
    server.start();
    server.addRepository("acme/tools");
    server.addBranch("acme/tools", "dev");
    test::PagesState pages;
    pages.sourceBranch = "main";
    server.setPages("acme/tools", pages);
    UiHarness h;
    h.store.items.insert(TokenAccount, QByteArray(test::kDefaultTestToken));
    // The server's port is known only once it runs, so the settings are written after
    // server.start(), and before h.start(), which reads them.
    h.preferences.values.insert(
            SettingsKey, encodeSettings({QString::fromStdString(server.baseURL()), QString(), QStringLiteral("mona")}));
    h.start();
    QQmlApplicationEngine engine;
    QQuickWindow *window = loadRepositoryStackWindow(engine, h);
    QVERIFY(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QQuickItem *page = openRepositorySettings(window, QStringLiteral("acme/tools"));
    QVERIFY(page);
    // The page fills from server answers. Checking before the site link shows would examine a
    // half-loaded page and could miss controls.
    QTRY_VERIFY(findNamedItem(page, QStringLiteral("siteLink"))->isVisible());
    if (!link.isEmpty()) {
        // The signal is invoked by name, so the link need not be scrolled into view or hit at a
        // position.
        QVERIFY(QMetaObject::invokeMethod(findNamedItem(page, link), "clicked"));
        // Each target page has one of these buttons, so a single condition tells for both rows
        // that the page has opened.
        QTRY_VERIFY(findNamedItem(window->contentItem(), QStringLiteral("pullButton"))
                    || findNamedItem(window->contentItem(), QStringLiteral("createButton")));
    }
    QTest::qWait(500);
    QAccessible::setActive(true);
    const QStringList problems = accessibilityProblems(window, {QString::fromLatin1(test::kDefaultTestToken)});
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

// Each row names the list to look in, the objectName of its rows and the row names expected. The
// narrowed and deletion rows give an exact answer, because rows drawn earlier must stop showing
// once they are filtered out or removed.
void TestAccessibility::onlyDrawnRowsAreShowing_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<Drive>("drive");
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QStringList>("expected"); // empty: any rows, as long as they are on screen

    // More rows than the phone window holds, so some are never drawn.
    const Setup withPreset = [](UiHarness &h) {
        storeTokenWithOfflineServer(h);
        h.store.items.insert(SecretSetsAccount, encodePresets({samplePreset()}));
    };
    const auto openSelection = [](UiHarness &h) {
        // The repositories are set before the page is opened, so it starts with more rows than
        // fit. Forty two-digit names also leave one match for "repo-07".
        h.state->setRepositories(numberedRepositories(40));
        const QUuid id = h.state->secretSets().constFirst().id;
        h.services->navigation()->setPath({Route::set(id), Route::repositories(id)});
    };
    const auto openBrowser = [](UiHarness &h, QQuickWindow *w) {
        h.state->setRepositories(numberedRepositories(40));
        findItem(w, "tabBar")->setProperty("currentIndex", 1);
    };
    // Takes a meta-object, so one helper serves both view models; each is reached through its
    // "query" property.
    const auto narrow = [](QQuickWindow *w, const QMetaObject &type) {
        QTest::qWait(300); // every first-screen row drawn before the search
        findInTree(w, type)->setProperty("query", QStringLiteral("repo-07"));
    };
    const QStringList anyRows;
    const QStringList oneMatch{QStringLiteral("acme/repo-07")};

    QTest::newRow("repository selection")
            << withPreset << Drive([=](UiHarness &h, QQuickWindow *) { openSelection(h); })
            << QByteArray("catalogueList") << QStringLiteral("selectionRow") << anyRows;
    QTest::newRow("repository selection, narrowed") << withPreset << Drive([=](UiHarness &h, QQuickWindow *w) {
        openSelection(h);
        narrow(w, RepositorySelectionViewModel::staticMetaObject);
    }) << QByteArray("catalogueList") << QStringLiteral("selectionRow")
                                                    << oneMatch;
    QTest::newRow("repository browser") << Setup(storeTokenWithOfflineServer) << Drive(openBrowser)
                                        << QByteArray("catalogueList") << QStringLiteral("repositoryLink") << anyRows;
    QTest::newRow("repository browser, narrowed")
            << Setup(storeTokenWithOfflineServer) << Drive([=](UiHarness &h, QQuickWindow *w) {
                   openBrowser(h, w);
                   narrow(w, RepositoriesViewModel::staticMetaObject);
               })
            << QByteArray("catalogueList") << QStringLiteral("repositoryLink") << oneMatch;
    QTest::newRow("preset list") << Setup([](UiHarness &h) {
        storeTokenWithOfflineServer(h);
        h.store.items.insert(SecretSetsAccount, encodePresets(numberedPresets(30)));
    }) << Drive([](UiHarness &, QQuickWindow *) {})
                                 << QByteArray("presetList") << QStringLiteral("setRow") << anyRows;
    QTest::newRow("preset list, after deletions") << Setup([](UiHarness &h) {
        storeTokenWithOfflineServer(h);
        h.store.items.insert(SecretSetsAccount, encodePresets(numberedPresets(30)));
    }) << Drive([](UiHarness &h, QQuickWindow *) {
        // Lets the first rows be drawn before the presets go, or there would be no old rows that
        // could wrongly remain showing.
        QTest::qWait(300);
        // Index 6 is the seventh preset, "Preset 07". The new list replaces the whole state, so
        // the other 29 are deleted in one step.
        h.state->setSecretSets({h.state->secretSets().at(6)});
    }) << QByteArray("presetList") << QStringLiteral("setRow")
                                                  << QStringList{QStringLiteral("Preset 07")};
    // A run of 60 lines, newest open: only the lines drawn are showing.
    QTest::newRow("history lines") << Setup(storeTokenWithOfflineServer) << Drive([](UiHarness &h, QQuickWindow *) {
        h.openJournal();
        Journal &journal = h.state->journal();
        JournalRun run;
        run.startedAt = h.clock.time;
        run.presetName = QStringLiteral("Carga");
        // The id returned here ties the 60 lines and the end of the run together. The run is ended
        // before the route to the latest run is opened.
        const qint64 id = journal.beginRun(run);
        for (int i = 0; i < 60; ++i) {
            JournalLine line;
            line.at = h.clock.time;
            line.repository = QStringLiteral("acme/repo-%1").arg(i, 2, 10, QLatin1Char('0'));
            line.what = JournalLine::What::variable;
            line.name = QStringLiteral("REGION");
            line.outcome = JournalLine::Outcome::created;
            journal.record(id, line);
        }
        journal.endRun(id);
        h.services->navigation()->setPath({Route::latestRun()});
    }) << QByteArray("historyLines")
                                   << QStringLiteral("historyLineRow") << anyRows;
}

void TestAccessibility::onlyDrawnRowsAreShowing()
{
    QFETCH(Setup, setup);
    QFETCH(Drive, drive);
    QFETCH(QByteArray, list);
    QFETCH(QString, row);
    QFETCH(QStringList, expected);
    UiHarness h;
    setup(h);
    h.start();
    QQmlApplicationEngine engine;
    QQuickWindow *window = showMainWindow(engine, h);
    QVERIFY(window);
    // Announced before the drive, the reverse of everyControlIsNamed: searches and deletions then
    // change the list with accessibility already announced, as under a running screen reader.
    QAccessible::setActive(true);
    drive(h, window);
    QTest::qWait(500);

    QQuickItem *listItem = visibleNamedItem(window->contentItem(), QString::fromLatin1(list));
    QVERIFY(listItem);
    Showing showing;
    collectShowing(QAccessible::queryAccessibleInterface(window), listItem, row, showing);
    QVERIFY2(showing.offScreen.isEmpty(), qPrintable(showing.offScreen.join(QLatin1Char('\n'))));
    // With no expected names a single showing row is enough, which keeps an empty list from
    // passing. Otherwise names, number and order must agree, so one leftover row fails the test.
    if (expected.isEmpty())
        QVERIFY(!showing.names.isEmpty());
    else
        QCOMPARE(showing.names, expected);
}

// The secret count of a preset row is read with its noun, singular for one.
void TestAccessibility::presetRowsSayWhatTheyCount()
{
    // The sample has one secret, and the three added to the second preset make four, so the
    // singular and the plural are both on screen.
    SecretSet one = samplePreset();
    SecretSet four = samplePreset();
    four.id = QUuid::createUuid();
    four.name = QStringLiteral("Staging");
    for (const char *name : {"DB_URL", "TOKEN", "REGION"})
        four.secrets.append(SecretItem{QUuid::createUuid(), QString::fromLatin1(name), QStringLiteral("x")});
    UiHarness h;
    storeTokenWithOfflineServer(h);
    h.store.items.insert(SecretSetsAccount, encodePresets({one, four}));
    h.start();
    QQmlApplicationEngine engine;
    QQuickWindow *window = showMainWindow(engine, h);
    QVERIFY(window);
    QTest::qWait(300);
    QAccessible::setActive(true);

    Showing showing;
    // An empty row name collects every element in the list, because the count is read from a label
    // inside the row and not from the row itself.
    collectShowing(QAccessible::queryAccessibleInterface(window), findItem(window, "presetList"), QString(), showing);
    // contains() on a string list compares whole entries, so "1 secretos" or a bare "1" would not
    // pass.
    QVERIFY2(showing.names.contains(QStringLiteral("1 secreto")), qPrintable(showing.names.join(u'|')));
    QVERIFY2(showing.names.contains(QStringLiteral("4 secretos")), qPrintable(showing.names.join(u'|')));
}

// The class is declared with Q_OBJECT in a .cpp file, so its generated .moc has to be included
// below; without it the test would not link.
QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
