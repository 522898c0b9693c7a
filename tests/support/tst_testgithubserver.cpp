// The test GitHub server's own checks, where its behaviour is not obvious from reading it:
// sealed boxes really open, the in-flight gauge, failure injection and raw-path handling.

#include "testgithubserver.h"

#include <httplib.h>
#include <sodium.h>

#include <QtTest>

#include <thread>

using namespace talvora::test;
using nlohmann::json;

Q_DECLARE_METATYPE(talvora::test::SecretDestination)

namespace {

std::string toBase64(const unsigned char *data, std::size_t size)
{
    std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);
    return out;
}

std::string seal(const std::string &value, const std::string &publicKeyBase64)
{
    unsigned char key[crypto_box_PUBLICKEYBYTES];
    std::size_t keySize = 0;
    if (sodium_base642bin(key, sizeof key, publicKeyBase64.data(), publicKeyBase64.size(), nullptr, &keySize, nullptr,
                          sodium_base64_VARIANT_ORIGINAL)
                != 0
        || keySize != sizeof key)
        return {};
    std::vector<unsigned char> box(value.size() + crypto_box_SEALBYTES);
    crypto_box_seal(box.data(), reinterpret_cast<const unsigned char *>(value.data()), value.size(), key);
    return toBase64(box.data(), box.size());
}

} // namespace

class TestGitHubServerTest : public QObject
{
    Q_OBJECT

private:
    TestGitHubServer m_server;

    httplib::Client client() const
    {
        httplib::Client c("127.0.0.1", m_server.port());
        c.set_url_encode(false); // paths are sent exactly as written
        c.set_read_timeout(10, 0);
        return c;
    }

