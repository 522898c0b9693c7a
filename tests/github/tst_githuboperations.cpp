// The REST operations against the stateful test server: catalogue paging and
// order, secrets that really decrypt, settings and Pages requests, branches,
// merges and empty commits.

#include "githubtesting.h"

#include "crypto/sealedbox.h"

#include <QtTest>

using namespace talvora;
using namespace talvora::test;
using namespace std::chrono_literals;
using nlohmann::json;

using Texts = std::vector<std::string>;
using OptionalPages = std::optional<PagesState>;
using OptionalPolicy = std::optional<PullRequestCreationPolicy>;
using OptionalText = std::optional<QString>;
// QTest stores each data column by its meta type, and QFETCH aborts the test when the fetched type
// differs from the column's. OptionalText is an alias, so this declaration also serves the columns
// written as std::optional<QString>.
Q_DECLARE_METATYPE(OptionalText)
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(Texts)
Q_DECLARE_METATYPE(json)
Q_DECLARE_METATYPE(SecretTarget)
Q_DECLARE_METATYPE(SecretDestination)
Q_DECLARE_METATYPE(RepositorySettings)
Q_DECLARE_METATYPE(PagesSettings)
Q_DECLARE_METATYPE(OptionalPages)

namespace {

// Turns a recording into "METHOD path" lines so that one comparison covers the number, order and
// method of the requests. The path stays as it was sent, so "staging env" has to show up as
// "staging%20env".
std::vector<std::string> rawPaths(const std::vector<RecordedRequest> &requests)
{
    std::vector<std::string> paths;
    for (const RecordedRequest &r : requests)
        paths.push_back(r.method + " " + r.rawPath);
    return paths;
}

// Keeps the order of the list, which lets a single comparison check both the filter and the
// sorting.
QStringList fullNames(const QList<Repository> &repositories)
{
    QStringList names;
    for (const Repository &r : repositories)
        names << r.fullName;
    return names;
}

// Arguments are positional: policy, merge, squash, rebase, delete branch. Passing {} for the first
// or the last gives an absent value, which the tests treat differently from false. Tests that
// fetch a column called "settings" hide this function inside their body.
RepositorySettings settings(OptionalPolicy policy, bool merge, bool squash, bool rebase,
                            std::optional<bool> deleteBranch)
{
    return RepositorySettings{policy, merge, squash, rebase, deleteBranch};
}

} // namespace

// All tests share one running server and one network manager. A test prepares server state, runs
// one client call to its end through runToEnd, then checks the outcome (value or done on success,
// error on failure) and what the server recorded. Independence between tests and between data rows
// comes from init().
class GitHubOperationsTest : public QObject
{
    Q_OBJECT

private:
    // Holds the repositories, injected answers and recorded requests. It is started once for the
    // whole run, so whatever a test leaves here stays until init() clears it.
    TestGitHubServer m_server;
    // Declared after the server, so it is destroyed first. Clients get a plain pointer to it, and
    // it outlives each of them because they are created inside the tests.
    QNetworkAccessManager m_network;

    // Returns a new client by value. In runToEnd(client().call()) that temporary lives until the
    // whole expression ends, so it is still there while the task runs. Keeping the task in a
    // variable and running it in a later statement would lose the client first; that needs a named
    // client.
    GitHubClient client() { return clientFor(m_server, &m_network); }

    // Narrows the recording to one method and a path pattern, where "*" is a wildcard. Useful when
    // a test cares about one kind of request and not about the full sequence.
    std::vector<RecordedRequest> requests(const std::string &method, const std::string &pattern)
    {
        return m_server.requests(method, pattern);
    }

private Q_SLOTS:
    // QTest calls this once, before the first test. The base URL and token are read from the
    // server whenever a client is made, so the server has to be up before then.
    void initTestCase() { m_server.start(); }

    // QTest calls this before each test function and again before each data row. Without it,
    // repositories and requests of one row would be counted in the next, and an injection given
    // without a use count would keep answering.
    void init()
    {
        m_server.clearRepositories();
        m_server.clearInjections();
        m_server.clearRequests();
        m_server.setLatency(0ms);
        // The login matches the owner of the mona-dev repositories in the catalogue tests, where
        // they stand for the user's own ones.
        m_server.setUser("mona-dev", std::string("Mona Developer"));
    }

    // ---- Account and repositories ---------------------------------------

    void fetchUser_data()
    {
        // When "decodes" is false the test returns after checking the error, so the login and name
        // of those rows are fillers that nothing compares.
        QTest::addColumn<json>("answer");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<QString>("login");
        QTest::addColumn<std::optional<QString>>("name");
        // The rows set the rule for optional fields: a missing name and a null name both read as
        // an absent name, while a login that is missing or is a number makes the whole answer
        // invalid. The extra "id" has to be tolerated.
        QTest::newRow("login and name") << json{{"login", "octocat"}, {"name", "Mona"}, {"id", 1}} << true
                                        << u"octocat"_qs << std::optional<QString>(u"Mona"_qs);
        QTest::newRow("no name") << json{{"login", "octocat"}} << true << u"octocat"_qs << std::optional<QString>();
        QTest::newRow("null name") << json{{"login", "octocat"}, {"name", nullptr}} << true << u"octocat"_qs
                                   << std::optional<QString>();
        QTest::newRow("no login") << json{{"name", "Mona"}} << false << QString() << std::optional<QString>();
        QTest::newRow("login not a text") << json{{"login", 7}} << false << QString() << std::optional<QString>();
    }

    void fetchUser()
    {
        QFETCH(json, answer);
        QFETCH(bool, decodes);
        QFETCH(QString, login);
        QFETCH(std::optional<QString>, name);

        // Replaces the account answer for this row, so the client decodes exactly the JSON of the
        // column.
        m_server.setUserJSON(answer);
        const auto outcome = runToEnd(client().fetchUser());
        if (!decodes) {
            QVERIFY(errorAs<DecodingError>(outcome.error));
            return;
        }
        // The value is checked before it is dereferenced: QVERIFY2 leaves the function on failure
        // and prints the task's error as the reason.
        QVERIFY2(outcome.value, qPrintable(errorText(outcome.error)));
        QCOMPARE(outcome.value->login, login);
        QCOMPARE(outcome.value->name, name);
    }

