// The real application QML, offscreen: it loads without a single QML warning
// and shows onboarding or the tabs, and a user can connect through the form.

#include "uitestsupport.h"

#include "ui/repositories/branchtoolviewmodels.h"
#include "ui/history/historyviewmodel.h"
#include "ui/connection/connectionsectionsmodel.h"
#include "ui/presets/preseteditorviewmodel.h"
#include "ui/presets/presetfromrepositoryviewmodel.h"
#include "ui/presets/presetlistviewmodel.h"
#include "ui/repositories/repositoriesviewmodel.h"
#include "ui/repositories/repositoryselectionviewmodel.h"
#include "ui/repositories/repositorysettingsviewmodel.h"
#include "ui/presets/secreteditorviewmodel.h"
#include "ui/connection/settingsviewmodel.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QPointer>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <functional>
#include <utility>

// Runs the application's QML in process and drives it with synthetic mouse and key events or
// through its view-models. Results are read back from items found by objectName, from the
// harness's state, and from what a test GitHub server recorded. A screen test puts the stored
// token, settings and presets in place before h.start(), then loads the window; the warning
// collector is the only mutable object the tests share. Pages, sheets and dialogs are animated, so
// a test waits on busy, opened or visible, or pauses briefly, before sending the next input. After
// each test, cleanup() fails it if any warning was logged.
Q_IMPORT_QML_PLUGIN(TalvoraPlugin)

using namespace talvora;
using namespace talvora::testing;

namespace {

QQuickItem *item(QQuickWindow *window, const char *objectName)
{
    // The match may be hidden: tests call isVisible() on the result to show that an existing item
    // is off screen, and use !item(...) when the item must not have been created at all. Use
    // visibleItem() when several pages carry the same name.
    return findItem(window, objectName);
}

// Types ASCII text into whatever has the keyboard focus.
void typeText(QQuickWindow *window, const QString &text)
{
    // One press and release is sent per character, so bindings and checks run on each intermediate
    // text: "acme" passes through "a", "ac" and "acm". toLatin1() turns a character outside
    // Latin-1 into a zero, so accented Latin-1 letters are the limit of what can be passed here.
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

// False covers two cases, no such item yet and an item that is hidden, which lets QTRY_VERIFY poll
// it while a page is still being created. isVisible() is the effective visibility, so a hidden
// ancestor makes it false too.
bool shown(QQuickWindow *window, const char *objectName)
{
    QQuickItem *found = item(window, objectName);
    return found && found->isVisible();
}

// Every visible item with this name, in tree order (a tab or page that is
// not on screen is not visible).
QList<QQuickItem *> visibleItems(QQuickWindow *window, const char *objectName)
{
    QList<QQuickItem *> found;
    // A queue walks the tree level by level: a match near the root comes before a deeper one, and
    // siblings keep their childItems() order. Tests that take the first or last match depend on
    // this order.
    QList<QQuickItem *> queue{window->contentItem()};
    while (!queue.isEmpty()) {
        QQuickItem *next = queue.takeFirst();
        // Skipping the item also skips everything below it. Nothing is lost, since a child of an
        // invisible item is itself not effectively visible.
        if (!next->isVisible())
            continue;
        if (next->objectName() == QLatin1String(objectName))
            found.append(next);
        queue.append(next->childItems());
    }
    return found;
}

// Null while nothing with this name is on screen, so the same call serves as a condition to poll
// and, negated, as a check that something has gone.
QQuickItem *visibleItem(QQuickWindow *window, const char *objectName)
{
    const QList<QQuickItem *> found = visibleItems(window, objectName);
    return found.isEmpty() ? nullptr : found.constFirst();
}

// For popups, dialogs and menus, which are QObjects rather than items and so cannot be reached by
// walking childItems(). Their state is read through properties such as "opened" and "visible".
QObject *object(QQuickWindow *window, const char *objectName)
{
    return findNamedObject(window, objectName);
}

// A named item inside a popup's content.
QQuickItem *inPopup(QQuickWindow *window, const char *popupName, const char *objectName)
{
    // A popup draws its content in a separate item, held by its contentItem property, so the
    // search starts there. A missing popup, missing content or missing name each gives null
    // instead of a crash, and click() then reports it.
    QObject *popup = object(window, popupName);
    auto *content = popup ? popup->property("contentItem").value<QQuickItem *>() : nullptr;
    return content ? content->findChild<QQuickItem *>(QLatin1String(objectName)) : nullptr;
}

// A property of the first item so named, or an invalid value while there is
// none (a list creates its rows at its next layout).
QVariant propertyOf(QQuickWindow *window, const char *objectName, const char *property)
{
    // The item is looked up again at each call, so a QTRY_COMPARE around this follows a list that
    // replaces its delegates. An invalid value converts to an empty string, which fails the
    // comparison and lets the polling go on.
    QQuickItem *found = findItem(window, objectName);
    return found ? found->property(property) : QVariant();
}

void click(QQuickWindow *window, QQuickItem *target)
{
    // QVERIFY returns from this helper only: a null target is recorded as a failure, but the
    // calling test carries on with its next line.
    QVERIFY(target);
    const QPointF centre(target->width() / 2, target->height() / 2);
    // QTest wants window coordinates, so the item's own centre is mapped to the scene. A 100 by 40
    // item placed at (20, 200) is clicked at (70, 220). The click goes to whatever lies on top
    // there, so an item still moving or covered by a popup would not receive it.
    QTest::mouseClick(window, Qt::LeftButton, {}, target->mapToScene(centre).toPoint());
}

// What a screen reader is told about an item.
QString accessibleName(QQuickItem *target)
{
    // The placeholder text keeps an item without an accessible interface distinct from one whose
    // name is empty, and it shows up in the failure message.
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(target);
    return a ? a->text(QAccessible::Name) : QStringLiteral("<no interface>");
}

// False stands for unchecked and also for an item without an interface. Where a test expects false
// it reads accessibleName() as well, which tells the two apart.
bool accessibleChecked(QQuickItem *target)
{
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(target);
    return a && a->state().checked;
}

// The delegates of the catalogue list on screen, one per result, in order,
// once the list has laid them out (a removed delegate may linger until then).
QList<QQuickItem *> catalogueRows(QQuickWindow *window)
{
    QList<QQuickItem *> rows;
    // An empty result while the list is not on screen lets callers poll on the size. The visible
    // list is taken because more than one page may hold a list with this name.
    QQuickItem *list = visibleItem(window, "catalogueList");
    if (!list)
        return rows;
    // The loop runs over the model's rows, but itemAtIndex gives null for a row whose delegate has
    // not been created. In a long list the result is therefore only the part near the viewport,
    // while for the three-row catalogues here it is the whole list.
    for (int i = 0; i < list->property("count").toInt(); ++i) {
        QQuickItem *row = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, i));
        // A delegate must carry the index it was asked for. One that still reports its old
        // position after the model changed is left out, so the list comes back short and a QTRY on
        // its size waits for the next layout.
        if (row && row->property("index").toInt() == i)
            rows.append(row);
    }
    return rows;
}

// The name is compared exactly, letter case included. Null means that no created row has this
// name, which is also the answer for a row too far from the viewport to have a delegate.
QQuickItem *rowFor(QQuickWindow *window, const QString &fullName)
{
    for (QQuickItem *row : catalogueRows(window)) {
        if (row->property("fullName").toString() == fullName)
            return row;
    }
    return nullptr;
}

// A catalogue entry as GitHub would list it, for tests that fill the state without a server.
// Fields not set here keep their defaults.
Repository listed(const QString &fullName, bool isPrivate)
{
    Repository r;
    // Derived from the name, so that different names get different ids in practice and the same
    // name gets the same one each time.
    r.id = qHash(fullName);
    r.fullName = fullName;
    r.isPrivate = isPrivate;
    // The owner is the part before the slash: "acme/tool" gives "acme".
    r.owner.login = fullName.section(u'/', 0, 0);
    return r;
}

// Fills the onboarding form by keyboard and presses "Conectar".
void connectThroughForm(QQuickWindow *window, const QString &server, const QString &token)
{
    QQuickItem *serverField = item(window, "serverField");
    // Focus is forced rather than clicked, so the field need not be free of overlays. SelectAll
    // then makes the first typed character replace what the field holds; without it the address
    // would be appended to the server the form starts with.
    serverField->forceActiveFocus();
    QTest::keySequence(window, QKeySequence::SelectAll);
    typeText(window, server);
    item(window, "tokenField")->forceActiveFocus();
    QTest::keySequence(window, QKeySequence::SelectAll);
    typeText(window, token);
    // The account field is left as it is. A test that wants an account filter has to type it
    // before calling this, because the click on the button submits the form.
    QQuickItem *submit = item(window, "submitButton");
    QTest::mouseClick(window, Qt::LeftButton, {}, submit->mapToScene(submit->boundingRect().center()).toPoint());
}

// Searches the object tree under the first root, so it needs an engine that has already loaded the
// window. It finds popups whether or not they are open.
QObject *popup(QQmlApplicationEngine &engine, const char *objectName)
{
    return engine.rootObjects().constFirst()->findChild<QObject *>(QLatin1String(objectName));
}

// Whether the popup is the one drawn on top at the window's centre: among the
// overlay's visible children there, the highest z wins and, on equal z, the
// later child, as Qt Quick paints them.
bool drawnOnTop(QObject *popup)
{
    // The popup's parent property is taken to be the overlay, and the parent of its content to be
    // the item the overlay actually stacks. That is why the last line compares `top` with
    // content->parentItem() and not with the popup, which is no item.
    auto *overlay = popup->property("parent").value<QQuickItem *>();
    auto *content = popup->property("contentItem").value<QQuickItem *>();
    if (!overlay || !content)
        return false;
    const QPointF centre(overlay->width() / 2, overlay->height() / 2);
    QQuickItem *top = nullptr;
    for (QQuickItem *child : overlay->childItems()) {
        // contains() expects the child's own coordinates, so the centre is mapped from the overlay
        // into each child first. Children that are hidden or lie elsewhere do not compete.
        if (!child->isVisible() || !child->contains(child->mapFromItem(overlay, centre)))
            continue;
        // The >= lets a later sibling win a tie: with z values 1 and 1 the second is on top, with
        // 2 and 1 the first stays. A plain > would report the popup opened earlier.
        if (!top || child->z() >= top->z())
            top = child;
    }
    return top && top == content->parentItem();
}

// Every text held by an object of the window or the engine's roots: items,
// popups and dialogs alike, shown or not.
QStringList textsIn(QQuickWindow *window, QQmlApplicationEngine &engine)
{
    QList<QObject *> roots{window->contentItem()};
    // Two starting points are needed: items are reached from the window's content, while popups
    // and dialogs hang from the root objects and may have no visual parent while closed.
    roots << engine.rootObjects();
    QSet<QObject *> seen;
    QStringList texts;
    while (!roots.isEmpty()) {
        QObject *object = roots.takeFirst();
        // An object can be reached both as a QObject child and as a visual child, and the content
        // item can be reached from the root too. The set keeps each from being read twice.
        if (!object || seen.contains(object))
            continue;
        seen.insert(object);
        const QMetaObject *meta = object->metaObject();
        // Every property of exact type QString is read, objectName and the like included, not just
        // the text on screen. A search for a forbidden word is therefore stricter than reading
        // labels, and a lookup of a sentence does not depend on which property holds it.
        for (int i = 0; i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            if (property.metaType() == QMetaType::fromType<QString>())
                texts << property.read(object).toString();
        }
        roots << object->children();
        // A delegate's QObject parent is often not its visual parent, so following children()
        // alone would miss rows. Both kinds of child are queued, and `seen` removes the overlap.
        if (auto *quick = qobject_cast<QQuickItem *>(object))
            for (QQuickItem *child : quick->childItems())
                roots << child;
    }
    return texts;
}

} // namespace

// QTest runs the slots in the order they are declared: initTestCase() once, then init() and
// cleanup() around each test and each of its data rows, then cleanupTestCase(). Tests keep
// harness, engine and window as locals, so these are destroyed before cleanup() looks at the
// warnings.
class TestScreens : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        prepareQuick();
        // After QTest's own handler, which it then still feeds.
        m_warnings = std::make_unique<WarningCollector>();
        // Proves that the collector really receives messages. If it were not hooked in, its list
        // would stay empty and every cleanup() would pass without checking anything.
        qWarning("collector check");
        QCOMPARE(m_warnings->warnings(), QStringList{QStringLiteral("collector check")});
    }
    // Also drops the "collector check" message, which initTestCase() leaves behind and which would
    // otherwise fail the first test.
    void init() { m_warnings->clear(); }
    void cleanup()
    {
        // Objects handed to deleteLater() during the test are destroyed now. A warning raised by
        // their destruction then counts against the test that made them and not against the next
        // one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The collected messages are joined into the failure text, one per line, so the report
        // shows the QML file and line that a warning names.
        QVERIFY2(m_warnings->warnings().isEmpty(), qPrintable(m_warnings->warnings().join(QLatin1Char('\n'))));
    }
    void cleanupTestCase() { m_warnings.reset(); }

    void withoutTokenShowsOnboarding();
    void withStoredTokenShowsTheTabs();
    void connectingThroughTheFormLandsOnPresets();
    void disconnectingFromSettingsReturnsToOnboarding();
    void navigationStackFollowsThePath();
    void repositoryStackGoesBackEveryWay();
    void fullSwipeAsksToDelete();
    void repositorySettingsLeadToTheBranchTools();
    void switchingServersNeverReachesTheFirstOne();
    void storageAlertFollowsTheError();
    void returningToTheListRetriesAnEmptyCatalogue();
    void repositoryBrowserSearchAndOpen();
    void repositorySelectionThroughThePresetTab();
    void editorAddsASecretAndApplies();
    void pausedRunGoesBehindTheBannerAndStops();
    void editorCreatesOnlyTheRowsNearTheScreen();
    void longListsCreateOnlyTheRowsNearTheScreen();
    void editorVariablesSectionFollowsTheDestination();
    void editorPullRequestSectionWritesThePreset();
    void quickFilePickerAnswersOnce();
    void quickFileSaverWritesWholeFiles();
    // A slot ending in _data fills the table for the test of the same name, which then runs once
    // per row and reads its values with QFETCH. Here the rows are window sizes, so one scenario
    // covers both layouts.
    void mainRoadThroughTheScreens_data();
    void mainRoadThroughTheScreens();
    void textsNameTheDesktopNotAPhone();
    void adaptiveLayout_data();
    void adaptiveLayout();
    void keyboardShortcuts();
    void historyThroughTheScreens_data();
    void historyThroughTheScreens();
    void journalAlertShowsOnce();
    void exactModeApplyWaitsForItsCheck();
    void presetFromRepositoryOpensTheNewPreset_data();
    void presetFromRepositoryOpensTheNewPreset();

private:
    // A pointer rather than a plain member, because the collector must be created after
    // prepareQuick() and not together with the test object.
    std::unique_ptr<WarningCollector> m_warnings;
};

// With nothing stored, the harness starts without a token and the application has to open on the
// connection form.
void TestScreens::withoutTokenShowsOnboarding()
{
    UiHarness h;
    h.start();
    QQmlApplicationEngine engine;
    QQuickWindow *window = loadMainWindow(engine, h);
    QVERIFY(window);
    // The size the window asks for by itself. It is below 900 px wide, so tests that do not pass
    // or set another size run in the narrow layout.
    QCOMPARE(window->size(), QSize(390, 844));
    QTRY_VERIFY(shown(window, "onboardingView"));
    // item() would find a hidden one too, so this shows that the tabs have not been created, not
    // merely that they are covered.
    QVERIFY(!item(window, "mainTabs"));
    QQuickItem *submit = item(window, "submitButton");
    QVERIFY(submit);
    // Nothing has been typed, so there is no token to connect with and the button has to be
    // disabled.
    QVERIFY(!submit->isEnabled());
}

void TestScreens::withStoredTokenShowsTheTabs()
{
    UiHarness h;
    // The stored token alone decides what is shown first. The tabs have to appear without a
    // catalogue having been loaded.
    storeTokenWithOfflineServer(h);
    h.start();
    QQmlApplicationEngine engine;
    QQuickWindow *window = loadMainWindow(engine, h);
    QVERIFY(window);
    QTRY_VERIFY(shown(window, "mainTabs"));
    QVERIFY(shown(window, "presetListView"));
    // No presets were stored, so the list shows its empty state.
    QVERIFY(shown(window, "emptyState"));
    QVERIFY(!item(window, "onboardingView"));

    // Disconnecting goes back to onboarding at once.
    h.state->disconnect();
    // This covers a disconnect made directly in the state. The road through the settings sheet and
    // its dialog has its own test.
    QTRY_VERIFY(shown(window, "onboardingView"));
}