    httplib::Headers auth() const { return {{"Authorization", "Bearer " + m_server.token()}}; }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(sodium_init() >= 0);
        m_server.start();
        QVERIFY(m_server.port() > 0);
    }

    void init()
    {
        m_server.clearRepositories();
        m_server.clearInjections();
        m_server.clearRequests();
        m_server.setLatency(std::chrono::milliseconds(0));
        m_server.setRateLimits(std::nullopt);
        m_server.addRepository("acme/tools");
        m_server.addEnvironment("acme/tools", "staging env");
    }

    void sealedSecretArrivesInPlainForm_data()
    {
        QTest::addColumn<SecretDestination>("destination");
        QTest::addColumn<QString>("secretsPath");
        QTest::newRow("actions") << SecretDestination::Actions << "/repos/acme/tools/actions/secrets";
        QTest::newRow("dependabot") << SecretDestination::Dependabot << "/repos/acme/tools/dependabot/secrets";
        QTest::newRow("codespaces") << SecretDestination::Codespaces << "/repos/acme/tools/codespaces/secrets";
        QTest::newRow("environment") << SecretDestination::Environment
                                     << "/repos/acme/tools/environments/staging%20env/secrets";
    }

    void sealedSecretArrivesInPlainForm()
    {
        QFETCH(SecretDestination, destination);
        QFETCH(QString, secretsPath);
        const std::string path = secretsPath.toStdString();
        const std::string environment = destination == SecretDestination::Environment ? "staging env" : "";
        auto c = client();

        auto keyAnswer = c.Get(path + "/public-key", auth());
        QVERIFY(keyAnswer);
        QCOMPARE(keyAnswer->status, 200);
        const json key = json::parse(keyAnswer->body);
        const std::string keyID = key.at("key_id");
        QCOMPARE(key.at("key").get<std::string>(), m_server.publicKeyBase64("acme/tools", destination, environment));

        const std::string value = "línea 1\nvalor=ñ €";
        const auto put = [&](const std::string &name, const std::string &plain, const std::string &id) {
            const json body{{"encrypted_value", seal(plain, key.at("key"))}, {"key_id", id}};
            auto answer = c.Put(path + "/" + name, auth(), body.dump(), "application/json");
            return answer ? answer->status : -1;
        };
        QCOMPARE(put("API_TOKEN", value, keyID), 201);
        QCOMPARE(m_server.secretValue("acme/tools", destination, "API_TOKEN", environment), std::optional(value));
        QCOMPARE(put("API_TOKEN", "second", keyID), 204);
        QCOMPARE(m_server.secretValue("acme/tools", destination, "api_token", environment),
                 std::optional<std::string>("second"));
        QCOMPARE(put("EMPTY", "", keyID), 201);
        QCOMPARE(m_server.secretValue("acme/tools", destination, "EMPTY", environment), std::optional<std::string>(""));

        // A wrong key id, a box sealed for another key and a value that is not base64 are refused.
        QCOMPARE(put("OTHER", value, keyID + "0"), 422);
        unsigned char otherPublic[crypto_box_PUBLICKEYBYTES], otherSecret[crypto_box_SECRETKEYBYTES];
        crypto_box_keypair(otherPublic, otherSecret);
        const json foreign{{"encrypted_value", seal(value, toBase64(otherPublic, sizeof otherPublic))},
                           {"key_id", keyID}};
        QCOMPARE(c.Put(path + "/OTHER", auth(), foreign.dump(), "application/json")->status, 422);
        const json notBase64{{"encrypted_value", "not base64!"}, {"key_id", keyID}};
        QCOMPARE(c.Put(path + "/OTHER", auth(), notBase64.dump(), "application/json")->status, 422);
        QVERIFY(!m_server.secretValue("acme/tools", destination, "OTHER", environment));
    }

    void inFlightGaugeCountsOverlappingRequests()
    {
        m_server.setLatency(std::chrono::milliseconds(500));
        std::vector<std::thread> threads;
        std::atomic<int> succeeded{0};
        for (int i = 0; i < 8; ++i) {
            threads.emplace_back([&] {
                auto c = client();
                auto answer = c.Get("/user", auth());
                if (answer && answer->status == 200)
                    ++succeeded;
            });
        }
        for (auto &t : threads)
            t.join();
        QCOMPARE(succeeded.load(), 8);
        QCOMPARE(m_server.maxInFlight(), 8);
        QTRY_COMPARE(m_server.inFlight(), 0);

        // Sequential requests never overlap.
        m_server.setLatency(std::chrono::milliseconds(0));
        m_server.resetMaxInFlight();
        auto c = client();
        for (int i = 0; i < 3; ++i)
            QCOMPARE(c.Get("/user", auth())->status, 200);
        QCOMPARE(m_server.maxInFlight(), 1);
    }

    void failureInjection()
    {
        auto c = client();
        const std::string repo = "/repos/acme/tools";

        // Count-limited: only the next matching request fails, with GitHub's error body.
        m_server.injectStatus("GET", "/repos/*/tools", 503, std::nullopt, 1);
        auto failed = c.Get(repo, auth());
        QCOMPARE(failed->status, 503);
        QCOMPARE(json::parse(failed->body).at("message").get<std::string>(), std::string("Service Unavailable"));
        QCOMPARE(c.Get(repo, auth())->status, 200);

        // Another method on the same path is not affected; a chosen body is sent as is.
        m_server.injectStatus("PATCH", repo, 403, R"({"message":"Nope"})");
        QCOMPARE(c.Get(repo, auth())->status, 200);
        auto refused = c.Patch(repo, auth(), "{}", "application/json");
        QCOMPARE(refused->status, 403);
        QCOMPARE(refused->body, std::string(R"({"message":"Nope"})"));
        m_server.clearInjections();

        m_server.injectMalformed("GET", "/user", 200, 1);
        auto malformed = c.Get("/user", auth());
        QCOMPARE(malformed->status, 200);
        QVERIFY(json::parse(malformed->body, nullptr, false).is_discarded());

        m_server.injectDrop("*", "/user", 1);
        auto dropped = c.Get("/user", auth());
        QVERIFY(!dropped);
        QCOMPARE(m_server.requests().back().status, 0);
        QCOMPARE(c.Get("/user", auth())->status, 200);
        m_server.injectTruncated("GET", "/user", 1);
        QVERIFY(!c.Get("/user", auth()));
        QCOMPARE(m_server.requests().back().status, 0);
        QCOMPARE(c.Get("/user", auth())->status, 200);
        QTRY_COMPARE(m_server.inFlight(), 0);

        // Authorisation is checked on every request.
        QCOMPARE(c.Get("/user", httplib::Headers{{"Authorization", "Bearer wrong"}})->status, 401);
        QCOMPARE(c.Get("/user")->status, 401);
    }

    void rateLimitsAsGitHubAnswersThem()
    {
        auto c = client();
        const std::string repo = "/repos/acme/tools";
        m_server.addRepository("acme/other");
        RateLimits limits;
        limits.primaryLimit = 6;
        limits.primaryWindow = std::chrono::seconds(30);
        limits.endpointPoints = 10; // two writes or ten reads per endpoint
        limits.pointsWindow = std::chrono::seconds(2);
        m_server.setRateLimits(limits);
        const auto quota = [](const httplib::Result &answer) {
            return answer->get_header_value("X-RateLimit-Remaining") + "/"
                    + answer->get_header_value("X-RateLimit-Limit");
        };
        const auto message = [](const httplib::Result &answer) {
            return json::parse(answer->body).at("message").get<std::string>();
        };

        // Points are counted per endpoint, whatever repository the path names: a write costs 5.
        auto first = c.Patch(repo, auth(), "{}", "application/json");
        QCOMPARE(first->status, 200);
        QCOMPARE(quota(first), std::string("5/6"));
        const auto reset = std::stoll(first->get_header_value("X-RateLimit-Reset"));
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(m_server.now().time_since_epoch()).count();
        QVERIFY(reset >= now + 29 && reset <= now + 31);
        QCOMPARE(c.Patch("/repos/acme/other", auth(), "{}", "application/json")->status, 200);
        auto refused = c.Patch(repo, auth(), "{}", "application/json");
        QCOMPARE(refused->status, 403);
        QVERIFY(message(refused).find("secondary rate limit") != std::string::npos);
        const int retryAfter = std::stoi(refused->get_header_value("Retry-After"));
        QVERIFY(retryAfter >= 1 && retryAfter <= 2);
        QCOMPARE(quota(refused), std::string("4/6")); // a refused request costs nothing
        QCOMPARE(c.Get(repo, auth())->status, 200); // reading the repository is another endpoint
        m_server.advanceClock(std::chrono::seconds(retryAfter));
        QCOMPARE(c.Patch(repo, auth(), "{}", "application/json")->status, 200);

        // The primary quota: once used up, every request is refused until its reset, without retry-after.
        QCOMPARE(c.Get("/user", auth())->status, 200);
        auto spent = c.Get("/user", auth());
        QCOMPARE(quota(spent), std::string("0/6"));
        auto exhausted = c.Get("/user", auth());
        QCOMPARE(exhausted->status, 403);
        QVERIFY(message(exhausted).starts_with("API rate limit exceeded"));
        QVERIFY(!exhausted->has_header("Retry-After"));
        QCOMPARE(quota(exhausted), std::string("0/6"));
        m_server.advanceClock(std::chrono::seconds(30));
        auto renewed = c.Get("/user", auth());
        QCOMPARE(renewed->status, 200);
        QCOMPARE(quota(renewed), std::string("5/6"));

        // A quota set from outside, and 429 where GitHub answers that.
        limits.status = 429;
        m_server.setRateLimits(limits);
        m_server.setPrimaryQuota(0, std::chrono::minutes(20));
        auto later = c.Get("/user", auth());
        QCOMPARE(later->status, 429);
        const auto resetAt = std::stoll(later->get_header_value("X-RateLimit-Reset"));
        const auto at = std::chrono::duration_cast<std::chrono::seconds>(m_server.now().time_since_epoch()).count();
        QVERIFY(resetAt >= at + 20 * 60 - 1 && resetAt <= at + 20 * 60 + 1);

        // The concurrency cap refuses what goes beyond it.
        limits.primaryLimit = 5000;
        limits.maxConcurrent = 2;
        m_server.setRateLimits(limits);
        m_server.setLatency(std::chrono::milliseconds(400));
        std::vector<std::thread> threads;
        std::atomic<int> ok{0}, capped{0};
        for (int i = 0; i < 4; ++i) {
            threads.emplace_back([&] {
                auto answer = client().Get("/user", auth());
                if (answer && answer->status == 200)
                    ++ok;
                else if (answer && answer->status == 429)
                    ++capped;
            });
        }
        for (auto &t : threads)
            t.join();
        QCOMPARE(ok.load(), 2);
        QCOMPARE(capped.load(), 2);

        // Off: no refusal, and the usual fixed headers.
        m_server.setRateLimits(std::nullopt);
        m_server.setLatency(std::chrono::milliseconds(0));
        for (int i = 0; i < 8; ++i)
            QCOMPARE(c.Patch(repo, auth(), "{}", "application/json")->status, 200);
        QCOMPARE(quota(c.Get("/user", auth())), std::string("4956/5000"));
    }

    void rawPathsAreKeptAndDotSegmentsAreNames()
    {
        m_server.addBranch("acme/tools", "feature/login");
        auto c = client();
        QCOMPARE(c.Get("/repos/acme/tools/git/ref/heads/feature/login", auth())->status, 200);
        QCOMPARE(c.Get("/repos/acme/tools/git/ref/heads/feature", auth())->status, 404);
        // "%2E%2E" must not climb out of the repository path.
        QCOMPARE(c.Get("/repos/acme/tools/environments/%2E%2E/secrets/public-key", auth())->status, 404);
        QCOMPARE(c.Get("/repos/acme/%2E%2E/tools", auth())->status, 404);
        const auto recorded = m_server.requests("GET", "*%2E%2E*");
        QCOMPARE(recorded.size(), std::size_t(2));
        QCOMPARE(recorded[0].rawPath, std::string("/repos/acme/tools/environments/%2E%2E/secrets/public-key"));
        QCOMPARE(recorded[0].segments.at(4), std::string(".."));

        auto env = c.Get("/repos/acme/tools/environments/staging%20env?x=a%2Cb", auth());
        QCOMPARE(env->status, 200);
        QCOMPARE(json::parse(env->body).at("name").get<std::string>(), std::string("staging env"));
        const RecordedRequest last = m_server.requests().back();
        QCOMPARE(last.rawTarget, std::string("/repos/acme/tools/environments/staging%20env?x=a%2Cb"));
        QCOMPARE(last.queryValue("x"), std::optional<std::string>("a,b"));
        QCOMPARE(last.header("authorization"), "Bearer " + m_server.token());
        QVERIFY(!last.hasHeader("REMOTE_ADDR"));
    }

    void mergeAndEmptyCommitFlow()
    {
        const std::string repo = "/repos/acme/tools";
        m_server.addBranch("acme/tools", "feature/x");
        auto c = client();
        const auto merge = [&](const std::string &base, const std::string &head) {
            return c.Post(repo + "/merges", auth(), json{{"base", base}, {"head", head}}.dump(), "application/json");
        };
        m_server.setMergeConflict("acme/tools", "main", "feature/x");
        QCOMPARE(merge("main", "feature/x")->status, 409);
        m_server.setMergeConflict("acme/tools", "main", "feature/x", false);
        auto merged = merge("main", "feature/x");
        QCOMPARE(merged->status, 201);
        QCOMPARE(json::parse(merged->body).at("sha").get<std::string>(), *m_server.branchHead("acme/tools", "main"));
        QCOMPARE(merge("main", "feature/x")->status, 204);
        QCOMPARE(merge("main", "missing")->status, 404);

        // Empty commit: read the head, create a commit on its tree, move the branch without force.
        const std::string head = *m_server.branchHead("acme/tools", "feature/x");
        const json parent = json::parse(c.Get(repo + "/git/commits/" + head, auth())->body);
        const json commitBody{{"message", "Re-run"}, {"tree", parent["tree"]["sha"]}, {"parents", {head}}};
        auto created = c.Post(repo + "/git/commits", auth(), commitBody.dump(), "application/json");
        QCOMPARE(created->status, 201);
        const std::string sha = json::parse(created->body).at("sha");
        QCOMPARE(m_server.commit("acme/tools", sha)->treeSHA, parent["tree"]["sha"].get<std::string>());
        const json move{{"sha", sha}, {"force", false}};
        QCOMPARE(c.Patch(repo + "/git/refs/heads/feature/x", auth(), move.dump(), "application/json")->status, 200);
        QCOMPARE(m_server.branchHead("acme/tools", "feature/x"), std::optional(sha));
        // Moving back is not a fast forward.
        const json back{{"sha", head}, {"force", false}};
        QCOMPARE(c.Patch(repo + "/git/refs/heads/feature/x", auth(), back.dump(), "application/json")->status, 422);
    }
};

QTEST_GUILESS_MAIN(TestGitHubServerTest)
#include "tst_testgithubserver.moc"