    void numberBeyondADoubleIsADecodingError()
    {
        // 1e400 is well-formed JSON but exceeds the largest double, about 1.8e308, and
        // nlohmann::json reports that with a different exception from the one for bad syntax. The
        // client has to turn it into a DecodingError too. The body is given as text because a json
        // value could not hold this number.
        m_server.injectStatus("GET", "/user", 200, std::string(R"({"login":"octocat","id":1e400})"));
        const auto outcome = runToEnd(client().fetchUser());
        QVERIFY(errorAs<DecodingError>(outcome.error));
        // Comparing just the beginning leaves the detail after it free to change.
        QVERIFY2(errorText(outcome.error).startsWith(u"Los datos no tienen el formato esperado"_qs),
                 qPrintable(errorText(outcome.error)));
    }

    void rejectedToken()
    {
        // Built by hand because clientFor() would pass the token the server accepts.
        const GitHubClient c(QUrl(qs(m_server.baseURL())), u"ghp_wrong"_qs, &m_network);
        QCOMPARE(errorText(runToEnd(c.fetchUser()).error), u"Token inválido o caducado (401)."_qs);
    }

    void catalogueStopsPaging_data()
    {
        // A page holds 100 entries, and a page with fewer ends the reading. With 99 the first page
        // is already short. With 100 the first page is full, so a second request is needed to
        // learn that nothing follows.
        QTest::addColumn<int>("available");
        QTest::addColumn<int>("expectedRequests");
        QTest::addColumn<int>("expectedResults");
        QTest::newRow("none") << 0 << 1 << 0;
        QTest::newRow("99: one short page") << 99 << 1 << 99;
        QTest::newRow("100: full page then empty") << 100 << 2 << 100;
        QTest::newRow("101") << 101 << 2 << 101;
        // The limit of 50 pages ends the reading here, even though the last page was full: no
        // request for page 51 goes out.
        QTest::newRow("5000: exactly 50 full pages") << 5000 << 50 << 5000;
        // The 100 repositories beyond the limit are left out and the call still succeeds with 5000
        // entries.
        QTest::newRow("5100: capped at 50 pages") << 5100 << 50 << 5000;
    }

    void catalogueStopsPaging()
    {
        QFETCH(int, available);
        QFETCH(int, expectedRequests);
        QFETCH(int, expectedResults);

        m_server.addRepositories(available);
        const auto outcome = runToEnd(client().listRepositories());
        QVERIFY2(outcome.value, qPrintable(errorText(outcome.error)));
        QCOMPARE(outcome.value->size(), expectedResults);

        const auto sent = m_server.requests();
        // The count is checked before the loop, because the loop indexes the recording up to the
        // expected number of requests.
        QCOMPARE(int(sent.size()), expectedRequests);
        for (int i = 0; i < expectedRequests; ++i) {
            // Compares the whole target with its query, so the order of the parameters, the
            // unescaped commas and the page numbers starting at 1 are all part of what is fixed
            // here.
            QCOMPARE(sent[i].rawTarget,
                     "/user/repos?per_page=100&page=" + std::to_string(i + 1)
                             + "&sort=full_name&affiliation=owner,collaborator,organization_member");
        }
        // Pages are read one after another, never in parallel.
        QCOMPARE(m_server.maxInFlight(), 1);
    }

    void catalogueFailsAsAWhole()
    {
        // 250 repositories would take three pages, so the failure lands in the middle of the
        // reading, with 100 entries already received.
        m_server.addRepositories(250);
        // The first page is answered normally, the second fails.
        m_server.injectDelay("GET", "/user/repos", 0ms, 1);
        // Given without a use count and registered after the delay, whose count of 1 covers the
        // first page. The order matters: the failure must not meet the first request.
        m_server.injectStatus("GET", "/user/repos", 500);
        const auto outcome = runToEnd(client().listRepositories());
        // The entries of the first page must not come back as a partial list, since a caller could
        // take it for the complete catalogue.
        QVERIFY(!outcome.value);
        QCOMPARE(errorAs<GitHubError>(outcome.error)->statusCode(), 500);
    }

    void catalogueFilterAndOrder_data()
    {
        QTest::addColumn<std::optional<QString>>("account");
        QTest::addColumn<QStringList>("expected");
        // The expected order ignores case. Comparing plain character codes would put "acme/Zeta"
        // before "acme/alpha", because capitals sort before small letters.
        const QStringList all{u"acme/alpha"_qs, u"acme/Zeta"_qs, u"mona-dev/Bravo"_qs, u"mona-dev/charlie"_qs,
                              u"other-org/mid"_qs};
        QTest::newRow("absent keeps everything") << std::optional<QString>() << all;
        // The optional holds a value here, but the string inside is empty. It must behave like an
        // absent filter and not like an owner with an empty name.
        QTest::newRow("empty keeps everything") << std::optional<QString>(QString()) << all;
        QTest::newRow("ACME matches acme")
                << std::optional<QString>(u"ACME"_qs) << QStringList{u"acme/alpha"_qs, u"acme/Zeta"_qs};
        QTest::newRow("own login") << std::optional<QString>(u"Mona-Dev"_qs)
                                   << QStringList{u"mona-dev/Bravo"_qs, u"mona-dev/charlie"_qs};
        // The filter compares the whole owner, ignoring case, so "acm" does not find "acme". The
        // next row shows that blanks count as well: trimming is up to the caller.
        QTest::newRow("prefix is no match") << std::optional<QString>(u"acm"_qs) << QStringList();
        QTest::newRow("not trimmed here") << std::optional<QString>(u" acme"_qs) << QStringList();
    }

    void catalogueFilterAndOrder()
    {
        QFETCH(std::optional<QString>, account);
        QFETCH(QStringList, expected);

        // The repositories are added out of order on purpose; if they were added sorted, a missing
        // sort in the client would go unnoticed.
        RepositoryOptions org;
        org.organization = true;
        m_server.addRepository("acme/Zeta", org);
        m_server.addRepository("mona-dev/charlie");
        m_server.addRepository("other-org/mid", org);
        m_server.addRepository("acme/alpha", org);
        m_server.addRepository("mona-dev/Bravo");

        const auto outcome = runToEnd(client().listRepositories(account));
        QVERIFY2(outcome.value, qPrintable(errorText(outcome.error)));
        QCOMPARE(fullNames(*outcome.value), expected);
        // Five repositories fit in one short page, and filtering by account must not cost a
        // further request.
        QCOMPARE(m_server.requestCount(), size_t(1));
    }

