// Removing 5 secrets and 5 variables from 200 repositories on the test
// GitHub server, every request answered 50 ms late: per repository one
// listing of its variables (their values, for the journal) and one DELETE
// per item, so a run cannot be shorter than ceil(200 / 4) * 11 * 50 ms = 27.5 s.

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
        state = f.connectedState();
        set.name = QStringLiteral("Carga");
        set.repositories = repositories;
        for (int i = 0; i < itemCount; ++i) {
            set.secrets << SecretItem{QUuid::createUuid(), QStringLiteral("SECRET_%1").arg(i), QStringLiteral("s")};
            set.variables << VariableItem{QUuid::createUuid(), QStringLiteral("VAR_%1").arg(i), QStringLiteral("v")};
        }
    }

    static void wait(const UploadEngine &engine)
    {
        while (engine.isUploading())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }

    // Puts everything there (without latency), then removes it all; the removal's wall time in milliseconds.
    double removeAll()
    {
        f.server.setLatency(std::chrono::milliseconds(0));
        state->setSecretSets({set});
        UploadEngine &engine = state->uploadEngine();
        engine.start(set.id);
        wait(engine);

        QList<RepositoryRemoval> removals;
        for (const QString &repository : set.repositories) {
            RepositoryRemoval removal{repository, {}};
            for (const SecretItem &secret : set.secrets)
                removal.items << RemovalItem{secret.id, RemovalItem::Kind::secret, secret.name, true};
            for (const VariableItem &variable : set.variables)
                removal.items << RemovalItem{variable.id, RemovalItem::Kind::variable, variable.name, true};
            removals << removal;
        }
        f.server.setLatency(std::chrono::milliseconds(latencyMs));
        f.server.clearRequests();
        QElapsedTimer clock;
        clock.start();
        engine.startRemoval(set.id, removals);
        wait(engine);
        return clock.nsecsElapsed() / 1e6;
    }

    [[nodiscard]] bool allRemoved() const
    {
        const QList<RepositoryUpload> uploads = state->uploadEngine().uploads();
        return uploads.size() == repositoryCount && UploadEngine::failedRepositories(uploads).isEmpty();
    }
};

void removal(benchmark::State &bench)
{
    Setup setup;
    double worstMs = 0;
    for (auto _ : bench) {
        const double ms = setup.removeAll();
        bench.SetIterationTime(ms / 1000.0);
        worstMs = std::max(worstMs, ms);
    }
    const double boundMs = std::ceil(double(repositoryCount) / UploadEngine::maxConcurrentRepositories)
            * (1 + 2 * itemCount) * latencyMs;
    bench.counters["bound_ms"] = boundMs;
    bench.counters["worst_run_ms"] = worstMs;
    bench.counters["worst_vs_bound"] = worstMs / boundMs;
    bench.counters["requests_last_run"] = double(setup.f.server.requestCount());
    bench.counters["max_in_flight"] = setup.f.server.maxInFlight();
    if (!setup.allRemoved())
        bench.SkipWithError("some lines failed");
}

} // namespace

BENCHMARK(removal)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
