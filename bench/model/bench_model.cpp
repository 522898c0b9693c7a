// Decoding one full page of the repository listing (100 API objects).
#include "model/records.h"
#include "model/recordsjson.h"

#include <QFile>
#include <QJsonDocument>

#include <benchmark/benchmark.h>

using namespace talvora;

static QByteArray fullPage()
{
    QFile file(QStringLiteral(TALVORA_MODEL_DATA "/user_repos.json"));
    if (!file.open(QIODevice::ReadOnly))
        std::abort();
    const auto sample = nlohmann::json::parse(file.readAll().toStdString());
    nlohmann::json page = nlohmann::json::array();
    for (int i = 0; i < 100; ++i) {
        nlohmann::json repo = sample.at(0);
        repo["id"] = 1000 + i;
        repo["full_name"] = "octocat/repo-" + std::to_string(i);
        page.push_back(std::move(repo));
    }
    const std::string text = page.dump(); // compact, as the service sends it
    return QByteArray(text.data(), qsizetype(text.size()));
}

static void BM_DecodeRepositories(benchmark::State &state)
{
    const QByteArray page = fullPage();
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeRepositories(page));
    state.SetBytesProcessed(state.iterations() * page.size());
}
BENCHMARK(BM_DecodeRepositories)->Unit(benchmark::kMicrosecond);

static void BM_DecodeRepositoriesDocument(benchmark::State &state)
{
    const QByteArray page = fullPage();
    for (auto _ : state) {
        const auto document = nlohmann::json::parse(page.cbegin(), page.cend());
        benchmark::DoNotOptimize(repositoriesFromJson(document));
    }
    state.SetBytesProcessed(state.iterations() * page.size());
}
BENCHMARK(BM_DecodeRepositoriesDocument)->Unit(benchmark::kMicrosecond);

// References: nlohmann's lexer alone on the page, and Qt's reader alone.
static void BM_LexOnly(benchmark::State &state)
{
    const QByteArray page = fullPage();
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::json::accept(page.cbegin(), page.cend()));
    state.SetBytesProcessed(state.iterations() * page.size());
}
BENCHMARK(BM_LexOnly)->Unit(benchmark::kMicrosecond);

static void BM_QtJsonParseOnly(benchmark::State &state)
{
    const QByteArray page = fullPage();
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(page));
    state.SetBytesProcessed(state.iterations() * page.size());
}
BENCHMARK(BM_QtJsonParseOnly)->Unit(benchmark::kMicrosecond);

static void BM_PresetsRoundTrip(benchmark::State &state)
{
    QList<SecretSet> presets;
    for (int i = 0; i < 50; ++i) {
        SecretSet preset;
        preset.name = QStringLiteral("Preset %1").arg(i);
        for (int s = 0; s < 20; ++s)
            preset.secrets.append(
                    SecretItem{QUuid::createUuid(), QStringLiteral("SECRET_%1").arg(s), QString(200, u'x')});
        for (int r = 0; r < 50; ++r)
            preset.repositories.append(QStringLiteral("acme/repo-%1").arg(r));
        presets.append(preset);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(decodePresets(encodePresets(presets)));
}
BENCHMARK(BM_PresetsRoundTrip)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