    void repositoryDetails()
    {
        m_server.addRepository("acme/tools");
        // Without admin rights the server leaves the merge settings out of its answer, which the
        // second half of the test relies on.
        RepositoryOptions noAdmin;
        noAdmin.admin = false;
        noAdmin.defaultBranch = "trunk";
        m_server.addRepository("acme/locked", noAdmin);
        // The positions are merge, squash, rebase, delete branch and policy, as the comparisons
        // below show. Squash is the one set to false, so a mix-up with its neighbours would be
        // noticed.
        m_server.setSettings("acme/tools", RepositorySettingsState{true, false, true, true, "collaborators_only"});

        const auto admin = runToEnd(client().fetchRepositoryDetails(u"acme/tools"_qs));
        QVERIFY2(admin.value, qPrintable(errorText(admin.error)));
        QCOMPARE(admin.value->defaultBranch, u"main"_qs);
        QCOMPARE(admin.value->permissions, std::optional(Repository::Permissions{true}));
        QCOMPARE(admin.value->allowMergeCommit, std::optional(true));
        QCOMPARE(admin.value->allowSquashMerge, std::optional(false));
        QCOMPARE(admin.value->allowRebaseMerge, std::optional(true));
        QCOMPARE(admin.value->deleteBranchOnMerge, std::optional(true));
        QCOMPARE(admin.value->pullRequestCreationPolicy, std::optional(u"collaborators_only"_qs));

        const auto locked = runToEnd(client().fetchRepositoryDetails(u"acme/locked"_qs));
        QVERIFY2(locked.value, qPrintable(errorText(locked.error)));
        QCOMPARE(locked.value->defaultBranch, u"trunk"_qs);
        QCOMPARE(locked.value->permissions, std::optional(Repository::Permissions{false}));
        // Negating an optional asks whether it is empty, not whether it holds false. Settings the
        // token may not see have to stay absent; reading them as false would present unknown
        // values as switched off.
        QVERIFY(!locked.value->allowMergeCommit && !locked.value->allowSquashMerge && !locked.value->allowRebaseMerge
                && !locked.value->deleteBranchOnMerge);

        // The injected answer lacks fields that the details require, such as the default branch,
        // so decoding must fail instead of filling in a default. The injection stays active for
        // acme/tools, which is why the last check asks for another repository.
        m_server.injectStatus("GET", "/repos/acme/tools", 200, std::string(R"({"id":1,"allow_merge_commit":true})"));
        QVERIFY(errorAs<DecodingError>(runToEnd(client().fetchRepositoryDetails(u"acme/tools"_qs)).error));

        QCOMPARE(errorText(runToEnd(client().fetchRepositoryDetails(u"acme/gone"_qs)).error),
                 u"No encontrado (404). Comprueba el repositorio y que el token tenga acceso a él."_qs);
    }

    // ---- Environments and secrets ---------------------------------------

    void ensureEnvironment()
    {
        m_server.addRepository("acme/tools");
        m_server.addEnvironment("acme/tools", "production");

        // The environment exists, so the GET settles it and no PUT may follow. Tasks without a
        // result report success through "done" instead of "value".
        QVERIFY(runToEnd(client().ensureEnvironment(u"acme/tools"_qs, u"production"_qs)).done);
        QCOMPARE(rawPaths(m_server.requests()), Texts{"GET /repos/acme/tools/environments/production"});

        // Starts a new recording so that the list below holds just the requests of the second
        // call.
        m_server.clearRequests();
        const auto created = runToEnd(client().ensureEnvironment(u"acme/tools"_qs, u"staging env"_qs));
        QVERIFY2(created.done, qPrintable(errorText(created.error)));
        const auto sent = m_server.requests();
        // The extra parentheses are needed because the preprocessor splits macro arguments at
        // commas inside braces. A list with one element has no such comma and does without them.
        QCOMPARE(rawPaths(sent),
                 (Texts{"GET /repos/acme/tools/environments/staging%20env",
                        "PUT /repos/acme/tools/environments/staging%20env"}));
        // The PUT carries an empty JSON object and its content type, not an empty body.
        QCOMPARE(sent[1].body, std::string("{}"));
        QCOMPARE(sent[1].header("Content-Type"), std::string("application/json"));
        QVERIFY(m_server.hasEnvironment("acme/tools", "staging env"));
    }

    void ensureEnvironmentFailures()
    {
        m_server.addRepository("acme/tools");
        // Just a 404 on the GET means that the environment is missing. A 403 must end the call
        // with that error, and the count of PUT requests below confirms that nothing was created.
        m_server.injectStatus("GET", "/repos/acme/tools/environments/*", 403, std::string(R"({"message":"Nope"})"));
        const auto forbidden = runToEnd(client().ensureEnvironment(u"acme/tools"_qs, u"qa"_qs));
        QCOMPARE(errorAs<GitHubError>(forbidden.error)->statusCode(), 403);
        QCOMPARE(requests("PUT", "*").size(), size_t(0));

        // The 403 has no use count and would stop the next call at its GET again. Once it is gone
        // the server itself answers that "qa" does not exist, and the call gets as far as the PUT.
        m_server.clearInjections();
        m_server.injectStatus("PUT", "/repos/acme/tools/environments/*", 422,
                              std::string(R"({"message":"Validation Failed"})"));
        const auto refused = runToEnd(client().ensureEnvironment(u"acme/tools"_qs, u"qa"_qs));
        // The "message" field of the refusal ends up in the text shown to the user, after the
        // status code.
        QCOMPARE(errorText(refused.error), u"GitHub respondió 422: Validation Failed"_qs);
    }

    void secretArrivesDecrypted_data()
    {
        // The client and the server name the same four places with separate enumerations, so each
        // row gives both. These rows also drive deleteSecret(), so a change here affects both
        // tests.
        QTest::addColumn<SecretTarget>("target");
        QTest::addColumn<SecretDestination>("destination");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("value");
        QTest::addColumn<std::string>("keyPath");

        // Mixes LF, CRLF, a tab, a blank before a line break and a final line break. All of them
        // have to survive, because the decrypted value is compared exactly.
        const QString multiLine = u"-----BEGIN KEY-----\nabc\r\n\tdef \n-----END KEY-----\n"_qs;
        // Has 22 UTF-16 units but 27 bytes in UTF-8: ñ, « and » take two bytes each and the key
        // symbol four. A length taken from the QString would therefore be wrong.
        const QString unicode = u"contraseña «segura» 🔑"_qs;
        // The environment name is filled in although this target has none; the expected path shows
        // that it must be ignored.
        QTest::newRow("actions") << SecretTarget::actions << SecretDestination::Actions << u"ignored"_qs << u"s3cr3t"_qs
                                 << std::string("/repos/acme/tools/actions/secrets/");
        QTest::newRow("actions, empty value, empty environment")
                << SecretTarget::actions << SecretDestination::Actions << QString() << QString()
                << std::string("/repos/acme/tools/actions/secrets/");
        QTest::newRow("dependabot multi-line") << SecretTarget::dependabot << SecretDestination::Dependabot << QString()
                                               << multiLine << std::string("/repos/acme/tools/dependabot/secrets/");
        QTest::newRow("codespaces unicode") << SecretTarget::codespaces << SecretDestination::Codespaces << QString()
                                            << unicode << std::string("/repos/acme/tools/codespaces/secrets/");
        // The blank in the name has to be escaped as %20 in the path, while the blanks around the
        // value must reach the server untrimmed.
        QTest::newRow("environment with blank")
                << SecretTarget::environment << SecretDestination::Environment << u"staging env"_qs
                << u"  padded value  "_qs << std::string("/repos/acme/tools/environments/staging%20env/secrets/");
    }

