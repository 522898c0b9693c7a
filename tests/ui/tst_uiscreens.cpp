// The real application QML, offscreen: it loads without a single QML warning
// and shows onboarding or the tabs, and a user can connect through the form.

#include "uitestsupport.h"

#include "ui/branchtoolviewmodels.h"
#include "ui/connectionsectionsmodel.h"
#include "ui/presetlistviewmodel.h"
#include "ui/repositorysettingsviewmodel.h"
#include "ui/settingsviewmodel.h"

#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QTest>

Q_IMPORT_QML_PLUGIN(TalvoraPlugin)

using namespace talvora;
using namespace talvora::testing;

namespace {

// A connected start whose stored server is unusable, so the catalogue load
// never reaches out.
void storeTokenWithOfflineServer(UiHarness &h)
{
    h.store.items.insert(TokenAccount, "ghp_stored");
    h.preferences.values.insert(QStringLiteral("settings"),
                                encodeSettings({QStringLiteral("bad host"), QString(), QStringLiteral("mona")}));
}

QQuickItem *item(QQuickWindow *window, const char *objectName)
{
    QList<QObject *> queue{window->contentItem()};
    while (!queue.isEmpty()) {
        QObject *object = queue.takeFirst();
        if (object->objectName() == QLatin1String(objectName)) {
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

// Types ASCII text into whatever has the keyboard focus.
void typeText(QQuickWindow *window, const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

bool shown(QQuickWindow *window, const char *objectName)
{
    QQuickItem *found = item(window, objectName);
    return found && found->isVisible();
}

} // namespace

class TestScreens : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        prepareQuick();
        // After QTest's own handler, which it then still feeds.
        m_warnings = std::make_unique<WarningCollector>();
        qWarning("collector check");
        QCOMPARE(m_warnings->warnings(), QStringList{QStringLiteral("collector check")});
    }
    void init() { m_warnings->clear(); }
    void cleanup()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY2(m_warnings->warnings().isEmpty(), qPrintable(m_warnings->warnings().join(QLatin1Char('\n'))));
    }
    void cleanupTestCase() { m_warnings.reset(); }

    void withoutTokenShowsOnboarding();
    void withStoredTokenShowsTheTabs();
    void connectingThroughTheFormLandsOnPresets();
    void disconnectingFromSettingsReturnsToOnboarding();
    void navigationStackFollowsThePath();
    void fullSwipeAsksToDelete();
    void repositorySettingsLeadToTheBranchTools();

private:
    std::unique_ptr<WarningCollector> m_warnings;
};

void TestScreens::withoutTokenShowsOnboarding()
{
    UiHarness h;
    h.start();
    QQmlApplicationEngine engine;
    QQuickWindow *window = loadMainWindow(engine, h);
    QVERIFY(window);
    QCOMPARE(window->size(), QSize(390, 844));
    QTRY_VERIFY(shown(window, "onboardingView"));
    QVERIFY(!item(window, "mainTabs"));
    QQuickItem *submit = item(window, "submitButton");
    QVERIFY(submit);
    QVERIFY(!submit->isEnabled());
}

void TestScreens::withStoredTokenShowsTheTabs()
{
    UiHarness h;
    storeTokenWithOfflineServer(h);
    h.start();
    QQmlApplicationEngine engine;
    QQuickWindow *window = loadMainWindow(engine, h);
    QVERIFY(window);
    QTRY_VERIFY(shown(window, "mainTabs"));
    QVERIFY(shown(window, "presetListView"));
    QVERIFY(shown(window, "emptyState"));
    QVERIFY(!item(window, "onboardingView"));

    // Disconnecting goes back to onboarding at once.
    h.state->disconnect();
    QTRY_VERIFY(shown(window, "onboardingView"));
}

void TestScreens::connectingThroughTheFormLandsOnPresets()
{
    test::TestGitHubServer server;
    server.start();
    server.addRepositories(5);

    UiHarness h;
    h.start();
    QQmlApplicationEngine engine;
    QQuickWindow *window = loadMainWindow(engine, h);
    QVERIFY(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));

    auto *form = findInTree<ConnectionSectionsModel>(window);
    QVERIFY(form);
    // The server field starts filled from the stored settings.
    QCOMPARE(item(window, "serverField")->property("text").toString(), QStringLiteral("https://github.com"));

