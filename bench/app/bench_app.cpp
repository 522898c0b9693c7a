// Apply runs against the test GitHub server.
//
// One apply run of 40 repositories with 5 secrets each against the test GitHub
// server answering every request 50 ms late. Four repositories run at once and
// each makes 6 requests (key, 5 secrets), so the run cannot be shorter than
// ceil(40 / 4) * 6 * 50 ms = 3.0 s. Also measured: the longest interval
// between ticks of a 16 ms timer on the UI thread during the run.

#include "support/appfixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>

using namespace talvora;
using namespace talvora::testing;

namespace {

// CPU time the calling thread has used, in milliseconds.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

constexpr int repositoryCount = 40;
constexpr int secretCount = 5;

void applyRun(benchmark::State &bench)
{
    // The argument is the latency added to every request; 0 shows the cost of
    // the round trips themselves.
    const int latencyMs = int(bench.range(0));
    AppFixture f;
    QStringList repositories;
    for (int i = 0; i < repositoryCount; ++i) {
        const QString name = QStringLiteral("acme/service-%1").arg(i, 2, 10, QLatin1Char('0'));
        f.server.addRepository(name.toStdString());
        repositories << name;
    }
    f.server.setLatency(std::chrono::milliseconds(latencyMs));
    auto state = f.connectedState();
    SecretSet set;
    set.name = QStringLiteral("Carga");
    set.repositories = repositories;
    for (int i = 0; i < secretCount; ++i)
        set.secrets << SecretItem{QUuid::createUuid(), QStringLiteral("SECRET_%1").arg(i),
                                  QStringLiteral("valor secreto número %1").arg(i).repeated(8)};
    state->setSecretSets({set});

    const double lowerBoundMs = std::ceil(double(repositoryCount) / UploadEngine::maxConcurrentRepositories)
            * (1 + secretCount) * latencyMs;
    double worstGapMs = 0;
    double worstTickCpuMs = 0;
    double worstRunMs = 0;
    bool allSent = true;

    for (auto _ : bench) {
        // A long interval between ticks is either the UI thread working (its
        // own CPU time over that interval) or the machine not running it.
        QElapsedTimer sinceTick;
        double longestTickGapMs = 0;
        double busiestTickCpuMs = 0;
        double cpuAtTick = threadCpuMs();
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(16);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longestTickGapMs = std::max(longestTickGapMs, sinceTick.nsecsElapsed() / 1e6);
            sinceTick.restart();
            const double cpu = threadCpuMs();
            busiestTickCpuMs = std::max(busiestTickCpuMs, cpu - cpuAtTick);
            cpuAtTick = cpu;
        });

        QElapsedTimer clock;
        clock.start();
        sinceTick.start();
        cpuAtTick = threadCpuMs();
        ticker.start();
        bool done = false;
        [](AppState *s, QUuid id, bool &finished) -> QCoro::Task<> {
            co_await s->uploadEngine().start(id);
            finished = true;
        }(state.get(), set.id, done);
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        const double elapsedMs = clock.nsecsElapsed() / 1e6;
        ticker.stop();

        bench.SetIterationTime(elapsedMs / 1000.0);
        worstRunMs = std::max(worstRunMs, elapsedMs);
        worstGapMs = std::max(worstGapMs, longestTickGapMs);
        worstTickCpuMs = std::max(worstTickCpuMs, busiestTickCpuMs);
        allSent = allSent && state->uploadEngine().failedRepositories().isEmpty()
                && state->uploadEngine().uploads().size() == repositoryCount;
    }

    bench.counters["lower_bound_ms"] = lowerBoundMs;
    bench.counters["worst_run_ms"] = worstRunMs;
    if (lowerBoundMs > 0)
        bench.counters["worst_vs_bound"] = worstRunMs / lowerBoundMs;
    bench.counters["longest_tick_gap_ms"] = worstGapMs;
    bench.counters["most_ui_cpu_per_tick_ms"] = worstTickCpuMs;
    bench.counters["max_in_flight"] = f.server.maxInFlight();
    if (!allSent)
        bench.SkipWithError("some secrets were not sent");
}