// The whole connect by keyboard: text typed into the fields must reach the view-model, Return must
// walk the fields in order, and the sign-in must lead to one catalogue load from the right server.
void TestScreens::connectingThroughTheFormLandsOnPresets()
{
    test::TestGitHubServer server;
    server.start();
    server.addRepositories(5);

    UiHarness h;
    h.start();
    QQmlApplicationEngine engine;
    QQuickWindow *window = showMainWindow(engine, h);
    QVERIFY(window);

    // The view-model is fetched to check the typed text at its destination. A field that shows the
    // text without passing it on would otherwise go unnoticed until the request fails.
    auto *form = findInTree<ConnectionSectionsModel>(window);
    QVERIFY(form);
    // The server field starts filled from the stored settings.
    QCOMPARE(item(window, "serverField")->property("text").toString(), QStringLiteral("https://github.com"));

    QQuickItem *serverField = item(window, "serverField");
    serverField->forceActiveFocus();
    // The field already holds the default server, which has to be replaced. The token field below
    // starts empty and needs no selection.
    QTest::keySequence(window, QKeySequence::SelectAll);
    typeText(window, QString::fromStdString(server.baseURL()));
    QQuickItem *tokenField = item(window, "tokenField");
    tokenField->forceActiveFocus();
    typeText(window, QString::fromLatin1(test::kDefaultTestToken));
    QCOMPARE(form->token(), QString::fromLatin1(test::kDefaultTestToken));
    QCOMPARE(form->serverURL(), QString::fromStdString(server.baseURL()));

    // Return in the token field goes to the server field, then the account
    // field, where it submits.
    QTest::keyClick(window, Qt::Key_Return);
    // Each step waits for the focus to arrive before the next Return is sent. A key sent too early
    // would go to the field that still has the focus and skip part of the chain.
    QTRY_VERIFY(serverField->hasActiveFocus());
    QTest::keyClick(window, Qt::Key_Return);
    QTRY_VERIFY(item(window, "accountField")->hasActiveFocus());
    QQuickItem *submit = item(window, "submitButton");
    // Checked before the last Return, which submits only if the form is complete. A disabled
    // button here would explain a sign-in that does not start.
    QVERIFY(submit->isEnabled());
    QTest::keyClick(window, Qt::Key_Return);

    // Connecting makes real HTTP requests to the local test server, so this wait gets more than
    // the default five seconds.
    QTRY_VERIFY_WITH_TIMEOUT(shown(window, "mainTabs"), 10000);
    QVERIFY(shown(window, "presetListView"));
    QCOMPARE(item(window, "tabBar")->property("currentIndex").toInt(), 0);
    QCOMPARE(h.state->settings().login, QStringLiteral("mona-dev"));
    QTRY_COMPARE(h.state->repositories().size(), 5);
    QTRY_VERIFY(!h.state->isLoadingRepositories());
    // After the first load has ended, a pause gives a second, unwanted one time to start and reach
    // the server. Without it the count of one below could be taken too early.
    QTest::qWait(100);
    // Every request went to the server the token was typed for, and the one
    // catalogue load of the connect left no error behind.
    QVERIFY(!h.network.origins.isEmpty());
    // Each origin is compared, so a single request to the default server that the field first
    // showed would fail the test.
    for (const QString &origin : std::as_const(h.network.origins))
        QCOMPARE(origin, QString::fromStdString(server.baseURL()));
    // Connecting and arriving at the list could each trigger a load. Exactly one request for the
    // listing may result from the two.
    QCOMPARE(server.requests("GET", "/user/repos").size(), size_t(1));
    QVERIFY(!h.state->repositoriesError());
}

// Connects to one server, disconnects and connects to another, then checks that from that moment
// on no request carries the first server's origin.
void TestScreens::switchingServersNeverReachesTheFirstOne()
{
    test::TestGitHubServer first;
    first.start();
    first.addRepositories(2);
    test::TestGitHubServer second;
    second.start();
    // The second server has its own token, user and single repository, so a leftover of the first
    // session would show as a refused token, a wrong login or a list of two.
    second.setToken("ghp_second");
    second.setUser("octo-second", std::nullopt);
    second.addRepository("octo-second/only");

    UiHarness h;
    h.start();
    QQmlApplicationEngine engine;
    QQuickWindow *window = showMainWindow(engine, h);
    QVERIFY(window);

    const QString firstURL = QString::fromStdString(first.baseURL());
    const QString secondURL = QString::fromStdString(second.baseURL());
    connectThroughForm(window, firstURL, QString::fromLatin1(test::kDefaultTestToken));
    QTRY_VERIFY_WITH_TIMEOUT(shown(window, "mainTabs"), 10000);
    QTRY_COMPARE(h.state->repositories().size(), 2);

    h.state->disconnect();
    QTRY_VERIFY(shown(window, "onboardingView"));
    // Marks where the second session starts in the log of origins. If the first one made 7
    // requests, mid(7) below begins with the eighth.
    const qsizetype before = h.network.origins.size();
    connectThroughForm(window, secondURL, QStringLiteral("ghp_second"));
    QTRY_VERIFY_WITH_TIMEOUT(shown(window, "mainTabs"), 10000);
    QTRY_COMPARE(h.state->repositories().size(), 1);
    QTRY_VERIFY(!h.state->isLoadingRepositories());
    // Leaves time for a late request of the first session to show up in the log before it is read.
    QTest::qWait(100);

    const QStringList after = h.network.origins.mid(before);
    // An empty list would let the loop below pass without comparing anything.
    QVERIFY(!after.isEmpty());
    for (const QString &origin : after)
        QCOMPARE(origin, secondURL);
    // The login comes from the account that the second server reports, so the stored settings were
    // replaced along with the connection.
    QCOMPARE(h.state->settings().login, QStringLiteral("octo-second"));
    QVERIFY(!h.state->repositoriesError());
}

// The alert mirrors one optional error in the state. The test covers an error that disappears, one
// that is accepted, one that arrives while the alert is closing, and one raised over an open
// sheet.
void TestScreens::storageAlertFollowsTheError()
{
    UiHarness h;
    storeTokenWithOfflineServer(h);
    h.start();
    QQmlApplicationEngine engine;
    QQuickWindow *window = showMainWindow(engine, h);
    QVERIFY(window);
    QTRY_VERIFY(shown(window, "mainTabs"));
    QObject *alert = popup(engine, "storageAlert");
    QVERIFY(alert);
    // Looked up and read at each call, because the text changes while the same alert stays in use.
    const auto alertText = [&] {
        return alert->findChild<QObject *>(QStringLiteral("alertMessage"))->property("text").toString();
    };

    // An error that clears by itself closes the alert.
    h.state->setStorageError(QStringLiteral("Primero"));
    // "opened" turns true once the opening has finished, and "visible" turns false only once the
    // closing has. Waiting on the right one keeps the next step from running in the middle of a
    // transition.
    QTRY_VERIFY(alert->property("opened").toBool());
    QCOMPARE(alertText(), QStringLiteral("Primero"));
    h.state->setStorageError(std::nullopt);
    QTRY_VERIFY(!alert->property("visible").toBool());

    // An error raised while the alert closes is shown, not wiped.
    h.state->setStorageError(QStringLiteral("Segundo"));
    QTRY_VERIFY(alert->property("opened").toBool());
    QQuickItem *ok = alert->findChild<QQuickItem *>(QStringLiteral("alertOk"));
    // The press on the button clears the error at once, as the next line checks without waiting,
    // while the alert itself is still on its way out. The third error is set in exactly that gap.
    QTest::mouseClick(window, Qt::LeftButton, {}, ok->mapToScene(ok->boundingRect().center()).toPoint());
    QVERIFY(!h.state->storageError());
    h.state->setStorageError(QStringLiteral("Tercero"));
    // Long enough for the closing to have ended. If closing cleared whatever error the state held,
    // or left the alert shut, it would have happened by now. A QTRY here could succeed too early,
    // on the old text's alert.
    QTest::qWait(400);
    QVERIFY(alert->property("opened").toBool());
    QCOMPARE(alertText(), QStringLiteral("Tercero"));
    QCOMPARE(h.state->storageError(), std::optional(QStringLiteral("Tercero")));
    // Escape has to clear the error in the state just as the button does. Closing only the alert
    // would leave an error that nobody sees.
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY(!alert->property("visible").toBool());
    QVERIFY(!h.state->storageError());

    // Raised while a sheet is open, it is drawn over the sheet.
    findInTree<PresetListViewModel>(window)->setShowSettings(true);
    // The settings sheet is a popup in the same overlay, so which of the two is in front depends
    // on z and on their order there.
    QObject *sheet = popup(engine, "settingsSheet");
    QTRY_VERIFY(sheet->property("opened").toBool());
    h.state->setStorageError(QStringLiteral("Cuarto"));
    QTRY_VERIFY(alert->property("opened").toBool());
    // An alert behind the sheet would still report that it is opened, so the stacking itself has
    // to be checked.
    QVERIFY(drawnOnTop(alert));
}

// Coming back to the preset list loads the catalogue again as long as it is empty. The test counts
// listing requests: 1 after the start, 2 after a page is popped, 3 after the sheet closes, and 4
// after a load it starts itself.
void TestScreens::returningToTheListRetriesAnEmptyCatalogue()
{
    test::TestGitHubServer server;
    server.start(); // an account without repositories: the catalogue stays empty
    UiHarness h;
    h.store.items.insert(TokenAccount, QByteArray(test::kDefaultTestToken));
    h.preferences.values.insert(
            SettingsKey,
            encodeSettings({QString::fromStdString(server.baseURL()), QString(), QStringLiteral("mona-dev")}));
    h.start();
    QQmlApplicationEngine engine;
    QQuickWindow *window = loadMainWindow(engine, h);
    QVERIFY(window);
    // Counts on the server side, so a load that the state starts but does not send would not be
    // counted.
    const auto loads = [&] { return server.requests("GET", "/user/repos").size(); };
    QTRY_COMPARE(loads(), size_t(1));
    // The retry is skipped while a load is running, as the last part shows. Each step therefore
    // waits for the previous load to end, or the next count would not be reached.
    QTRY_VERIFY(!h.state->isLoadingRepositories());

    // Back from a pushed page.
    auto *list = findInTree<PresetListViewModel>(window);
    QQuickItem *stack = item(window, "presetStack");
    // Only a way to get a page above the list. The preset made here plays no further part.
    h.services->navigation()->openNewPreset();
    QTRY_COMPARE(stack->property("depth").toInt(), 2);
    list->pop();
    QTRY_COMPARE(loads(), size_t(2));
    QTRY_VERIFY(!h.state->isLoadingRepositories());

    // A closed sheet.
    list->setShowSettings(true);
    QObject *sheet = popup(engine, "settingsSheet");
    QTRY_VERIFY(sheet->property("opened").toBool());
    list->setShowSettings(false);
    QTRY_COMPARE(loads(), size_t(3));

    // Not while a load is still running.
    server.setLatency(std::chrono::milliseconds(400));
    // The third load must be over first. Otherwise the explicit call below could meet a load
    // already in progress, and the final count would mean something else.
    QTRY_VERIFY(!h.state->isLoadingRepositories());
    h.state->loadRepositories();
    // Confirms that the slow fourth load is under way before the page is pushed and popped. The
    // delay of 400 ms gives that round trip time to happen within it.
    QVERIFY(h.state->isLoadingRepositories());
    h.services->navigation()->openNewPreset();
    QTRY_COMPARE(stack->property("depth").toInt(), 2);
    list->pop();
    QTRY_COMPARE(stack->property("depth").toInt(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!h.state->isLoadingRepositories(), 5000);
    // Still the load that was asked for explicitly: the return to the list during it added no
    // fifth.
    QCOMPARE(loads(), size_t(4));
}

// Takes the road a user takes, from the settings sheet through its question back to the form, and
// checks that the token is gone from memory and from the store.
void TestScreens::disconnectingFromSettingsReturnsToOnboarding()
{
    UiHarness h;
    storeTokenWithOfflineServer(h);
    h.start();
    QQmlApplicationEngine engine;
    QQuickWindow *window = loadMainWindow(engine, h);
    QVERIFY(window);
    QTRY_VERIFY(shown(window, "mainTabs"));

    auto *list = findInTree<PresetListViewModel>(window);
    QVERIFY(list);
    list->setShowSettings(true);
    // The sheet's content is created when it is shown, so its view-model has to be waited for
    // before it can be fetched.
    QTRY_VERIFY(findInTree<SettingsViewModel>(window));
    auto *settings = findInTree<SettingsViewModel>(window);
    QCOMPARE(settings->accountTitle(), QStringLiteral("mona"));
    settings->setConfirmDisconnect(true);

    // "Desconectar": disconnect, then close the settings screen.
    QObject *dialog = nullptr;
    // A dialog may hang from the window or only from the engine's root object, depending on where
    // it is declared, so both places are searched before the test gives up.
    for (QObject *o : window->findChildren<QObject *>(QStringLiteral("disconnectDialog")))
        dialog = o;
    if (!dialog)
        dialog = engine.rootObjects().constFirst()->findChild<QObject *>(QStringLiteral("disconnectDialog"));
    QVERIFY(dialog);
    // Emits the dialog's own signal, which runs what is attached to it without needing the dialog
    // to be drawn or to have finished opening.
    QVERIFY(QMetaObject::invokeMethod(dialog, "accepted"));
    QTRY_VERIFY(shown(window, "onboardingView"));
    QVERIFY(h.state->token().isEmpty());
    // Clearing only the copy in memory would sign the user in again at the next start.
    QVERIFY(!h.store.items.contains(TokenAccount));
}

namespace {

// A swipe from the leading edge of the window towards the middle.
void swipeFromLeadingEdge(QQuickWindow *window)
{
    const int y = window->height() / 2;
    // The press at x = 4 is close enough to the edge to count as an edge gesture. Twelve moves of
    // 20 px follow, up to x = 244, which on a 390 px window lies past the middle at 195.
    QTest::mousePress(window, Qt::LeftButton, {}, QPoint(4, y));
    // The 10 ms before each move give the drag a duration and a believable speed. Moves without a
    // delay would look like a jump from one point to the other.
    for (int x = 24; x <= 244; x += 20)
        QTest::mouseMove(window, QPoint(x, y), 10);
    QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(244, y), 10);
}

// Every way back on a stack: the page's back button, Escape, the system back
// key and a swipe from the leading edge.
const QList<std::pair<const char *, std::function<void(QQuickWindow *)>>> &waysBack()
{
    // Built once and returned by reference. The name beside each action goes into the failure
    // message, since the loops that use this list would otherwise not say which way failed. The
    // back button entry needs at least one visible back button, because constLast() on an empty
    // list is not allowed.
    static const QList<std::pair<const char *, std::function<void(QQuickWindow *)>>> ways{
            {"back button", [](QQuickWindow *w) { click(w, visibleItems(w, "backButton").constLast()); }},
            {"Escape", [](QQuickWindow *w) { QTest::keyClick(w, Qt::Key_Escape); }},
            {"back key", [](QQuickWindow *w) { QTest::keyClick(w, Qt::Key_Back); }},
            {"Alt+Left", [](QQuickWindow *w) { QTest::keyClick(w, Qt::Key_Left, Qt::AltModifier); }},
            {"edge swipe", swipeFromLeadingEdge},
    };
    return ways;
}

} // namespace

// The navigation path is the source and the stack of pages follows it. The test sets paths and
// checks the pages, then goes back through the pages and checks the path.
void TestScreens::navigationStackFollowsThePath()
{
    UiHarness h;
    storeTokenWithOfflineServer(h);
    h.start();
    QQmlApplicationEngine engine;
    QQuickWindow *window = loadMainWindow(engine, h);
    QVERIFY(window);
    QTRY_VERIFY(shown(window, "presetListView"));
    QQuickItem *stack = item(window, "presetStack");
    QVERIFY(stack);
    // These three lambdas read the stack anew at each call. Its depth changes as soon as a
    // transition starts while "busy" lasts until it ends, so a step is complete only when both
    // agree.
    const auto depth = [&] { return stack->property("depth").toInt(); };
    const auto top = [&] { return stack->property("currentItem").value<QQuickItem *>(); };
    const auto settled = [&] { return !stack->property("busy").toBool(); };

    // "Nuevo preset" opens the new preset's editor on top of the list.
    h.services->navigation()->openNewPreset();
    QTRY_COMPARE(depth(), 2);
    h.services->navigation()->openNewPreset();
    // Asking twice replaces the open editor instead of stacking another one, yet each call adds a
    // preset. That is where the two ids below come from.
    QTRY_COMPARE(depth(), 2);
    const QUuid a = h.state->secretSets().at(0).id;
    const QUuid b = h.state->secretSets().at(1).id;

    // Each path shows exactly its pages; a common beginning keeps its pages.
    struct Step
    {
        // Names the step in failure messages, since all steps run through the same lines.
        const char *what;
        QList<Route> path;
        int depth;
        // Null stands for the preset list, which is then recognised by its title instead of an
        // object name.
        const char *top;
        // The preset that the top page must show. In a path such as {set(a), repositories(b)} it
        // is the one of the last route.
        QUuid id;
        bool keepsBelow; // the page under the top one is the one shown before
    };
    // The order matters, because each path is reached from the one before it. Going from {a} to
    // {b} tests a replaced top, and going on to {a, repositories(b)} tests a replacement of both
    // pages, with nothing in common at the start.
    const QList<Step> steps{
            {"open a", {Route::set(a)}, 2, "presetEditorPage", a, false},
            {"push its repositories", {Route::set(a), Route::repositories(a)}, 3, "repositorySelectionView", a, true},
            {"pop", {Route::set(a)}, 2, "presetEditorPage", a, false},
            {"replace the top", {Route::set(b)}, 2, "presetEditorPage", b, false},
            {"replace the whole stack",
             {Route::set(a), Route::repositories(b)},
             3,
             "repositorySelectionView",
             b,
             false},
            {"back to the list", {}, 1, nullptr, {}, false},
    };
    // A QPointer turns null when its page is destroyed, so a page that was not kept can be
    // recognised instead of being used after its deletion.
    QPointer<QQuickItem> before;
    for (const Step &step : steps) {
        h.services->navigation()->setPath(step.path);
        // Waits for the depth and for the end of the animation, since the current item and the
        // visibility of the page below are settled only then.
        QTRY_VERIFY2(depth() == step.depth && settled(), step.what);
        if (step.top) {
            QCOMPARE(top()->objectName(), QLatin1String(step.top));
            // The object name alone would not notice an editor that stays open on the old preset,
            // as in the step from a to b, where the depth and the kind of page do not change.
            QCOMPARE(top()->property("presetId").toString(), uuidText(step.id));
        } else {
            QCOMPARE(top()->property("title").toString(), QStringLiteral("Presets"));
        }
        // The page of the previous step must be the same object, still two levels below the stack
        // item and merely hidden. Creating it again would lose its scroll position and focus while
        // looking the same from outside.
        if (step.keepsBelow)
            QVERIFY2(before && before->parentItem() && before->parentItem()->parentItem() == stack
                             && !before->isVisible(),
                     step.what);
        before = top();
    }

    // Every way back drops the last route from the path, and the pages follow.
    for (const auto &[what, goBack] : waysBack()) {
        // Two pages above the list, so each way back is tried from the selection page and again
        // from the editor. Starting from a set path makes the rounds independent of each other.
        h.services->navigation()->setPath({Route::set(a), Route::repositories(a)});
        QTRY_VERIFY2(depth() == 3 && settled(), what);
        goBack(window);
        // The path has to change first and the pages after it. A page popped without its route
        // would come back with the next change of the path.
        QTRY_VERIFY2(h.services->navigation()->path() == QList<Route>{Route::set(a)}, what);
        QTRY_VERIFY2(depth() == 2 && settled(), what);
        QCOMPARE(top()->objectName(), QStringLiteral("presetEditorPage"));
        goBack(window);
        QTRY_VERIFY2(h.services->navigation()->path().isEmpty(), what);
        QTRY_VERIFY2(depth() == 1 && settled(), what);
    }
    // On the list, going back does nothing.
    QTest::keyClick(window, Qt::Key_Escape);
    // The same gestures on the bottom page, where there is nothing to pop: both the depth and the
    // path must stay as they are.
    swipeFromLeadingEdge(window);
    QCOMPARE(depth(), 1);
    QVERIFY(h.services->navigation()->path().isEmpty());

    // Deleting the preset closes its editor.
    h.services->navigation()->setPath({Route::set(a)});
    QTRY_COMPARE(depth(), 2);
    // The route names a preset that no longer exists, so it has to leave the path together with
    // its page.
    h.state->deleteSet(a);
    QTRY_COMPARE(depth(), 1);
    QCOMPARE(h.services->navigation()->path(), QList<Route>{});
}

