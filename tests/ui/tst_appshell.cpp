// The application shell: the root screen saves when presets change and when
// the app leaves the foreground, its storage alert, and the icon font.

#include "uitestsupport.h"

#include "ui/components/iconcatalog.h"
#include "ui/rootviewmodel.h"
#include "ui/talvoraapp.h"

#include <QRawFont>
#include <QTest>

using namespace talvora;
using namespace talvora::testing;

// Runs the root screen's view-model and the app object against the harness's in-memory store, then
// reads back what was written, what the alert says and which glyphs the icon font holds. The two
// store tests seed the store before `start()`, because the state takes its presets and token from
// there, and only then hand the services to the root view-model. Writes are counted in
// `h.store.writes`, so a save that is merely scheduled can be told from one that has happened. The
// glyph test needs neither harness nor store.
class TestAppShell : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rootSavesOnPresetChangesAndLeavingTheForeground();
    void storageAlertDismissal();
    void everySymbolHasAGlyph();
};

void TestAppShell::rootSavesOnPresetChangesAndLeavingTheForeground()
{
    UiHarness h;
    SecretSet stored;
    stored.name = QStringLiteral("Stored");
    // One preset is already stored, so the count of 2 checked further down means this one plus the
    // one from `addSet()`.
    h.store.items.insert(SecretSetsAccount, encodePresets({stored}));
    h.start();
    RootViewModel root;
    root.setServices(h.services.get());
    ManualScenePhase phase;
    // Built after `start()`, so the loaded presets are its starting value and not a change to
    // save.
    TalvoraApp app(*h.state, phase);

    QVERIFY(!h.state->saveTask().has_value()); // not for the initial value
    h.state->addSet();
    // A change only schedules the save: the task exists while the list of writes is still empty.
    QVERIFY(h.state->saveTask().has_value());
    QVERIFY(h.store.writes.isEmpty());

    // No event loop turn lies between this call and the check, so the write must be finished when
    // `moveTo()` returns.
    phase.moveTo(ScenePhase::Phase::inactive);
    QCOMPARE(h.store.writes.size(), 1);
    QCOMPARE(decodePresets(h.store.writes.constFirst().data).size(), 2);
    phase.moveTo(ScenePhase::Phase::active);
    QCOMPARE(h.store.writes.size(), 1);
    // Waiting runs the event loop, so a save still pending would show up as a second write. The
    // wait proves this only while it is longer than the debounce delay.
    QTest::qWait(800); // the debounced save was cancelled
    QCOMPARE(h.store.writes.size(), 1);
}

void TestAppShell::storageAlertDismissal()
{
    UiHarness h;
    // Only reading the presets fails. The token stays readable, which keeps onboarding hidden
    // while the alert shows.
    h.store.readFailures.insert(SecretSetsAccount, -25308);
    h.store.items.insert(TokenAccount, "ghp_stored");
    h.start();
    RootViewModel root;
    root.setServices(h.services.get());

    QVERIFY(!root.showOnboarding());
    QVERIFY(root.hasStorageError());
    QVERIFY(!root.storageError().isEmpty());
    root.dismissStorageError();
    QVERIFY(!root.hasStorageError());
    h.state->saveNow(); // locked: the alert comes back with the locked text
    QCOMPARE(root.storageError(), AppState::lockedMessage);
}

void TestAppShell::everySymbolHasAGlyph()
{
    QRawFont font(QString::fromLatin1(IconCatalog::fontResource), 24);
    QVERIFY(font.isValid());
    // Kept by hand: a symbol newly used on a screen is not checked until its name is added here.
    const QStringList used = {"key.fill",
                              "book.closed",
                              "book.closed.fill",
                              "slider.horizontal.3",
                              "gearshape.2",
                              "shield.lefthalf.filled",
                              "laptopcomputer",
                              "server.rack",
                              "person.crop.circle",
                              "person.crop.circle.fill",
                              "plus",
                              "trash",
                              "plus.square.on.square",
                              "paperplane.circle.fill",
                              "exclamationmark.circle.fill",
                              "checkmark.circle.fill",
                              "xmark.circle.fill",
                              "circle.dotted",
                              "exclamationmark.triangle.fill",
                              "arrow.clockwise",
                              "key.viewfinder",
                              "lock.fill",
                              "lock",
                              "globe",
                              "checklist",
                              "checkmark.circle",
                              "xmark.circle",
                              "arrow.right.circle.fill",
                              "circle",
                              "person.2",
                              "arrow.triangle.merge",
                              "square.stack.3d.down.right",
                              "arrow.triangle.branch",
                              "safari",
                              "plus.circle",
                              "plus.circle.fill",
                              "arrow.down.circle",
                              "arrow.up.circle",
                              "ellipsis.circle",
                              "square.and.arrow.down",
                              "arrow.turn.down.right",
                              "tray.full",
                              "arrow.triangle.pull",
                              "eye",
                              "eye.slash",
                              "folder",
                              "paperplane.fill",
                              "chevron.right",
                              "minus.circle",
                              "doc.on.clipboard"};
    for (const QString &symbol : used) {
        const char32_t glyph = IconCatalog::codepoint(symbol);
        // The first check catches a name the catalog lacks, the second a codepoint the font lacks.
        // Either one ends the test at the first bad symbol, whose name is printed.
        QVERIFY2(glyph != 0, qPrintable(symbol));
        QVERIFY2(font.supportsCharacter(glyph), qPrintable(symbol));
    }
}

// `QRawFont` needs a GUI application object, so the guiless main would not do here.
QTEST_MAIN(TestAppShell)
#include "tst_appshell.moc"
