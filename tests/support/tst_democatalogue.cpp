// The demo server's catalogue and scenarios, reached over HTTP the way the application
// reaches it (Enterprise API path, demo token), so the demo cannot rot silently; and
// the sample presets read against it as "Estado en GitHub" reads them.

#include "democatalogue.h"

#include "app/sections/environment/environmentsection.h"
#include "demopresets.h"
#include "memorystores.h"
#include "taskrun.h"

#include "app/appstate.h"

#include <httplib.h>
#include <sodium.h>

#include <QNetworkAccessManager>
#include <QtTest>

#include <set>

using namespace talvora::test;
using nlohmann::json;
using talvora::PreviewLine;
using talvora::RepositoryPreview;

namespace {

// Encrypts a secret the way GitHub's API expects it: the public key is decoded from base64, the
// value goes into a libsodium sealed box, and the box is encoded as base64 again. Gives an empty
// string when the key does not decode to exactly crypto_box_PUBLICKEYBYTES bytes.
std::string seal(const std::string &value, const std::string &publicKeyBase64)
{
    unsigned char key[crypto_box_PUBLICKEYBYTES];
    std::size_t keySize = 0;
    // A key that is too long fails inside the decoder, which is told the buffer's size. One that
    // is too short decodes without error, so the size is compared as well.
    if (sodium_base642bin(key, sizeof key, publicKeyBase64.data(), publicKeyBase64.size(), nullptr, &keySize, nullptr,
                          sodium_base64_VARIANT_ORIGINAL)
                != 0
        || keySize != sizeof key)
        return {};
    std::vector<unsigned char> box(value.size() + crypto_box_SEALBYTES);
    crypto_box_seal(box.data(), reinterpret_cast<const unsigned char *>(value.data()), value.size(), key);
    // ENCODED_LEN counts the terminating NUL, which the last resize drops. A 26-byte value makes a
    // 74-byte box (48 bytes of overhead), so 101 characters are reserved and 100 returned.
    std::string out(sodium_base64_ENCODED_LEN(box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), box.data(), box.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);
    return out;
}

} // namespace

// The tests share one server, filled once in initTestCase, and Qt Test runs the slots in the order
// they are declared. Merges and stored secrets therefore stay for the tests that follow, and a new
// test that merges a catalogue branch or sends a secret can change what the others find.
class TestDemoCatalogue : public QObject
{
    Q_OBJECT

private:
    TestGitHubServer m_server;
    demo::Catalogue m_catalogue;
    // Guards m_lines, which the secret observer appends to and the announcement test reads.
    std::mutex m_linesMutex;
    std::vector<std::string> m_lines;

    // Reads the port at the time of the call, so it is of use only after the server has started.
    // The demo token goes out with every request of the returned client.
    httplib::Client client() const
    {
        httplib::Client c("127.0.0.1", m_server.port());
        c.set_read_timeout(10, 0);
        c.set_default_headers({{"Authorization", std::string("Bearer ") + demo::kToken}});
        return c;
    }

    static std::string api(const std::string &path) { return std::string(demo::kApiPrefix) + path; }

    // Gives a null JSON value when there is no answer or its status is not 200, so is_object() and
    // is_array() tell a failed request from a real body.
    json getJSON(const std::string &path)
    {
        auto c = client();
        const auto answer = c.Get(api(path));
        if (!answer || answer->status != 200)
            return nullptr;
        return json::parse(answer->body);
    }

    // Returns the HTTP status, or 0 when no answer came, which matches none of the statuses the
    // tests expect.
    int merge(const demo::MergeCase &merge)
    {
        auto c = client();
        const json body{{"base", merge.base}, {"head", merge.head}};
        const auto answer = c.Post(api("/repos/" + merge.repository + "/merges"), body.dump(), "application/json");
        return answer ? answer->status : 0;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // sodium_init returns 1 when the library is already initialised, so only a negative result
        // is a failure. It has to come before seal() is used.
        QVERIFY(sodium_init() >= 0);
        m_catalogue = demo::populate(m_server);
        // Installed after populate, so what the catalogue stores itself adds no lines, and before
        // start, so no request over HTTP goes unobserved.
        m_server.setSecretObserver([this](const AppliedSecret &secret) {
            std::lock_guard lock(m_linesMutex);
            m_lines.push_back(demo::describe(secret));
        });
        m_server.start();
    }