// The repository browser's stack has no path: every way back pops its top page.
void TestScreens::repositoryStackGoesBackEveryWay()
{
    UiHarness h;
    storeTokenWithOfflineServer(h);
    h.start();
    QQmlApplicationEngine engine;
    QQuickWindow *window = showMainWindow(engine, h);
    QVERIFY(window);
    QTRY_VERIFY(shown(window, "tabBar"));
    // The stack belongs to the second tab, and its back keys and edge swipe can only be tried
    // while that tab is shown.
    click(window, item(window, "repositoriesTab"));
    QTRY_VERIFY(shown(window, "repositoriesView"));
    QQuickItem *stack = item(window, "repositoriesStack");
    const auto depth = [&] { return stack->property("depth").toInt(); };
    const auto settled = [&] { return !stack->property("busy").toBool(); };

    for (const auto &[what, goBack] : waysBack()) {
        // Calls the QML function by name. Its untyped parameter is a QVariant on the C++ side, so
        // the string has to be wrapped in one for the call to find the function.
        QMetaObject::invokeMethod(item(window, "repositoriesView"), "openRepository",
                                  Q_ARG(QVariant, QStringLiteral("acme/tool")));
        // The page must have finished sliding in, or the click and the swipe would act on a stack
        // that is still moving.
        QTRY_VERIFY2(depth() == 2 && settled(), what);
        goBack(window);
        QTRY_VERIFY2(depth() == 1 && settled(), what);
        // The search field belongs to the list page, so its visibility shows that the list is back
        // and not covered.
        QVERIFY2(shown(window, "searchField"), what);
    }
}

// A short drag on a row may only reveal its actions, a long one asks about deleting, and neither
// may act like a tap or delete anything by itself.
void TestScreens::fullSwipeAsksToDelete()
{
    UiHarness h;
    storeTokenWithOfflineServer(h);
    SecretSet set;
    set.name = QStringLiteral("Deploy");
    h.store.items.insert(SecretSetsAccount, encodePresets({set}));
    h.start();
    QQmlApplicationEngine engine;
    QQuickWindow *window = showMainWindow(engine, h);
    QVERIFY(window);
    QTRY_VERIFY(shown(window, "presetList"));
    auto *list = findInTree<PresetListViewModel>(window);

    QQuickItem *presets = item(window, "presetList");
    // 30 px inside the right edge and 30 px below the top of the list, which lies on the first row
    // and leaves room for a drag to the left.
    const QPoint start = presets->mapToScene(QPointF(presets->width() - 30, 30)).toPoint();

    // A short swipe only reveals the actions.
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    // Ten steps of 10 px, a drag of 100 px in all. The long one further down covers 320 px of the
    // 390 px window.
    for (int dx = 10; dx <= 100; dx += 10)
        QTest::mouseMove(window, start - QPoint(dx, 0), 5);
    QTest::mouseRelease(window, Qt::LeftButton, {}, start - QPoint(100, 0));
    QTest::qWait(300);
    QVERIFY(!list->hasPendingDeletion());
    // The release after a drag must not count as a tap, which would have opened the preset.
    QVERIFY(h.services->navigation()->path().isEmpty());
    QTest::mouseClick(window, Qt::LeftButton, {}, presets->mapToScene(QPointF(60, 30)).toPoint());
    // Lets the row settle after the click, so the long drag starts from a row at rest.
    QTest::qWait(300);

    QTest::mousePress(window, Qt::LeftButton, {}, start);
    // The same start and the same step size as before: only the distance differs, so the distance
    // is what makes the question appear.
    for (int dx = 10; dx <= 320; dx += 10)
        QTest::mouseMove(window, start - QPoint(dx, 0), 5);
    QTest::mouseRelease(window, Qt::LeftButton, {}, start - QPoint(320, 0));

    QTRY_VERIFY(list->hasPendingDeletion());
    QCOMPARE(list->deletionTitle(), QStringLiteral("¿Eliminar «Deploy»?"));
    QCOMPARE(h.state->secretSets().size(), 1); // nothing deleted by itself
    // Leaves the preset in place, which the tap below needs.
    list->cancelDeletion();

    // A tap opens the preset.
    QObject *swipe = item(window, "setRow")->property("swipe").value<QObject *>();
    // The row slides back after the question is withdrawn. At position 0 it is closed, and only
    // then does a click on it mean opening the preset.
    QTRY_COMPARE(swipe->property("position").toDouble(), 0.0);
    QTest::mouseClick(window, Qt::LeftButton, {}, presets->mapToScene(QPointF(60, 30)).toPoint());
    QTRY_COMPARE(h.services->navigation()->path(), QList<Route>{Route::set(set.id)});
}

void TestScreens::repositoryBrowserSearchAndOpen()
{
    UiHarness h;
    storeTokenWithOfflineServer(h);
    h.start();
    // The catalogue is put straight into the state, so its content and order are known without a
    // server.
    h.state->setRepositories({listed(QStringLiteral("acme/tool"), true), listed(QStringLiteral("acme/web"), false),
                              listed(QStringLiteral("mona/api"), false)});
    QQmlApplicationEngine engine;
    QQuickWindow *window = showMainWindow(engine, h);
    QVERIFY(window);
    QTRY_VERIFY(shown(window, "tabBar"));
    click(window, item(window, "repositoriesTab"));
    QTRY_VERIFY(shown(window, "repositoriesView"));
    auto *browser = findInTree<RepositoriesViewModel>(window);
    QVERIFY(browser);

    // The rows exist only after the list's first layout, so the number is polled instead of
    // compared once.
    QTRY_COMPARE(catalogueRows(window).size(), 3);
    QCOMPARE(visibleItem(window, "catalogueHeader")->property("text").toString(), QStringLiteral("REPOSITORIOS (3)"));
    QQuickItem *tool = rowFor(window, QStringLiteral("acme/tool"));
    QVERIFY(tool);
    QCOMPARE(accessibleName(tool), QStringLiteral("acme/tool"));
    const QList<QQuickItem *> icons = visibleItems(window, "visibilityIcon");
    QCOMPARE(icons.size(), 3);
    // The icons come in the order of the rows, and the first row is the private repository. The
    // icon's meaning has to be available as text, because a screen reader cannot see a lock.
    QCOMPARE(accessibleName(icons.at(0)), QStringLiteral("Privado"));
    QCOMPARE(accessibleName(icons.at(1)), QStringLiteral("Público"));
    QCOMPARE(catalogueRows(window).at(0)->property("fullName").toString(), QStringLiteral("acme/tool"));

    // Typing a name that is not listed offers to open it.
    click(window, visibleItem(window, "searchField"));
    // A complete owner and name, which is what makes the offer possible. The text "zzz" further
    // down has no slash and gets the message for no results instead.
    typeText(window, QStringLiteral("acme/newrepo"));
    QCOMPARE(browser->query(), QStringLiteral("acme/newrepo"));
    QTRY_VERIFY(visibleItem(window, "openCandidateButton"));
    QCOMPARE(accessibleName(visibleItem(window, "openCandidateButton")), QStringLiteral("Abrir «acme/newrepo»"));
    QCOMPARE(visibleItem(window, "catalogueHeader")->property("text").toString(), QStringLiteral("RESULTADOS (0)"));
    // With an offer on screen there is something to do, so the message about no results must not
    // cover it even though the header counts 0.
    QVERIFY(!visibleItem(window, "noResultsOverlay"));
    click(window, visibleItem(window, "openCandidateButton"));
    QTRY_VERIFY(visibleItem(window, "repositorySettingsView"));
    QCOMPARE(visibleItem(window, "repositorySettingsView")->property("repository").toString(),
             QStringLiteral("acme/newrepo"));
    // The page is visible as soon as it starts to slide in. The click on its back button needs it
    // to be in place.
    QTRY_VERIFY(!item(window, "repositoriesStack")->property("busy").toBool());

    // Back to the list with the search unchanged; then a listed one.
    click(window, visibleItem(window, "backButton"));
    // The settings page must have left the screen first, since after that the visible search field
    // can only be the list's own.
    QTRY_VERIFY(!visibleItem(window, "repositorySettingsView"));
    QTRY_VERIFY(!item(window, "repositoriesStack")->property("busy").toBool());
    QTRY_VERIFY(visibleItem(window, "searchField"));
    QCOMPARE(visibleItem(window, "searchField")->property("text").toString(), QStringLiteral("acme/newrepo"));
    click(window, visibleItem(window, "clearSearchButton"));
    // The button has to empty the query as well as the field, or the next search would still be
    // filtered by the old text.
    QTRY_COMPARE(browser->query(), QString());
    click(window, visibleItem(window, "searchField"));
    // Upper case on purpose: the search must match "acme/web" regardless of letter case.
    typeText(window, QStringLiteral("WEB"));
    QCOMPARE(browser->query(), QStringLiteral("WEB"));
    QTRY_COMPARE(catalogueRows(window).size(), 1);
    click(window, rowFor(window, QStringLiteral("acme/web")));
    QTRY_VERIFY(visibleItem(window, "repositorySettingsView"));
    QCOMPARE(visibleItem(window, "repositorySettingsView")->property("repository").toString(),
             QStringLiteral("acme/web"));
    QTRY_VERIFY(!item(window, "repositoriesStack")->property("busy").toBool());
    click(window, visibleItem(window, "backButton"));
    QTRY_VERIFY(!visibleItem(window, "repositorySettingsView"));

    // Pulling the list down reloads the catalogue.
    QSignalSpy refreshing(browser, &RepositoryCatalogueViewModel::isRefreshingChanged);
    QQuickItem *list = visibleItem(window, "catalogueList");
    // The drag starts 40 px below the top of the list and goes down 300 px in steps of 10, which
    // pulls a list already at its beginning past its edge.
    const QPoint top = list->mapToScene(QPointF(list->width() / 2, 40)).toPoint();
    QTest::mousePress(window, Qt::LeftButton, {}, top);
    for (int dy = 10; dy <= 300; dy += 10)
        QTest::mouseMove(window, top + QPoint(0, dy), 10);
    QTest::mouseRelease(window, Qt::LeftButton, {}, top + QPoint(0, 300), 10);
    // The spy was set up before the pull, so a reload that starts and fails between two polls is
    // still counted. Polling isRefreshing() alone could miss it.
    QTRY_VERIFY(refreshing.count() >= 1);
    QTRY_VERIFY(!browser->isRefreshing());

    // A search without results, then an empty catalogue: an account filter's
    // footer stays with them, since it may be why the list is empty.
    const QString footer = QStringLiteral("Solo se muestran los repositorios de acme. Puedes cambiarlo en Ajustes.");
    // Only the account changes: the server and the login are copied from the current settings, so
    // this is no new connection.
    h.state->setSettings({h.state->settings().serverURL, QStringLiteral("acme"), h.state->settings().login});
    QTRY_VERIFY(visibleItem(window, "catalogueFooter"));
    browser->setQuery(QStringLiteral("zzz"));
    QTRY_VERIFY(visibleItem(window, "noResultsOverlay"));
    QVERIFY(visibleItem(window, "catalogueFooter"));
    QCOMPARE(visibleItem(window, "catalogueFooter")->property("text").toString(), footer);
    browser->setQuery(QString());
    // An empty search over an empty catalogue is a different state from a search without matches,
    // and has its own message.
    h.state->setRepositories({});
    QTRY_VERIFY(visibleItem(window, "emptyOverlay"));
    QVERIFY(visibleItem(window, "catalogueFooter"));
    QCOMPARE(visibleItem(window, "catalogueFooter")->property("text").toString(), footer);

    // "Ajustes" presents the settings sheet.
    click(window, visibleItem(window, "settingsButton"));
    QTRY_VERIFY(browser->showSettings());
    QTRY_VERIFY(findInTree<SettingsViewModel>(window));
}

// Opens the selection page of a stored preset and edits its repositories by ticking, typing and
// clearing. After each action the preset in the state is read, since there is no save button.
void TestScreens::repositorySelectionThroughThePresetTab()
{
    UiHarness h;
    storeTokenWithOfflineServer(h);
    SecretSet set;
    set.name = QStringLiteral("Deploy");
    // Spelled in another case than the catalogue's "acme/tool". GitHub treats the two as the same
    // repository, so the row has to count as selected.
    set.repositories = {QStringLiteral("Acme/Tool")};
    h.store.items.insert(SecretSetsAccount, encodePresets({set}));
    h.start();
    h.state->setRepositories({listed(QStringLiteral("acme/tool"), true), listed(QStringLiteral("acme/web"), false),
                              listed(QStringLiteral("mona/api"), false)});
    QQmlApplicationEngine engine;
    QQuickWindow *window = showMainWindow(engine, h);
    QVERIFY(window);
    QTRY_VERIFY(shown(window, "presetListView"));

    // Both routes are set in one go, so the selection page opens above an editor that was not
    // shown first.
    h.services->navigation()->setPath({Route::set(set.id), Route::repositories(set.id)});
    QTRY_VERIFY(visibleItem(window, "repositorySelectionView"));
    QTRY_VERIFY(!item(window, "presetStack")->property("busy").toBool());
    auto *picker = findInTree<RepositorySelectionViewModel>(window);
    QVERIFY(picker);
    // The count comes from the preset and includes the entry in the other spelling once, not as a
    // separate addition.
    QCOMPARE(picker->title(), QStringLiteral("1 seleccionados"));
    QTRY_COMPARE(catalogueRows(window).size(), 3);

    // The row spelled in another case shows as selected, to a screen reader too.
    QQuickItem *tool = rowFor(window, QStringLiteral("acme/tool"));
    QQuickItem *web = rowFor(window, QStringLiteral("acme/web"));
    QVERIFY(accessibleChecked(tool));
    QVERIFY(!accessibleChecked(web));
    QCOMPARE(accessibleName(web), QStringLiteral("acme/web"));

    // Tapping rows writes the preset at once.
    click(window, web);
    // The new entry goes to the end, and the existing one keeps its spelling instead of being
    // rewritten to the catalogue's.
    QTRY_COMPARE(h.state->preset(set.id).repositories, (QStringList{"Acme/Tool", "acme/web"}));
    QTRY_VERIFY(accessibleChecked(web));
    click(window, tool);
    // Unticking the row "acme/tool" has to remove the entry "Acme/Tool". An exact comparison would
    // leave it in the preset, and the row would seem stuck.
    QTRY_COMPARE(h.state->preset(set.id).repositories, QStringList{"acme/web"});

    // A typed name is added, listed under the manual additions, and the
    // search is emptied.
    click(window, visibleItem(window, "searchField"));
    typeText(window, QStringLiteral("acme/newrepo"));
    QTRY_VERIFY(visibleItem(window, "addCandidateButton"));
    click(window, visibleItem(window, "addCandidateButton"));
    QTRY_COMPARE(h.state->preset(set.id).repositories, (QStringList{"acme/web", "acme/newrepo"}));
    // Emptying the search brings back the full page, where the addition can be seen in its own
    // section.
    QTRY_COMPARE(visibleItem(window, "searchField")->property("text").toString(), QString());
    QTRY_VERIFY(visibleItem(window, "manualAdditionRow"));
    QCOMPARE(visibleItem(window, "manualAdditionRow")->property("fullName").toString(), QStringLiteral("acme/newrepo"));
    QVERIFY(accessibleChecked(visibleItem(window, "manualAdditionRow")));
    // One ticked row and one typed name make two: the title counts both kinds.
    QCOMPARE(picker->title(), QStringLiteral("2 seleccionados"));

    // "Selección" → "Quitar selección".
    click(window, visibleItem(window, "selectionMenuButton"));
    // The menu's entries are created and laid out when it opens, so the test waits for the one it
    // is going to press.
    QTRY_VERIFY(visibleItem(window, "clearSelectionItem"));
    QCOMPARE(visibleItem(window, "selectAllItem")->property("text").toString(), QStringLiteral("Seleccionar todos"));
    click(window, visibleItem(window, "clearSelectionItem"));
    // Clearing reaches the manual additions too, and their section disappears because no entry is
    // left that the catalogue does not hold.
    QTRY_COMPARE(h.state->preset(set.id).repositories, QStringList{});
    QTRY_VERIFY(!visibleItem(window, "manualAdditionRow"));

    // Back to the editor.
    click(window, visibleItem(window, "backButton"));
    // The selection page's back button removes only the last route, which leaves the editor of the
    // same preset.
    QTRY_COMPARE(h.services->navigation()->path(), QList<Route>{Route::set(set.id)});
}

