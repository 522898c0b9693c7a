// The journal's cost, as a plain timed program:
// - an apply of 1000 repositories × 5 secrets on the test server (answers
//   5 ms late), with the journal closed and open, runs taken in turn;
// - a journal of 100 000 lines: recording them one committed line at a
//   time, opening the file, and the Historial's queries (lineIds without and
//   with each filter, runs, one screen of lines).
// Goals: the run at most 3 % slower with the journal; each query ≤ 50 ms.

#include "app/journal/journal.h"
#include "support/appfixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace talvora;
using namespace talvora::testing;

namespace {

// Measures the journal from two sides and prints the figures as text, without judging them against
// the goals. largeJournal() works on the Journal class alone: it writes a file, closes it, opens
// it again and queries it. applyWithAndWithout() runs the upload engine against the test server
// and switches the journal on and off between runs. Both keep their file in a temporary directory
// of their own, so neither sees the other's lines. Timings go through msOf(), and repeated ones
// keep the smallest value.
constexpr int repositoryCount = 1000;
constexpr int itemCount = 5;
constexpr int latencyMs = 5;
constexpr int journalLines = 100000;

double msOf(const std::function<void()> &work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    return double(clock.nsecsElapsed()) / 1e6;
}

// The best of `times` runs: the noise of a shared machine only adds.
double bestOf(int times, const std::function<void()> &work)
{
    // Larger than any real timing, so the first run always replaces it. It would come back
    // unchanged if times were 0.
    double best = 1e300;
    for (int i = 0; i < times; ++i)
        best = std::min(best, msOf(work));
    return best;
}

// Compares the same apply with and without a journal attached to the engine. The result is a ratio
// of two minimums: 1000 ms without and 1030 ms with the journal print as +3.00 %, just at the
// goal.
void applyWithAndWithout()
{
    AppFixture f;
    QStringList repositories;
    for (int i = 0; i < repositoryCount; ++i) {
        const QString name = QStringLiteral("acme/service-%1").arg(i, 4, 10, QLatin1Char('0'));
        f.server.addRepository(name.toStdString());
        repositories << name;
    }
    f.server.setLatency(std::chrono::milliseconds(latencyMs));
    auto state = f.connectedState();
    SecretSet set;
    set.name = QStringLiteral("Carga");
    set.repositories = repositories;
    for (int i = 0; i < itemCount; ++i)
        set.secrets << SecretItem{QUuid::createUuid(), QStringLiteral("SECRET_%1").arg(i), QStringLiteral("s")};
    state->setSecretSets({set});
    // Declared before the journal, so the journal is destroyed first and the directory is removed
    // after it.
    QTemporaryDir dir;
    Journal journal;
    journal.open(dir.filePath(QStringLiteral("journal.sqlite")));

    // The task that start() returns is not awaited; the loop watches isUploading() instead. This
    // needs the engine to report uploading by the time start() returns, or the loop would end at
    // once and the timing would mean nothing. WaitForMoreEvents sleeps between events rather than
    // spinning.
    const auto run = [&] {
        state->uploadEngine().start(set.id);
        while (state->uploadEngine().isUploading())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    };
    run(); // the secrets exist from here on: every run is the same
    double without = 1e300;
    double with = 1e300;
    // Taking turns spreads a slow spell of the machine over both variants. Three runs of one kind
    // followed by three of the other could show such a spell as a cost of the journal.
    for (int round = 0; round < 3; ++round) {
        state->uploadEngine().setJournal(nullptr);
        without = std::min(without, msOf(run));
        state->uploadEngine().setJournal(&journal);
        with = std::min(with, msOf(run));
    }
    // Only the three runs with the journal attached are in the file. The count printed beside the
    // percentage shows that lines were really recorded; 5000 is one for each secret in each
    // repository.
    const int recorded = journal.runs().isEmpty() ? 0 : journal.runs().first().lineCount;
    std::printf("apply %d repositories x %d lines, %d ms latency (best of 3)\n", repositoryCount, itemCount, latencyMs);
    std::printf("  without journal  %9.1f ms\n", without);
    std::printf("  with journal     %9.1f ms   (%+.2f %%, %d lines recorded per run)\n", with,
                (with / without - 1) * 100, recorded);
}

// Builds 100,000 lines whose values follow from the counters r and i, so the number of matches for
// each query can be worked out by hand and compared with the printed one.
void largeJournal()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    const QUuid preset = QUuid::createUuid();
    std::vector<qint64> someIds;
    {
        // The block ends this journal's life before the same file is opened again below, so that
        // opening starts from a closed file.
        Journal journal;
        journal.open(path);
        // 100 runs of 1000 lines, 5 presets, 200 repositories.
        QUuid presets[5] = {preset, QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid()};
        // The figure includes making the lines and the beginRun and endRun calls, not just
        // record(). Divided by the lines, 5000 ms would print as 50 us a line.
        const double ms = msOf([&] {
            for (int r = 0; r < journalLines / 1000; ++r) {
                JournalRun run;
                run.startedAt = QDateTime::currentDateTimeUtc();
                run.presetId = presets[r % 5];
                run.presetName = QStringLiteral("Preset %1").arg(r % 5);
                run.destination = QStringLiteral("Actions");
                const qint64 id = journal.beginRun(run);
                for (int i = 0; i < 1000; ++i) {
                    JournalLine line;
                    line.at = QDateTime::currentDateTimeUtc();
                    line.repository = QStringLiteral("acme/service-%1").arg(i % 200, 3, 10, QLatin1Char('0'));
                    line.what = i % 2 ? JournalLine::What::variable : JournalLine::What::secret;
                    line.name = QStringLiteral("NAME_%1").arg(i % 50);
                    line.outcome = i % 37 ? JournalLine::Outcome::updated : JournalLine::Outcome::failed;
                    // Odd lines are the variables and carry both values, also when they failed.
                    // The searches for "antiguo" and "nuevo" can therefore match only odd i.
                    if (i % 2) {
                        line.before = QStringLiteral("valor-antiguo-%1").arg(i);
                        line.after = QStringLiteral("valor-nuevo-%1").arg(i);
                    }
                    journal.record(id, line);
                }
                journal.endRun(id);
            }
        });
        std::printf("journal of %d lines\n", journalLines);
        std::printf("  record           %9.1f ms   (%.1f us a line, each its own commit)\n", ms,
                    ms * 1000 / journalLines);
    }
    Journal journal;
    // Timed once, because the journal then stays open for all the queries that follow.
    std::printf("  open             %9.2f ms\n", msOf([&] { journal.open(path); }));
    // Prints the best of five runs and the number of ids found. The default run id of 0 is used by
    // every query except the last, which names one run.
    const auto query = [&](const char *what, const JournalFilter &filter, qint64 runId = 0) {
        size_t found = 0;
        const double ms = bestOf(5, [&] { found = journal.lineIds(filter, runId).size(); });
        std::printf("  lineIds %-12s %6.2f ms   (%zu lines)\n", what, ms, found);
    };
    query("unfiltered", {});
    // The upper case differs from the recorded text on purpose of the count: if case is ignored,
    // service-040 to service-049 match, 10 of 200 repositories and so 5000 lines.
    query("repository", JournalFilter{QStringLiteral("SERVICE-04")});
    // NAME_4 and NAME_40 to NAME_49 contain this text when case is ignored: 11 of 50 names, or
    // 22,000 lines.
    query("name", JournalFilter{{}, QStringLiteral("name_4")});
    query("preset", JournalFilter{{}, {}, preset});
    query("search", JournalFilter{{}, {}, {}, QStringLiteral("antiguo-99")});
    query("search, none", JournalFilter{{}, {}, {}, QStringLiteral("zzz")});
    // The conditions narrow each other: 20 runs have this preset, and in each of them 25 odd lines
    // fall on service-041 to service-049, so 500 lines meet them all.
    query("all filters",
          JournalFilter{QStringLiteral("service-04"), QStringLiteral("name_"), preset, QStringLiteral("nuevo")});
    // first() needs at least one run, which the filling above provides.
    const qint64 lastRun = journal.runs().first().id;
    query("one run", {}, lastRun);
    size_t runs = 0;
    const double runsMs = bestOf(5, [&] { runs = size_t(journal.runs().size()); });
    std::printf("  runs             %9.2f ms   (%zu runs)\n", runsMs, runs);
    std::printf("  runs searched    %9.2f ms\n", bestOf(5, [&] {
                    journal.runs(JournalFilter{{}, {}, {}, QStringLiteral("antiguo-99")});
                }));
    const std::vector<qint64> ids = journal.lineIds({});
    // Takes 50 ids from inside the list, as a page scrolled down would need. The list must hold at
    // least 5050 ids, which the unfiltered 100,000 lines give. Only the fetch of the lines is
    // timed, not the making of this list.
    const std::vector<qint64> screen(ids.begin() + 5000, ids.begin() + 5050);
    std::printf("  lines (50 rows)  %9.2f ms\n", bestOf(5, [&] { journal.lines(screen); }));
}

} // namespace

int main(int argc, char **argv)
{
    // The application object has to exist before the apply runs, which wait in its event loop.
    QCoreApplication app(argc, argv);
    largeJournal();
    applyWithAndWithout();
    return 0;
}
