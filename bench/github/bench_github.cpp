// Decoding one page of the repository listing, and loading the whole
// 5000-repository catalogue (50 pages) from the test server.

#include "github/githubclient.h"
#include "github/githubrecords.h"
#include "github/localesort.h"
#include "support/testgithubserver.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorotask.h>

using namespace talvora;

namespace {

// One page of 100 repository objects in GitHub's full shape: the published
// GET /repos example without its three embedded repositories (parent, source,
// template), about 6 KB each, compact as GitHub sends it.
QByteArray fullRepositoryPage()
{
    QFile file(QStringLiteral(TALVORA_GITHUB_BENCH_DATA "/GET_repo.json"));
    if (!file.open(QIODevice::ReadOnly))
        std::abort();
    nlohmann::json sample = nlohmann::json::parse(file.readAll().toStdString());
    for (const char *key : {"parent", "source", "template_repository"})
        sample.erase(key);
    nlohmann::json page = nlohmann::json::array();
    for (int i = 0; i < 100; ++i) {
        nlohmann::json repo = sample;
        repo["id"] = 1296269 + i;
        repo["name"] = "Hello-World-" + std::to_string(i);
        repo["full_name"] = "octocat/Hello-World-" + std::to_string(i);
        page.push_back(std::move(repo));
    }
    return QByteArray::fromStdString(page.dump());
}

void BM_DecodeRepositoryPage(benchmark::State &state)
{
    const QByteArray page = fullRepositoryPage();
    if (decodeResponse<QList<Repository>>(page).size() != 100)
        std::abort();
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeResponse<QList<Repository>>(page));
    state.SetBytesProcessed(state.iterations() * page.size());
    state.counters["page_bytes"] = double(page.size());
}
BENCHMARK(BM_DecodeRepositoryPage)->Unit(benchmark::kMillisecond);

void BM_SortCatalogue(benchmark::State &state)
{
    test::TestGitHubServer names;
    QList<Repository> repositories;
    qint64 id = 1;
    for (const std::string &name : names.addRepositories(5000))
        repositories.append(Repository{id++, QString::fromStdString(name), false, {}, {}});
    for (auto _ : state) {
        QList<Repository> copy = repositories;
        sortLocaleAware(copy);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_SortCatalogue)->Unit(benchmark::kMillisecond);

struct Catalogue
{
    test::TestGitHubServer server;
    QNetworkAccessManager network;

    Catalogue()
    {
        server.start();
        server.addRepositories(5000);
    }

    GitHubClient client()
    {
        return GitHubClient(QUrl(QString::fromStdString(server.baseURL())), QString::fromStdString(server.token()),
                            &network);
    }
};

// The 50 pages fetched with no decoding at all: what the server and the
// transport cost by themselves.
QCoro::Task<qint64> transferOnly(GitHubClient client)
{
    qint64 bytes = 0;
    for (int page = 1; page <= 50; ++page) {
        const QUrl url = client.makeURL(
                {QStringLiteral("user"), QStringLiteral("repos")},
                {{QStringLiteral("per_page"), QStringLiteral("100")},
                 {QStringLiteral("page"), QString::number(page)},
                 {QStringLiteral("sort"), QStringLiteral("full_name")},
                 {QStringLiteral("affiliation"), QStringLiteral("owner,collaborator,organization_member")}});
        const GitHubResponse response = co_await client.send(QByteArray("GET"), url);
        bytes += response.body.size();
    }
    co_return bytes;
}

void BM_CatalogueTransferOnly(benchmark::State &state)
{
    Catalogue catalogue;
    qint64 bytes = 0;
    for (auto _ : state)
        bytes = QCoro::waitFor(transferOnly(catalogue.client()));
    state.counters["bytes_per_load"] = double(bytes);
}
BENCHMARK(BM_CatalogueTransferOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CatalogueLoad(benchmark::State &state)
{
    Catalogue catalogue;
    for (auto _ : state) {
        const QList<Repository> all = QCoro::waitFor(catalogue.client().listRepositories());
        if (all.size() != 5000)
            std::abort();
    }
}
BENCHMARK(BM_CatalogueLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
