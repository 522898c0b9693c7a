// Reading what repositories hold, against the test server: secret names and
// dates of every destination (all pages), environments, and conditional GETs
// that reuse the kept body on a 304.

#include "githubtesting.h"

#include <QtTest>

using namespace talvora;
using namespace talvora::test;
using namespace std::chrono_literals;

// QTest::addColumn and QFETCH pass values through Qt's meta-type system, so the column types of
// listSecretsOfEachDestination are declared to it here.
Q_DECLARE_METATYPE(SecretTarget)
Q_DECLARE_METATYPE(SecretDestination)
Q_DECLARE_METATYPE(std::string)

namespace {

// The trailing Z in the literals marks them as UTC. Text that does not parse yields an invalid
// QDateTime rather than an error, so a mistyped literal only shows up as a failed comparison.
QDateTime utc(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toUTC();
}

} // namespace

// The server and network manager are shared by all the slots, while a new GitHubClient is built
// for each call. What carries over from one call to the next therefore lives in the server or in
// an ETagCache that the test passes in.
class GitHubReadsTest : public QObject
{
    Q_OBJECT

private:
    TestGitHubServer m_server;
    QNetworkAccessManager m_network;

    // Sharing the cache by pointer lets two separate clients reuse the same kept answers. Without
    // an argument the client gets a null cache, which conditionalOnlyWithinOneCache() relies on to
    // see requests without If-None-Match.
    GitHubClient client(std::shared_ptr<ETagCache> cache = nullptr)
    {
        GitHubClient c = clientFor(m_server, &m_network);
        c.setETagCache(std::move(cache));
        return c;
    }

private Q_SLOTS:
    void initTestCase() { m_server.start(); }

    // Qt Test runs this before each test function and each data row. The request log has to start
    // empty because tests check exact counts and index from sent[0]; dropped injections and rate
    // limits keep one test's setup from reaching the next.
    void init()
    {
        m_server.clearRepositories();
        m_server.clearInjections();
        m_server.clearRequests();
        m_server.setRateLimits(std::nullopt);
        m_server.addRepository("acme/tools");
    }

    void listSecretsOfEachDestination_data()
    {
        QTest::addColumn<SecretTarget>("target");
        QTest::addColumn<SecretDestination>("destination");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<std::string>("path");
        // The environment is filled in on purpose although the target is not an environment: the
        // expected path shows that it must not leak into the URL.
        QTest::newRow("actions") << SecretTarget::actions << SecretDestination::Actions << u"ignored"_qs
                                 << std::string("/repos/acme/tools/actions/secrets");
        QTest::newRow("dependabot") << SecretTarget::dependabot << SecretDestination::Dependabot << QString()
                                    << std::string("/repos/acme/tools/dependabot/secrets");
        QTest::newRow("codespaces") << SecretTarget::codespaces << SecretDestination::Codespaces << QString()
                                    << std::string("/repos/acme/tools/codespaces/secrets");
        // The space in the name must travel percent-encoded. The test compares rawPath, the
        // undecoded form, so "staging env" has to appear as staging%20env.
        QTest::newRow("environment") << SecretTarget::environment << SecretDestination::Environment << u"staging env"_qs
                                     << std::string("/repos/acme/tools/environments/staging%20env/secrets");
    }

    void listSecretsOfEachDestination()
    {
        QFETCH(SecretTarget, target);
        QFETCH(SecretDestination, destination);
        QFETCH(QString, environment);
        QFETCH(std::string, path);
        m_server.addEnvironment("acme/tools", "staging env");
        const std::string env = environment.toStdString();
        m_server.plantSecret("acme/tools", destination, "API_KEY", "2024-01-02T03:04:05Z", "2024-05-06T07:08:09Z", env);
        // Planted in lower case but expected below as DB_URL, so the listing is also checked for
        // returning names in upper case. Equal dates in this row and different ones in API_KEY
        // would expose swapped created and updated fields.
        m_server.plantSecret("acme/tools", destination, "db_url", "2023-01-01T00:00:00Z", "2023-01-01T00:00:00Z", env);
        // Another destination's secrets stay out of the listing.
        if (destination != SecretDestination::Actions)
            m_server.setSecret("acme/tools", SecretDestination::Actions, "OTHER", "x");

        const auto listed = runToEnd(client().listSecrets(u"acme/tools"_qs, target, environment));
        QVERIFY2(listed.value, qPrintable(errorText(listed.error)));
        QCOMPARE(*listed.value,
                 (QList<SecretMetadata>{
                         {u"API_KEY"_qs, utc("2024-01-02T03:04:05Z"), utc("2024-05-06T07:08:09Z")},
                         {u"DB_URL"_qs, utc("2023-01-01T00:00:00Z"), utc("2023-01-01T00:00:00Z")},
                 }));
        // Two secrets fit on one page of 100, so a second request would mean that the client asks
        // for pages it does not need.
        const auto sent = m_server.requests();
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(sent[0].rawPath, path);
        QCOMPARE(sent[0].queryValue("per_page"), std::optional<std::string>("100"));
    }