    void secretArrivesDecrypted()
    {
        QFETCH(SecretTarget, target);
        QFETCH(SecretDestination, destination);
        QFETCH(QString, environment);
        QFETCH(QString, value);
        QFETCH(std::string, keyPath);

        m_server.addRepository("acme/tools");
        m_server.addEnvironment("acme/tools", "staging env");
        // The server expects an empty environment for the other destinations, even in the row
        // where the client is given the name "ignored".
        const std::string serverEnvironment = destination == SecretDestination::Environment ? "staging env" : "";

        // The key belongs to one target and, for environments, to one environment, so it is
        // fetched with the same arguments that putSecret gets afterwards.
        const auto key = runToEnd(client().fetchPublicKey(u"acme/tools"_qs, target, environment));
        QVERIFY2(key.value, qPrintable(errorText(key.error)));
        QCOMPARE(key.value->keyID, qs(m_server.publicKeyID("acme/tools", destination, serverEnvironment)));

        const auto created =
                runToEnd(client().putSecret(u"acme/tools"_qs, target, environment, u"API_TOKEN"_qs, value, *key.value));
        QVERIFY2(created.value, qPrintable(errorText(created.error)));
        // The boolean tells whether the secret was there before: false for a new one, true for a
        // replaced one.
        QCOMPARE(*created.value, false); // 201: created
        QCOMPARE(m_server.secretValue("acme/tools", destination, "API_TOKEN", serverEnvironment),
                 std::optional(value.toStdString()));

        // Reuses the key fetched above. The list of requests below has a single GET, so putSecret
        // must not ask for the key on its own.
        const auto replaced = runToEnd(
                client().putSecret(u"acme/tools"_qs, target, environment, u"API_TOKEN"_qs, u"second"_qs, *key.value));
        QCOMPARE(replaced.value, std::optional(true)); // 204: updated
        QCOMPARE(m_server.secretValue("acme/tools", destination, "API_TOKEN", serverEnvironment),
                 std::optional(std::string("second")));

        const auto sent = m_server.requests();
        QCOMPARE(rawPaths(sent),
                 (Texts{"GET " + keyPath + "public-key", "PUT " + keyPath + "API_TOKEN",
                        "PUT " + keyPath + "API_TOKEN"}));
        // Index 1 is the first PUT, the one that carries the value of the row; index 2 carries
        // "second". The body may hold the key id and the encrypted value and nothing else.
        const json body = sent[1].jsonBody();
        QCOMPARE(body.size(), size_t(2));
        QCOMPARE(body["key_id"], json(key.value->keyID.toStdString()));
        const QByteArray box = QByteArray::fromBase64(QByteArray::fromStdString(body["encrypted_value"]));
        // A sealed box is longer than its message by a fixed amount, so the size follows from the
        // UTF-8 length: Overhead + 27 for the unicode row, and Overhead alone for the empty value.
        QCOMPARE(box.size(), qsizetype(SealedBox::Overhead) + value.toUtf8().size());
    }

    // Takes over the rows of the other test. The "value" column is simply not fetched, since
    // deleting does not depend on it.
    void deleteSecret_data() { secretArrivesDecrypted_data(); }

    void deleteSecret()
    {
        QFETCH(SecretTarget, target);
        QFETCH(SecretDestination, destination);
        QFETCH(QString, environment);
        QFETCH(std::string, keyPath);

        m_server.addRepository("acme/tools");
        m_server.addEnvironment("acme/tools", "staging env");
        const std::string serverEnvironment = destination == SecretDestination::Environment ? "staging env" : "";
        // Two secrets are stored: one to delete, and one to show that its neighbour is untouched
        // and to serve in the refusals further down.
        m_server.setSecret("acme/tools", destination, "API_TOKEN", "x", serverEnvironment);
        m_server.setSecret("acme/tools", destination, "OTHER", "y", serverEnvironment);

        const auto removed = runToEnd(client().deleteSecret(u"acme/tools"_qs, target, environment, u"API_TOKEN"_qs));
        QCOMPARE(removed.value, std::optional(true)); // 204
        QVERIFY(!m_server.secretValue("acme/tools", destination, "API_TOKEN", serverEnvironment));
        QCOMPARE(m_server.secretValue("acme/tools", destination, "OTHER", serverEnvironment),
                 std::optional(std::string("y")));
        // Deleting a secret that is already gone is not an error. The 404 becomes false, so a
        // caller can repeat the deletion without special handling.
        const auto again = runToEnd(client().deleteSecret(u"acme/tools"_qs, target, environment, u"API_TOKEN"_qs));
        QCOMPARE(again.value, std::optional(false)); // 404: was not there
        // Both calls consist of the DELETE alone; unlike storing a secret, no public key is
        // involved.
        QCOMPARE(rawPaths(m_server.requests()),
                 (Texts{"DELETE " + keyPath + "API_TOKEN", "DELETE " + keyPath + "API_TOKEN"}));

        // Any other refusal is the error every call gives.
        m_server.setAdmin("acme/tools", false);
        const auto forbidden = runToEnd(client().deleteSecret(u"acme/tools"_qs, target, environment, u"OTHER"_qs));
        QCOMPARE(errorAs<GitHubError>(forbidden.error)->statusCode(), 403);
        // Admin rights come back before the 500 is injected, so that the second refusal has a
        // single possible cause and cannot be the earlier 403 again.
        m_server.setAdmin("acme/tools", true);
        m_server.injectStatus("DELETE", "*", 500);
        const auto broken = runToEnd(client().deleteSecret(u"acme/tools"_qs, target, environment, u"OTHER"_qs));
        QCOMPARE(errorAs<GitHubError>(broken.error)->statusCode(), 500);
        QVERIFY(m_server.secretValue("acme/tools", destination, "OTHER", serverEnvironment));
    }