// 200 repositories with 5 secrets each against a server that enforces GitHub's
// limits on a compressed clock, answering every request 50 ms late: 1200
// requests (200 key reads, 1000 secret writes of 5 points each) against 900
// points per endpoint per 5 s and 1000 requests per 30 s. The run must lose
// no line to the limits and take little more than the longer of what the
// latency and what the limits allow.
constexpr int limitedRepositoryCount = 200;
constexpr int limitedLatencyMs = 50;

void applyRunUnderRateLimits(benchmark::State &bench)
{
    AppFixture f;
    QStringList repositories;
    for (int i = 0; i < limitedRepositoryCount; ++i) {
        const QString name = QStringLiteral("acme/service-%1").arg(i, 3, 10, QLatin1Char('0'));
        f.server.addRepository(name.toStdString());
        repositories << name;
    }
    f.server.setLatency(std::chrono::milliseconds(limitedLatencyMs));
    test::RateLimits limits;
    limits.primaryLimit = 1000;
    limits.primaryWindow = std::chrono::seconds(30);
    limits.endpointPoints = 900;
    limits.pointsWindow = std::chrono::seconds(5);
    auto state = f.connectedState();
    SecretSet set;
    set.name = QStringLiteral("Carga");
    set.repositories = repositories;
    for (int i = 0; i < secretCount; ++i)
        set.secrets << SecretItem{QUuid::createUuid(), QStringLiteral("SECRET_%1").arg(i),
                                  QStringLiteral("valor secreto número %1").arg(i)};
    state->setSecretSets({set});

    const double requests = limitedRepositoryCount * (1.0 + secretCount);
    const double writePoints = limitedRepositoryCount * secretCount * 5.0;
    const double latencyBoundMs = std::ceil(double(limitedRepositoryCount) / UploadEngine::maxConcurrentRepositories)
            * (1 + secretCount) * limitedLatencyMs;
    // Each limit lets its allowance through per window: the last window opens
    // only after all the others have passed.
    const double primaryBoundMs = (std::ceil(requests / limits.primaryLimit) - 1) * limits.primaryWindow.count();
    const double pointsBoundMs = (std::ceil(writePoints / limits.endpointPoints) - 1) * limits.pointsWindow.count();
    const double boundMs = std::max({latencyBoundMs, primaryBoundMs, pointsBoundMs});
    double worstRunMs = 0;
    int failedLines = 0;
    int pauses = 0;
    QObject::connect(&state->uploadEngine(), &UploadEngine::uploadResumesAtChanged, state.get(), [&] {
        if (state->uploadEngine().uploadResumesAt())
            ++pauses;
    });

    for (auto _ : bench) {
        f.server.setRateLimits(limits); // fresh windows for every run
        f.server.clearRequests();
        QElapsedTimer clock;
        clock.start();
        bool done = false;
        [](AppState *s, QUuid id, bool &finished) -> QCoro::Task<> {
            co_await s->uploadEngine().start(id);
            finished = true;
        }(state.get(), set.id, done);
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        const double elapsedMs = clock.nsecsElapsed() / 1e6;
        bench.SetIterationTime(elapsedMs / 1000.0);
        worstRunMs = std::max(worstRunMs, elapsedMs);
        for (const RepositoryUpload &upload : state->uploadEngine().uploads())
            failedLines += UploadEngine::failedCount(upload);
    }

    const auto sent = f.server.requests();
    bench.counters["latency_bound_ms"] = latencyBoundMs;
    bench.counters["limits_bound_ms"] = std::max(primaryBoundMs, pointsBoundMs);
    bench.counters["worst_run_ms"] = worstRunMs;
    bench.counters["worst_vs_bound"] = worstRunMs / boundMs;
    bench.counters["failed_lines"] = failedLines;
    bench.counters["pauses_per_run"] = double(pauses) / double(bench.iterations());
    bench.counters["refused_last_run"] = double(
            std::count_if(sent.begin(), sent.end(), [](const auto &r) { return r.status == 403 || r.status == 429; }));
    if (failedLines > 0)
        bench.SkipWithError("some lines failed");
}

} // namespace

BENCHMARK(applyRun)->Arg(50)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(applyRunUnderRateLimits)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