    void catalogueHasEveryKindOfRepository()
    {
        const auto &names = m_catalogue.repositories;
        QVERIFY2(names.size() >= 50 && names.size() <= 70, std::to_string(names.size()).c_str());
        // Equal counts mean the server holds no repository that the catalogue leaves out.
        QCOMPARE(m_server.repositoryCount(), names.size());
        QVERIFY(m_catalogue.owners.size() >= 5);
        QCOMPARE(m_catalogue.owners.front(), std::string(demo::kUserLogin));

        // The flags are added up as 0 or 1. The minimums below leave the catalogue room to change
        // without losing a kind of repository.
        int privates = 0, withoutAdmin = 0, pages = 0, environments = 0;
        for (const std::string &name : names) {
            const json repo = m_server.repositoryJSON(name);
            privates += repo.at("private").get<bool>();
            withoutAdmin += !repo.at("permissions").at("admin").get<bool>();
            pages += m_server.pages(name).has_value();
            environments += !m_server.environments(name).empty();
        }
        QVERIFY(privates >= 5);
        QVERIFY(withoutAdmin >= 5);
        QVERIFY(pages >= 5);
        QVERIFY(environments >= 3);
        QVERIFY(m_catalogue.mergeable.size() >= 3);
    }

    // The application sends the demo token to "<address>/api/v3/…".
    void servesTheApiUnderTheEnterprisePathOnly()
    {
        const json user = getJSON("/user");
        QCOMPARE(user.value("login", ""), std::string(demo::kUserLogin));

        auto c = client();
        // This request carries the valid demo token, so the 404 comes from the missing API prefix
        // alone. The next one has the right path and a wrong token, so its 401 comes from the
        // token alone.
        const auto atRoot = c.Get("/user");
        QVERIFY(atRoot);
        QCOMPARE(atRoot->status, 404);
        httplib::Client stranger("127.0.0.1", m_server.port());
        const auto otherToken = stranger.Get(api("/user"), {{"Authorization", "Bearer ghp_someoneElse"}});
        QVERIFY(otherToken);
        QCOMPARE(otherToken->status, 401);
    }

    // The organization destination has organizations to pick and a secret to rotate.
    void organizationsWithASharedSecret()
    {
        const json organizations = getJSON("/user/orgs");
        QVERIFY(organizations.is_array());
        std::set<std::string> logins;
        for (const json &organization : organizations)
            logins.insert(organization.value("login", ""));
        QVERIFY(logins.count("acme-labs") && logins.count("bluefin-studio"));
        // The user's own login is an owner in the catalogue but must not be offered as an
        // organization.
        QVERIFY(!logins.count(demo::kUserLogin));
        const json secret = getJSON("/orgs/acme-labs/actions/secrets/NPM_TOKEN");
        QCOMPARE(secret.value("visibility", ""), std::string("selected"));
        const json selected = getJSON("/orgs/acme-labs/actions/secrets/NPM_TOKEN/repositories");
        QCOMPARE(selected.value("total_count", 0), 2);
        QCOMPARE(getJSON("/orgs/acme-labs/actions/variables/REGION").value("value", ""), std::string("eu-west-1"));
    }