    void invalidPublicKeySendsNothing_data()
    {
        QTest::addColumn<QString>("key");
        // Thirty-two bytes is the length of a valid key. Its Base64 form has 44 characters ending
        // in one "=".
        const QByteArray valid(32, 'k');
        // QByteArray::fromBase64 skips foreign characters by default, so a lenient decoding would
        // still find 32 bytes here and accept the key. The row without its padding would pass the
        // same way. Both have to be refused.
        QTest::newRow("trailing line break") << QString::fromLatin1(valid.toBase64() + "\n");
        QTest::newRow("missing padding") << QString::fromLatin1(valid.toBase64()).chopped(1);
        QTest::newRow("not base64") << u"not*base64=="_qs;
        // 31, 32 and 33 bytes all give 44 Base64 characters, differing just in padding: two, one
        // and no "=". The length of the text therefore proves nothing; the decoded size has to be
        // checked.
        QTest::newRow("31 bytes") << QString::fromLatin1(QByteArray(31, 'k').toBase64());
        QTest::newRow("33 bytes") << QString::fromLatin1(QByteArray(33, 'k').toBase64());
        QTest::newRow("empty") << QString();
    }

    void invalidPublicKeySendsNothing()
    {
        QFETCH(QString, key);
        m_server.addRepository("acme/tools");
        // The key is handed over directly, without fetchPublicKey, so the recording is empty at
        // this point and any request in it would come from putSecret.
        const auto outcome = runToEnd(client().putSecret(u"acme/tools"_qs, SecretTarget::actions, QString(), u"X"_qs,
                                                         u"v"_qs, RepositoryPublicKey{u"1"_qs, key}));
        const auto error = errorAs<SealedBoxError>(outcome.error);
        QVERIFY(error);
        QCOMPARE(errorText(outcome.error), u"La clave pública del repositorio no es válida."_qs);
        // The key has to be rejected before anything is sent, so a bad key leaves no trace on the
        // server.
        QCOMPARE(m_server.requestCount(), size_t(0));
    }

    // ---- Settings ----------------------------------------------------------

    void applySettings_data()
    {
        // The three merge flags are sent whatever their value. Policy and branch deletion are left
        // out when absent, but a present false is sent: the first row has three fields, the second
        // has five.
        QTest::addColumn<RepositorySettings>("settings");
        QTest::addColumn<json>("body");
        using P = PullRequestCreationPolicy;
        QTest::newRow("only the three flags")
                << settings({}, true, false, true, {})
                << json{{"allow_merge_commit", true}, {"allow_squash_merge", false}, {"allow_rebase_merge", true}};
        QTest::newRow("everything") << settings(P::collaboratorsOnly, false, true, false, false)
                                    << json{{"allow_merge_commit", false},
                                            {"allow_squash_merge", true},
                                            {"allow_rebase_merge", false},
                                            {"pull_request_creation_policy", "collaborators_only"},
                                            {"delete_branch_on_merge", false}};
        QTest::newRow("policy all") << settings(P::all, true, true, true, true)
                                    << json{{"allow_merge_commit", true},
                                            {"allow_squash_merge", true},
                                            {"allow_rebase_merge", true},
                                            {"pull_request_creation_policy", "all"},
                                            {"delete_branch_on_merge", true}};
    }

    void applySettings()
    {
        // The macro creates a local variable with the column's name, which hides the helper
        // function settings() in this test.
        QFETCH(RepositorySettings, settings);
        QFETCH(json, body);
        m_server.addRepository("acme/tools");
        const auto outcome = runToEnd(client().applySettings(u"acme/tools"_qs, settings));
        QVERIFY2(outcome.done, qPrintable(errorText(outcome.error)));
        const auto sent = m_server.requests();
        QCOMPARE(rawPaths(sent), Texts{"PATCH /repos/acme/tools"});
        // Compared as JSON values, so the order of the fields in the body does not matter, but a
        // missing or an additional field does.
        QCOMPARE(sent[0].jsonBody(), body);
    }

    void updateSettingsSendsOnlyChanges_data()
    {
        // "loaded" is what the server last reported and "edited" what the user wants; the body
        // holds just the fields in which they differ.
        QTest::addColumn<RepositorySettings>("loaded");
        QTest::addColumn<RepositorySettings>("edited");
        QTest::addColumn<json>("body"); // null: no request
        using P = PullRequestCreationPolicy;
        const RepositorySettings base = settings(P::all, true, true, true, true);
        QTest::newRow("nothing changed") << base << base << json();
        // An absent value in "edited" means that the user said nothing about it. Although "loaded"
        // has values there, this is no change and nothing is sent.
        QTest::newRow("absent edits never clear") << base << settings({}, true, true, true, {}) << json();
        // The opposite case: the loaded value is unknown and the edited one is false. Unknown is
        // not the same as false, so the flag has to be sent.
        QTest::newRow("delete flag from absent to false")
                << settings(P::all, true, true, true, {}) << settings(P::all, true, true, true, false)
                << json{{"delete_branch_on_merge", false}};
        QTest::newRow("squash off") << base << settings(P::all, true, false, true, true)
                                    << json{{"allow_squash_merge", false}};
        QTest::newRow("policy from absent")
                << settings({}, true, true, true, true) << base << json{{"pull_request_creation_policy", "all"}};
        QTest::newRow("policy and merge")
                << base << settings(P::collaboratorsOnly, false, true, true, true)
                << json{{"pull_request_creation_policy", "collaborators_only"}, {"allow_merge_commit", false}};
    }

    void updateSettingsSendsOnlyChanges()
    {
        QFETCH(RepositorySettings, loaded);
        QFETCH(RepositorySettings, edited);
        QFETCH(json, body);
        m_server.addRepository("acme/tools");
        const auto outcome = runToEnd(client().updateSettings(u"acme/tools"_qs, loaded, edited));
        QVERIFY2(outcome.done, qPrintable(errorText(outcome.error)));
        const auto sent = m_server.requests();
        // A default-constructed json is null and marks the rows without a request. The call still
        // has to finish successfully, which was checked above.
        if (body.is_null()) {
            QCOMPARE(sent.size(), size_t(0));
            return;
        }
        QCOMPARE(rawPaths(sent), Texts{"PATCH /repos/acme/tools"});
        QCOMPARE(sent[0].jsonBody(), body);
    }

    // ---- Pages -------------------------------------------------------------

