// Applying 5 secrets to 500 repositories of one organization, against the
// test GitHub server answering 20 ms late.
//
// organizationNew: the secrets go to the organization, new each time: one key,
// then each secret's read and write, one after another: 11 requests, so no
// run can be shorter than 11 * 20 ms = 220 ms.
// organizationSelected: the same secrets already visible to all 500
// repositories: each secret's selection is also read (5 pages of 100).
// organizationWithVariables: organizationNew plus 5 new organization
// variables: each a read and a write, no key: 21 requests, 420 ms at best.
// repositorySecrets: the same preset as repository Actions secrets: a key and
// 5 writes per repository, four repositories at a time:
// ceil(500 / 4) * 6 * 20 ms = 15 s at best.

#include "support/appfixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

using namespace talvora;
using namespace talvora::testing;
using namespace Qt::StringLiterals;

namespace {

constexpr int repositoryCount = 500;
constexpr int secretCount = 5;
constexpr int latencyMs = 20;

struct Setup
{
    AppFixture f;
    std::unique_ptr<AppState> state;
    SecretSet set;
    std::vector<std::string> names;

    Setup()
    {
        f.server.addOrganization("acme");
        test::RepositoryOptions options;
        options.organization = true;
        QStringList repositories;
        for (int i = 0; i < repositoryCount; ++i) {
            const QString name = QStringLiteral("acme/service-%1").arg(i, 3, 10, QLatin1Char('0'));
            names.push_back(name.toStdString());
            f.server.addRepository(names.back(), options);
            repositories << name;
        }
        state = f.connectedState();
        QList<Repository> catalogue;
        for (const std::string &name : names)
            catalogue.append(decodeRepository(QByteArray::fromStdString(f.server.repositoryJSON(name).dump())));
        state->setRepositories(catalogue);
        f.server.setLatency(std::chrono::milliseconds(latencyMs));
        set.name = QStringLiteral("Carga");
        set.repositories = repositories;
        set.target = SecretTarget::organization;
        set.organization = OrganizationDestination{QStringLiteral("acme"), OrganizationSecretKind::actions, false};
    }

    void useSecrets(const QString &prefix, bool withVariables = false)
    {
        set.secrets.clear();
        set.variables.clear();
        for (int s = 0; s < secretCount; ++s) {
            set.secrets << SecretItem{QUuid::createUuid(), prefix + QString::number(s), QStringLiteral("v")};
            if (withVariables)
                set.variables << VariableItem{QUuid::createUuid(), prefix + u"VAR_"_s + QString::number(s),
                                              QStringLiteral("v")};
        }
        state->setSecretSets({set});
    }

    double apply()
    {
        f.server.clearRequests();
        QElapsedTimer clock;
        clock.start();
        QCoro::waitFor(state->uploadEngine().start(set.id));
        return clock.nsecsElapsed() / 1e6;
    }

    [[nodiscard]] bool allSent() const
    {
        for (const RepositoryUpload &upload : state->uploadEngine().uploads())
            if (UploadEngine::failedCount(upload) > 0)
                return false;
        return !state->uploadEngine().uploads().isEmpty();
    }
};

void report(benchmark::State &bench, const Setup &setup, double worstMs, double boundMs)
{
    bench.counters["bound_ms"] = boundMs;
    bench.counters["worst_run_ms"] = worstMs;
    bench.counters["worst_vs_bound"] = worstMs / boundMs;
    bench.counters["requests_last_run"] = double(setup.f.server.requestCount());
    if (!setup.allSent())
        bench.SkipWithError("some lines failed");
}

void organizationNew(benchmark::State &bench)
{
    Setup setup;
    double worstMs = 0;
    int run = 0;
    for (auto _ : bench) {
        setup.useSecrets(QStringLiteral("NEW_%1_").arg(run++));
        const double ms = setup.apply();
        bench.SetIterationTime(ms / 1000.0);
        worstMs = std::max(worstMs, ms);
    }
    report(bench, setup, worstMs, (1 + 2 * secretCount) * latencyMs);
}

void organizationSelected(benchmark::State &bench)
{
    Setup setup;
    setup.useSecrets(QStringLiteral("SHARED_"));
    setup.apply(); // now visible to all 500
    double worstMs = 0;
    for (auto _ : bench) {
        const double ms = setup.apply();
        bench.SetIterationTime(ms / 1000.0);
        worstMs = std::max(worstMs, ms);
    }
    const int pages = (repositoryCount + 99) / 100;
    report(bench, setup, worstMs, (1 + (2 + pages) * secretCount) * latencyMs);
}

void organizationWithVariables(benchmark::State &bench)
{
    Setup setup;
    double worstMs = 0;
    int run = 0;
    for (auto _ : bench) {
        setup.useSecrets(QStringLiteral("NEW_%1_").arg(run++), true);
        const double ms = setup.apply();
        bench.SetIterationTime(ms / 1000.0);
        worstMs = std::max(worstMs, ms);
    }
    report(bench, setup, worstMs, (1 + 4 * secretCount) * latencyMs);
}

void repositorySecrets(benchmark::State &bench)
{
    Setup setup;
    setup.set.target = SecretTarget::actions;
    setup.useSecrets(QStringLiteral("REPO_"));
    double worstMs = 0;
    for (auto _ : bench) {
        const double ms = setup.apply();
        bench.SetIterationTime(ms / 1000.0);
        worstMs = std::max(worstMs, ms);
    }
    report(bench, setup, worstMs,
           std::ceil(double(repositoryCount) / UploadEngine::maxConcurrentRepositories) * (1 + secretCount)
                   * latencyMs);
}

} // namespace

BENCHMARK(organizationNew)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(organizationSelected)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(organizationWithVariables)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(repositorySecrets)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