    // Follows the Link headers from page to page as a client would. At 25 per page, 60
    // repositories take three requests; the limit of ten ends the loop if the server keeps
    // announcing a next page.
    void listingReachesEveryRepositoryThroughItsPages()
    {
        std::set<std::string> listed;
        std::string next = api("/user/repos?per_page=25");
        auto c = client();
        for (int page = 0; !next.empty() && page < 10; ++page) {
            const auto answer = c.Get(next);
            QVERIFY(answer);
            QCOMPARE(answer->status, 200);
            for (const json &repo : json::parse(answer->body))
                listed.insert(repo.at("full_name").get<std::string>());
            // The next page's address keeps the API path.
            next.clear();
            // A missing header reads as an empty string, so nothing is found, next stays empty and
            // the loop ends. Searching backwards from the rel mark finds the bracket that opens
            // the next page's own address, even when a previous-page entry stands before it.
            const std::string link = answer->get_header_value("Link");
            const std::size_t rel = link.find(">; rel=\"next\"");
            if (rel != std::string::npos) {
                const std::size_t open = link.rfind('<', rel);
                const std::string url = link.substr(open + 1, rel - open - 1);
                const std::size_t path = url.find(demo::kApiPrefix);
                QVERIFY2(path != std::string::npos, url.c_str());
                // Only the path and query are kept, because the client is already bound to the
                // host and port.
                next = url.substr(path);
            }
        }
        // Comparing sets ignores the order of the listing but fails on a missing or an unknown
        // repository.
        QCOMPARE(listed, std::set<std::string>(m_catalogue.repositories.begin(), m_catalogue.repositories.end()));
    }

    void privateAndNonAdminRepositories()
    {
        const json privateRepo = getJSON("/repos/ana-demo/tfg-robotica");
        QVERIFY(privateRepo.is_object());
        QCOMPARE(privateRepo.at("private").get<bool>(), true);
        QCOMPARE(privateRepo.at("permissions").at("admin").get<bool>(), true);

        const json member = getJSON("/repos/open-harbor/harbor-core");
        QVERIFY(member.is_object());
        QCOMPARE(member.at("permissions").at("admin").get<bool>(), false);
        auto c = client();
        // The server has to enforce the missing admin permission as well as report it: changing a
        // setting is refused with 403.
        const auto patch =
                c.Patch(api("/repos/open-harbor/harbor-core"), R"({"allow_squash_merge":false})", "application/json");
        QVERIFY(patch);
        QCOMPARE(patch->status, 403);
    }

    void oneMergeConflictsAndTheOthersMerge()
    {
        QCOMPARE(m_catalogue.conflict.repository, std::string("acme-labs/web-frontend"));
        QCOMPARE(merge(m_catalogue.conflict), 409);
        // After the refused merge the head branch must still exist on the server.
        QVERIFY(m_server.branchHead(m_catalogue.conflict.repository, m_catalogue.conflict.head));

        // The first merge creates a commit (201) and the repeat finds the base up to date (204).
        // This changes the shared server, so a merge of the same branches in an earlier test would
        // turn the expected 201 into 204.
        for (const demo::MergeCase &mergeable : m_catalogue.mergeable) {
            const std::string what = mergeable.head + " into " + mergeable.base + " of " + mergeable.repository;
            QVERIFY2(merge(mergeable) == 201, what.c_str());
            QVERIFY2(merge(mergeable) == 204, what.c_str()); // nothing left to merge
        }
    }

    void appliedSecretIsAnnouncedWithoutItsValue()
    {
        const std::string repo = std::string(demo::kUserLogin) + "/talvora-demo";
        const json key = getJSON("/repos/" + repo + "/environments/production/secrets/public-key");
        QVERIFY(key.is_object());
        const std::string value = "s3cr3t-value-never-printed";
        const json body{{"encrypted_value", seal(value, key.at("key").get<std::string>())},
                        {"key_id", key.at("key_id").get<std::string>()}};
        auto c = client();
        // The name is sent in lower case and looked up below in upper case, as GitHub treats
        // secret names without regard to case. The 201 also requires that no earlier step stored
        // this secret in production.
        const auto put = c.Put(api("/repos/" + repo + "/environments/production/secrets/db_password"), body.dump(),
                               "application/json");
        QVERIFY(put);
        QCOMPARE(put->status, 201);
        // Reading the plain value back proves that the server opened the sealed box with the key
        // it handed out.
        QCOMPARE(m_server.secretValue(repo, SecretDestination::Environment, "DB_PASSWORD", "production"), value);

        std::lock_guard lock(m_linesMutex);
        // Exactly one line is expected, so no test declared before this one may store a secret
        // over HTTP. It also relies on the observer having run by the time the PUT is answered.
        QCOMPARE(m_lines.size(), std::size_t(1));
        const std::string &line = m_lines.front();
        QVERIFY2(line.find("DB_PASSWORD") != std::string::npos, line.c_str());
        QVERIFY2(line.find(repo) != std::string::npos, line.c_str());
        QVERIFY2(line.find("production") != std::string::npos, line.c_str());
        QVERIFY2(line.find(value) == std::string::npos, line.c_str());
    }

