// Reading a preset against the test GitHub server ("Estado en GitHub").
//
// 200 repositories, each with 5 secrets of the preset and 3 others, and the
// preset's pull-request settings; every request answered 50 ms late. Each
// repository needs 2 requests (its secrets, its settings) and four are read
// at once, so a read cannot be shorter than ceil(200 / 4) * 2 * 50 ms = 5.0 s.
//
// previewCold reads with no kept answers; previewAgain reads right after a
// read, when every answer is a 304 that costs no primary quota.

#include "support/appfixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

using namespace talvora;
using namespace talvora::testing;

namespace {

constexpr int repositoryCount = 200;
constexpr int latencyMs = 50;
constexpr int requestsPerRepository = 2;

struct Setup
{
    AppFixture f;
    std::unique_ptr<AppState> state;
    SecretSet set;

    Setup()
    {
        QStringList repositories;
        for (int i = 0; i < repositoryCount; ++i) {
            const QString name = QStringLiteral("acme/service-%1").arg(i, 3, 10, QLatin1Char('0'));
            const std::string full = name.toStdString();
            f.server.addRepository(full);
            for (int s = 0; s < 8; ++s)
                f.server.setSecret(full, test::SecretDestination::Actions, "SECRET_" + std::to_string(s), "x");
            repositories << name;
        }
        f.server.setLatency(std::chrono::milliseconds(latencyMs));
        f.server.setRateLimits(test::RateLimits{}); // 5000 an hour: enough for both, and counted
        state = f.connectedState();
        set.name = QStringLiteral("Carga");
        set.repositories = repositories;
        for (int s = 0; s < 5; ++s)
            set.secrets << SecretItem{QUuid::createUuid(), QStringLiteral("SECRET_%1").arg(s), QStringLiteral("v")};
        set.repositorySettings = RepositorySettings{std::nullopt, true, true, false, std::nullopt};
        state->setSecretSets({set});
    }

    // One whole read; its wall time in milliseconds.
    double read()
    {
        QElapsedTimer clock;
        clock.start();
        state->previewEngine().start(set.id);
        while (state->previewEngine().isReading())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        return clock.nsecsElapsed() / 1e6;
    }

    [[nodiscard]] bool allRead() const
    {
        const auto &preview = state->previewEngine().preview();
        return preview && PreviewEngine::counts(*preview).errors == 0
                && preview->repositories.size() == repositoryCount;
    }
};

const double boundMs = std::ceil(double(repositoryCount) / PreviewEngine::maxConcurrentRepositories)
        * requestsPerRepository * latencyMs;

void report(benchmark::State &bench, double worstMs, const Setup &setup, int quotaUsed)
{
    bench.counters["bound_ms"] = boundMs;
    bench.counters["worst_run_ms"] = worstMs;
    bench.counters["worst_vs_bound"] = worstMs / boundMs;
    bench.counters["requests_last_run"] = double(setup.f.server.requestCount());
    bench.counters["not_modified_last_run"] = double(setup.f.server.notModifiedCount());
    bench.counters["primary_quota_used_last_run"] = quotaUsed;
    bench.counters["max_in_flight"] = setup.f.server.maxInFlight();
    if (!setup.allRead())
        bench.SkipWithError("some repositories were not read");
}

void previewCold(benchmark::State &bench)
{
    Setup setup;
    double worstMs = 0;
    int quotaUsed = 0;
    for (auto _ : bench) {
        setup.state->etagCache()->clear();
        setup.f.server.clearRequests();
        const int before = setup.f.server.primaryQuotaUsed();
        const double ms = setup.read();
        quotaUsed = setup.f.server.primaryQuotaUsed() - before;
        bench.SetIterationTime(ms / 1000.0);
        worstMs = std::max(worstMs, ms);
    }
    report(bench, worstMs, setup, quotaUsed);
}

void previewAgain(benchmark::State &bench)
{
    Setup setup;
    setup.read(); // keeps every answer's ETag
    double worstMs = 0;
    int quotaUsed = 0;
    for (auto _ : bench) {
        setup.f.server.clearRequests();
        const int before = setup.f.server.primaryQuotaUsed();
        const double ms = setup.read();
        quotaUsed = setup.f.server.primaryQuotaUsed() - before;
        bench.SetIterationTime(ms / 1000.0);
        worstMs = std::max(worstMs, ms);
    }
    report(bench, worstMs, setup, quotaUsed);
    if (setup.f.server.notModifiedCount() != setup.f.server.requestCount())
        bench.SkipWithError("not every answer was a 304");
}

} // namespace

BENCHMARK(previewCold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(previewAgain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