    QQuickItem *serverField = item(window, "serverField");
    serverField->forceActiveFocus();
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
    QTRY_VERIFY(serverField->hasActiveFocus());
    QTest::keyClick(window, Qt::Key_Return);
    QTRY_VERIFY(item(window, "accountField")->hasActiveFocus());
    QQuickItem *submit = item(window, "submitButton");
    QVERIFY(submit->isEnabled());
    QTest::keyClick(window, Qt::Key_Return);

    QTRY_VERIFY_WITH_TIMEOUT(shown(window, "mainTabs"), 10000);
    QVERIFY(shown(window, "presetListView"));
    QCOMPARE(item(window, "tabBar")->property("currentIndex").toInt(), 0);
    QCOMPARE(h.state->settings().login, QStringLiteral("mona-dev"));
    QTRY_COMPARE(h.state->repositories().size(), 5);
}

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
    QTRY_VERIFY(findInTree<SettingsViewModel>(window));
    auto *settings = findInTree<SettingsViewModel>(window);
    QCOMPARE(settings->accountTitle(), QStringLiteral("mona"));
    settings->setConfirmDisconnect(true);

    // "Desconectar": disconnect, then close the settings screen.
    QObject *dialog = nullptr;
    for (QObject *o : window->findChildren<QObject *>(QStringLiteral("disconnectDialog")))
        dialog = o;
    if (!dialog)
        dialog = engine.rootObjects().constFirst()->findChild<QObject *>(QStringLiteral("disconnectDialog"));
    QVERIFY(dialog);
    QVERIFY(QMetaObject::invokeMethod(dialog, "accepted"));
    QTRY_VERIFY(shown(window, "onboardingView"));
    QVERIFY(h.state->token().isEmpty());
    QVERIFY(!h.store.items.contains(TokenAccount));
}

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

    // "Nuevo preset" opens the new preset's editor on top of the list.
    h.state->addSet();
    QTRY_COMPARE(stack->property("depth").toInt(), 2);
    const QUuid id = h.state->secretSets().constFirst().id;
    h.state->setPath({Route::set(id), Route::repositories(id)});
    QTRY_COMPARE(stack->property("depth").toInt(), 3);

    auto *list = findInTree<PresetListViewModel>(window);
    list->pop();
    QTRY_COMPARE(stack->property("depth").toInt(), 2);
    list->pop();
    QTRY_COMPARE(stack->property("depth").toInt(), 1);

    list->open(uuidText(id));
    QTRY_COMPARE(stack->property("depth").toInt(), 2);
    // Deleting the preset closes its editor.
    h.state->deleteSet(id);
    QTRY_COMPARE(stack->property("depth").toInt(), 1);
    QVERIFY(shown(window, "emptyState"));
}