    void fetchPages_data()
    {
        // "expected" matters just when "present" is true; the empty settings in the first row are
        // a filler.
        QTest::addColumn<OptionalPages>("site");
        QTest::addColumn<bool>("present");
        QTest::addColumn<PagesSettings>("expected");
        QTest::newRow("no site") << OptionalPages() << false << PagesSettings{};
        QTest::newRow("legacy from docs") << OptionalPages(
                PagesState{"legacy", std::string("gh-pages"), "/docs", {}, "https://acme.github.io/tools/"})
                                          << true
                                          << PagesSettings{PagesBuildType::legacy, u"gh-pages"_qs, u"/docs"_qs,
                                                           QUrl(u"https://acme.github.io/tools/"_qs)};
        // Workflow sites may have no source. The branch then reads as empty and the path as "/",
        // so the caller needs no separate case for it.
        QTest::newRow("workflow without source")
                << OptionalPages(PagesState{"workflow", std::nullopt, "/", {}, "https://acme.github.io/tools/"}) << true
                << PagesSettings{PagesBuildType::workflow, QString(), u"/"_qs,
                                 QUrl(u"https://acme.github.io/tools/"_qs)};
    }

    void fetchPages()
    {
        QFETCH(OptionalPages, site);
        QFETCH(bool, present);
        QFETCH(PagesSettings, expected);
        m_server.addRepository("acme/tools");
        m_server.setPages("acme/tools", site);
        const auto outcome = runToEnd(client().fetchPages(u"acme/tools"_qs));
        QVERIFY2(outcome.value, qPrintable(errorText(outcome.error)));
        // There are two optionals: the outer one says that the call succeeded, the inner one that
        // a site exists. A repository without a site is a successful answer with an empty inner
        // value, not an error.
        QCOMPARE(outcome.value->has_value(), present);
        if (present)
            QCOMPARE(**outcome.value, expected);
    }

    void fetchPagesOddAnswers()
    {
        m_server.addRepository("acme/tools");
        // Unknown build type reads as legacy; no source gives "" and "/".
        m_server.injectStatus("GET", "/repos/acme/tools/pages", 200, std::string(R"({"build_type":"other"})"), 1);
        // The final argument 1 of each injection limits it to one request, so the next injection
        // in this test is the one that answers the next call. The answer here has no address
        // either, which gives an absent URL.
        const auto odd = runToEnd(client().fetchPages(u"acme/tools"_qs));
        QVERIFY2(odd.value && odd.value->has_value(), qPrintable(errorText(odd.error)));
        QCOMPARE(**odd.value, (PagesSettings{PagesBuildType::legacy, QString(), u"/"_qs, std::nullopt}));

        // An address that is present but unusable is a decoding error, in contrast to the missing
        // one above.
        m_server.injectStatus("GET", "/repos/acme/tools/pages", 200, std::string(R"({"html_url":"not an address"})"),
                              1);
        QVERIFY(errorAs<DecodingError>(runToEnd(client().fetchPages(u"acme/tools"_qs)).error));

        m_server.injectStatus("GET", "/repos/acme/tools/pages", 500, std::nullopt, 1);
        // Just a missing site reads as absent; a server failure has to come through with its
        // status code.
        QCOMPARE(errorAs<GitHubError>(runToEnd(client().fetchPages(u"acme/tools"_qs)).error)->statusCode(), 500);
    }

    // The preset's Pages step: which branch is checked, where a missing one
    // comes from, and whether the site is created or updated.
    void applyPages_data()
    {
        QTest::addColumn<PagesSettings>("pages");
        QTest::addColumn<std::string>("defaultBranch");
        QTest::addColumn<bool>("hasMain");
        QTest::addColumn<bool>("hasSite");
        QTest::addColumn<std::string>("createdFrom"); // "" when no branch is created
        QTest::addColumn<json>("pagesBody");

        // Fills in the build type and leaves the address empty, since a row differs from the next
        // in branch and path.
        const auto legacy = [](const char *branch, const char *path) {
            return PagesSettings{PagesBuildType::legacy, QString::fromUtf8(branch), QString::fromUtf8(path), {}};
        };
        // The blank and the tab around the name have to go before the branch is looked up, created
        // and published: " gh-pages\t" becomes "gh-pages" in each of these places.
        QTest::newRow("blanks trimmed, created from main")
                << legacy(" gh-pages\t", "/docs") << std::string("main") << true << false << std::string("main")
                << json{{"build_type", "legacy"}, {"source", {{"branch", "gh-pages"}, {"path", "/docs"}}}};
        // With no branch given, the default branch is published. It already exists, so no
        // reference is created, and since a site exists the settings go out as an update.
        QTest::newRow("empty branch publishes the default branch")
                << legacy("", "/") << std::string("trunk") << false << true << std::string()
                << json{{"build_type", "legacy"}, {"source", {{"branch", "trunk"}, {"path", "/"}}}};
        // The base for a new branch is main when there is one, otherwise the default branch, here
        // trunk.
        QTest::newRow("no main: created from the default branch")
                << legacy("gh-pages", "/") << std::string("trunk") << false << false << std::string("trunk")
                << json{{"build_type", "legacy"}, {"source", {{"branch", "gh-pages"}, {"path", "/"}}}};
        // A workflow build has no source: branch and path are ignored, no branch is created, and
        // the body holds the build type alone.
        QTest::newRow("workflow creates")
                << PagesSettings{PagesBuildType::workflow, u"ignored"_qs, u"/docs"_qs, {}} << std::string("main")
                << true << false << std::string() << json{{"build_type", "workflow"}};
        QTest::newRow("workflow updates")
                << PagesSettings{PagesBuildType::workflow, QString(), u"/"_qs, {}} << std::string("main") << true
                << true << std::string() << json{{"build_type", "workflow"}};
    }

    void applyPages()
    {
        QFETCH(PagesSettings, pages);
        QFETCH(std::string, defaultBranch);
        QFETCH(bool, hasMain);
        QFETCH(bool, hasSite);
        QFETCH(std::string, createdFrom);
        QFETCH(json, pagesBody);

        RepositoryOptions options;
        options.defaultBranch = defaultBranch;
        m_server.addRepository("acme/tools", options);
        // The repository comes with its default branch, so main is added separately just when the
        // default has another name.
        if (hasMain && defaultBranch != "main")
            m_server.addBranch("acme/tools", "main");
        if (hasSite)
            m_server.setPages("acme/tools", PagesState{});
        // Taken before the call, so the new branch is compared with the commit its base had at
        // that moment.
        const auto heads = m_server.branches("acme/tools");

        const auto outcome = runToEnd(client().applyPages(u"acme/tools"_qs, pages));
        QVERIFY2(outcome.done, qPrintable(errorText(outcome.error)));

        const auto created = requests("POST", "/repos/acme/tools/git/refs");
        if (createdFrom.empty()) {
            QCOMPARE(created.size(), size_t(0));
        } else {
            QCOMPARE(created.size(), size_t(1));
            // The new reference needs its full name, refs/heads/ included, and the commit of the
            // expected base branch.
            QCOMPARE(created[0].jsonBody(), (json{{"ref", "refs/heads/gh-pages"}, {"sha", heads.at(createdFrom)}}));
            QCOMPARE(m_server.branchHead("acme/tools", "gh-pages"), std::optional(heads.at(createdFrom)));
        }
        // An existing site has to be updated with PUT and a missing one created with POST. Exactly
        // one such request is expected.
        const auto written = requests(hasSite ? "PUT" : "POST", "/repos/acme/tools/pages");
        QCOMPARE(written.size(), size_t(1));
        QCOMPARE(written[0].jsonBody(), pagesBody);
    }

