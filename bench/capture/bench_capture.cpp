// Reading a repository for a new preset ("Crear preset desde un
// repositorio…") on the test GitHub server, every request answered 50 ms
// late. The source holds every section: 8 secrets, 8 variables, the merge
// settings, a Pages site, the security switches and 3 environments, one of
// them with a custom branch policy.
//
// The sections read on the runner's lanes, so the read takes about as long
// as its longest section (the security switches: 6 reads one after another,
// 300 ms) rather than the sum of its requests (12 requests, 600 ms). It
// reports the requests, the highest number in flight and both bounds.

#include "app/presetcapture.h"
#include "support/appfixture.h"
#include "support/taskrun.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

using namespace talvora;
using namespace talvora::testing;

namespace {

constexpr int latencyMs = 50;
constexpr int longestSectionRequests = 6;

struct Setup
{
    AppFixture f;
    std::unique_ptr<AppState> state;
    const std::string source = "acme/plantilla";

    Setup()
    {
        test::RepositoryOptions options;
        options.organization = true;
        f.server.addRepository(source, options);
        for (int i = 0; i < 8; ++i) {
            f.server.setSecret(source, test::SecretDestination::Actions, "SECRET_" + std::to_string(i), "v");
            f.server.setVariable(source, "VARIABLE_" + std::to_string(i), "valor");
        }
        f.server.setPages(source, test::PagesState{});
        f.server.addUser("alice", 101);
        for (const char *name : {"production", "staging", "preview"})
            f.server.addEnvironment(source, name);
        f.server.setEnvironmentRules(
                source, "production",
                nlohmann::json{{"wait_timer", 10},
                               {"reviewers", nlohmann::json::array({{{"type", "User"}, {"id", 101}}})},
                               {"deployment_branch_policy",
                                {{"protected_branches", false}, {"custom_branch_policies", true}}}});
        f.server.addBranchPolicy(source, "production", "main");
        f.server.setLatency(std::chrono::milliseconds(latencyMs));
        state = f.connectedState();
    }
};

void captureSource(benchmark::State &bench)
{
    Setup setup;
    double worstMs = 0;
    std::size_t requests = 0;
    bool complete = true;
    for (auto _ : bench) {
        setup.f.server.clearRequests();
        PresetCapture capture(setup.state->connection());
        QElapsedTimer clock;
        clock.start();
        const auto outcome = test::runToEnd(capture.read(QString::fromStdString(setup.source)));
        const double ms = clock.nsecsElapsed() / 1e6;
        bench.SetIterationTime(ms / 1000.0);
        worstMs = std::max(worstMs, ms);
        requests = setup.f.server.requestCount();
        complete = outcome.value && *outcome.value;
        if (complete) {
            for (const CapturedPart &part : (*outcome.value)->parts)
                complete = complete && part.canTake();
        }
    }
    bench.counters["requests"] = double(requests);
    bench.counters["max_in_flight"] = setup.f.server.maxInFlight();
    bench.counters["worst_ms"] = worstMs;
    bench.counters["sequential_ms"] = double(requests) * latencyMs;
    bench.counters["longest_section_ms"] = double(longestSectionRequests * latencyMs);
    if (!complete)
        bench.SkipWithError("a part was not read");
}

} // namespace

BENCHMARK(captureSource)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
