// The repository search over a catalogue of 5000 entries, measured from the
// change of the search text to the filtered rows being ready (the row
// signals emitted, every derived text recomputed). Goal: under 2 ms per
// keystroke. Also the one-off cost of a catalogue arriving.

#include "ui/uitestsupport.h"

#include "ui/repositories/repositoriesviewmodel.h"
#include "ui/repositories/repositoryselectionviewmodel.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

using namespace talvora;
using namespace talvora::testing;

namespace {

constexpr int catalogueSize = 5000;

// 50 owners with 100 repositories each, named like real ones.
QList<Repository> bigCatalogue(const QString &prefix = QString())
{
    static const char *const words[] = {"api",   "web", "service", "tool",   "docs",
                                        "infra", "bot", "sdk",     "worker", "mobile"};
    QList<Repository> list;
    list.reserve(catalogueSize);
    for (int i = 0; i < catalogueSize; ++i) {
        Repository r;
        r.id = i + 1;
        r.owner.login = QStringLiteral("%1org-%2").arg(prefix).arg(i / 100, 2, 10, QLatin1Char('0'));
        r.fullName = QStringLiteral("%1/%2-%3-%4")
                             .arg(r.owner.login, QLatin1String(words[i % 10]), QLatin1String(words[(i / 10) % 10]))
                             .arg(i % 100, 3, 10, QLatin1Char('0'));
        r.isPrivate = i % 3 == 0;
        list.append(r);
    }
    return list;
}

// Typing a text one letter at a time, then erasing it again.
QStringList keystrokes(const QString &text)
{
    QStringList queries;
    for (qsizetype n = 1; n <= text.size(); ++n)
        queries << text.left(n);
    for (qsizetype n = text.size() - 1; n >= 0; --n)
        queries << text.left(n);
    return queries;
}

template<typename ViewModel>
void typing(benchmark::State &bench, const QString &text)
{
    UiHarness h;
    h.start();
    SecretSet set;
    h.state->setSecretSets({set});
    h.state->setRepositories(bigCatalogue());
    ViewModel vm;
    vm.setServices(h.services.get());
    if constexpr (std::is_same_v<ViewModel, RepositorySelectionViewModel>)
        vm.setPresetId(uuidText(set.id));

    const QStringList queries = keystrokes(text);
    qsizetype next = 0;
    qint64 rows = 0;
    for (auto _ : bench) {
        vm.setQuery(queries.at(next));
        next = (next + 1) % queries.size();
        rows += vm.resultCount();
        benchmark::DoNotOptimize(vm.catalogueHeader());
        benchmark::DoNotOptimize(vm.manualCandidate());
    }
    bench.counters["rows/keystroke"] = benchmark::Counter(double(rows) / double(bench.iterations()));
}

// Narrowing and widening a search as a person types it.
void typeOwnerAndName(benchmark::State &bench)
{
    typing<RepositoriesViewModel>(bench, QStringLiteral("org-42/tool-api"));
}

// The selection screen does the same plus the selected marks.
void typeOnSelectionScreen(benchmark::State &bench)
{
    typing<RepositorySelectionViewModel>(bench, QStringLiteral("org-42/tool-api"));
}

// The worst single keystroke: every row leaves, then every row comes back.
void allRowsLeaveAndReturn(benchmark::State &bench)
{
    typing<RepositoriesViewModel>(bench, QStringLiteral("#"));
}

// A fresh catalogue of 5000 entries reaching an open screen with a search.
void catalogueArrives(benchmark::State &bench)
{
    UiHarness h;
    h.start();
    RepositoriesViewModel vm;
    vm.setServices(h.services.get());
    vm.setQuery(QStringLiteral("api"));
    const QList<Repository> first = bigCatalogue();
    const QList<Repository> second = bigCatalogue(QStringLiteral("x"));
    bool flip = false;
    for (auto _ : bench) {
        h.state->setRepositories(flip ? first : second);
        flip = !flip;
        benchmark::DoNotOptimize(vm.resultCount());
    }
}

} // namespace

BENCHMARK(typeOwnerAndName)->Unit(benchmark::kMicrosecond);
BENCHMARK(typeOnSelectionScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(allRowsLeaveAndReturn)->Unit(benchmark::kMicrosecond);
BENCHMARK(catalogueArrives)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
