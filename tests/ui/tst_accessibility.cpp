// What a screen reader gets from the real application QML: on every screen
// the tests can reach, each control a person can use has a role and a name,
// links can be pressed, and nothing clickable hides behind a plain label.

#include "uitestsupport.h"

#include "ui/preseteditorviewmodel.h"
#include "ui/presetlistviewmodel.h"

#include <QAccessible>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QTest>

#include <functional>

Q_IMPORT_QML_PLUGIN(TalvoraPlugin)

using namespace talvora;
using namespace talvora::testing;

namespace {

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
    QObject *object = iface->object();
    return QStringLiteral("%1 (role %2, objectName \"%3\", text \"%4\")")
            .arg(object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("?"))
            .arg(int(iface->role()))
            .arg(object ? object->objectName() : QString())
            .arg(object && !iface->state().passwordEdit ? object->property("text").toString() : QStringLiteral("…"));
}

// What a screen reader announces for the element.
QString spokenName(QAccessibleInterface *iface)
{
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
    // Qt reports no name for a password field, only its description, and a
    // screen reader announces that one.
    if (name.isEmpty() && iface->state().passwordEdit)
        name = iface->text(QAccessible::Description);
    return name;
}

void walk(QAccessibleInterface *iface, const QStringList &secrets, QStringList &problems, int depth = 0)
{
    if (!iface || !iface->isValid() || depth > 200)
        return;
    // Nothing typed into a secret field reaches assistive technology.
    for (const auto kind : {QAccessible::Name, QAccessible::Description, QAccessible::Value}) {
        for (const QString &secret : secrets) {
            if (iface->text(kind).contains(secret))
                problems << QStringLiteral("tells a secret (text kind %1): ").arg(int(kind)) + describe(iface);
        }
    }
    const QAccessible::State state = iface->state();
    if (qEnvironmentVariableIsSet("TALVORA_DUMP_ACCESSIBILITY"))
        qInfo().noquote() << QString(depth * 2, QLatin1Char(' ')) << iface->role() << iface->text(QAccessible::Name)
                          << (state.invisible ? "invisible" : "") << describe(iface);
    if (!state.invisible && isInteractive(iface->role())) {
        if (spokenName(iface).trimmed().isEmpty())
            problems << QStringLiteral("no name: ") + describe(iface);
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
    if (!item->isVisible())
        return;
    if (item->isEnabled() && qstrcmp(item->metaObject()->className(), "QQuickMouseArea") == 0) {
        QAccessibleInterface *owner = nullptr;
        for (QQuickItem *up = item; up && !owner; up = up->parentItem())
            owner = QAccessible::queryAccessibleInterface(up);
        if (!owner || !isInteractive(owner->role()))
            problems << QStringLiteral("clickable but not a control: ")
                            + (owner ? describe(owner) : QStringLiteral("no accessible owner"));
    }
    for (QQuickItem *child : item->childItems())
        checkClickables(child, problems);
}

QStringList accessibilityProblems(QQuickWindow *window, const QStringList &secrets)
{
    QStringList problems;
    walk(QAccessible::queryAccessibleInterface(window), secrets, problems);
    checkClickables(window->contentItem(), problems);
    problems.removeDuplicates();
    return problems;
}

SecretSet samplePreset()
{
    SecretSet set;
    set.name = QStringLiteral("Producción");
    set.secrets = {SecretItem{QUuid::createUuid(), QStringLiteral("API_KEY"), QStringLiteral("sk_liveSecretValue")}};
    set.repositories = {QStringLiteral("acme/api"), QStringLiteral("acme/web")};
    return set;
}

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

using Setup = std::function<void(UiHarness &)>;
using Drive = std::function<void(UiHarness &, QQuickWindow *)>;

} // namespace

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
};

