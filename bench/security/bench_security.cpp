// Applying a preset that turns every security switch on to 200 repositories
// on the test GitHub server, every request answered 50 ms late.
//
// Inside a repository the requests go one after another and four
// repositories run at once, so a run cannot be shorter than
// ceil(200 / 4) * requests per repository * 50 ms:
// - applyFirst, everything off: 6 reads (alerts, security updates, the
//   repository, private reporting, the workflows' and the Actions
//   permissions) and 7 writes (the two workflow switches share one): 13
//   requests, bound 32.5 s;
// - applyAgain, everything already on: the 6 reads and no write, bound 15 s.
// Each reports the reads and writes per repository it made.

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
constexpr int readsPerRepository = 6;
constexpr int writesPerRepository = 7;

struct Setup
{
    AppFixture f;
    std::unique_ptr<AppState> state;
    SecretSet set;

    Setup()
    {
        QStringList repositories;
        test::RepositoryOptions options;
        options.isPrivate = true;
        for (int i = 0; i < repositoryCount; ++i) {
            const QString name = QStringLiteral("acme/service-%1").arg(i, 3, 10, QLatin1Char('0'));
            f.server.addRepository(name.toStdString(), options);
            // Every switch can be turned on: advanced security and private reporting offered.
            test::SecurityState security = f.server.security(name.toStdString());
            security.advancedSecurity = true;
            security.privateReportingOffered = true;
            f.server.setSecurity(name.toStdString(), security);
            repositories << name;
        }
        f.server.setLatency(std::chrono::milliseconds(latencyMs));
        state = f.connectedState();
        set.name = QStringLiteral("Seguridad");
        set.repositories = repositories;
        set.security = SecuritySettings{
                true, true, true, true, true, WorkflowPermission::read, false, AllowedActions::localOnly};
        state->setSecretSets({set});
    }

    // One whole run; its wall time in milliseconds.
    double apply()
    {
        QElapsedTimer clock;
        clock.start();
        state->uploadEngine().start(set.id);
        while (state->uploadEngine().isUploading())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        return clock.nsecsElapsed() / 1e6;
    }

    [[nodiscard]] bool allSettled() const
    {
        const QList<RepositoryUpload> uploads = state->uploadEngine().uploads();
        return uploads.size() == repositoryCount && UploadEngine::failedRepositories(uploads).isEmpty();
    }
};

double boundMs(int requestsPerRepository)
{
    return std::ceil(double(repositoryCount) / UploadEngine::maxConcurrentRepositories) * requestsPerRepository
            * latencyMs;
}

void measure(benchmark::State &bench, Setup &setup, int requestsPerRepository)
{
    double worstMs = 0;
    for (auto _ : bench) {
        setup.f.server.clearRequests();
        const double ms = setup.apply();
        bench.SetIterationTime(ms / 1000.0);
        worstMs = std::max(worstMs, ms);
    }
    const double reads = double(setup.f.server.requests("GET", "/repos/*").size()) / repositoryCount;
    const double writes = double(setup.f.server.securityWriteCount()) / repositoryCount;
    bench.counters["reads_per_repository"] = reads;
    bench.counters["writes_per_repository"] = writes;
    bench.counters["not_modified"] = double(setup.f.server.notModifiedCount());
    bench.counters["bound_ms"] = boundMs(requestsPerRepository);
    bench.counters["worst_run_ms"] = worstMs;
    bench.counters["worst_vs_bound"] = worstMs / boundMs(requestsPerRepository);
    bench.counters["max_in_flight"] = setup.f.server.maxInFlight();
    if (!setup.allSettled())
        bench.SkipWithError("some lines failed");
}

void applyFirst(benchmark::State &bench)
{
    Setup setup;
    measure(bench, setup, readsPerRepository + writesPerRepository);
}

void applyAgain(benchmark::State &bench)
{
    Setup setup;
    setup.apply(); // every switch is on from here on
    measure(bench, setup, readsPerRepository);
}

} // namespace

BENCHMARK(applyFirst)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(applyAgain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
