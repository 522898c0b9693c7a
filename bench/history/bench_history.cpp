// The Historial over a journal of 100 000 lines (99 runs of 500 lines and a
// newest one of 50 500): the time from opening the page, with that newest run
// open, to its first frame (goal: 150 ms, with rows made only for the screen),
// and the time a filter change takes until the lists hold their new rows
// (goal: 50 ms). A plain timed program: each figure is the median of its
// repetitions, with the slowest beside it.

#include "ui/uitestsupport.h"

#include "ui/history/historyviewmodel.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QTest>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <vector>

using namespace talvora;
using namespace talvora::testing;

namespace {

// Writes a journal through the UI harness, shows the main window without a screen, then drives
// Navigation and HistoryViewModel directly and times them. The journal is filled before the window
// is made, so the writing falls in neither figure. The opening rounds come first and leave the
// page showing; the filter rounds depend on that, since they take the view model from the last
// opening. Samples gather in Figures and go to standard output. A journal, window or page that
// fails to appear ends the program with 1, while a missed goal only shows in the printed numbers.
constexpr int olderRuns = 99;
constexpr int linesPerRun = 500;
constexpr int newestLines = 50'500;

// Records the runs oldest first through beginRun, record and endRun, so the order of writing
// agrees with the order of the start times. Odd indexes belong to webPreset, which gives it 50 of
// the 100 runs, the newest (index 99) among them.
void fill(Journal &journal, const QDateTime &now, const QUuid &webPreset, const QUuid &otherPreset)
{
    const auto runOf = [&](int index, int lines) {
        JournalRun run;
        // Runs start one hour apart: index 0 starts 100 hours before now and index 99 one hour
        // before. At 50 lines a second the newest run's last line falls 1009 s after its start, so
        // no run reaches into the next or past now.
        run.startedAt = now.addSecs(-3600 * (olderRuns + 1 - index));
        run.presetId = index % 2 ? webPreset : otherPreset;
        run.presetName = index % 2 ? QStringLiteral("Web · Actions") : QStringLiteral("Producción");
        run.destination = QStringLiteral("Actions");
        const qint64 id = journal.beginRun(run);
        for (int i = 0; i < lines; ++i) {
            JournalLine line;
            line.at = run.startedAt.addSecs(i / 50);
            line.repository = QStringLiteral("acme/repo-%1").arg(i % 1000, 4, 10, QLatin1Char('0'));
            line.what = i % 3 == 0 ? JournalLine::What::secret : JournalLine::What::variable;
            line.name = QStringLiteral("NAME_%1").arg(i % 7);
            line.outcome = i % 97 == 0 ? JournalLine::Outcome::failed : JournalLine::Outcome::updated;
            if (line.outcome == JournalLine::Outcome::failed)
                line.message = QStringLiteral("Permiso denegado (403).");
            else if (line.what == JournalLine::What::variable) {
                // Only variables that did not fail get values; secrets carry none. A run's before
                // equals the after of the run that precedes it, as with v4 to v5 in run 4 and v5
                // to v6 in run 5.
                line.before = QStringLiteral("v%1").arg(index);
                line.after = QStringLiteral("v%1").arg(index + 1);
            }
            journal.record(id, line);
        }
        journal.endRun(id);
    };
    for (int i = 0; i < olderRuns; ++i)
        runOf(i, linesPerRun);
    runOf(olderRuns, newestLines);
}

// Samples of one measurement in milliseconds, kept in the order taken. Without samples both
// figures are 0.
struct Figures
{
    std::vector<double> ms;
    [[nodiscard]] double median() const
    {
        // Sorts a copy, which leaves the samples untouched. The middle index is exact for the odd
        // counts used here: the fourth of 7 openings and the third of 5 filter changes. An even
        // count would give the upper of the two middle values.
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[sorted.size() / 2];
    }
    [[nodiscard]] double worst() const { return ms.empty() ? 0 : *std::max_element(ms.cbegin(), ms.cend()); }
};

// Counts the items with this object name in the visual tree, root included, by recursion over
// childItems(). Items that exist but are scrolled out of view count too, so the result tells how
// many rows were made, not how many can be seen.
int countNamed(QQuickItem *root, const QString &name)
{
    int count = root->objectName() == name ? 1 : 0;
    for (QQuickItem *child : root->childItems())
        count += countNamed(child, name);
    return count;
}

} // namespace