    // Between them the sample presets show every state a line can have, a
    // missing environment, and nothing that fails; no sample value is real.
    void samplePresetsShowEveryState()
    {
        using State = PreviewLine::State;
        using Kind = PreviewLine::Kind;
        // In-memory stores keep the test away from the real keyring and preferences of whoever
        // runs it.
        talvora::testing::MemoryCredentialStore store;
        talvora::testing::MemoryPreferences preferences;
        store.items.insert(talvora::TokenAccount, QByteArray(demo::kToken));
        preferences.values.insert(talvora::SettingsKey,
                                  talvora::encodeSettings({QString::fromStdString(m_server.baseURL()), QString(),
                                                           QString::fromLatin1(demo::kUserLogin)}));
        // Declared before state, which keeps a pointer to it, so that it is destroyed after state.
        QNetworkAccessManager network;
        talvora::AppState state(store, preferences);
        state.setNetworkAccessManager(&network);
        const QList<talvora::SecretSet> presets = demo::samplePresets(QDateTime::currentDateTimeUtc());
        state.setSecretSets(presets);

        std::set<State> states;
        std::set<Kind> kinds;
        QStringList notices;
        for (const talvora::SecretSet &preset : presets) {
            for (const talvora::SecretItem &secret : preset.secrets)
                QVERIFY2(secret.value.contains(QLatin1String("demo")), qPrintable(secret.name));
            // A preset naming a repository the server lacks would fail here, with its name, before
            // any preview is run.
            for (const QString &repository : preset.repositories)
                QVERIFY2(m_server.repositoryJSON(repository.toStdString()).is_object(), qPrintable(repository));

            QCOMPARE(runToEnd(state.previewEngine().start(preset.id)).failure(), QString());
            const auto &preview = state.previewEngine().preview();
            // The engine is reused for each preset, so the ID shows that this preview belongs to
            // the current one and is not left from the one before.
            QVERIFY(preview && preview->setID == preset.id);
            for (const RepositoryPreview &repository : preview->repositories) {
                QVERIFY2(
                        !repository.error,
                        qPrintable(repository.repository + QLatin1String(": ") + repository.error.value_or(QString())));
                if (repository.notice)
                    notices << repository.repository + QLatin1String(": ") + *repository.notice;
                for (const PreviewLine &line : repository.lines) {
                    states.insert(line.state);
                    kinds.insert(line.kind);
                }
            }
        }
        // The states of all presets together must match this set exactly, so a state that
        // disappears and one that newly appears both fail. The kinds below are only checked for
        // presence.
        QCOMPARE(states,
                 (std::set<State>{State::willCreate, State::willUpdate, State::changedOutside, State::notInPreset,
                                  State::unchanged, State::willChange, State::alwaysOn, State::unavailable}));
        for (const Kind kind : {Kind::secret, Kind::variable, Kind::pullRequestSetting, Kind::organizationSecret,
                                Kind::organizationVariable, Kind::securitySetting})
            QVERIFY2(kinds.count(kind), qPrintable(QString::number(int(kind))));
        // Notices are kept in a list, so a second one fails the test even if it has the same text.
        QCOMPARE(notices,
                 QStringList{QStringLiteral("acme-labs/analytics: ") + talvora::EnvironmentSection::missingText});
    }
};

// Runs without a GUI application, so no display is needed, while the event loop that the network
// requests depend on is still there.
QTEST_GUILESS_MAIN(TestDemoCatalogue)
#include "tst_democatalogue.moc"