void TestAccessibility::everyControlIsNamed_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<Drive>("drive");
    const Setup offline = storeTokenWithOfflineServer;
    const Setup withPreset = [](UiHarness &h) {
        storeTokenWithOfflineServer(h);
        h.store.items.insert(SecretSetsAccount, encodePresets({samplePreset()}));
    };
    const Drive nothing = [](UiHarness &, QQuickWindow *) {};

    // Each screen on a phone and on a wide window.
    for (const QSize &size : {QSize(390, 844), QSize(1280, 800)}) {
        QTest::addRow("%s, %d px", "onboarding", size.width()) << size << Setup([](UiHarness &) {}) << nothing;
        QTest::addRow("%s, %d px", "onboarding with an error", size.width())
                << size << Setup([](UiHarness &) {}) << Drive([](UiHarness &, QQuickWindow *w) {
                       QObject *form = findItem(w, "connectionSections")->property("model").value<QObject *>();
                       form->setProperty("token", QStringLiteral("ghp_typedSecretToken"));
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
                       h.state->setUploadSetID(set.id);
                       h.state->setUploadSetName(set.name);
                       h.state->setUploads({finishedUpload(QStringLiteral("acme/api"), false),
                                            finishedUpload(QStringLiteral("acme/web"), true)});
                       h.state->setShowUploadSheet(true);
                   });
        QTest::addRow("%s, %d px", "preset editor", size.width())
                << size << withPreset << Drive([](UiHarness &h, QQuickWindow *) {
                       h.state->setPath({Route::set(h.state->secretSets().constFirst().id)});
                   });
        // The editor's sheets and dialogs, over a preset whose secret value must
        // never be spoken.
        const auto openEditor = [](UiHarness &h, QQuickWindow *w) {
            h.state->setPath({Route::set(h.state->secretSets().constFirst().id)});
            QTest::qWait(400);
            return findInTree<PresetEditorViewModel>(w);
        };
        QTest::addRow("%s, %d px", "secret editor, existing", size.width())
                << size << withPreset << Drive([=](UiHarness &h, QQuickWindow *w) {
                       openEditor(h, w)->editSecret(
                               uuidText(h.state->secretSets().constFirst().secrets.constFirst().id));
                   });
        QTest::addRow("%s, %d px", "secret editor, new", size.width())
                << size << withPreset << Drive([=](UiHarness &h, QQuickWindow *w) { openEditor(h, w)->addSecret(); });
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
                       h.state->setPath({Route::set(id), Route::repositories(id)});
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
    UiHarness h;
    setup(h);
    h.start();
    QQmlApplicationEngine engine;
    QQuickWindow *window = loadMainWindow(engine, h);
    QVERIFY(window);
    window->resize(size);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    drive(h, window);
    QTest::qWait(500); // pages pushed, sheets and dialogs open
    // The offscreen platform has no accessibility bridge; announcing activation
    // makes the controls that exist now set up their roles and names, as they
    // do when a screen reader starts.
    QAccessible::setActive(true);

    const QStringList problems =
            accessibilityProblems(window,
                                  {QStringLiteral("ghp_typedSecretToken"), QStringLiteral("ghp_stored"),
                                   QStringLiteral("sk_liveSecretValue")});
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

void TestAccessibility::linksOpenThroughTheirPressAction()
{
    UiHarness h;
    h.start();
    QQmlApplicationEngine engine;
    QQuickWindow *window = loadMainWindow(engine, h);
    QVERIFY(window);
    QAccessible::setActive(true);
    for (const char *name : {"fineGrainedLink", "classicLink"}) {
        QAccessibleInterface *link = QAccessible::queryAccessibleInterface(findItem(window, name));
        QVERIFY(link);
        QVERIFY2(link->role() == QAccessible::Link || link->role() == QAccessible::Button, name);
        QVERIFY(link->actionInterface());
        link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
    QTRY_COMPARE(h.urlOpener.opened.size(), 2);
    QVERIFY(h.urlOpener.opened.at(0).toString().contains(QLatin1String("personal-access-tokens")));
}

void TestAccessibility::repositoryScreensAreNamed_data()
{
    QTest::addColumn<QString>("link");
    QTest::newRow("repository settings") << QString();
    QTest::newRow("branch pull") << QStringLiteral("branchPullLink");
    QTest::newRow("empty commit") << QStringLiteral("emptyCommitLink");
}

void TestAccessibility::repositoryScreensAreNamed()
{
    QFETCH(QString, link);
    test::TestGitHubServer server;
    server.start();
    server.addRepository("acme/tools");
    server.addBranch("acme/tools", "dev");
    test::PagesState pages;
    pages.sourceBranch = "main";
    server.setPages("acme/tools", pages);
    UiHarness h;
    h.store.items.insert(TokenAccount, QByteArray(test::kDefaultTestToken));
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
    QTRY_VERIFY(findNamedItem(page, QStringLiteral("siteLink"))->isVisible());
    if (!link.isEmpty()) {
        QVERIFY(QMetaObject::invokeMethod(findNamedItem(page, link), "clicked"));
        QTRY_VERIFY(findNamedItem(window->contentItem(), QStringLiteral("pullButton"))
                    || findNamedItem(window->contentItem(), QStringLiteral("createButton")));
    }
    QTest::qWait(500);
    QAccessible::setActive(true);
    const QStringList problems = accessibilityProblems(window, {QString::fromLatin1(test::kDefaultTestToken)});
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
