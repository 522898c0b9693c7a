// Applying a preset of 2 deployment environments, each with 3 reviewers (two
// users and a team, by name) and 2 branch patterns, to 200 repositories of one
// organization on the test GitHub server, every request answered 50 ms late.
//
// Inside a repository the requests go one after another and four
// repositories run at once, so a run cannot be shorter than
// ceil(200 / 4) * requests per repository * 50 ms:
// - applyFirst, no environment there yet: per environment a read (404), the
//   write and 2 patterns: 8 requests, bound 20 s; plus the 3 name lookups of
//   the run;
// - applyAgain, everything there: per environment a read and its patterns:
//   4 requests, bound 10 s, and no write.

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

struct Setup
{
    AppFixture f;
    std::unique_ptr<AppState> state;
    SecretSet set;

    Setup()
    {
        QStringList repositories;
        std::vector<std::string> names;
        test::RepositoryOptions options;
        options.organization = true;
        for (int i = 0; i < repositoryCount; ++i) {
            const QString name = QStringLiteral("acme/service-%1").arg(i, 3, 10, QLatin1Char('0'));
            f.server.addRepository(name.toStdString(), options);
            repositories << name;
            names.push_back(name.toStdString());
        }
        f.server.addUser("alice", 101);
        f.server.addUser("bob", 102);
        f.server.addTeam("acme", "release", 201, names);
        f.server.setLatency(std::chrono::milliseconds(latencyMs));
        state = f.connectedState();
        set.name = QStringLiteral("Entornos");
        set.repositories = repositories;
        EnvironmentsSettings settings;
        for (const char *name : {"production", "staging"}) {
            settings.environments.append(DeploymentEnvironment{
                    QString::fromLatin1(name),
                    {{EnvironmentReviewer::Type::user, QStringLiteral("alice")},
                     {EnvironmentReviewer::Type::user, QStringLiteral("bob")},
                     {EnvironmentReviewer::Type::team, QStringLiteral("release")}},
                    true,
                    10,
                    {DeploymentBranchPolicy::Kind::custom, {QStringLiteral("main"), QStringLiteral("release/*")}, {}}});
        }
        set.environments = settings;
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

    [[nodiscard]] bool allDone() const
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
    const test::TestGitHubServer &server = setup.f.server;
    const double lookups = double(server.requests("GET", "/users/*").size() + server.requests("GET", "/orgs/*").size());
    const double repositoryRequests = double(server.requestCount()) - lookups;
    std::size_t writes = 0;
    for (const char *method : {"PUT", "POST", "DELETE"})
        writes += server.requests(method, "/repos/*").size();
    bench.counters["bound_ms"] = boundMs(requestsPerRepository);
    bench.counters["worst_run_ms"] = worstMs;
    bench.counters["worst_vs_bound"] = worstMs / boundMs(requestsPerRepository);
    bench.counters["requests_per_repository"] = repositoryRequests / repositoryCount;
    bench.counters["name_lookups"] = lookups;
    bench.counters["writes"] = double(writes);
    bench.counters["max_in_flight"] = server.maxInFlight();
    if (!setup.allDone())
        bench.SkipWithError("some lines failed");
}

void applyFirst(benchmark::State &bench)
{
    Setup setup;
    measure(bench, setup, 2 * (1 + 1 + 2));
}

void applyAgain(benchmark::State &bench)
{
    Setup setup;
    setup.apply(); // everything exists from here on
    measure(bench, setup, 2 * (1 + 1));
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
