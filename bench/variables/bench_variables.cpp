// Applying a preset of 5 secrets and 5 variables to 200 repositories on the
// test GitHub server, every request answered 50 ms late.
//
// Inside a repository the requests go one after another and four
// repositories run at once, so a run cannot be shorter than
// ceil(200 / 4) * requests per repository * 50 ms:
// - applyFirst, nothing there yet: the key, 5 secrets, one listing of the
//   variables and a creation for each: 12 requests, bound 30 s;
// - applyAgain, everything there with the same values: the key, 5 secrets
//   and the listing, no variable written: 7 requests, bound 17.5 s.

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
constexpr int itemCount = 5;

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
            f.server.addRepository(name.toStdString());
            repositories << name;
        }
        f.server.setLatency(std::chrono::milliseconds(latencyMs));
        state = f.connectedState();
        set.name = QStringLiteral("Carga");
        set.repositories = repositories;
        for (int i = 0; i < itemCount; ++i) {
            set.secrets << SecretItem{QUuid::createUuid(), QStringLiteral("SECRET_%1").arg(i), QStringLiteral("s")};
            set.variables << VariableItem{QUuid::createUuid(), QStringLiteral("VAR_%1").arg(i), QStringLiteral("v")};
        }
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

    [[nodiscard]] bool allSent() const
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

void report(benchmark::State &bench, double worstMs, const Setup &setup, int requestsPerRepository)
{
    bench.counters["bound_ms"] = boundMs(requestsPerRepository);
    bench.counters["worst_run_ms"] = worstMs;
    bench.counters["worst_vs_bound"] = worstMs / boundMs(requestsPerRepository);
    bench.counters["requests_last_run"] = double(setup.f.server.requestCount());
    bench.counters["max_in_flight"] = setup.f.server.maxInFlight();
    if (!setup.allSent())
        bench.SkipWithError("some lines failed");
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
    report(bench, worstMs, setup, requestsPerRepository);
}

void applyFirst(benchmark::State &bench)
{
    Setup setup;
    measure(bench, setup, 1 + itemCount + 1 + itemCount);
}

void applyAgain(benchmark::State &bench)
{
    Setup setup;
    setup.apply(); // everything exists from here on
    measure(bench, setup, 1 + itemCount + 1);
}

} // namespace

BENCHMARK(applyFirst)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(applyAgain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