// Walks from a repository's settings to its branch tools and back, in a window that holds only
// this stack. It follows one unsaved edit through the trip and ends by leaving a page while its
// request is still running.
void TestScreens::repositorySettingsLeadToTheBranchTools()
{
    test::TestGitHubServer server;
    server.start();
    server.addRepository("acme/tools");
    server.addBranch("acme/tools", "dev");
    UiHarness h;
    h.store.items.insert(TokenAccount, QByteArray(test::kDefaultTestToken));
    h.preferences.values.insert(
            QStringLiteral("settings"),
            encodeSettings({QString::fromStdString(server.baseURL()), QString(), QStringLiteral("mona")}));
    h.start();
    QQmlApplicationEngine engine;
    QQuickWindow *window = loadRepositoryStackWindow(engine, h);
    QVERIFY(window);
    QQuickItem *stack = findNamedItem(window->contentItem(), QStringLiteral("repositoryStack"));
    QVERIFY(stack);
    const auto click = [](QQuickItem *page, const char *name) {
        // This local click() emits the control's signal instead of sending a mouse event, so it
        // works on a control scrolled out of view. It still demands that the control is visible
        // and enabled, and its result has to be checked by the caller.
        QQuickItem *control = findNamedItem(page, QString::fromLatin1(name));
        return control && control->isVisible() && control->isEnabled() && QMetaObject::invokeMethod(control, "clicked");
    };

    // Pushed with the full name, titled by its last piece, read on arrival.
    QQuickItem *settingsPage = openRepositorySettings(window, QStringLiteral("acme/tools"));
    QVERIFY(settingsPage);
    QCOMPARE(settingsPage->property("title").toString(), QStringLiteral("tools"));
    // The page exposes its view-model as a property, which gives exactly the model of this page.
    auto *settings = settingsPage->property("model").value<RepositorySettingsViewModel *>();
    QVERIFY(settings);
    QTRY_COMPARE(settings->formState(), RepositorySettingsViewModel::LoadedForm);
    QTRY_VERIFY(!settings->isLoading());
    QQuickItem *save = findNamedItem(settingsPage, QStringLiteral("saveButton"));
    // Visible but disabled: nothing has been edited yet, so there is nothing to save.
    QVERIFY(save && save->isVisible() && !save->isEnabled());
    QVERIFY(!findNamedItem(settingsPage, QStringLiteral("adminWarning"))->isVisible());
    QVERIFY(!findNamedItem(settingsPage, QStringLiteral("creationPolicyPicker"))->isVisible());
    // Sends what the switch emits when a user flips it. The model is checked afterwards, so this
    // covers the connection between the two.
    QVERIFY(QMetaObject::invokeMethod(findNamedItem(settingsPage, QStringLiteral("allowRebaseMergeSwitch")), "toggled",
                                      Q_ARG(bool, false)));
    QVERIFY(!settings->allowRebaseMerge());
    // One repository has a definite yes or no for this setting, so the switch is shown. The preset
    // editor uses the same section with the picker and the on/off toggle instead, which is checked
    // in its own test.
    QVERIFY(findNamedItem(settingsPage, QStringLiteral("deleteBranchSwitch"))->isVisible());
    QVERIFY(!findNamedItem(settingsPage, QStringLiteral("deleteBranchPicker"))->isVisible());
    QVERIFY(!findNamedItem(settingsPage, QStringLiteral("pullRequestsToggle"))->isVisible());
    QVERIFY(findNamedItem(settingsPage, QStringLiteral("allowRebaseMergeSwitch"))->property("separator").toBool());
    QVERIFY(QMetaObject::invokeMethod(findNamedItem(settingsPage, QStringLiteral("deleteBranchSwitch")), "toggled",
                                      Q_ARG(bool, true)));
    QVERIFY(settings->deleteBranchOnMerge());
    QCOMPARE(findNamedItem(settingsPage, QStringLiteral("deleteBranchSwitch"))->property("checked").toBool(), true);
    QVERIFY(QMetaObject::invokeMethod(findNamedItem(settingsPage, QStringLiteral("allowSquashMergeSwitch")), "toggled",
                                      Q_ARG(bool, false)));
    QVERIFY(QMetaObject::invokeMethod(findNamedItem(settingsPage, QStringLiteral("allowMergeCommitSwitch")), "toggled",
                                      Q_ARG(bool, false)));
    // With rebase already off, these two leave no merge method at all, and the footer turns from
    // an explanation into an error.
    QVERIFY(settings->pullRequestFooterIsError());
    QCOMPARE(findNamedItem(settingsPage, QStringLiteral("pullRequestsFooter"))->property("text").toString(),
             settings->pullRequestFooter());
    // Takes back everything except the rebase change. That one edit keeps the form changed and
    // valid, which is why saving is possible, and it is the edit the later reload has to ask
    // about.
    settings->setAllowSquashMerge(true);
    settings->setAllowMergeCommit(true);
    settings->setDeleteBranchOnMerge(false);
    QVERIFY(save->isEnabled());

    // "Pull entre ramas" with the default branch; "Desde" opens its list screen.
    QVERIFY(click(settingsPage, "branchPullLink"));
    // Depth 3: the root page, the settings and now the pull page.
    QTRY_COMPARE(stack->property("depth").toInt(), 3);
    auto *pull = findInTree<BranchPullViewModel>(window);
    QVERIFY(pull);
    QCOMPARE(pull->defaultBranch(), QStringLiteral("main"));
    // The branches arrive from the server after the page is shown. The target then settles on
    // "dev", the branch that is not the default one.
    QTRY_COMPARE(pull->target(), QStringLiteral("dev"));
    QQuickItem *pullPage = findNamedItem(window->contentItem(), QStringLiteral("branchPullView"));
    QVERIFY(pullPage);
    QVERIFY(click(pullPage, "sourcePicker"));
    QTRY_COMPARE(stack->property("depth").toInt(), 4);
    QQuickItem *choices = findNamedItem(window->contentItem(), QStringLiteral("choiceListView"));
    QVERIFY(choices);
    // "dev" is already the target. Choosing it as the source must not leave a pull from a branch
    // into itself, so the target moves to "main", as checked below.
    QVERIFY(QMetaObject::invokeMethod(choices, "chosen", Q_ARG(QString, QStringLiteral("dev"))));
    QTRY_COMPARE(stack->property("depth").toInt(), 3);
    QCOMPARE(pull->source(), QStringLiteral("dev"));
    QCOMPARE(pull->target(), QStringLiteral("main"));

    // Back on the settings, reading them again first asks about the unsaved
    // edit; discarding it reads GitHub's values.
    QVERIFY(click(pullPage, "backButton"));
    QTRY_COMPARE(stack->property("depth").toInt(), 2);
    // Returning to the page asks for a reload, and because of the unsaved edit the reload waits
    // for an answer instead of overwriting it.
    QTRY_VERIFY(settings->confirmReload());
    QVERIFY(!settings->allowRebaseMerge());
    settings->discardAndReload();
    // GitHub still has rebase merging enabled, as nothing was saved. The value turning true again
    // shows that the fresh values replaced the edit.
    QTRY_VERIFY(settings->allowRebaseMerge());

    // "Commit vacío": the message field grows to four lines, then scrolls.
    QVERIFY(click(settingsPage, "emptyCommitLink"));
    QTRY_COMPARE(stack->property("depth").toInt(), 3);
    auto *commit = findInTree<EmptyCommitViewModel>(window);
    QVERIFY(commit);
    // The page reads its branches on arrival. The measurements below need a layout that no longer
    // changes by itself.
    QTRY_VERIFY(!commit->isLoading());
    QQuickItem *commitPage = findNamedItem(window->contentItem(), QStringLiteral("emptyCommitView"));
    QVERIFY(commitPage);
    QQuickItem *messageRow = findNamedItem(commitPage, QStringLiteral("messageRow"));
    QQuickItem *messageField = findNamedItem(commitPage, QStringLiteral("messageField"));
    QVERIFY(messageRow && messageField);
    // Writes a message of the given number of lines and returns the row's preferred height once
    // the layout has followed. The 50 ms are needed because the layout is updated after the text,
    // not together with it.
    const auto rowHeight = [&](int lines) {
        QStringList text;
        for (int i = 0; i < lines; ++i)
            text << QStringLiteral("Línea %1").arg(i + 1);
        commit->setMessage(text.join(QLatin1Char('\n')));
        QTest::qWait(50);
        return messageRow->implicitHeight();
    };
    const qreal one = rowHeight(1);
    const qreal four = rowHeight(4);
    // Three more lines must add over 40 px. The exact amount depends on the font, so only a lower
    // limit is tested.
    QVERIFY2(four > one + 40, qPrintable(QStringLiteral("%1 / %2").arg(one).arg(four)));
    // Beyond four lines the row must not grow, whether the message has 8 lines or 20.
    QCOMPARE(rowHeight(8), four);
    QCOMPARE(rowHeight(20), four);
    QVERIFY(messageField->height() > four); // the rest is reached by scrolling
    closeTopScreen(window);
    QTRY_COMPARE(stack->property("depth").toInt(), 2);

    // Leaving "Commit vacío" while its branches load: nothing is left behind.
    server.injectDelay("GET", "*/branches", std::chrono::milliseconds(300));
    QVERIFY(click(settingsPage, "emptyCommitLink"));
    QTRY_COMPARE(stack->property("depth").toInt(), 3);
    // Makes sure the request has reached the server and is waiting there. Leaving earlier would
    // test a page that had not asked for anything yet.
    QTRY_COMPARE(server.inFlight(), 1);
    closeTopScreen(window);
    QCOMPARE(stack->property("depth").toInt(), 2);
    // No request is left waiting on the server after the page has closed, so the connection was
    // ended or answered.
    QTRY_COMPARE(server.inFlight(), 0);
    // Time for an answer that arrives late. If it touched the closed page, the QML warning would
    // be caught by cleanup().
    QTest::qWait(100);
}

// The editor from an empty preset to a finished run: renaming, removing the blank secret, adding
// one through its sheet, applying, and checking the values that arrived.
void TestScreens::editorAddsASecretAndApplies()
{
    test::TestGitHubServer server;
    server.start();
    test::RepositoryOptions privateRepository;
    // One repository is private so that its row has to show the lock symbol further down.
    privateRepository.isPrivate = true;
    server.addRepository("acme/api", privateRepository);
    server.addRepository("acme/web");

    UiHarness h;
    h.store.items.insert(TokenAccount, QByteArray(test::kDefaultTestToken));
    h.preferences.values.insert(
            QStringLiteral("settings"),
            encodeSettings({QString::fromStdString(server.baseURL()), QString(), QStringLiteral("mona-dev")}));
    h.start();
    QQmlApplicationEngine engine;
    QQuickWindow *window = showMainWindow(engine, h);
    QVERIFY(window);
    QTRY_COMPARE(h.state->repositories().size(), 2);

    // "Nuevo preset" opens the editor of a preset that cannot be applied yet.
    click(window, item(window, "newPresetButton"));
    QTRY_VERIFY(shown(window, "presetEditorPage"));
    QTRY_VERIFY(!item(window, "presetStack")->property("busy").toBool());
    auto *editor = findInTree<PresetEditorViewModel>(window);
    QVERIFY(editor);
    const QUuid id = h.state->secretSets().constFirst().id;
    // The line shows the first problem and counts the others: the missing repository is spelled
    // out and "(+1)" stands for one more.
    QTRY_COMPARE(item(window, "statusText")->property("text").toString(),
                 QStringLiteral("Selecciona al menos un repositorio. (+1)"));
    QVERIFY(!item(window, "applyButton")->isEnabled());
    QTRY_VERIFY(item(window, "secretTitle")); // list rows come with the first layout
    QCOMPARE(item(window, "secretTitle")->property("text").toString(), QStringLiteral("Sin nombre"));

    // Renaming: the title follows; clearing it reads "Sin nombre".
    click(window, item(window, "presetNameField"));
    QTRY_VERIFY(item(window, "presetNameField")->hasActiveFocus());
    QTest::keySequence(window, QKeySequence::SelectAll);
    // Deleting the selected text leaves an empty name for a moment. The title must then show a
    // substitute, as there would be nothing to read in the header.
    QTest::keyClick(window, Qt::Key_Backspace);
    QTRY_COMPARE(editor->title(), QStringLiteral("Sin nombre"));
    typeText(window, QStringLiteral("Deploy"));
    QTRY_COMPARE(h.state->preset(id).name, QStringLiteral("Deploy"));

    // A full swipe removes the blank secret row.
    QQuickItem *blankRow = item(window, "secretRow");
    QVERIFY(blankRow);
    // 20 px inside the right edge, at half the row's height. The drag of 320 px to the left is the
    // same distance that asks a question on the preset list.
    const QPoint start = blankRow->mapToScene(QPointF(blankRow->width() - 20, blankRow->height() / 2)).toPoint();
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    for (int dx = 10; dx <= 320; dx += 10)
        QTest::mouseMove(window, start - QPoint(dx, 0), 5);
    QTest::mouseRelease(window, Qt::LeftButton, {}, start - QPoint(320, 0));
    // Here the row goes at once, without a question.
    QTRY_VERIFY(h.state->preset(id).secrets.isEmpty());

    // "Añadir secreto": the name has the focus; typed in lower case, saved normalized.
    click(window, item(window, "addSecretButton"));
    QTRY_VERIFY(shown(window, "secretEditorView"));
    QQuickItem *nameField = item(window, "secretNameField");
    // Waits for the focus that the sheet gives by itself. Without it the typed text would go to
    // whatever had the focus before.
    QTRY_VERIFY(nameField->hasActiveFocus());
    QQuickItem *save = item(window, "secretSaveButton");
    QVERIFY(!save->isEnabled());
    // The space is the one character the name may not contain, so the footer has to explain the
    // rule while the user is still typing.
    typeText(window, QStringLiteral("api key"));
    QCOMPARE(item(window, "nameFooter")->property("text").toString(),
             QStringLiteral("Solo letras, números y guion bajo (_)."));
    // Four deletions take "api key" back to "api", and "_key" then makes "api_key". Upper case is
    // applied on saving and not while typing.
    QTest::keyClick(window, Qt::Key_Backspace);
    QTest::keyClick(window, Qt::Key_Backspace);
    QTest::keyClick(window, Qt::Key_Backspace);
    QTest::keyClick(window, Qt::Key_Backspace);
    typeText(window, QStringLiteral("_key"));
    QVERIFY(save->isEnabled());
    // While changed, the sheet refuses to be swiped away.
    QCOMPARE(object(window, "secretSheet")->property("dismissible").toBool(), false);
    click(window, item(window, "secretValueEditor"));
    // The space in the value is deliberate: only names are restricted, and the value has to reach
    // GitHub unchanged.
    typeText(window, QStringLiteral("s3cret value"));
    click(window, save);
    QTRY_VERIFY(!shown(window, "secretEditorView"));
    QCOMPARE(h.state->preset(id).secrets.size(), 1);
    // Normalized on saving: "api_key" was typed and "API_KEY" is stored.
    QCOMPARE(h.state->preset(id).secrets[0].name, QStringLiteral("API_KEY"));
    QCOMPARE(h.state->preset(id).secrets[0].value, QStringLiteral("s3cret value"));
    // The row shows twelve bullet characters in place of the value. It is looked up by name each
    // time, as the list creates its row only at the next layout.
    QTRY_COMPARE(propertyOf(window, "secretDetail", "text").toString(), QString(12, QChar(0x2022)));

    // Repositories come from the selection screen; here straight into the preset.
    SecretSet withRepositories = h.state->preset(id);
    // A preset is changed by taking a copy, editing it and writing it back. Starting from the
    // current one keeps the secret that was just added.
    withRepositories.repositories = {QStringLiteral("acme/api"), QStringLiteral("acme/web")};
    h.state->setPreset(id, withRepositories);
    QTRY_COMPARE(propertyOf(window, "repositorySymbol", "symbolName").toString(), QStringLiteral("lock"));
    // With a repository and a complete secret there is no problem left, so the line disappears and
    // the button below is enabled.
    QTRY_VERIFY(!shown(window, "statusLine"));
    QQuickItem *apply = item(window, "applyButton");
    QCOMPARE(apply->property("text").toString(), QStringLiteral("Aplicar a 2 repositorios"));
    QVERIFY(apply->isEnabled());

    // Apply, confirm: the progress sheet follows the run to the end.
    click(window, apply);
    // The button only asks. Nothing is sent before the dialog's own action is pressed.
    QTRY_VERIFY(editor->confirmSend());
    QCOMPARE(inPopup(window, "applyDialog", "dialogTitle")->property("text").toString(),
             QStringLiteral("¿Aplicar «Deploy» a 2 repositorios?"));
    QTest::qWait(250); // the dialog settles
    click(window, inPopup(window, "applyDialog", "dialogAction"));
    QTRY_VERIFY(h.services->navigation()->showUploadSheet());
    // Both conditions are needed: isUploading() is also false before a run has started, and
    // lastSentAt is set only once one has gone through.
    QTRY_VERIFY_WITH_TIMEOUT(!h.state->uploadEngine().isUploading() && h.state->preset(id).lastSentAt.has_value(),
                             10000);
    // Read from the server in plain text, which shows that the value survived being encrypted on
    // the way.
    for (const char *repository : {"acme/api", "acme/web"})
        QCOMPARE(server.secretValue(repository, test::SecretDestination::Actions, "API_KEY"),
                 std::optional<std::string>("s3cret value"));

    // "Repositorios" opens this preset's selection.
    h.services->navigation()->setShowUploadSheet(false);
    QTRY_VERIFY(!h.state->uploadEngine().isUploading());
    QTest::qWait(250);
    click(window, item(window, "repositoriesLink"));
    QTRY_COMPARE(h.services->navigation()->path(), (QList<Route>{Route::set(id), Route::repositories(id)}));
}

