// What one finished repository costs the two screens that follow a run, with
// their view-models attached as when they are on view:
// - progressSheet: the progress sheet during an apply of 5 secrets, every line
//   going running then done;
// - githubStatus: "Estado en GitHub" during a read of 5 secrets, every
//   repository going reading then done;
// each over 500 repositories on the test GitHub server, answering at once.
//
// Counters: the mean wall time per finished repository over the first 50
// (from the 1st to the 51st finished) and over the last 50, in ms, and
// last/first. Goal: the last 50 no slower than the first 50, so a long run
// does not slow down as its screen fills. The wall time holds the requests
// too; *_screen_ms is the part spent in the screen's own handling of the
// engine's signals (from the first handler of a change to the last).

#include "ui/uitestsupport.h"

#include "ui/upload/githubstatusviewmodel.h"
#include "ui/upload/uploadviewmodel.h"

#include "model/secretnames.h"
#include "support/testgithubserver.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <functional>

using namespace talvora;
using namespace talvora::testing;

namespace {

constexpr int repositoryCount = 500;
constexpr int secretCount = 5;
constexpr int window = 50;

// A harness connected to the test server, which holds every secret of the
// preset in every repository.
struct Setup
{
    test::TestGitHubServer server;
    UiHarness h;
    SecretSet set;

    Setup()
    {
        server.start();
        set.name = QStringLiteral("Carga");
        for (int s = 0; s < secretCount; ++s)
            set.secrets << namedSecret(QStringLiteral("SECRET_%1").arg(s));
        for (int i = 0; i < repositoryCount; ++i) {
            const QString name = QStringLiteral("acme/service-%1").arg(i, 3, 10, QLatin1Char('0'));
            const std::string full = name.toStdString();
            server.addRepository(full);
            for (int s = 0; s < secretCount; ++s)
                server.setSecret(full, test::SecretDestination::Actions, "SECRET_" + std::to_string(s), "x");
            set.repositories << name;
        }
        const AppSettings settings{QString::fromStdString(server.baseURL()), QString(), QStringLiteral("mona-dev")};
        h.preferences.values.insert(SettingsKey, encodeSettings(settings));
        h.store.items.insert(TokenAccount, QByteArray(test::kDefaultTestToken));
        h.clock.time = QDateTime::currentDateTimeUtc();
        h.start();
        h.state->setSecretSets({set});
    }
};

// When each repository finished, in the order they did. Runs take the
// repositories in list order a few at a time, so only a short stretch past
// the first unfinished one is looked at on each change: the watch itself
// stays cheap however long the run.
class FinishWatch
{
public:
    explicit FinishWatch(std::function<bool(qsizetype)> finished) : m_finished(std::move(finished)) { m_clock.start(); }

    // Around the screen's handling of one change of the engine.
    void screenStarts()
    {
        if (m_screenFrom < 0)
            m_screenFrom = m_clock.nsecsElapsed();
    }
    void screenEnds()
    {
        if (m_screenFrom < 0)
            return;
        m_screen += double(m_clock.nsecsElapsed() - m_screenFrom) / 1e6;
        m_screenFrom = -1;
    }

    void changed(qsizetype count)
    {
        if (m_done.size() != count)
            m_done.resize(count);
        for (qsizetype i = m_first; i < std::min(count, m_first + 64); ++i) {
            if (!m_done[i] && m_finished(i)) {
                m_done[i] = true;
                m_times.append(m_clock.nsecsElapsed() / 1e6);
                m_screenTimes.append(m_screen);
            }
        }
        while (m_first < count && m_done[m_first])
            ++m_first;
    }

    [[nodiscard]] qsizetype finishedCount() const { return m_times.size(); }