int main(int argc, char **argv)
{
    // Both variables must be set before QGuiApplication is constructed, because the platform
    // plugin is chosen there. They let the program run without a display or a GPU.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    prepareQuick();
    QTextStream out(stdout);

    UiHarness h;
    storeTokenWithOfflineServer(h);
    h.start();
    if (!h.openJournal()) {
        out << "the journal did not open\n";
        return 1;
    }
    const QUuid webPreset = QUuid::createUuid();
    const QUuid otherPreset = QUuid::createUuid();
    QElapsedTimer filling;
    filling.start();
    fill(h.state->journal(), h.clock.time, webPreset, otherPreset);
    out << "journal of " << olderRuns * linesPerRun + newestLines << " lines written in " << filling.elapsed()
        << " ms\n";
    out.flush();

    QQmlApplicationEngine engine;
    QQuickWindow *window = showMainWindow(engine, h, QSize(1280, 800));
    if (!window) {
        out << "the window did not show\n";
        return 1;
    }
    Navigation &navigation = *h.services->navigation();

    // Opening: from the route set to the first frame drawn with the page.
    Figures opening;
    int lineRows = 0;
    int runRows = 0;
    for (int i = 0; i < 7; ++i) {
        // Leaves the page and lets the window settle, so that every round builds the page anew and
        // no late frame of the previous one is timed.
        navigation.setPath({});
        QTest::qWait(300);
        bool drawn = false;
        QElapsedTimer timer;
        // Frames also arrive before the page exists, so a frame counts only once the view model is
        // found in the tree, and only the first such frame is kept. With the app as context the
        // lambda runs on the GUI thread, even if a render thread emits the signal.
        const auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, &app, [&] {
            if (!drawn && findInTree<HistoryViewModel>(window)) {
                drawn = true;
                opening.ms.push_back(double(timer.nsecsElapsed()) / 1e6);
            }
        });
        timer.start();
        navigation.setPath({Route::latestRun()});
        // Short waits keep the event loop turning and stop soon after the frame. After 500 of
        // them, at least one second, the opening is given up.
        for (int wait = 0; wait < 500 && !drawn; ++wait)
            QTest::qWait(2);
        // The lambda holds references to drawn and timer, which end with this round, so the
        // connection has to go before either the next round or the early return.
        QObject::disconnect(connection);
        if (!drawn) {
            out << "the page never drew\n";
            return 1;
        }
        QTest::qWait(300); // the push settled
        lineRows = countNamed(window->contentItem(), QStringLiteral("historyLineRow"));
        runRows = countNamed(window->contentItem(), QStringLiteral("historyRunRow"));
    }
    // Valid for the rest of the program because the last round left the page open. The filter
    // lambdas below capture this pointer.
    auto *history = findInTree<HistoryViewModel>(window);
    out << "open to first frame: median " << opening.median() << " ms, slowest " << opening.worst()
        << " ms (goal 150 ms); " << history->lines()->rowCount() << " lines in the open run, " << lineRows
        << " line rows and " << runRows << " run rows made\n";

    // Filter changes: from the change to the lists holding their rows, each
    // set from no filter and cleared again, with the newest run open.
    struct Filter
    {
        const char *what;
        std::function<void(bool)> set; // true sets it, false clears it
    };
    // In the newest run NAME_3 is on 7214 of the 50,500 lines, and the preset filter matches the
    // run as a whole. An empty string clears each filter.
    const QList<Filter> filters{
            {"repository \"repo-04\"",
             [&](bool on) { history->setRepositoryFilter(on ? QStringLiteral("repo-04") : QString()); }},
            {"name \"NAME_3\"", [&](bool on) { history->setNameFilter(on ? QStringLiteral("NAME_3") : QString()); }},
            {"search \"denegado\"", [&](bool on) { history->setSearch(on ? QStringLiteral("denegado") : QString()); }},
            {"preset", [&](bool on) { history->setPresetId(on ? uuidText(webPreset) : QString()); }},
    };
    // Times the setter together with applyFilterNow(), with no return to the event loop in
    // between, so no waiting gets into the figure.
    const auto timed = [&](const std::function<void()> &change) {
        QElapsedTimer timer;
        timer.start();
        change();
        history->applyFilterNow();
        return double(timer.nsecsElapsed()) / 1e6;
    };
    for (const Filter &filter : filters) {
        Figures setting;
        Figures clearing;
        size_t kept = 0;
        int runsKept = 0;
        for (int i = 0; i < 5; ++i) {
            // Opens the newest run again before each round, so that every filter is set from the
            // same state whatever the previous change left selected.
            history->selectNewestRun();
            setting.ms.push_back(timed([&] { filter.set(true); }));
            // Read while the filter is still set and outside both timings. Each round overwrites
            // the counts, and the last ones are printed.
            kept = history->lines()->ids().size();
            runsKept = history->runs()->rowCount();
            clearing.ms.push_back(timed([&] { filter.set(false); }));
        }
        out << "filter " << filter.what << ": set median " << setting.median() << " ms (slowest " << setting.worst()
            << "), cleared median " << clearing.median() << " ms (slowest " << clearing.worst() << "), goal 50 ms; "
            << runsKept << " runs and " << kept << " lines of the open run kept\n";
        out.flush();
    }
    return 0;
}