void TestScreens::fullSwipeAsksToDelete()
{
    UiHarness h;
    storeTokenWithOfflineServer(h);
    SecretSet set;
    set.name = QStringLiteral("Deploy");
    h.store.items.insert(SecretSetsAccount, encodePresets({set}));
    h.start();
    QQmlApplicationEngine engine;
    QQuickWindow *window = loadMainWindow(engine, h);
    QVERIFY(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_VERIFY(shown(window, "presetList"));
    auto *list = findInTree<PresetListViewModel>(window);

    QQuickItem *presets = item(window, "presetList");
    const QPoint start = presets->mapToScene(QPointF(presets->width() - 30, 30)).toPoint();

    // A short swipe only reveals the actions.
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    for (int dx = 10; dx <= 100; dx += 10)
        QTest::mouseMove(window, start - QPoint(dx, 0), 5);
    QTest::mouseRelease(window, Qt::LeftButton, {}, start - QPoint(100, 0));
    QTest::qWait(300);
    QVERIFY(!list->hasPendingDeletion());
    QVERIFY(h.state->path().isEmpty());
    QTest::mouseClick(window, Qt::LeftButton, {}, presets->mapToScene(QPointF(60, 30)).toPoint());
    QTest::qWait(300);

    QTest::mousePress(window, Qt::LeftButton, {}, start);
    for (int dx = 10; dx <= 320; dx += 10)
        QTest::mouseMove(window, start - QPoint(dx, 0), 5);
    QTest::mouseRelease(window, Qt::LeftButton, {}, start - QPoint(320, 0));

    QTRY_VERIFY(list->hasPendingDeletion());
    QCOMPARE(list->deletionTitle(), QStringLiteral("¿Eliminar «Deploy»?"));
    QCOMPARE(h.state->secretSets().size(), 1); // nothing deleted by itself
    list->cancelDeletion();

    // A tap opens the preset.
    QObject *swipe = item(window, "setRow")->property("swipe").value<QObject *>();
    QTRY_COMPARE(swipe->property("position").toDouble(), 0.0);
    QTest::mouseClick(window, Qt::LeftButton, {}, presets->mapToScene(QPointF(60, 30)).toPoint());
    QTRY_COMPARE(h.state->path(), QList<Route>{Route::set(set.id)});
}

void TestScreens::repositorySettingsLeadToTheBranchTools()
{
    test::TestGitHubServer server;
    server.start();
    server.addRepository("acme/tools");
    server.addBranch("acme/tools", "dev");
    UiHarness h;
    h.store.items.insert(TokenAccount, QByteArray(test::kDefaultTestToken));
    h.preferences.values.insert(QStringLiteral("settings"),
                                encodeSettings({QString::fromStdString(server.baseURL()), QString(), QStringLiteral("mona")}));
    h.start();
    QQmlApplicationEngine engine;
    QQuickWindow *window = loadRepositoryStackWindow(engine, h);
    QVERIFY(window);
    QQuickItem *stack = findNamedItem(window->contentItem(), QStringLiteral("repositoryStack"));
    QVERIFY(stack);
    const auto click = [](QQuickItem *page, const char *name) {
        QQuickItem *control = findNamedItem(page, QString::fromLatin1(name));
        return control && control->isVisible() && control->isEnabled()
            && QMetaObject::invokeMethod(control, "clicked");
    };

    // Pushed with the full name, titled by its last piece, read on arrival.
    QQuickItem *settingsPage = openRepositorySettings(window, QStringLiteral("acme/tools"));
    QVERIFY(settingsPage);
    QCOMPARE(settingsPage->property("title").toString(), QStringLiteral("tools"));
    auto *settings = settingsPage->property("model").value<RepositorySettingsViewModel *>();
    QVERIFY(settings);
    QTRY_COMPARE(settings->formState(), RepositorySettingsViewModel::LoadedForm);
    QTRY_VERIFY(!settings->isLoading());
    QQuickItem *save = findNamedItem(settingsPage, QStringLiteral("saveButton"));
    QVERIFY(save && save->isVisible() && !save->isEnabled());
    QVERIFY(!findNamedItem(settingsPage, QStringLiteral("adminWarning"))->isVisible());
    QVERIFY(!findNamedItem(settingsPage, QStringLiteral("creationPolicyPicker"))->isVisible());
    settings->setAllowRebaseMerge(false);
    QVERIFY(save->isEnabled());

    // "Pull entre ramas" with the default branch; "Desde" opens its list screen.
    QVERIFY(click(settingsPage, "branchPullLink"));
    QTRY_COMPARE(stack->property("depth").toInt(), 3);
    auto *pull = findInTree<BranchPullViewModel>(window);
    QVERIFY(pull);
    QCOMPARE(pull->defaultBranch(), QStringLiteral("main"));
    QTRY_COMPARE(pull->target(), QStringLiteral("dev"));
    QQuickItem *pullPage = findNamedItem(window->contentItem(), QStringLiteral("branchPullView"));
    QVERIFY(pullPage);
    QVERIFY(click(pullPage, "sourcePicker"));
    QTRY_COMPARE(stack->property("depth").toInt(), 4);
    QQuickItem *choices = findNamedItem(window->contentItem(), QStringLiteral("choiceListView"));
    QVERIFY(choices);
    QVERIFY(QMetaObject::invokeMethod(choices, "chosen", Q_ARG(QString, QStringLiteral("dev"))));
    QTRY_COMPARE(stack->property("depth").toInt(), 3);
    QCOMPARE(pull->source(), QStringLiteral("dev"));
    QCOMPARE(pull->target(), QStringLiteral("main"));

    // Back on the settings, they are read again: the unsaved edit is gone.
    QVERIFY(click(pullPage, "backButton"));
    QTRY_COMPARE(stack->property("depth").toInt(), 2);
    QTRY_VERIFY(settings->allowRebaseMerge());

    // Leaving "Commit vacío" while its branches load: nothing is left behind.
    server.injectDelay("GET", "*/branches", std::chrono::milliseconds(300));
    QVERIFY(click(settingsPage, "emptyCommitLink"));
    QTRY_COMPARE(stack->property("depth").toInt(), 3);
    QTRY_COMPARE(server.inFlight(), 1);
    closeTopScreen(window);
    QCOMPARE(stack->property("depth").toInt(), 2);
    QTRY_COMPARE(server.inFlight(), 0);
    QTest::qWait(100);
}

QTEST_MAIN(TestScreens)
#include "tst_uiscreens.moc"