    // Mean ms per repository between the `from`-th and the `to`-th finished (1-based).
    [[nodiscard]] double meanBetween(int from, int to) const
    {
        return (m_times[to - 1] - m_times[from - 1]) / (to - from);
    }
    // The same, of the time spent in the screen.
    [[nodiscard]] double screenMeanBetween(int from, int to) const
    {
        return (m_screenTimes[to - 1] - m_screenTimes[from - 1]) / (to - from);
    }

private:
    std::function<bool(qsizetype)> m_finished;
    QElapsedTimer m_clock;
    QList<bool> m_done;
    QList<double> m_times;
    QList<double> m_screenTimes; // time in the screen so far, at each finish
    double m_screen = 0;
    qint64 m_screenFrom = -1;
    qsizetype m_first = 0;
};

void report(benchmark::State &bench, const FinishWatch &watch)
{
    if (watch.finishedCount() != repositoryCount) {
        bench.SkipWithError("not every repository finished");
        return;
    }
    const double first = watch.meanBetween(1, window + 1);
    const double last = watch.meanBetween(repositoryCount - window, repositoryCount);
    bench.counters["first_50_ms"] = first;
    bench.counters["last_50_ms"] = last;
    bench.counters["last_vs_first"] = last / first;
    bench.counters["first_50_screen_ms"] = watch.screenMeanBetween(1, window + 1);
    bench.counters["last_50_screen_ms"] = watch.screenMeanBetween(repositoryCount - window, repositoryCount);
}

void progressSheet(benchmark::State &bench)
{
    for (auto _ : bench) {
        Setup setup;
        UploadEngine &engine = setup.h.state->uploadEngine();
        UploadViewModel sheet;
        FinishWatch watch([&engine](qsizetype i) {
            const RepositoryUpload &upload = engine.uploads().at(i);
            return upload.error || UploadStatus::of(upload) != UploadStatus::Running;
        });
        // Heard before the sheet hears them.
        QObject::connect(&engine, &UploadEngine::uploadChanged, &sheet, [&] { watch.screenStarts(); });
        QObject::connect(&engine, &UploadEngine::uploadsChanged, &sheet, [&] { watch.screenStarts(); });
        sheet.setServices(setup.h.services.get());
        sheet.setActive(true);
        // The sheet's rows and texts as the view reads them after each change.
        QObject::connect(&sheet, &UploadViewModel::runChanged, &sheet, [&sheet] {
            benchmark::DoNotOptimize(sheet.summaryText());
            benchmark::DoNotOptimize(sheet.progressValue());
            benchmark::DoNotOptimize(sheet.retryTitle());
        });
        QObject::connect(&engine, &UploadEngine::uploadsChanged, &sheet, [&] {
            watch.screenEnds();
            watch.changed(engine.uploads().size());
        });
        QElapsedTimer clock;
        clock.start();
        engine.start(setup.set.id);
        while (engine.isUploading())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        bench.SetIterationTime(clock.nsecsElapsed() / 1e9);
        if (!engine.failedRepositories().isEmpty())
            bench.SkipWithError("some lines failed");
        report(bench, watch);
    }
}

void githubStatus(benchmark::State &bench)
{
    for (auto _ : bench) {
        Setup setup;
        PreviewEngine &engine = setup.h.state->previewEngine();
        GitHubStatusViewModel status;
        FinishWatch watch([&engine](qsizetype i) {
            return engine.preview()->repositories.at(i).status == RepositoryPreview::Status::done;
        });
        // Heard before the screen hears them.
        QObject::connect(&engine, &PreviewEngine::repositoryChanged, &status, [&] { watch.screenStarts(); });
        QObject::connect(&engine, &PreviewEngine::previewChanged, &status, [&] { watch.screenStarts(); });
        status.setServices(setup.h.services.get());
        QObject::connect(&status, &GitHubStatusViewModel::previewChanged, &status, [&status] {
            benchmark::DoNotOptimize(status.summaryText());
            benchmark::DoNotOptimize(status.progressText());
            benchmark::DoNotOptimize(status.showNoChanges());
        });
        QObject::connect(&engine, &PreviewEngine::previewChanged, &status, [&] {
            watch.screenEnds();
            if (engine.preview())
                watch.changed(engine.preview()->repositories.size());
        });
        QElapsedTimer clock;
        clock.start();
        status.setPresetId(uuidText(setup.set.id)); // opening the screen reads
        while (engine.isReading())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        bench.SetIterationTime(clock.nsecsElapsed() / 1e9);
        report(bench, watch);
    }
}

} // namespace

BENCHMARK(progressSheet)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(githubStatus)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