    void listSecretsReadsEveryPage()
    {
        // With 100 entries a page, 205 secrets split into 100, 100 and 5, hence three requests
        // with page=3 on the last. Starting at 1000 keeps all names at four digits, S1000 to
        // S1204, so that text order and number order agree.
        for (int i = 0; i < 205; ++i)
            m_server.setSecret("acme/tools", SecretDestination::Actions, "S" + std::to_string(1000 + i), "v");
        const auto listed = runToEnd(client().listSecrets(u"acme/tools"_qs, SecretTarget::actions, {}));
        QVERIFY2(listed.value, qPrintable(errorText(listed.error)));
        QCOMPARE(listed.value->size(), 205);
        QCOMPARE(listed.value->constFirst().name, u"S1000"_qs);
        QCOMPARE(listed.value->constLast().name, u"S1204"_qs);
        const auto sent = m_server.requests();
        QCOMPARE(sent.size(), size_t(3));
        QCOMPARE(sent[2].queryValue("page"), std::optional<std::string>("3"));
    }

    void listSecretsFailures()
    {
        // A missing environment, a repository without rights and an answer
        // whose date is not a date.
        const auto missing = runToEnd(client().listSecrets(u"acme/tools"_qs, SecretTarget::environment, u"prod"_qs));
        QCOMPARE(errorAs<GitHubError>(missing.error)->statusCode(), 404);

        m_server.setAdmin("acme/tools", false);
        const auto forbidden = runToEnd(client().listSecrets(u"acme/tools"_qs, SecretTarget::actions, {}));
        QCOMPARE(errorAs<GitHubError>(forbidden.error)->statusCode(), 403);

        // Rights are still withdrawn at this point; the injected 200 is what gets this call past
        // the 403 and on to decoding, where "ayer" cannot be read as a date.
        m_server.injectStatus("GET", "/repos/acme/tools/actions/secrets", 200,
                              std::string(R"({"total_count":1,"secrets":[{"name":"A","created_at":"ayer",)"
                                          R"("updated_at":"2024-01-01T00:00:00Z"}]})"));
        const auto odd = runToEnd(client().listSecrets(u"acme/tools"_qs, SecretTarget::actions, {}));
        QVERIFY(errorAs<DecodingError>(odd.error));
    }

    // Absence and failure must stay apart: an environment the server does not have gives false,
    // while a 401 comes back as an error and not as false.
    void environmentExists()
    {
        m_server.addEnvironment("acme/tools", "production");
        QCOMPARE(runToEnd(client().environmentExists(u"acme/tools"_qs, u"production"_qs)).value, std::optional(true));
        QCOMPARE(runToEnd(client().environmentExists(u"acme/tools"_qs, u"staging"_qs)).value, std::optional(false));
        m_server.injectStatus("GET", "/repos/acme/tools/environments/*", 401);
        QCOMPARE(errorAs<GitHubError>(runToEnd(client().environmentExists(u"acme/tools"_qs, u"x"_qs)).error)
                         ->statusCode(),
                 401);
        // ensureEnvironment() creates with a PUT, so a count of zero proves that merely asking
        // never creates the environment.
        QCOMPARE(m_server.requests("PUT", "*").size(), size_t(0));
    }

    // ---- Conditional requests ------------------------------------------