// The items named `objectName` under `root`, however deep.
int countNamed(QQuickItem *root, const QString &objectName)
{
    // Counts hidden and off-screen items as well, unlike visibleItems(). The tests on long lists
    // need this, because a row that is created costs the same whether or not it can be seen.
    int count = root->objectName() == objectName ? 1 : 0;
    for (QQuickItem *child : root->childItems())
        count += countNamed(child, objectName);
    return count;
}

// Whether `target` lies inside the part of `view` the user sees.
bool inView(QQuickItem *view, QQuickItem *target)
{
    if (!target || !target->isVisible())
        return false;
    // Both rectangles are mapped to the scene to be comparable. An overlap is enough: in a view
    // reaching down to y = 700, a row from 690 to 730 counts as in view.
    const QRectF shown = view->mapRectToScene(QRectF(0, 0, view->width(), view->height()));
    const QRectF at = target->mapRectToScene(QRectF(0, 0, target->width(), target->height()));
    return shown.intersects(at);
}

// Variables exist only for some destinations. The section has to work for Actions and, after a
// change to Dependabot, stay visible but disabled along with the menu entry that does the same.
void TestScreens::editorVariablesSectionFollowsTheDestination()
{
    UiHarness h;
    storeTokenWithOfflineServer(h);
    h.start();
    SecretSet set;
    set.name = QStringLiteral("Config");
    set.repositories = {QStringLiteral("acme/web")};
    // One variable in advance, so there is a row to look at before another is added.
    set.variables = {VariableItem{QUuid::createUuid(), QStringLiteral("REGION"), QStringLiteral("eu-west-1")}};
    h.state->setSecretSets({set});
    QQmlApplicationEngine engine;
    QQuickWindow *window = showMainWindow(engine, h);
    QVERIFY(window);
    h.services->navigation()->setPath({Route::set(set.id)});
    QTRY_VERIFY(shown(window, "presetEditorPage"));
    QTRY_VERIFY(!item(window, "presetStack")->property("busy").toBool());

    // Actions: the variable shows its value and can be opened; "Añadir variable" works.
    QTRY_VERIFY(item(window, "variableRow"));
    QQuickItem *row = item(window, "variableRow");
    QVERIFY(row->isEnabled());
    // A variable is no secret, so its row shows the value itself, where a secret's row shows
    // bullets.
    QCOMPARE(row->property("detail").toString(), QStringLiteral("eu-west-1"));
    QCOMPARE(propertyOf(window, "variablesHeader", "text").toString(), QStringLiteral("VARIABLES (1)"));
    QVERIFY(item(window, "addVariableButton")->isEnabled());
    click(window, item(window, "addVariableButton"));
    QTRY_VERIFY(shown(window, "variableEditorView"));
    QTRY_VERIFY(item(window, "variableNameField")->hasActiveFocus());
    typeText(window, QStringLiteral("node_env"));
    click(window, item(window, "variableValueEditor"));
    typeText(window, QStringLiteral("production"));
    click(window, item(window, "variableSaveButton"));
    QTRY_VERIFY(!shown(window, "variableEditorView"));
    QCOMPARE(h.state->preset(set.id).variables.size(), 2);
    // Variable names follow the rule for secrets: typed "node_env", stored "NODE_ENV". The new one
    // goes after "REGION".
    QCOMPARE(h.state->preset(set.id).variables[1].name, QStringLiteral("NODE_ENV"));

    // Dependabot: the section stays, disabled, and says why.
    SecretSet dependabot = h.state->preset(set.id);
    // Changed in the state and not through the picker, so the open editor has to notice a change
    // it did not make.
    dependabot.target = SecretTarget::dependabot;
    h.state->setPreset(set.id, dependabot);
    QTRY_COMPARE(propertyOf(window, "variablesFooter", "text").toString(),
                 QStringLiteral("Las variables solo existen para Actions y entornos."));
    QVERIFY(!item(window, "addVariableButton")->isEnabled());
    // The existing variable is kept but can no longer be opened.
    QVERIFY(!item(window, "variableRow")->isEnabled());
    QVERIFY(!object(window, "menuAddVariable")->property("enabled").toBool());
}

// Turns the section on, sets each of its controls and turns it off again, reading the stored
// preset and the controls after the changes. An absent value in the preset means that these
// settings are left alone.
void TestScreens::editorPullRequestSectionWritesThePreset()
{
    UiHarness h;
    storeTokenWithOfflineServer(h);
    h.start();
    SecretSet set;
    set.name = QStringLiteral("Config");
    set.repositories = {QStringLiteral("acme/web")};
    h.state->setSecretSets({set});
    QQmlApplicationEngine engine;
    QQuickWindow *window = showMainWindow(engine, h);
    QVERIFY(window);
    h.services->navigation()->setPath({Route::set(set.id)});
    QTRY_VERIFY(shown(window, "presetEditorPage"));
    QTRY_VERIFY(!item(window, "presetStack")->property("busy").toBool());
    QQuickItem *form = item(window, "editorForm");
    form->forceActiveFocus();
    // The form creates only the rows near the screen, so its end has to be scrolled to before the
    // section's controls exist.
    QTest::keyClick(window, Qt::Key_End);
    QTRY_VERIFY(item(window, "pullRequestsToggle") && item(window, "pullRequestsToggle")->isVisible());
    QVERIFY(!item(window, "allowMergeCommitSwitch")->isVisible());
    QVERIFY(!item(window, "deleteBranchPicker")->isVisible());
    QVERIFY(QMetaObject::invokeMethod(item(window, "pullRequestsToggle"), "toggled", Q_ARG(bool, true)));
    // Turning the section on creates the settings in the preset, and the rows below it appear as a
    // result.
    QTRY_VERIFY(h.state->preset(set.id).repositorySettings.has_value());
    QTRY_VERIFY(item(window, "allowMergeCommitSwitch")->isVisible());
    QVERIFY(item(window, "deleteBranchPicker")->isVisible());
    // The same section as on a repository's own screen, but here the picker takes the place of the
    // switch, because a preset can also leave this setting out.
    QVERIFY(!item(window, "deleteBranchSwitch")->isVisible());
    QVERIFY(item(window, "creationPolicyPicker")->isVisible());
    QVERIFY(QMetaObject::invokeMethod(item(window, "allowMergeCommitSwitch"), "toggled", Q_ARG(bool, false)));
    QVERIFY(QMetaObject::invokeMethod(item(window, "allowSquashMergeSwitch"), "toggled", Q_ARG(bool, false)));
    QVERIFY(QMetaObject::invokeMethod(item(window, "allowRebaseMergeSwitch"), "toggled", Q_ARG(bool, false)));
    // The pickers report the index chosen. For this one index 2 stores false, and for the next one
    // index 1 stores collaboratorsOnly, as the comparisons below show.
    QVERIFY(QMetaObject::invokeMethod(item(window, "deleteBranchPicker"), "activated", Q_ARG(QVariant, QVariant(2))));
    QVERIFY(QMetaObject::invokeMethod(item(window, "creationPolicyPicker"), "activated", Q_ARG(QVariant, QVariant(1))));
    // The optional may be dereferenced because the wait above has seen a value. The copy is taken
    // after all five changes, so it must contain each of them.
    const auto stored = *h.state->preset(set.id).repositorySettings;
    QVERIFY(!stored.allowMergeCommit && !stored.allowSquashMerge && !stored.allowRebaseMerge);
    QCOMPARE(stored.deleteBranchOnMerge, false);
    QCOMPARE(stored.pullRequestCreationPolicy, PullRequestCreationPolicy::collaboratorsOnly);
    // Three methods off is an invalid combination. It is stored as the user set it, and the footer
    // reports the problem.
    QTRY_COMPARE(propertyOf(window, "pullRequestsFooter", "text").toString(),
                 QStringLiteral("Debe quedar al menos un método de merge activado."));
    // Read back from the controls, which shows that they follow the stored preset and do not just
    // keep what was pressed.
    QCOMPARE(item(window, "allowMergeCommitSwitch")->property("checked").toBool(), false);
    QCOMPARE(item(window, "deleteBranchPicker")->property("value").toInt(), 2);
    QCOMPARE(item(window, "creationPolicyPicker")->property("value").toInt(), 1);
    QVERIFY(QMetaObject::invokeMethod(item(window, "pullRequestsToggle"), "toggled", Q_ARG(bool, false)));
    // Off means that the settings are removed from the preset altogether. Values left behind would
    // still be applied by the next run.
    QTRY_VERIFY(!h.state->preset(set.id).repositorySettings.has_value());
    QTRY_VERIFY(!item(window, "allowMergeCommitSwitch")->isVisible());
}

// A preset with 1000 repositories and 300 secrets must not create 1300 rows. The delegates are
// counted at the top, in the middle and at the end, and rows far down have to work like the first
// ones.
void TestScreens::editorCreatesOnlyTheRowsNearTheScreen()
{
    UiHarness h;
    storeTokenWithOfflineServer(h);
    h.start();
    SecretSet big;
    big.name = QStringLiteral("Toda la organización");
    // Removes what a new preset starts with, so the secrets are exactly the 300 added below.
    big.secrets.clear();
    for (int i = 0; i < 1000; ++i)
        big.repositories.append(QStringLiteral("acme/repo-%1").arg(i, 4, 10, QLatin1Char('0')));
    for (int i = 0; i < 300; ++i) {
        SecretItem secret;
        secret.name = QStringLiteral("SECRET_%1").arg(i, 3, 10, QLatin1Char('0'));
        secret.value = QStringLiteral("v");
        big.secrets.append(secret);
    }
    h.state->setSecretSets({big});
    QQmlApplicationEngine engine;
    QQuickWindow *window = showMainWindow(engine, h);
    QVERIFY(window);
    h.services->navigation()->setPath({Route::set(big.id)});
    QTRY_VERIFY(shown(window, "presetEditorPage"));
    QTRY_VERIFY(!item(window, "presetStack")->property("busy").toBool());
    QQuickItem *form = item(window, "editorForm");
    QVERIFY(form);
    // Counts in the whole window, so delegates that the list keeps in reserve outside the viewport
    // are included.
    const auto rows = [&](const char *name) { return countNamed(window->contentItem(), QLatin1String(name)); };

    // A screenful of repository rows, no secret row yet; the bar is there.
    QVERIFY2(rows("repositoryRow") > 5 && rows("repositoryRow") < 60,
             qPrintable(QString::number(rows("repositoryRow"))));
    // The secrets come after the thousand repositories, far outside the range for which rows are
    // created.
    QCOMPARE(rows("secretRow"), 0);
    QVERIFY(inView(form, item(window, "repositoriesLink")));
    QCOMPARE(item(window, "applyButton")->property("text").toString(), QStringLiteral("Aplicar a 1000 repositorios"));

    // The last repository and the destination's controls, far down.
    QMetaObject::invokeMethod(form, "positionViewAtIndex", Q_ARG(int, 999), Q_ARG(int, 0 /* Beginning */));
    QTRY_VERIFY(inView(form, item(window, "targetPicker")));
    QQuickItem *last = nullptr;
    QMetaObject::invokeMethod(form, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, last), Q_ARG(int, 999));
    QVERIFY(last);
    QQuickItem *lastRow = findNamedItem(last, QStringLiteral("repositoryRow"));
    QVERIFY(lastRow);
    QCOMPARE(lastRow->property("fullName").toString(), QStringLiteral("acme/repo-0999"));
    // The upper limit is tested again after the jump. It fails if rows passed on the way are
    // created and then kept.
    QVERIFY(rows("repositoryRow") < 60);
    QVERIFY(rows("secretRow") > 0 && rows("secretRow") < 60);

    // By keyboard: from the top, End reaches the last section (security) above
    // the bar, and a focused control at the top is brought back into view.
    QMetaObject::invokeMethod(form, "positionViewAtBeginning");
    form->forceActiveFocus();
    // The key has to work on the form as a whole and reach its real end, although most of the rows
    // on the way have no known height yet.
    QTest::keyClick(window, Qt::Key_End);
    QTRY_VERIFY(inView(form, item(window, "securitySwitch7")));
    QQuickItem *bar = item(window, "bottomBar");
    QQuickItem *footer = item(window, "securityFooter");
    // The footer's lower edge must not be below the bar's upper edge. Otherwise the last line
    // would be reachable by scrolling and still be hidden behind the bar.
    QVERIFY(footer->mapToScene(QPointF(0, footer->height())).y() <= bar->mapToScene(QPointF(0, 0)).y());
    QVERIFY(rows("secretRow") < 60);
    QVERIFY(rows("repositoryRow") < 60);
    // Focus can go to a control that is scrolled away, as with Tab. The form has to follow it, or
    // the user would type into a field that cannot be seen.
    item(window, "presetNameField")->forceActiveFocus();
    QTRY_VERIFY(inView(form, item(window, "presetNameField")));

    // Rows far down still act: "Quitar" on the last repository.
    QMetaObject::invokeMethod(form, "positionViewAtIndex", Q_ARG(int, 999), Q_ARG(int, 0));
    // Fetched again, because the earlier delegate may have been destroyed while the form was at
    // its end and at its top. The old pointer must not be used here.
    QMetaObject::invokeMethod(form, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, last), Q_ARG(int, 999));
    QVERIFY(last);
    lastRow = findNamedItem(last, QStringLiteral("repositoryRow"));
    QVERIFY(lastRow);
    QMetaObject::invokeMethod(lastRow, "removeRequested");
    // One removed, 999 left, and the next line checks that it was the last one and not the row
    // that happened to be at the top.
    QTRY_COMPARE(h.state->preset(big.id).repositories.size(), 999);
    QVERIFY(!h.state->preset(big.id).repositories.contains(QStringLiteral("acme/repo-0999")));
}

// Lists that grow with the user's data: the manual additions of the
// selection (a preset whose repositories the catalogue does not hold) and the
// progress sheet of a long run.
void TestScreens::longListsCreateOnlyTheRowsNearTheScreen()
{
    UiHarness h;
    storeTokenWithOfflineServer(h);
    h.start();
    // The catalogue holds a single repository, which the preset does not contain. All 2000 entries
    // of the preset therefore count as manual additions.
    h.state->setRepositories({listed(QStringLiteral("acme/web"), false)});
    SecretSet big;
    big.name = QStringLiteral("Otra cuenta");
    for (int i = 0; i < 2000; ++i)
        big.repositories.append(QStringLiteral("other/repo-%1").arg(i, 4, 10, QLatin1Char('0')));
    h.state->setSecretSets({big});
    QQmlApplicationEngine engine;
    QQuickWindow *window = showMainWindow(engine, h);
    QVERIFY(window);
    const auto rows = [&](const char *name) { return countNamed(window->contentItem(), QLatin1String(name)); };

    h.services->navigation()->setPath({Route::set(big.id), Route::repositories(big.id)});
    QTRY_VERIFY(visibleItem(window, "manualAdditionRow"));
    QTRY_VERIFY(!item(window, "presetStack")->property("busy").toBool());
    // Polled until the first addition is visible, then counted: 2000 entries, fewer than 60 rows.
    QVERIFY2(rows("manualAdditionRow") < 60, qPrintable(QString::number(rows("manualAdditionRow"))));
    QCOMPARE(visibleItem(window, "manualAdditionsHeader")->property("text").toString(),
             QStringLiteral("AÑADIDOS MANUALMENTE"));
    QCOMPARE(visibleItem(window, "manualAdditionRow")->property("fullName").toString(),
             QStringLiteral("other/repo-0000"));

    // The catalogue comes after the additions, under its own heading; a row
    // far down still unticks.
    QQuickItem *list = visibleItem(window, "catalogueList");
    // Jumps to the end of the list, past all the additions, where the catalogue's heading and only
    // row are.
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    QTRY_VERIFY(visibleItem(window, "catalogueHeader"));
    QCOMPARE(visibleItem(window, "catalogueHeader")->property("text").toString(), QStringLiteral("REPOSITORIOS (1)"));
    QTRY_VERIFY(visibleItem(window, "selectionRow"));
    QCOMPARE(visibleItem(window, "selectionRow")->property("fullName").toString(), QStringLiteral("acme/web"));
    QVERIFY(rows("manualAdditionRow") < 60);
    QQuickItem *lastAddition = nullptr;
    // The additions take the indexes 0 to 1999 and the catalogue follows, so 1999 is the last
    // addition. It is close enough to the end to have a delegate.
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, lastAddition), Q_ARG(int, 1999));
    QVERIFY(lastAddition);
    QCOMPARE(lastAddition->property("fullName").toString(), QStringLiteral("other/repo-1999"));
    // The row knows that it ends its section although the list goes on below it with the
    // catalogue.
    QVERIFY(lastAddition->property("last").toBool());
    QVERIFY(accessibleChecked(lastAddition));
    click(window, lastAddition);
    // A single entry leaves the preset, and it is the one that was clicked.
    QTRY_COMPARE(h.state->preset(big.id).repositories.size(), 1999);
    QVERIFY(!h.state->preset(big.id).repositories.contains(QStringLiteral("other/repo-1999")));

    // A run over 300 repositories of 40 secrets each.
    QList<RepositoryUpload> uploads;
    // 300 times 40 makes 12,000 results. They are built by hand and given to the engine, since
    // only the display is tested and no run is needed.
    for (int r = 0; r < 300; ++r) {
        RepositoryUpload upload{QStringLiteral("acme/repo-%1").arg(r, 3, 10, QLatin1Char('0')), {}, {}};
        for (int i = 0; i < 40; ++i)
            upload.results.append(
                    {QUuid::createUuid(), QStringLiteral("SECRET_%1").arg(i), UploadResult::Status::updated()});
        uploads.append(upload);
    }
    // The very last result is the only failure, so its message can be found only by showing the
    // right row at the end.
    uploads[299].results[39].status = UploadResult::Status::failed(QStringLiteral("Sin permiso"));
    h.state->uploadEngine().setUploads(uploads);
    h.services->navigation()->setShowUploadSheet(true);
    QTRY_VERIFY(visibleItem(window, "uploadView"));
    QTRY_VERIFY(visibleItem(window, "uploadLine"));
    QVERIFY2(rows("uploadLine") < 80, qPrintable(QString::number(rows("uploadLine"))));
    QCOMPARE(visibleItem(window, "uploadRepositoryHeader")->property("text").toString(),
             QStringLiteral("acme/repo-000"));

    // The end of the sheet: the last repository's failed line.
    QQuickItem *sheet = item(window, "uploadRows");
    QMetaObject::invokeMethod(sheet, "positionViewAtEnd");
    QQuickItem *lastLine = nullptr;
    // Each repository takes 41 rows, its heading and 40 results. 300 times 41 is 12,300, so the
    // last row has the index 12,299.
    QMetaObject::invokeMethod(sheet, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, lastLine), Q_ARG(int, 300 * 41 - 1));
    QVERIFY(lastLine);
    QQuickItem *lastResult = lastLine->findChild<QQuickItem *>(QStringLiteral("uploadLine"));
    QVERIFY(lastResult);
    QCOMPARE(lastResult->property("line").value<QObject *>()->property("message").toString(),
             QStringLiteral("Sin permiso"));
    QVERIFY(rows("uploadLine") < 80);
}

