// The navigation follows the state and the engine: routes to a deleted preset
// go, disconnecting empties the path, and a run that starts raises the sheet.

#include "app/appstate.h"
#include "support/appfixture.h"
#include "support/memorystores.h"
#include "support/taskrun.h"
#include "ui/navigation.h"

#include <QtTest>

using namespace talvora;
using namespace talvora::testing;
using talvora::test::runToEnd;

// Checks that a Navigation keeps its path and its upload sheet flag in step with the AppState and
// upload engine it was built on. Each test creates the Navigation first, then changes the state or
// runs the engine, and reads the result straight back, so the reaction has to be finished when the
// call returns or the run ends. Two tests need only in-memory stores; the other two take a
// connected state from the fixture.
class TestNavigation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newPresetReplacesThePath();
    void presetEditsKeepOnlyRoutesToPresetsThatExist();
    void disconnectingEmptiesThePath();
    void aStartedRunRaisesTheSheet();
};

namespace {

SecretSet preset(const QString &name)
{
    SecretSet set;
    set.id = QUuid::createUuid();
    set.name = name;
    return set;
}

} // namespace

void TestNavigation::newPresetReplacesThePath()
{
    MemoryCredentialStore store;
    MemoryPreferences preferences;
    AppState state(store, preferences);
    Navigation navigation(state, state.uploadEngine());
    const SecretSet other = preset(QStringLiteral("Otro"));
    state.setSecretSets({other});
    // Two routes of another preset go in first, so the single route expected below proves the path
    // was replaced and not extended.
    navigation.setPath({Route::set(other.id), Route::repositories(other.id)});

    navigation.openNewPreset();

    QCOMPARE(state.secretSets().size(), 2);
    QCOMPARE(navigation.path(), QList<Route>{Route::set(state.secretSets().last().id)});
}

void TestNavigation::presetEditsKeepOnlyRoutesToPresetsThatExist()
{
    MemoryCredentialStore store;
    MemoryPreferences preferences;
    AppState state(store, preferences);
    Navigation navigation(state, state.uploadEngine());
    const SecretSet keep = preset(QStringLiteral("A"));
    const SecretSet gone = preset(QStringLiteral("B"));
    state.setSecretSets({keep, gone});
    // The routes alternate between the two presets and mix both kinds, so the later check shows
    // that filtering keeps the order and drops both routes of the deleted one.
    const QList<Route> path{Route::set(keep.id), Route::set(gone.id), Route::repositories(gone.id),
                            Route::repositories(keep.id)};
    navigation.setPath(path);

    // A copy or a rename changes the presets but leaves every route standing.
    state.duplicateSet(keep.id);
    // The copy keeps its identifier, which is what the routes hold; only the name differs.
    SecretSet renamed = keep;
    renamed.name = QStringLiteral("A2");
    state.setPreset(keep.id, renamed);
    QCOMPARE(navigation.path(), path);

    state.deleteSet(gone.id);
    QCOMPARE(navigation.path(), (QList<Route>{Route::set(keep.id), Route::repositories(keep.id)}));
}

void TestNavigation::disconnectingEmptiesThePath()
{
    AppFixture f;
    auto state = f.connectedState();
    Navigation navigation(*state, state->uploadEngine());
    const QUuid id = state->addSet();
    navigation.setPath({Route::set(id), Route::githubStatus(id)});

    state->disconnect();

    QVERIFY(navigation.path().isEmpty());
    // Disconnecting clears where the user is, not the presets: the one added above is still
    // stored.
    QCOMPARE(state->secretSets().size(), 1);
}

void TestNavigation::aStartedRunRaisesTheSheet()
{
    AppFixture f;
    f.server.addRepository("acme/app");
    auto state = f.connectedState();
    Navigation navigation(*state, state->uploadEngine());
    SecretSet set = preset(QStringLiteral("Deploy"));
    set.repositories = {QStringLiteral("acme/app")};
    set.secrets = {SecretItem{QUuid::createUuid(), QStringLiteral("TOKEN"), QStringLiteral("x")}};
    state->setSecretSets({set});
    QVERIFY(!navigation.showUploadSheet());

    // An empty failure text means the run ended without one, so the flag below comes from a run
    // that really took place.
    QCOMPARE(runToEnd(state->uploadEngine().start(set.id)).failure(), QString());

    QVERIFY(navigation.showUploadSheet());
    // Closed by the screens, the next run raises it again.
    navigation.setShowUploadSheet(false);
    QCOMPARE(runToEnd(state->uploadEngine().retryFailed()).failure(), QString()); // nothing failed: no run
    QVERIFY(!navigation.showUploadSheet());
    QCOMPARE(runToEnd(state->uploadEngine().start(set.id)).failure(), QString());
    QVERIFY(navigation.showUploadSheet());
}

QTEST_GUILESS_MAIN(TestNavigation)
#include "tst_navigation.moc"