    void unchangedAnswerComesBackAs304WithTheKeptBody()
    {
        // init() switches the limits off. They are turned on before the first request because the
        // test compares the quota used before and after the 304.
        m_server.setRateLimits(RateLimits{});
        m_server.plantSecret("acme/tools", SecretDestination::Actions, "API_KEY", "2024-01-01T00:00:00Z",
                             "2024-02-01T00:00:00Z");
        const auto cache = std::make_shared<ETagCache>();

        const auto first = runToEnd(client(cache).listSecrets(u"acme/tools"_qs, SecretTarget::actions, {}));
        QVERIFY(first.value);
        QVERIFY(!m_server.requests().front().hasHeader("If-None-Match"));
        const int usedAfterFirst = m_server.primaryQuotaUsed();

        const auto second = runToEnd(client(cache).listSecrets(u"acme/tools"_qs, SecretTarget::actions, {}));
        QCOMPARE(second.value, first.value);
        const auto sent = m_server.requests();
        QCOMPARE(sent.size(), size_t(2));
        QVERIFY(!sent[1].header("If-None-Match").empty());
        QCOMPARE(sent[1].status, 304);
        QCOMPARE(m_server.notModifiedCount(), size_t(1));
        // The repeated request leaves the used quota where it was after the first one, so a 304
        // costs nothing.
        QCOMPARE(m_server.primaryQuotaUsed(), usedAfterFirst);

        // A change on the server is a full answer again, and replaces the kept one.
        m_server.plantSecret("acme/tools", SecretDestination::Actions, "NEW", "2024-03-01T00:00:00Z",
                             "2024-03-01T00:00:00Z");
        const auto third = runToEnd(client(cache).listSecrets(u"acme/tools"_qs, SecretTarget::actions, {}));
        QCOMPARE(third.value->size(), 2);
        QCOMPARE(m_server.requests().back().status, 200);
        // The third answer was a 200 carrying a new tag. If the cache had held on to the old one,
        // this request would get another full answer and the count of 304s would stay at 1 instead
        // of reaching 2.
        const auto fourth = runToEnd(client(cache).listSecrets(u"acme/tools"_qs, SecretTarget::actions, {}));
        QCOMPARE(fourth.value, third.value);
        QCOMPARE(m_server.notModifiedCount(), size_t(2));
    }

    void conditionalOnlyWithinOneCache()
    {
        // Without a cache, or with a new one (another connection), nothing is conditional.
        const auto cache = std::make_shared<ETagCache>();
        QVERIFY(runToEnd(client(cache).fetchRepositoryDetails(u"acme/tools"_qs)).value);
        QVERIFY(runToEnd(client().fetchRepositoryDetails(u"acme/tools"_qs)).value);
        QVERIFY(runToEnd(client(std::make_shared<ETagCache>()).fetchRepositoryDetails(u"acme/tools"_qs)).value);
        for (const RecordedRequest &request : m_server.requests())
            QVERIFY(!request.hasHeader("If-None-Match"));
        // Writes are never conditional and leave the kept answers alone.
        m_server.addEnvironment("acme/tools", "qa");
        QVERIFY(runToEnd(client(cache).ensureEnvironment(u"acme/tools"_qs, u"qb"_qs)).done);
        QVERIFY(!m_server.requests("PUT", "*").front().hasHeader("If-None-Match"));
        // The details kept by the first call must survive the PUT made through the same cache; a
        // write that cleared or replaced them would turn this 304 into a 200.
        QVERIFY(runToEnd(client(cache).fetchRepositoryDetails(u"acme/tools"_qs)).value);
        QCOMPARE(m_server.requests().back().status, 304);
    }

    // The bodies of "a" and "b" take 80 of 100 bytes, so adding 40 for "c" forces one out. Because
    // find("a") counts as a use, "b" is the oldest and goes.
    void cacheKeepsWithinItsBudget()
    {
        ETagCache cache(100);
        cache.store("a", "\"1\"", QByteArray(40, 'a'));
        cache.store("b", "\"2\"", QByteArray(40, 'b'));
        QVERIFY(cache.find("a")); // now the most recently used
        cache.store("c", "\"3\"", QByteArray(40, 'c'));
        QVERIFY(cache.find("a"));
        QVERIFY(!cache.find("b"));
        QVERIFY(cache.find("c"));
        QVERIFY(cache.bytes() <= 100);
        cache.store("huge", "\"4\"", QByteArray(200, 'h'));
        QVERIFY(!cache.find("huge"));
        // A body larger than the whole budget is not kept, and refusing it must not push out "a"
        // and "c", which are the two entries left.
        QCOMPARE(cache.size(), 2);
    }
};

QTEST_GUILESS_MAIN(GitHubReadsTest)
#include "tst_githubreads.moc"