// The picker opens a file dialog on a given item and reports through a callback. The dialog is
// driven by its signals, as no one can press buttons in it here, and each presentation must give
// exactly one answer.
void TestScreens::quickFilePickerAnswersOnce()
{
    QQmlEngine engine;
    QQuickWindow window;
    QQmlComponent host(&engine);
    // The smallest possible host: the picker only needs an item that lives in an engine and a
    // window.
    host.setData("import QtQuick\nItem {}", QUrl());
    std::unique_ptr<QObject> screen(host.create());
    QVERIFY(screen);
    qobject_cast<QQuickItem *>(screen.get())->setParentItem(window.contentItem());

    QuickTextFilePicker picker;
    QList<TextFilePicker::Outcome> outcomes;
    // The dialog is created by the picker and has no name to search for, so it is recognised by
    // its selectedFile property. The cast in the last line gives both returns of the lambda the
    // same type.
    const auto dialog = [&] {
        for (QObject *child : screen->findChildren<QObject *>()) {
            if (child->metaObject()->indexOfProperty("selectedFile") >= 0)
                return child;
        }
        return static_cast<QObject *>(nullptr);
    };

    // Cancelled: one empty answer, and the dialog goes away.
    picker.present(screen.get(), [&](const TextFilePicker::Outcome &o) { outcomes.append(o); });
    QVERIFY(dialog());
    QVERIFY(QMetaObject::invokeMethod(dialog(), "reject"));
    QCOMPARE(outcomes.size(), 1);
    // A cancelled choice is neither a file nor an error, so the caller can tell it from a failure
    // and stay silent.
    QVERIFY(!outcomes[0].file && !outcomes[0].error);
    // The dialog is deleted a little after the answer, so its disappearance has to be waited for.
    // A leftover would also be found by the next search.
    QTRY_VERIFY(!dialog());

    // Accepted: the chosen file, whose bytes read back exactly.
    QTemporaryFile file;
    QVERIFY(file.open());
    // The last byte is not valid UTF-8. It must come back as it is, so the picker may not decode
    // the file as text.
    file.write("A=1\n\xff");
    // Closing writes the content out. The file itself stays until the object is destroyed at the
    // end of the test.
    file.close();
    const QUrl url = QUrl::fromLocalFile(file.fileName());
    picker.present(screen.get(), [&](const TextFilePicker::Outcome &o) { outcomes.append(o); });
    // As the dialog's own view does once a file is chosen.
    QVERIFY(dialog()->setProperty("selectedFile", url));
    QVERIFY(QMetaObject::invokeMethod(dialog(), "accepted"));
    // One more answer, not two: the first presentation's callback must not be called again by the
    // second dialog.
    QCOMPARE(outcomes.size(), 2);
    QCOMPARE(outcomes[1].file, url);
    QCOMPARE(picker.read(url), QByteArray("A=1\n\xff"));
    // A file that cannot be read gives no value, which is different from the empty content of an
    // empty file.
    QCOMPARE(picker.read(QUrl::fromLocalFile(file.fileName() + QStringLiteral(".missing"))), std::nullopt);
}

// The whole road as a person takes it, by mouse and keyboard: connect, create
// a preset, type one secret and import two, pick three repositories (one
// typed by hand, on the server but outside the catalogue), apply.
// The save dialog answers once, offering the name asked for; a write
// replaces the whole file, and one that cannot be made says so.
void TestScreens::quickFileSaverWritesWholeFiles()
{
    QQmlEngine engine;
    QQuickWindow window;
    QQmlComponent host(&engine);
    host.setData("import QtQuick\nItem {}", QUrl());
    std::unique_ptr<QObject> screen(host.create());
    QVERIFY(screen);
    qobject_cast<QQuickItem *>(screen.get())->setParentItem(window.contentItem());
    const auto dialog = [&] {
        for (QObject *child : screen->findChildren<QObject *>()) {
            if (child->metaObject()->indexOfProperty("selectedFile") >= 0)
                return child;
        }
        return static_cast<QObject *>(nullptr);
    };

    // The saver has the same shape as the picker: present() asks for a place and reports it, and
    // write() is a separate call that takes the content.
    QuickTextFileSaver saver;
    QList<TextFileSaver::Outcome> outcomes;
    saver.present(screen.get(), QStringLiteral("historial.csv"),
                  [&](const TextFileSaver::Outcome &o) { outcomes.append(o); });
    QVERIFY(dialog());
    QCOMPARE(dialog()->property("fileMode").toInt(), 2); // FileDialog.SaveFile
    QTemporaryDir folder;
    const QUrl url = QUrl::fromLocalFile(folder.filePath(QStringLiteral("historial.csv")));
    // The name proposed was given as a plain file name. The place is chosen here, in a temporary
    // folder that is removed with its content.
    QVERIFY(dialog()->setProperty("selectedFile", url));
    QVERIFY(QMetaObject::invokeMethod(dialog(), "accepted"));
    // A second signal after the answer must be ignored. Without that, the caller would be told of
    // a file and then of a cancellation.
    QVERIFY(QMetaObject::invokeMethod(dialog(), "rejected"));
    QCOMPARE(outcomes.size(), 1);
    QCOMPARE(outcomes[0].file, url);
    QTRY_VERIFY(!dialog());

    QVERIFY(saver.write(url, QByteArray("a,b\r\n«c»\r\n")));
    // Shorter than the first content on purpose: if the file were overwritten without being
    // emptied, the rest of the old text would follow the "x".
    QVERIFY(saver.write(url, QByteArray("x")));
    QFile written(url.toLocalFile());
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), QByteArray("x"));
    // The folder does not exist and is not created, so the write fails and has to say so through
    // its result.
    QVERIFY(!saver.write(QUrl::fromLocalFile(folder.filePath(QStringLiteral("missing/historial.csv"))), "x"));
}

// The two layouts, on either side of the 900 px limit. The steps are the same in both, because the
// names of the items do not depend on the layout.
void TestScreens::mainRoadThroughTheScreens_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("phone") << QSize(390, 844);
    QTest::newRow("wide") << QSize(1280, 800);
}

void TestScreens::mainRoadThroughTheScreens()
{
    QFETCH(QSize, size);
    test::TestGitHubServer server;
    server.start();
    server.addRepository("acme/api");
    server.addRepository("acme/web");
    server.addRepository("acme/docs");
    server.addRepository("mona-dev/tool"); // not listed under the account "acme"

    UiHarness h;
    h.start();
    QQmlApplicationEngine engine;
    QQuickWindow *window = showMainWindow(engine, h, size);
    QVERIFY(window);

    // The account has to be typed first, as connectThroughForm() fills the other two fields and
    // submits.
    click(window, item(window, "accountField"));
    typeText(window, QStringLiteral("acme"));
    connectThroughForm(window, QString::fromStdString(server.baseURL()), QString::fromLatin1(test::kDefaultTestToken));
    QTRY_VERIFY_WITH_TIMEOUT(shown(window, "mainTabs"), 10000);
    // Three of the four: the account filter leaves "mona-dev/tool" out, which is why it is typed
    // by hand later.
    QTRY_COMPARE(h.state->repositories().size(), 3);

    click(window, item(window, "createPresetButton"));
    QTRY_VERIFY(shown(window, "presetEditorPage"));
    QTRY_VERIFY(!item(window, "presetStack")->property("busy").toBool());
    const QUuid id = h.state->secretSets().constFirst().id;

    // The blank secret of a new preset, filled in by typing.
    click(window, item(window, "secretRow"));
    QTRY_VERIFY(shown(window, "secretEditorView"));
    // The sheet slides in after its content is visible. The pause lets it come to rest, so the
    // clicks reach the fields where they will stay.
    QTest::qWait(300);
    click(window, item(window, "secretNameField"));
    typeText(window, QStringLiteral("api_key"));
    // An existing secret's value is edited in the masked field.
    QQuickItem *valueInput = visibleItem(window, "secretValueField");
    // The value has either a masked or a plain field, depending on how the secret was opened.
    // Whichever is on screen is used.
    if (!valueInput)
        valueInput = visibleItem(window, "secretValueEditor");
    click(window, valueInput);
    typeText(window, QStringLiteral("typed-value"));
    click(window, item(window, "secretSaveButton"));
    QTRY_VERIFY(!shown(window, "secretEditorView"));
    // Still one secret: the blank one was filled in and not joined by another.
    QTRY_COMPARE(h.state->preset(id).secrets.size(), 1);

    // Two more from .env text.
    QTest::qWait(300);
    click(window, item(window, "importButton"));
    QTRY_VERIFY(shown(window, "importEnvView"));
    QTest::qWait(300);
    click(window, item(window, "envTextEditor"));
    // Lower case here, "DB_URL" on the server at the end: imported names are normalized like typed
    // ones.
    typeText(window, QStringLiteral("db_url=postgres://db"));
    QTest::keyClick(window, Qt::Key_Return);
    // The word "export" is to be dropped as in a shell file, and the space in the value has to be
    // kept.
    typeText(window, QStringLiteral("export SENTRY=abc 123"));
    // The preview follows the text while it is typed. Waiting for both lines ensures that the
    // import below takes both.
    QTRY_COMPARE(visibleItems(window, "previewName").size(), 2);
    click(window, item(window, "importConfirmButton"));
    QTRY_VERIFY(!shown(window, "importEnvView"));
    // The two imported secrets are added to the one typed before, not put in its place.
    QTRY_COMPARE(h.state->preset(id).secrets.size(), 3);

    // Three repositories: two ticked in the catalogue, one typed by hand.
    QTest::qWait(300);
    click(window, item(window, "repositoriesLink"));
    QTRY_VERIFY(visibleItem(window, "repositorySelectionView"));
    QTRY_VERIFY(!item(window, "presetStack")->property("busy").toBool());
    QTRY_COMPARE(catalogueRows(window).size(), 3);
    // Ticked in this order, with the typed one last, which is the order the preset must have
    // below.
    click(window, rowFor(window, QStringLiteral("acme/api")));
    click(window, rowFor(window, QStringLiteral("acme/web")));
    click(window, visibleItem(window, "searchField"));
    typeText(window, QStringLiteral("mona-dev/tool"));
    QTRY_VERIFY(visibleItem(window, "addCandidateButton"));
    click(window, visibleItem(window, "addCandidateButton"));
    QTRY_COMPARE(
            h.state->preset(id).repositories,
            (QStringList{QStringLiteral("acme/api"), QStringLiteral("acme/web"), QStringLiteral("mona-dev/tool")}));
    click(window, visibleItem(window, "backButton"));
    QTRY_COMPARE(h.services->navigation()->path(), QList<Route>{Route::set(id)});
    QTRY_VERIFY(!item(window, "presetStack")->property("busy").toBool());

    // Apply and confirm: every line is created, every value arrives as typed.
    QQuickItem *apply = item(window, "applyButton");
    // The button is enabled once the editor has checked the preset again after the return from the
    // selection.
    QTRY_VERIFY(apply->isEnabled());
    click(window, apply);
    QTest::qWait(300);
    click(window, inPopup(window, "applyDialog", "dialogAction"));
    QTRY_VERIFY(h.services->navigation()->showUploadSheet());
    // A run of three repositories with three secrets each, so it gets more time than the default
    // wait. The condition on lastSentAt keeps it from passing before the run has started.
    QTRY_VERIFY_WITH_TIMEOUT(!h.state->uploadEngine().isUploading() && h.state->preset(id).lastSentAt.has_value(),
                             15000);
    QCOMPARE(h.state->uploadEngine().uploads().size(), 3);
    for (const RepositoryUpload &upload : h.state->uploadEngine().uploads()) {
        QCOMPARE(upload.results.size(), 3);
        // "Created" and not "updated", because none of the repositories had a secret before.
        for (const UploadResult &line : upload.results)
            QCOMPARE(line.status, UploadResult::Status::created());
    }
    // Nine values in all, read from the server. This covers the typed one, both imported ones and
    // the repository outside the catalogue.
    for (const char *repository : {"acme/api", "acme/web", "mona-dev/tool"}) {
        const auto value = [&](const char *name) {
            return server.secretValue(repository, test::SecretDestination::Actions, name);
        };
        QCOMPARE(value("API_KEY"), std::optional<std::string>("typed-value"));
        QCOMPARE(value("DB_URL"), std::optional<std::string>("postgres://db"));
        QCOMPARE(value("SENTRY"), std::optional<std::string>("abc 123"));
    }
    // The repository that was shown in the catalogue but not ticked must not have received
    // anything.
    QVERIFY(!server.hasRepository("acme/docs")
            || !server.secretValue("acme/docs", test::SecretDestination::Actions, "API_KEY"));
}

namespace {

// Two presets; the first can be applied as it stands.
QList<SecretSet> twoPresets()
{
    // Complete enough to be applied: a secret with a value and one repository. Only the first is
    // ever applied or asked about applying in these tests.
    SecretSet alfa;
    alfa.name = QStringLiteral("Alfa");
    alfa.secrets = {SecretItem{QUuid::createUuid(), QStringLiteral("API_KEY"), QStringLiteral("v")}};
    alfa.repositories = {QStringLiteral("acme/api")};
    // Has nothing but a name, which is enough for a preset that is opened, compared and deleted.
    SecretSet beta;
    beta.name = QStringLiteral("Beta");
    return {alfa, beta};
}

// Only rows on screen are considered, so the result can be clicked. Null means there is no such
// row, also while the list is covered by a page.
QQuickItem *rowOfPreset(QQuickWindow *window, const QUuid &id)
{
    for (QQuickItem *row : visibleItems(window, "setRow")) {
        if (row->property("presetId").toString() == uuidText(id))
            return row;
    }
    return nullptr;
}

} // namespace

void TestScreens::adaptiveLayout_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("wide");
    QTest::newRow("phone") << QSize(390, 844) << false;
    // The last width of the narrow layout. With 1280 in the next row it shows that the limit is
    // not reached too early.
    QTest::newRow("just below the wide width") << QSize(899, 800) << false;
    QTest::newRow("wide") << QSize(1280, 800) << true;
}