    // Every reference query answers 404: the branch cannot be made, and no
    // Pages request goes out.
    void missingBaseBranchSendsNoPagesRequest()
    {
        RepositoryOptions options;
        options.defaultBranch = "trunk";
        m_server.addRepository("acme/tools", options);
        // Has no use count, so it answers the queries for gh-pages, main and trunk alike.
        m_server.injectStatus("GET", "/repos/acme/tools/git/ref/heads/*", 404);

        const auto outcome = runToEnd(client().applyPages(
                u"acme/tools"_qs, PagesSettings{PagesBuildType::legacy, u"gh-pages"_qs, u"/"_qs, {}}));
        const auto error = errorAs<MissingBaseBranchError>(outcome.error);
        QVERIFY2(error, qPrintable(errorText(outcome.error)));
        // The text names the branch that was wanted and the last base that was tried, trunk, not
        // main.
        QCOMPARE(error->errorDescription(),
                 u"La rama gh-pages no existe y no se puede crear: la rama trunk no tiene commits."_qs);
        // The order of the lookups is fixed: existing site, wanted branch, main, then the
        // repository to learn its default branch, and that branch at last. The list ends there,
        // which proves that nothing was written.
        QCOMPARE(rawPaths(m_server.requests()),
                 (Texts{"GET /repos/acme/tools/pages", "GET /repos/acme/tools/git/ref/heads/gh-pages",
                        "GET /repos/acme/tools/git/ref/heads/main", "GET /repos/acme/tools",
                        "GET /repos/acme/tools/git/ref/heads/trunk"}));
    }

    void branchHeadOfNestedBranch()
    {
        m_server.addRepository("acme/tools");
        const std::string sha = m_server.addBranch("acme/tools", "feature/login");
        // Empty segments are dropped, so "/feature//login" asks for feature/login. The slash
        // between the parts stays a path separator and is not escaped.
        const auto head = runToEnd(client().branchHeadSHA(u"acme/tools"_qs, u"/feature//login"_qs));
        // The outer optional stands for the finished call and the inner one for the head. A
        // missing branch, checked next, is a successful call with an empty head.
        QCOMPARE(head.value, std::optional<OptionalText>(qs(sha)));
        QCOMPARE(m_server.requests()[0].rawPath, std::string("/repos/acme/tools/git/ref/heads/feature/login"));

        const auto missing = runToEnd(client().branchHeadSHA(u"acme/tools"_qs, u"nope"_qs));
        QCOMPARE(missing.value, std::optional<OptionalText>(OptionalText()));

        // Just a 404 may be read as a missing branch. A 403 has to stay an error, or a lack of
        // permission would look like a branch that is free to create.
        m_server.injectStatus("GET", "/repos/acme/tools/git/ref/*", 403, std::nullopt, 1);
        QVERIFY(errorAs<GitHubError>(runToEnd(client().branchHeadSHA(u"acme/tools"_qs, u"x"_qs)).error));
    }

    // ---- Branches, merge, empty commit -------------------------------------

    void listBranchesPaging_data()
    {
        // The paging rule is the same as for the catalogue: 98 + 1 = 99 ends with one short page,
        // 99 + 1 = 100 needs a second, empty one, and 250 gives pages of 100, 100 and 50.
        QTest::addColumn<int>("extra"); // besides "main"
        QTest::addColumn<int>("expectedRequests");
        QTest::newRow("99 in all") << 98 << 1;
        QTest::newRow("100 in all") << 99 << 2;
        QTest::newRow("250 in all") << 249 << 3;
    }

    void listBranchesPaging()
    {
        QFETCH(int, extra);
        QFETCH(int, expectedRequests);
        m_server.addRepository("acme/tools");
        m_server.addBranches("acme/tools", extra);
        const auto outcome = runToEnd(client().listBranches(u"acme/tools"_qs));
        QVERIFY2(outcome.value, qPrintable(errorText(outcome.error)));
        // The repository already has main, so the list is one longer than the number of branches
        // added.
        QCOMPARE(outcome.value->size(), extra + 1);
        const auto sent = m_server.requests();
        QCOMPARE(int(sent.size()), expectedRequests);
        for (int i = 0; i < expectedRequests; ++i)
            QCOMPARE(sent[i].rawTarget, "/repos/acme/tools/branches?per_page=100&page=" + std::to_string(i + 1));
    }

    void listBranchesOrder()
    {
        // Case is ignored when sorting: by character codes "Beta" and "Zeta" would both come
        // before "alpha". main comes with the repository and has to take its place among the
        // others.
        m_server.addRepository("acme/tools");
        for (const char *name : {"Zeta", "alpha", "feature/b", "Beta"})
            m_server.addBranch("acme/tools", name);
        const auto outcome = runToEnd(client().listBranches(u"acme/tools"_qs));
        QCOMPARE(outcome.value,
                 std::optional(QStringList{u"alpha"_qs, u"Beta"_qs, u"feature/b"_qs, u"main"_qs, u"Zeta"_qs}));
    }

