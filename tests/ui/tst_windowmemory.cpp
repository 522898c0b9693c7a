// The window comes back as it was left, from the preferences; the first run,
// and anything unusable stored, opens it at the phone's size.

#include "support/memorystores.h"
#include "ui/windowmemory.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>

using namespace talvora;
using namespace talvora::testing;

// Each test makes its own MemoryPreferences, so no placement carries over from one test to the
// next.
class TestWindowMemory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstRunOpensAtPhoneSize();
    void sizePositionAndMaximisedComeBack();
    void storedPlacementIsChecked_data();
    void storedPlacementIsChecked();
};

void TestWindowMemory::firstRunOpensAtPhoneSize()
{
    MemoryPreferences preferences;
    WindowMemory memory(preferences);
    QWindow window;
    // A starting size unlike 390 by 844 means the check passes only if restore() itself resized
    // the window.
    window.resize(1000, 700);
    memory.restore(&window);
    QCOMPARE(window.size(), QSize(390, 844));
    QVERIFY(!window.windowStates().testFlag(Qt::WindowMaximized));
}

// Two WindowMemory objects sharing one MemoryPreferences stand for two runs of the program. The
// inner block destroys the first memory and window, so the second pair can learn the placement
// only from the preferences.
void TestWindowMemory::sizePositionAndMaximisedComeBack()
{
    MemoryPreferences preferences;
    {
        WindowMemory memory(preferences);
        QWindow window;
        memory.restore(&window);
        window.setGeometry(40, 30, 500, 400);
        window.setWindowStates(Qt::WindowMaximized);
        // A maximised window's own geometry is not the one to come back to.
        window.setGeometry(0, 0, 800, 600);
        memory.save();
    }
    QVERIFY(preferences.values.contains(WindowKey));
    // Comparing the decoded placement keeps the test free of the JSON's layout, and a failed
    // decode is an empty optional, which equals no placement.
    QCOMPARE(decodeWindowPlacement(preferences.values.value(WindowKey)),
             std::optional(WindowPlacement{QRect(40, 30, 500, 400), true}));

    WindowMemory memory(preferences);
    QWindow window;
    memory.restore(&window);
    QCOMPARE(window.geometry(), QRect(40, 30, 500, 400));
    QVERIFY(window.windowStates().testFlag(Qt::WindowMaximized));

    // Left unmaximised at a new place: that is how it comes back next time.
    window.setWindowStates(Qt::WindowNoState);
    // The state goes back to normal before the geometry is set, so this rectangle counts as the
    // window's own, unlike the one set while maximised above.
    window.setGeometry(60, 50, 420, 380);
    memory.save();
    QCOMPARE(decodeWindowPlacement(preferences.values.value(WindowKey)),
             std::optional(WindowPlacement{QRect(60, 50, 420, 380), false}));
}

void TestWindowMemory::storedPlacementIsChecked_data()
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("placed"); // the stored position is used

    QTest::newRow("not JSON") << QByteArray("{x") << QSize(390, 844) << false;
    QTest::newRow("a member missing") << QByteArray(R"({"x":1,"y":2,"width":500,"maximized":false})") << QSize(390, 844)
                                      << false;
    QTest::newRow("text for a number") << QByteArray(R"({"x":"1","y":2,"width":500,"height":400,"maximized":false})")
                                       << QSize(390, 844) << false;
    // One bad member rejects the whole record: the height of 400 is usable, yet the phone's size
    // is expected, not a mix of both.
    QTest::newRow("too small to use") << QByteArray(R"({"x":1,"y":2,"width":50,"height":400,"maximized":false})")
                                      << QSize(390, 844) << false;
    // 1e30 is a valid JSON number but far outside the range of int, so the decoder has to catch it
    // before converting.
    QTest::newRow("a huge number") << QByteArray(R"({"x":1e30,"y":2,"width":500,"height":400,"maximized":false})")
                                   << QSize(390, 844) << false;
    // Size and position are judged apart: 500 by 400 is kept while the position is dropped.
    QTest::newRow("on no screen any more")
            << QByteArray(R"({"x":-9000,"y":-9000,"width":500,"height":400,"maximized":false})") << QSize(500, 400)
            << false;
    // On a screen with 1920 by 1040 available, 2220 by 1340 is stored and 1920 by 1040 must come
    // back.
    QTest::newRow("larger than the screen")
            << encodeWindowPlacement({QRect(screen.topLeft(), screen.size() + QSize(300, 300)), false}) << screen.size()
            << true;
}

void TestWindowMemory::storedPlacementIsChecked()
{
    QFETCH(QByteArray, stored);
    QFETCH(QSize, size);
    QFETCH(bool, placed);
    MemoryPreferences preferences;
    preferences.values.insert(WindowKey, stored);
    WindowMemory memory(preferences);
    QWindow window;
    // No row stores (7, 9), so finding it afterwards shows that restore() left the position alone.
    window.setPosition(7, 9);
    memory.restore(&window);
    QCOMPARE(window.size(), size);
    QCOMPARE(window.position() != QPoint(7, 9), placed);
    QVERIFY(!window.windowStates().testFlag(Qt::WindowMaximized));
}

QTEST_MAIN(TestWindowMemory)
#include "tst_windowmemory.moc"