// Below 900 px the pages cover the list; from 900 px they open beside it,
// replace each other there and close on back. Forms and sheets keep their
// width.
void TestScreens::adaptiveLayout()
{
    QFETCH(QSize, size);
    QFETCH(bool, wide);
    UiHarness h;
    storeTokenWithOfflineServer(h);
    const QList<SecretSet> sets = twoPresets();
    h.store.items.insert(SecretSetsAccount, encodePresets(sets));
    h.start();
    QQmlApplicationEngine engine;
    QQuickWindow *window = showMainWindow(engine, h, size);
    QVERIFY(window);
    QTRY_VERIFY(shown(window, "presetList"));
    QQuickItem *stack = item(window, "presetStack");
    QQuickItem *list = item(window, "presetList");
    const auto settled = [&] { return !stack->property("busy").toBool(); };
    // The list column takes 380 px, and the page starts one pixel after it. At 1280 px this leaves
    // 899 px for the page. In the narrow layout the page starts at 0 and takes the whole width.
    const qreal detailX = wide ? 381 : 0;
    const qreal detailWidth = size.width() - detailX;
    const auto editor = [&] { return visibleItem(window, "presetEditorPage"); };
    const auto sceneX = [](QQuickItem *i) { return i->mapToScene(QPointF(0, 0)).x(); };

    QCOMPARE(list->width(), wide ? 380.0 : qreal(size.width()));

    click(window, rowOfPreset(window, sets[0].id));
    QTRY_VERIFY(editor() && settled());
    QCOMPARE(sceneX(editor()), detailX);
    QCOMPARE(editor()->width(), detailWidth);
    // A page covers the list in a narrow window and leaves it visible in a wide one.
    QCOMPARE(list->isVisible(), wide);

    // The form is never wider than 640 px, and centred.
    const auto checkReadable = [&](QQuickItem *form, qreal left, qreal width) {
        // The parameters describe the area the form sits in, because a page beside the list and a
        // sheet in the middle of the window do not start at 0.
        QVERIFY(form);
        if (width <= 640) {
            QCOMPARE(form->width(), width);
        } else {
            // Two pixels of tolerance for the rounding done when the form is centred.
            QVERIFY2(form->width() <= 640 && form->width() >= 638, qPrintable(QString::number(form->width())));
        }
        // Compares the free space on both sides. In an area of 899 px a form of 640 leaves 259, so
        // about 129.5 on each side, and rounding may shift that by one pixel.
        const qreal before = sceneX(form) - left;
        const qreal after = left + width - sceneX(form) - form->width();
        QVERIFY2(qAbs(before - after) <= 1, qPrintable(QStringLiteral("%1 | %2").arg(before).arg(after)));
    };
    checkReadable(visibleItem(window, "editorForm"), detailX, detailWidth);

    // Another preset replaces the one open (from the list beside it, or
    // after going back to the list on a phone).
    if (!wide) {
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(list->isVisible() && settled());
    }
    click(window, rowOfPreset(window, sets[1].id));
    // Depth 2 after opening a second preset: its editor replaced the first one instead of being
    // stacked on it, so one step back is enough.
    QTRY_VERIFY(settled() && stack->property("depth").toInt() == 2);
    QTRY_COMPARE(editor()->property("presetId").toString(), uuidText(sets[1].id));
    QCOMPARE(h.services->navigation()->path(), QList<Route>{Route::set(sets[1].id)});

    // Back closes it; the list stays where it was.
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY(settled() && stack->property("depth").toInt() == 1);
    QVERIFY(list->isVisible());
    // Closing the page must not let the list spread over a wide window. The column keeps its 380
    // px.
    QCOMPARE(list->width(), wide ? 380.0 : qreal(size.width()));

    // Sheets: the phone's width, in the middle of a wide window.
    auto *presets = findInTree<PresetListViewModel>(window);
    presets->setShowSettings(true);
    QObject *sheet = object(window, "settingsSheet");
    QTRY_VERIFY(sheet->property("opened").toBool());
    const qreal sheetWidth = sheet->property("width").toReal();
    QCOMPARE(sheetWidth, wide ? 390.0 : qreal(size.width()));
    // A sheet of 390 px in a window of 1280 leaves 890, so it starts at 445. In a narrow window it
    // takes the full width from 0.
    QCOMPARE(sheet->property("x").toReal(), wide ? std::round((size.width() - 390) / 2.0) : 0.0);
    QTRY_VERIFY(visibleItem(window, "settingsView"));
    checkReadable(visibleItem(window, "settingsView"), sheet->property("x").toReal(), sheetWidth);
    presets->setShowSettings(false);
    QTRY_VERIFY(!sheet->property("visible").toBool());

    // The layout follows the window while a page is open.
    presets->open(uuidText(sets[0].id));
    QTRY_VERIFY(editor() && settled());
    // Resizes to the opposite layout while the editor is open, so each row of the table also tests
    // one direction of the change.
    window->resize(wide ? QSize(390, 844) : QSize(1280, 800));
    QTRY_COMPARE(list->isVisible(), !wide);
    // The page has to move as well, from beside the list to the left edge or the other way round,
    // without being opened again.
    QTRY_COMPARE(sceneX(editor()), wide ? 0.0 : 381.0);
}

// The run's lines take the place of the runs in the first size and stand beside them in the
// second.
void TestScreens::historyThroughTheScreens_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("phone") << QSize(390, 844);
    QTest::newRow("wide") << QSize(1280, 800);
}

// "Más" → "Historial" on the preset list, the runs by keyboard, a run's lines
// (in place of the runs on a phone, beside them on a wide window), its
// restore button, and back.
void TestScreens::historyThroughTheScreens()
{
    QFETCH(QSize, size);
    UiHarness h;
    storeTokenWithOfflineServer(h);
    h.start();
    // The journal is opened explicitly, and only after h.start(). It must be filled before the
    // window exists, so the screen finds its runs at the first reading.
    QVERIFY(h.openJournal());
    const SampleJournal sample = fillSampleJournal(h.state->journal(), h.clock.time);
    QQmlApplicationEngine engine;
    QQuickWindow *window = showMainWindow(engine, h, size);
    QVERIFY(window);
    // Key presses go to the focused item only in an active window, and this test uses the arrows
    // and Return.
    QVERIFY(QTest::qWaitForWindowActive(window));
    QQuickItem *stack = item(window, "presetStack");
    const auto settled = [&] { return !stack->property("busy").toBool(); };
    const bool wide = size.width() >= 900;

    click(window, visibleItem(window, "moreButton"));
    QTRY_VERIFY(object(window, "moreMenu")->property("opened").toBool());
    QQuickItem *entry = qobject_cast<QQuickItem *>(findNamedObject(window, "menuHistory"));
    QVERIFY(entry);
    // The menu reports that it is open before its entries can be relied on, so the entry is waited
    // for separately.
    QTRY_VERIFY(entry->isVisible());
    click(window, entry);
    QTRY_COMPARE(h.services->navigation()->path(), QList<Route>{Route::history()});
    QTRY_VERIFY(settled() && visibleItem(window, "historyView"));
    auto *history = findInTree<HistoryViewModel>(window);
    QVERIFY(history);
    // The page covers the list column too, and shows both of its own on a wide window.
    QCOMPARE(visibleItem(window, "presetList") != nullptr, false);
    // No run is selected yet. The column for the lines is shown in the wide layout all the same,
    // while in the narrow one it would have nothing to show.
    QCOMPARE(visibleItem(window, "historyLinesColumn") != nullptr, wide);

    // Down and Return open the second run.
    QQuickItem *runs = visibleItem(window, "historyRuns");
    QTRY_COMPARE(runs->property("count").toInt(), 3);
    // The reason is given as Tab, so the list treats this as focus from the keyboard.
    runs->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Down);
    QCOMPARE(runs->property("currentIndex").toInt(), 1);
    QTest::keyClick(window, Qt::Key_Return);
    // The second row is the removal run. Only Return selects it: the arrow moved the current row
    // without opening anything.
    QCOMPARE(history->selectedRunId(), sample.removalRun);
    QCOMPARE(visibleItem(window, "historyRunsColumn") != nullptr, wide);
    QTRY_COMPARE(visibleItem(window, "historyLines")->property("count").toInt(), 2);

    // The newest run: its variable line offers the way back, its secret says why not.
    history->selectRun(sample.applyRun);
    // Three lines in this run: one can be restored and has the button, and the other two each give
    // the reason why not.
    QTRY_COMPARE(visibleItems(window, "restoreButton").size(), 1);
    QTRY_COMPARE(visibleItems(window, "historyRefusal").size(), 2);
    click(window, visibleItem(window, "restoreButton"));
    QTRY_VERIFY(history->showRestoreConfirmation());
    QTRY_VERIFY(object(window, "restoreDialog")->property("opened").toBool());
    // The dialog is closed through the view-model, and the page is used again only after it has
    // disappeared, as it would take the click on the back button.
    history->cancelRestore();
    QTRY_VERIFY(!object(window, "restoreDialog")->property("visible").toBool());

    // Back: to the runs first on a phone, then out of the Historial.
    if (!wide) {
        click(window, visibleItem(window, "backButton"));
        // 0 stands for no run selected, which is what brings the runs back in the narrow layout.
        // In the wide one this step does not exist, because the runs were not covered.
        QCOMPARE(history->selectedRunId(), 0);
        QVERIFY(visibleItem(window, "historyRunsColumn"));
    }
    click(window, visibleItem(window, "backButton"));
    // The page has a single route, so the second step back leaves an empty path.
    QTRY_VERIFY(h.services->navigation()->path().isEmpty());
    QTRY_VERIFY(settled() && visibleItem(window, "presetList"));
}

// A damaged journal moved aside at start is told once: accepting clears it.
void TestScreens::journalAlertShowsOnce()
{
    UiHarness h;
    storeTokenWithOfflineServer(h);
    h.start();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("journal.sqlite"));
    {
        QFile damaged(path);
        // The block around the file closes it before the journal opens the same path. Only then is
        // the content sure to be on the disk.
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        // 4096 bytes of "x" do not begin like an SQLite database, so opening it has to fail as
        // damaged rather than as missing.
        damaged.write(QByteArray(4096, 'x'));
    }
    h.state->journal().open(path);
    // Kept in a variable, because accepting the alert clears it in the journal and the alert's
    // text has to be compared with it before.
    const QString problem = h.state->journal().problem();
    QVERIFY(!problem.isEmpty());
    QQmlApplicationEngine engine;
    QQuickWindow *window = showMainWindow(engine, h);
    QVERIFY(window);
    QObject *alert = popup(engine, "journalAlert");
    // The alert is fed by the journal's problem, which already existed when the window was loaded.
    // It therefore has to open without any change to trigger it.
    QVERIFY(alert);
    QTRY_VERIFY(alert->property("opened").toBool());
    QCOMPARE(alert->findChild<QObject *>(QStringLiteral("alertMessage"))->property("text").toString(), problem);
    QQuickItem *ok = alert->findChild<QQuickItem *>(QStringLiteral("alertOk"));
    QTest::mouseClick(window, Qt::LeftButton, {}, ok->mapToScene(ok->boundingRect().center()).toPoint());
    QTRY_VERIFY(!alert->property("visible").toBool());
    // Cleared in the journal and not only hidden, so nothing is left that would open the alert
    // again.
    QVERIFY(h.state->journal().problem().isEmpty());
}

// Every shortcut, on a wide window.
void TestScreens::keyboardShortcuts()
{
    // A real server is needed here because F5 is checked by the requests it causes.
    test::TestGitHubServer server;
    server.start();
    server.addRepositories(3);
    UiHarness h;
    h.store.items.insert(TokenAccount, QByteArray(test::kDefaultTestToken));
    h.preferences.values.insert(SettingsKey,
                                encodeSettings({QString::fromStdString(server.baseURL()), QString(), QString()}));
    const QList<SecretSet> sets = twoPresets();
    h.store.items.insert(SecretSetsAccount, encodePresets(sets));
    h.start();
    QQmlApplicationEngine engine;
    QQuickWindow *window = loadMainWindow(engine, h);
    QVERIFY(window);
    // The window is resized before it is shown, so the shortcuts are tested in the wide layout
    // from the start.
    window->resize(1280, 800);
    window->show();
    // Shortcuts are delivered to the active window only. Without this wait the first keys could
    // get lost.
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTRY_VERIFY(shown(window, "presetList"));
    QQuickItem *stack = item(window, "presetStack");
    const auto settled = [&] { return !stack->property("busy").toBool(); };
    auto *presets = findInTree<PresetListViewModel>(window);

    // Arrows move through the rows, with the current one marked; Return opens it.
    QQuickItem *list = item(window, "presetList");
    // With the reason Tab the row shows its focus ring, which a click would not be expected to do.
    list->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Down);
    QCOMPARE(list->property("currentIndex").toInt(), 1);
    QQuickItem *ring = item(window, "focusRing");
    QVERIFY(ring && ring->isVisible());
    // There is one ring for the window, and it moves into the item that has the focus. Its parent
    // therefore says what it marks.
    QCOMPARE(ring->parentItem(), list->property("currentItem").value<QQuickItem *>());
    QTest::keyClick(window, Qt::Key_Return);
    QTRY_COMPARE(h.services->navigation()->path(), QList<Route>{Route::set(sets[1].id)});
    QTRY_VERIFY(settled());
    // The list column marks the open preset's row, also for a screen reader.
    // A row whose accessible state disagrees with its mark answers the opposite
    // of its mark, so that either check fails.
    const auto opened = [&](const QUuid &id) -> bool {
        QQuickItem *row = rowOfPreset(window, id);
        QAccessibleInterface *a = row ? QAccessible::queryAccessibleInterface(row) : nullptr;
        // A preset without a visible row counts as not marked and not announced, so the answer is
        // false.
        const bool marked = row && row->property("opened").toBool();
        const bool announced = a && a->state().selected;
        return announced == marked ? marked : !marked;
    };
    QVERIFY(opened(sets[1].id));
    QVERIFY(!opened(sets[0].id));

    // Alt+Left closes it.
    QTest::keyClick(window, Qt::Key_Left, Qt::AltModifier);
    QTRY_VERIFY(h.services->navigation()->path().isEmpty());
    QTRY_VERIFY(settled());

    // Ctrl+Return asks before applying the open preset; Escape leaves it.
    presets->open(uuidText(sets[0].id));
    QTRY_VERIFY(settled() && findInTree<PresetEditorViewModel>(window));
    auto *editor = findInTree<PresetEditorViewModel>(window);
    // The shortcut does nothing on a preset that cannot be applied, so this has to be true before
    // the key is sent.
    QTRY_VERIFY(editor->canApply());
    QTest::keyClick(window, Qt::Key_Return, Qt::ControlModifier);
    QTRY_VERIFY(editor->confirmSend());
    QTRY_VERIFY(object(window, "applyDialog")->property("opened").toBool());
    QTRY_VERIFY(opened(sets[0].id));
    // Pressed again, or held, it does not apply: that takes a plain Return.
    QTest::keyClick(window, Qt::Key_Return, Qt::ControlModifier);
    // First with Ctrl still held, then with plain Return, as happens when the user lets go of Ctrl
    // before Return. Three repeats stand for a key held down.
    for (const Qt::KeyboardModifiers modifiers :
         {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::KeyboardModifiers()}) {
        for (int i = 0; i < 3; ++i) {
            // The last argument marks the event as an automatic repeat. QTest::keyClick sends only
            // fresh presses, so the event is built by hand.
            QKeyEvent held(QEvent::KeyPress, Qt::Key_Return, modifiers, QString(), true);
            QGuiApplication::sendEvent(window, &held);
        }
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, modifiers);
        QGuiApplication::sendEvent(window, &release);
    }
    QTest::qWait(200);
    QVERIFY(editor->confirmSend());
    // The question is still open and no run was started. If a repeat could confirm it, holding the
    // shortcut would apply the preset without being asked.
    QVERIFY(h.state->uploadEngine().uploads().isEmpty());
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY(!editor->confirmSend());
    QVERIFY(!h.services->navigation()->showUploadSheet());
    // Escape has to end the question without starting anything.
    QVERIFY(h.state->uploadEngine().uploads().isEmpty());

    // Delete asks about the row last opened (here by the mouse); Return in
    // the question deletes it, and its page beside the list closes.
    click(window, rowOfPreset(window, sets[1].id));
    QTRY_COMPARE(h.services->navigation()->path(), QList<Route>{Route::set(sets[1].id)});
    QTRY_VERIFY(settled());
    // Nothing was clicked since the row was opened, so the key must refer to that row although its
    // editor is open beside the list.
    QTest::keyClick(window, Qt::Key_Delete);
    QTRY_VERIFY(presets->hasPendingDeletion());
    QCOMPARE(presets->deletionTitle(), QStringLiteral("¿Eliminar «Beta»?"));
    QTRY_VERIFY(object(window, "deletionDialog")->property("opened").toBool());
    // A fresh, plain Return confirms the question, in contrast to the repeated ones sent to the
    // other dialog above.
    QTest::keyClick(window, Qt::Key_Return);
    QTRY_COMPARE(h.state->secretSets().size(), 1);
    // The one left is the first preset, so the deletion hit the row that the question named.
    QCOMPARE(h.state->secretSets().constFirst().id, sets[0].id);
    QTRY_COMPARE(stack->property("depth").toInt(), 1);
    QTRY_VERIFY(!object(window, "deletionDialog")->property("visible").toBool());

    // Ctrl+N makes a new preset and opens it, from the other tab too.
    QObject *tabBar = item(window, "tabBar");
    tabBar->setProperty("currentIndex", 1);
    QTRY_VERIFY(shown(window, "repositoriesView"));
    // The platform's own key sequence for "New", so the test does not depend on how it is spelled.
    QTest::keySequence(window, QKeySequence::New);
    QTRY_COMPARE(h.state->secretSets().size(), 2);
    QCOMPARE(tabBar->property("currentIndex").toInt(), 0);
    // The new preset is appended to the list, and the path must hold only its route.
    QCOMPARE(h.services->navigation()->path(), QList<Route>{Route::set(h.state->secretSets().constLast().id)});

    // Ctrl+F: the search of the list on screen.
    tabBar->setProperty("currentIndex", 1);
    QTRY_VERIFY(shown(window, "repositoriesView"));
    QTest::keySequence(window, QKeySequence::Find);
    QQuickItem *search = visibleItem(window, "searchField");
    QTRY_VERIFY(search->hasActiveFocus());
    // The ring has left the list and now marks the search field.
    QCOMPARE(ring->parentItem(), search);

    // F5 loads the catalogue again.
    QTRY_VERIFY(!h.state->isLoadingRepositories() && h.state->repositories().size() == 3);
    // The pattern matches the listing requests whatever comes before "/repos", and only their
    // increase is compared.
    const auto listings = [&] { return server.requests("GET", "*/repos*").size(); };
    const std::size_t before = listings();
    QTest::keyClick(window, Qt::Key_F5);
    // More requests than before is enough. How many a reload takes depends on how the listing is
    // paged.
    QTRY_VERIFY(listings() > before);
    QTRY_VERIFY(!h.state->isLoadingRepositories());

    // Ctrl+, opens the settings of the tab on screen; Escape closes them.
    auto *browser = findInTree<RepositoriesViewModel>(window);
    QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
    QTRY_VERIFY(browser->showSettings());
    // The sheet has to settle before it can take Escape.
    QTest::qWait(300);
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY(!browser->showSettings());

    // Ctrl+Q quits, closing the window as its own button does.
    QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    // The window is hidden when it closes, while the object stays alive, so its visibility can
    // still be read.
    QTRY_VERIFY(!window->isVisible());
}