    void mergeBranch()
    {
        m_server.addRepository("acme/tools");
        m_server.addBranch("acme/tools", "feature");
        // Kept so that the merge can be shown to have moved main.
        const std::string mainHead = *m_server.branchHead("acme/tools", "main");

        const auto merged = runToEnd(client().mergeBranch(u"acme/tools"_qs, u"feature"_qs, u"main"_qs));
        QVERIFY2(merged.value, qPrintable(errorText(merged.error)));
        QCOMPARE(merged.value->kind, BranchMergeResult::Kind::merged);
        const std::string newHead = *m_server.branchHead("acme/tools", "main");
        QVERIFY(newHead != mainHead);
        QCOMPARE(merged.value->commit->sha, qs(newHead));
        QVERIFY(merged.value->commit->htmlURL.has_value());
        // mergeBranch takes the source first and the target second, so "feature", "main" becomes
        // head "feature" and base "main". Swapping them would merge in the wrong direction without
        // any error here at the call.
        QCOMPARE(m_server.requests()[0].jsonBody(), (json{{"base", "main"}, {"head", "feature"}}));

        // main already contains feature after the first merge. The repeated call succeeds with its
        // own kind of result instead of a commit.
        const auto again = runToEnd(client().mergeBranch(u"acme/tools"_qs, u"feature"_qs, u"main"_qs));
        QCOMPARE(again.value, std::optional(BranchMergeResult::upToDate()));

        // Set after the two successful merges. Note the order of the arguments: here the base
        // comes first, the reverse of mergeBranch.
        m_server.setMergeConflict("acme/tools", "main", "feature");
        const auto conflict = runToEnd(client().mergeBranch(u"acme/tools"_qs, u"feature"_qs, u"main"_qs));
        const auto error = errorAs<MergeConflictError>(conflict.error);
        QVERIFY(error);
        QCOMPARE(error->errorDescription(),
                 u"No se puede hacer el pull: «feature» tiene cambios en conflicto con «main». No se ha modificado "
                 "nada; resuelve los conflictos en local y vuelve a intentarlo."_qs);

        // An unknown source branch is an ordinary 404 and must not be taken for a conflict.
        QCOMPARE(errorAs<GitHubError>(runToEnd(client().mergeBranch(u"acme/tools"_qs, u"nope"_qs, u"main"_qs)).error)
                         ->statusCode(),
                 404);
    }

    void mergeAnswerShapes()
    {
        m_server.addRepository("acme/tools");
        // The sha alone makes a valid answer and the address may be missing. The second injection
        // has the address without the sha, and that has to fail to decode. Each is limited to one
        // request so that the second call gets the second answer.
        m_server.injectStatus("POST", "/repos/acme/tools/merges", 201, std::string(R"({"sha":"abc"})"), 1);
        QCOMPARE(runToEnd(client().mergeBranch(u"acme/tools"_qs, u"a"_qs, u"b"_qs)).value,
                 std::optional(BranchMergeResult::merged(CreatedCommit{u"abc"_qs, std::nullopt})));
        m_server.injectStatus("POST", "/repos/acme/tools/merges", 201, json{{"html_url", "https://example.com"}}.dump(),
                              1);
        QVERIFY(errorAs<DecodingError>(runToEnd(client().mergeBranch(u"acme/tools"_qs, u"a"_qs, u"b"_qs)).error));
    }

    void emptyCommitOnNestedBranch()
    {
        m_server.addRepository("acme/tools");
        const std::string parent = m_server.addBranch("acme/tools", "feature/x");
        // Remembered because an empty commit is one whose tree equals its parent's; the comparison
        // below relies on it.
        const std::string parentTree = m_server.commit("acme/tools", parent)->treeSHA;
        // Line breaks and non-ASCII characters have to reach the commit unchanged.
        const QString message = u"Re-run «CI»\n\nañadido"_qs;

        const auto outcome = runToEnd(client().createEmptyCommit(u"acme/tools"_qs, u"feature/x"_qs, message));
        QVERIFY2(outcome.value, qPrintable(errorText(outcome.error)));

        const std::string head = *m_server.branchHead("acme/tools", "feature/x");
        QCOMPARE(outcome.value->sha, qs(head));
        QVERIFY(outcome.value->htmlURL.has_value());
        const auto created = m_server.commit("acme/tools", head);
        QCOMPARE(created->parents, Texts{parent});
        QCOMPARE(created->treeSHA, parentTree);
        QCOMPARE(created->message, message.toStdString());

        const auto sent = m_server.requests();
        // Each step needs the one before: the branch gives the parent's sha, that commit gives the
        // tree, both go into the new commit, and its sha is what the branch is moved to. The slash
        // in feature/x stays unescaped in both reference paths.
        QCOMPARE(rawPaths(sent),
                 (Texts{"GET /repos/acme/tools/git/ref/heads/feature/x", "GET /repos/acme/tools/git/commits/" + parent,
                        "POST /repos/acme/tools/git/commits", "PATCH /repos/acme/tools/git/refs/heads/feature/x"}));
        // The inner braces around the parent make a JSON array with one entry, the form in which
        // parents are sent.
        QCOMPARE(sent[2].jsonBody(),
                 (json{{"message", message.toStdString()}, {"tree", parentTree}, {"parents", {parent}}}));
        // With force set to false GitHub refuses the update if the branch no longer leads to the
        // parent, so commits pushed in between are not lost.
        QCOMPARE(sent[3].jsonBody(), (json{{"sha", head}, {"force", false}}));
    }

    void emptyCommitOnMissingBranch()
    {
        m_server.addRepository("acme/tools");
        // A missing branch has to stop the call after the first lookup, before any commit is
        // created.
        const auto outcome = runToEnd(client().createEmptyCommit(u"acme/tools"_qs, u"nope"_qs, u"m"_qs));
        const auto error = errorAs<GitHubError>(outcome.error);
        QVERIFY(error);
        QCOMPARE(error->statusCode(), 404);
        // The text is the client's own and names the branch; it replaces the general wording for a
        // 404.
        QCOMPARE(error->message(), u"La rama nope no existe"_qs);
        QCOMPARE(m_server.requestCount(), size_t(1));
    }

    void emptyCommitWhenBranchMoved()
    {
        m_server.addRepository("acme/tools");
        m_server.addBranch("acme/tools", "work");
        // Stands for someone pushing between the lookup and the update. Just the PATCH is
        // injected, so the steps before it run normally against the server.
        m_server.injectStatus("PATCH", "/repos/acme/tools/git/refs/heads/work", 422,
                              std::string(R"({"message":"Update is not a fast forward"})"));
        const auto outcome = runToEnd(client().createEmptyCommit(u"acme/tools"_qs, u"work"_qs, u"m"_qs));
        // The refusal is passed on with GitHub's message, so the call neither tries again nor
        // forces the update.
        QCOMPARE(errorText(outcome.error), u"GitHub respondió 422: Update is not a fast forward"_qs);
    }
};

// Supplies main(), which creates the application object and runs the private slots. The include
// after it brings in the generated meta-object code, which needs the complete class and so has to
// follow it.
QTEST_MAIN(GitHubOperationsTest)
#include "tst_githuboperations.moc"