// Applying an organization secret to an exact list of repositories can take access away from
// others. The dialog first looks up who would lose it and does not let the user confirm before
// that is known.
void TestScreens::exactModeApplyWaitsForItsCheck()
{
    test::TestGitHubServer server;
    server.start();
    server.addOrganization("acme");
    test::RepositoryOptions options;
    options.organization = true;
    server.addRepository("acme/a", options);
    server.addRepository("acme/b", options);
    // The secret exists and can be used by acme/a. The preset names only acme/b, so applying it
    // must remove acme/a, and this is the loss that the dialog has to announce.
    server.setOrganizationSecret("acme", test::SecretDestination::Actions, "DEPLOY_KEY",
                                 test::OrganizationSecretState{"viejo", "selected", {"acme/a"}});
    // Holds back the answer that says which repositories have access. The 1.5 seconds give the
    // test time to look at the waiting dialog.
    server.injectDelay("GET", "/orgs/acme/actions/secrets/DEPLOY_KEY/repositories", std::chrono::milliseconds(1500), 1);
    SecretSet set;
    set.name = QStringLiteral("Org");
    set.secrets = {namedSecret(QStringLiteral("DEPLOY_KEY"))};
    set.repositories = {QStringLiteral("acme/b")};
    // The destination is the organization itself, so the repositories of the preset are the ones
    // that may use the secret and not places where it is stored.
    set.target = SecretTarget::organization;
    set.organization = OrganizationDestination{QStringLiteral("acme"), OrganizationSecretKind::actions, true};
    UiHarness h;
    storeConnection(h, AppSettings{QString::fromStdString(server.baseURL()), QString(), QStringLiteral("mona-dev")},
                    QByteArray(test::kDefaultTestToken));
    h.store.items.insert(SecretSetsAccount, encodePresets({set}));
    h.start();
    QQmlApplicationEngine engine;
    QQuickWindow *window = showMainWindow(engine, h);
    QVERIFY(window);
    h.services->navigation()->setPath({Route::set(set.id)});
    QTRY_VERIFY(shown(window, "presetEditorPage"));
    QTRY_VERIFY(!item(window, "presetStack")->property("busy").toBool());
    // An organization's values are sealed with its key.
    QCOMPARE(visibleItem(window, "valuesStorageNote")->property("text").toString(),
             QStringLiteral("Los valores se guardan en el llavero del sistema y se cifran con la clave pública de la "
                            "organización antes de enviarse."));

    // The editor allows applying before the access has been read. The check belongs to the dialog.
    QTRY_VERIFY(item(window, "applyButton")->isEnabled());
    click(window, item(window, "applyButton"));
    QTRY_VERIFY(object(window, "applyDialog")->property("opened").toBool());
    QQuickItem *action = inPopup(window, "applyDialog", "dialogAction");
    // While the check runs, "Aplicar" waits, says so, and leaves the focus to "Cancelar".
    QVERIFY(!action->isEnabled());
    QCOMPARE(inPopup(window, "applyDialog", "dialogActionLabel")->property("text").toString(),
             QStringLiteral("Comprobando el acceso…"));
    QVERIFY(inPopup(window, "applyDialog", "dialogActionBusy")->isVisible());
    // The reason for waiting is part of the name, because a screen reader would otherwise just
    // announce a disabled button.
    QCOMPARE(accessibleName(action), QStringLiteral("Aplicar: Comprobando el acceso…"));
    // A disabled button cannot hold the focus. On "Cancelar" it is where Return does no harm.
    QTRY_VERIFY(inPopup(window, "applyDialog", "dialogCancel")->hasActiveFocus());
    QTest::keyClick(window, Qt::Key_Return, Qt::ControlModifier);
    // The shortcut must not get around the waiting button: no upload may exist.
    QVERIFY(h.state->uploadEngine().uploads().isEmpty());

    // The delay is 1.5 seconds, and the rest of the ten is reserve for slow machines.
    QTRY_VERIFY_WITH_TIMEOUT(action->isEnabled(), 10000);
    QCOMPARE(accessibleName(action), QStringLiteral("Aplicar"));
    QVERIFY(!inPopup(window, "applyDialog", "dialogActionBusy")->isVisible());
    QVERIFY(inPopup(window, "applyDialog", "dialogMessage")
                    ->property("text")
                    .toString()
                    .endsWith(QStringLiteral("Perderán el acceso: DEPLOY_KEY: acme/a.")));
    click(window, action);
    // Both parts are needed: the engine is also idle before the run, but only after its start does
    // it hold uploads.
    QTRY_VERIFY_WITH_TIMEOUT(!h.state->uploadEngine().isUploading() && !h.state->uploadEngine().uploads().isEmpty(),
                             10000);
    // The list was replaced and not extended: acme/b is in, acme/a is out.
    QCOMPARE(server.organizationSecret("acme", test::SecretDestination::Actions, "DEPLOY_KEY")->selectedRepositories,
             std::vector<std::string>{"acme/b"});
}

void TestScreens::textsNameTheDesktopNotAPhone()
{
    // This is a desktop build: the texts about where the token and the values
    // live name the system keyring and this computer, never a phone's.
    const auto check = [](const QStringList &texts, const QStringList &expected) {
        // Looks at each text collected, also those of dialogs that have not been opened, since
        // such a wrong word would not be seen on screen.
        for (const QString &text : texts)
            QVERIFY2(!text.contains(QStringLiteral("iPhone")), qPrintable(text));
        // Each sentence must be the whole text of some property, not just a part of one.
        for (const QString &sentence : expected)
            QVERIFY2(texts.contains(sentence), qPrintable(sentence));
    };
    {
        // The onboarding part has its own block, so its window and engine are gone before the
        // second harness is created.
        UiHarness h;
        h.start();
        QQmlApplicationEngine engine;
        QQuickWindow *window = loadMainWindow(engine, h);
        QVERIFY(window);
        QTRY_VERIFY(shown(window, "onboardingView"));
        check(textsIn(window, engine),
              {QStringLiteral("El token se guarda en el llavero del sistema y solo se envía a GitHub.")});
    }
    UiHarness h;
    storeTokenWithOfflineServer(h);
    SecretSet set;
    // A stored preset is needed for the editor, whose note is checked at the end.
    set.name = QStringLiteral("Deploy");
    h.store.items.insert(SecretSetsAccount, encodePresets({set}));
    h.start();
    QQmlApplicationEngine engine;
    QQuickWindow *window = loadMainWindow(engine, h);
    QVERIFY(window);
    QTRY_VERIFY(shown(window, "presetList"));
    auto *list = findInTree<PresetListViewModel>(window);
    QVERIFY(list);
    list->setShowSettings(true);
    // The sheet's texts exist only once its content has been created. The sentence about deleting
    // a preset comes from the list's dialog, which is read while closed.
    QTRY_VERIFY(findInTree<SettingsViewModel>(window));
    check(textsIn(window, engine),
          {QStringLiteral("Se borrará el preset y sus valores guardados en este equipo. Lo ya aplicado en GitHub no "
                          "se modifica."),
           QStringLiteral("Se borrará el token del llavero del sistema. Tus presets se conservan.")});
    list->setShowSettings(false);
    h.services->navigation()->setPath({Route::set(set.id)});
    QTRY_VERIFY(shown(window, "presetEditorPage"));
    // Here the key is each repository's, while the preset with an organization as its destination,
    // in another test, names the organization's key.
    check(textsIn(window, engine),
          {QStringLiteral("Los valores se guardan en el llavero del sistema y se cifran con la clave pública de cada "
                          "repositorio antes de enviarse.")});
}

// GitHub may ask a run to wait. The run then has to survive the closing of its sheet, show itself
// in a banner, and be stoppable without sending what was left.
void TestScreens::pausedRunGoesBehindTheBannerAndStops()
{
    test::TestGitHubServer server;
    server.start();
    server.addRepository("acme/api");
    server.addRepository("acme/web");
    // The first write is asked to wait ten minutes.
    test::Injection limited;
    limited.method = "PUT";
    limited.pathPattern = "/repos/acme/api/actions/secrets/API_KEY";
    // Status 429 with a Retry-After of 600 seconds is GitHub's way of asking for a pause of ten
    // minutes. It is answered to one particular write.
    limited.status = 429;
    limited.body = R"({"message":"You have exceeded a secondary rate limit."})";
    limited.headers = {{"Retry-After", "600"}};
    // Only the first attempt is refused. If the run went on instead of stopping, the secret would
    // reach the server, and the last check would fail.
    limited.times = 1;
    server.inject(limited);

    UiHarness h;
    h.store.items.insert(TokenAccount, QByteArray(test::kDefaultTestToken));
    h.preferences.values.insert(
            QStringLiteral("settings"),
            encodeSettings({QString::fromStdString(server.baseURL()), QString(), QStringLiteral("mona-dev")}));
    h.start();
    SecretSet set;
    set.name = QStringLiteral("Deploy");
    // Two secrets, so that the stop has to deal with the one that was refused and also with one
    // that was not tried yet.
    set.secrets = {SecretItem{QUuid::createUuid(), QStringLiteral("API_KEY"), QStringLiteral("v")},
                   SecretItem{QUuid::createUuid(), QStringLiteral("OTHER"), QStringLiteral("w")}};
    set.repositories = {QStringLiteral("acme/api"), QStringLiteral("acme/web")};
    h.state->setSecretSets({set});
    QQmlApplicationEngine engine;
    QQuickWindow *window = showMainWindow(engine, h);
    QVERIFY(window);

    h.state->uploadEngine().start(set.id);
    // The engine has a time for resuming only while it is paused, so this marks the moment when
    // the refusal has been handled.
    QTRY_VERIFY(h.state->uploadEngine().uploadResumesAt());
    QTRY_VERIFY(visibleItem(window, "uploadView"));
    QTest::qWait(300); // the sheet settles
    QVERIFY(item(window, "uploadStopButton")->isVisible());
    QVERIFY(item(window, "uploadStopButton")->isEnabled());

    // Paused: "OK" lets the sheet go; the list shows the wait above the presets.
    h.clock.time = h.state->uploadEngine().uploadResumesAt()->addSecs(-65);
    // Set 65 seconds before the run resumes, the clock gives the "1:05" in the banner's text. The
    // clock is the harness's own, so nobody has to wait.
    QQuickItem *ok = item(window, "uploadOkButton");
    // The button becomes available during the pause, although the run has not ended.
    QTRY_VERIFY(ok->isEnabled());
    click(window, ok);
    QTRY_VERIFY(!h.services->navigation()->showUploadSheet());
    QTRY_VERIFY(visibleItem(window, "runBanner"));
    QQuickItem *banner = item(window, "runBanner");
    const QString text = QStringLiteral("Aplicando «Deploy»: GitHub pidió esperar, se reanuda en 1:05.");
    QTRY_COMPARE(banner->property("text").toString(), text);
    QCOMPARE(accessibleName(banner), text);
    // Closing the sheet only hides the run.
    QVERIFY(h.state->uploadEngine().isUploading());

    // Pressing it brings the sheet back; "Detener" ends the run at once.
    QTest::qWait(250);
    click(window, banner);
    QTRY_VERIFY(h.services->navigation()->showUploadSheet());
    // The banner stands in for the sheet, so the two are not shown together.
    QTRY_VERIFY(!visibleItem(window, "runBanner"));
    QTest::qWait(300);
    click(window, item(window, "uploadStopButton"));
    QTRY_VERIFY(!h.state->uploadEngine().isUploading());
    // The sheet stays open after the stop, so the user can see what was sent and what was not.
    QVERIFY(h.services->navigation()->showUploadSheet());
    QTRY_VERIFY(!item(window, "uploadStopButton")->isVisible());
    QTRY_VERIFY(visibleItem(window, "retryButton"));
    const RepositoryUpload api = h.state->uploadEngine().uploads().at(0);
    // Both secrets of this repository failed, with a reason that says they were not sent. The one
    // that GitHub refused is included, as it was still waiting for its next attempt.
    for (const UploadResult &line : api.results)
        QCOMPARE(line.status, UploadResult::Status::failed(QStringLiteral("Detenido antes de enviarse.")));
    QVERIFY(!server.secretValue("acme/api", test::SecretDestination::Actions, "API_KEY"));
}

// The wide layout matters here because the new preset's page then opens beside the list instead of
// over it.
void TestScreens::presetFromRepositoryOpensTheNewPreset_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("phone") << QSize(390, 844);
    QTest::newRow("wide") << QSize(1280, 800);
}

void TestScreens::presetFromRepositoryOpensTheNewPreset()
{
    QFETCH(QSize, size);
    test::TestGitHubServer server;
    server.start();
    server.addRepository("acme/app");
    server.addRepository("acme/web");
    // The two repositories have different content: a secret in one and a variable in the other.
    server.setSecret("acme/app", test::SecretDestination::Actions, "API_KEY", "x");
    server.setVariable("acme/web", "REGION", "eu-west-1");
    UiHarness h;
    h.store.items.insert(TokenAccount, QByteArray(test::kDefaultTestToken));
    h.preferences.values.insert(
            QStringLiteral("settings"),
            encodeSettings({QString::fromStdString(server.baseURL()), QString(), QStringLiteral("mona-dev")}));
    h.start();
    QQmlApplicationEngine engine;
    QQuickWindow *window = showMainWindow(engine, h, size);
    QVERIFY(window);
    // The step for picking shows the catalogue, so it has to be loaded before the sheet is opened.
    QTRY_COMPARE(h.state->repositories().size(), 2);

    // From the list's "Más" menu: pick, read, check, create.
    click(window, item(window, "moreButton"));
    QTRY_VERIFY(visibleItem(window, "menuFromRepository"));
    QCOMPARE(visibleItem(window, "menuFromRepository")->property("text").toString(),
             QStringLiteral("Crear preset desde un repositorio…"));
    click(window, visibleItem(window, "menuFromRepository"));
    QTRY_VERIFY(visibleItem(window, "pickStep"));
    // Rows in the window: the sheet has risen, the list is laid out.
    const auto rowOnScreen = [&](const QString &fullName) {
        // The row's lower edge must be above the bottom of the window. While the sheet is rising
        // the row exists and counts as visible, but a click on it would land outside the window.
        QQuickItem *row = rowFor(window, fullName);
        return row && row->mapToScene(QPointF(0, row->height())).y() < window->height() ? row : nullptr;
    };
    const auto named = [&](const char *name) {
        // The same condition for any named item. Null until it is in place, so it can be polled.
        QQuickItem *found = visibleItem(window, name);
        return found && found->mapToScene(QPointF(0, found->height())).y() < window->height() ? found : nullptr;
    };
    // The pause that follows lets the sheet finish. The row may already be inside the window while
    // it is still moving.
    QTRY_VERIFY(rowOnScreen(QStringLiteral("acme/app")));
    QTest::qWait(250);
    click(window, rowOnScreen(QStringLiteral("acme/app")));
    QTRY_VERIFY(visibleItem(window, "checklistStep"));
    // One toggle for each part that can be taken from a repository, also for those that are empty.
    QTRY_COMPARE(visibleItems(window, "partToggle").size(), 6);
    QCOMPARE(visibleItems(window, "partToggle").constFirst()->property("text").toString(),
             QStringLiteral("Secretos · 1 (solo los nombres)"));
    QTRY_VERIFY(named("createButton"));
    // The parts start out checked where they could be read, so a preset can be created without
    // touching a toggle.
    QVERIFY(named("createButton")->isEnabled());
    click(window, named("createButton"));
    QTRY_VERIFY(!visibleItem(window, "presetFromRepositoryView"));
    QTRY_VERIFY(shown(window, "presetEditorPage"));
    QTRY_VERIFY(!item(window, "presetStack")->property("busy").toBool());
    // The new preset is appended, so it is the last one. Its name and the path show that the
    // editor behind the closed sheet is the right one.
    const SecretSet made = h.state->secretSets().constLast();
    QCOMPARE(made.name, QStringLiteral("Como «acme/app»"));
    QCOMPARE(h.services->navigation()->path(), QList<Route>{Route::set(made.id)});
    QTRY_VERIFY(visibleItem(window, "secretWarning"));
    // Secret values cannot be read from GitHub, so the new preset has only the names. The row says
    // what is missing, and the button below stays disabled until a value is typed.
    QCOMPARE(accessibleName(visibleItem(window, "secretWarning")), QStringLiteral("Falta el valor"));
    QVERIFY(!item(window, "applyButton")->isEnabled());

    // From a repository's screen: no picking, and the presets tab comes back
    // with the new preset open.
    click(window, item(window, "repositoriesTab"));
    QTRY_VERIFY(shown(window, "repositoriesView"));
    QTRY_VERIFY(rowOnScreen(QStringLiteral("acme/web")));
    QTest::qWait(100);
    // Opens the repository's own screen, from which the same sheet starts with the repository
    // already known.
    click(window, rowOnScreen(QStringLiteral("acme/web")));
    QTRY_VERIFY(visibleItem(window, "fromRepositoryLink"));
    QVERIFY(QMetaObject::invokeMethod(visibleItem(window, "fromRepositoryLink"), "clicked"));
    QTRY_VERIFY(visibleItem(window, "checklistStep"));
    // Since nothing was picked, there is no step to go back to and no button that offers it.
    QVERIFY(!visibleItem(window, "pickStep"));
    QVERIFY(!visibleItem(window, "pickAgainButton"));
    QTRY_VERIFY(named("createButton"));
    QTest::qWait(250); // the sheet has risen
    click(window, named("createButton"));
    // The presets tab has to come back by itself, because the new preset opens in that tab's stack
    // and would otherwise stay out of sight.
    QTRY_COMPARE(item(window, "tabBar")->property("currentIndex").toInt(), 0);
    QTRY_COMPARE(h.state->secretSets().constLast().name, QStringLiteral("Como «acme/web»"));
    QTRY_COMPARE(h.services->navigation()->path(), QList<Route>{Route::set(h.state->secretSets().constLast().id)});
    QTRY_VERIFY(shown(window, "presetEditorPage"));
    // Both presets were made from readings alone. Nothing may have been written to GitHub.
    QCOMPARE(server.requests("PUT", "*").size() + server.requests("PATCH", "*").size(), std::size_t(0));
}

// Provides main() with a GUI application, which the QML windows need. The class is declared in
// this source file with Q_OBJECT, so its generated moc code has to be included below.
QTEST_MAIN(TestScreens)
#include "tst_uiscreens.moc"
