// The request pipeline: addresses as they arrive on the wire, headers and
// bodies, the error texts, transport failures, redirects and dot segments.

#include "githubtesting.h"

#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

using namespace talvora;
using namespace talvora::test;
using namespace std::chrono_literals;

using QueryItems = QList<std::pair<QString, QString>>;
using OptionalBody = std::optional<nlohmann::json>;
using OptionalText = std::optional<std::string>;
using Texts = std::vector<std::string>;
// Test data columns travel through QVariant, so a type outside Qt's own has to be declared as a
// metatype before addColumn and QFETCH can carry it.
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(OptionalBody)
Q_DECLARE_METATYPE(OptionalText)
Q_DECLARE_METATYPE(Texts)
using HeaderPairs = std::vector<std::pair<std::string, std::string>>;
// The alias keeps the comma inside std::pair away from the macro, which would otherwise take it as
// the start of a second argument. The local Headers aliases further down name this same type, so
// this declaration covers them too.
Q_DECLARE_METATYPE(HeaderPairs)

namespace {

// A second HTTP server on 127.0.0.1 for redirects, recording what reached it.
class RedirectServer
{
public:
    // Takes the full address that /elsewhere will point to. By the time the constructor returns,
    // the port is known and the server is answering.
    explicit RedirectServer(std::string crossOriginTarget)
    {
        // The target is an absolute address on another port, and a different port already makes it
        // a different origin.
        m_server.Get("/elsewhere",
                     [target = std::move(crossOriginTarget)](const httplib::Request &, httplib::Response &res) {
                         res.set_redirect(target, 302);
                     });
        // A relative target resolves against this server itself, so the redirect stays within the
        // origin and ends at the /user route below.
        m_server.Get("/moved",
                     [](const httplib::Request &, httplib::Response &res) { res.set_redirect("/user", 301); });
        // Runs on a thread of the HTTP server, not on the test's thread, hence the lock around the
        // shared list. A request without the header adds an empty string, so the list has one
        // entry for each request to /user.
        m_server.Get("/user", [this](const httplib::Request &req, httplib::Response &res) {
            {
                std::lock_guard lock(m_mutex);
                m_authorizations.push_back(req.get_header_value("Authorization"));
            }
            res.set_content(R"({"login":"moved-user"})", "application/json");
        });
        // Binding happens before the thread starts: the system picks a free port, and baseURL()
        // can use it as soon as construction ends.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        // listen_after_bind blocks until the server is stopped, so it needs a thread of its own.
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // Waits for the accept loop to run. Without it, a short-lived object could call stop()
        // before there is a running server to stop, and the join in the destructor might not
        // return.
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // stop() makes listen_after_bind return, which lets join() finish. The order matters, and the
    // join cannot be dropped: destroying a std::thread that is still joinable terminates the
    // process.
    ~RedirectServer()
    {
        m_server.stop();
        m_thread.join();
    }

    [[nodiscard]] QString baseURL() const { return u"http://127.0.0.1:%1"_qs.arg(m_port); }
    // Returns a copy made under the lock, so the caller can inspect it while the server goes on
    // recording.
    [[nodiscard]] std::vector<std::string> authorizations() const
    {
        std::lock_guard lock(m_mutex);
        return m_authorizations;
    }

private:
    httplib::Server m_server;
    // Written once, before the thread exists, and only read afterwards, so it needs no lock.
    int m_port = 0;
    std::thread m_thread;
    // Mutable so that the const getter can lock it.
    mutable std::mutex m_mutex;
    // Guarded by m_mutex. Both are destroyed before m_thread because they are declared after it;
    // the join in the destructor body is what keeps handlers from touching them by then.
    std::vector<std::string> m_authorizations;
};

} // namespace

// Runs GitHubClient against a local HTTP server and compares both sides: what the server recorded
// and what the client returned or failed with. Qt Test calls each private slot as a test, feeding
// it the rows of the slot with the same name plus _data. initTestCase starts the server once, and
// init empties its state before every test and every row, so request counts start at zero. Tests
// end a request with runToEnd and pick the expected error type out of the outcome with errorAs.
// Redirects need a second origin, which RedirectServer provides.
class GitHubPipelineTest : public QObject
{
    Q_OBJECT

private:
    // One server for the whole run; its repositories, injections and request record are shared
    // state that init resets.
    TestGitHubServer m_server;
    // Shared by the clients of all tests, which receive it as a pointer.
    QNetworkAccessManager m_network;

    // Builds a new client for each call, aimed at m_server. Only the timeout test passes a value
    // of its own.
    GitHubClient client(std::chrono::milliseconds timeout = GitHubClient::defaultTransferTimeout)
    {
        return clientFor(m_server, &m_network, timeout);
    }

private Q_SLOTS:
    void initTestCase() { m_server.start(); }

    // Called before each data row as well as before each test function. Tests that expect exactly
    // one request, or none, depend on this.
    void init()
    {
        m_server.clearRepositories();
        m_server.clearInjections();
        m_server.clearRequests();
        m_server.setLatency(0ms);
        // Has to follow clearRepositories. Tests that need an existing repository, or its public
        // key, count on acme/tools being there.
        m_server.addRepository("acme/tools");
    }

    // ---- Addresses -------------------------------------------------------

    void makeURL_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QStringList>("segments");
        QTest::addColumn<QueryItems>("query");
        QTest::addColumn<QByteArray>("expected");

        const QueryItems none;
        QTest::newRow("enterprise base, blank in a segment")
                << u"https://ghe.example.com/api/v3"_qs
                << QStringList{u"repos"_qs, u"acme"_qs, u"tools"_qs, u"environments"_qs, u"staging env"_qs} << none
                << QByteArray("https://ghe.example.com/api/v3/repos/acme/tools/environments/staging%20env");
        // The slash that ends the base and the one that joins the segment must merge: the result
        // is /api/v3/user, not /api/v3//user.
        QTest::newRow("enterprise base with trailing slash")
                << u"https://ghe.example.com/api/v3/"_qs << QStringList{u"user"_qs} << none
                << QByteArray("https://ghe.example.com/api/v3/user");
        QTest::newRow("public base without path") << u"https://api.github.com"_qs << QStringList{u"user"_qs} << none
                                                  << QByteArray("https://api.github.com/user");
        QTest::newRow("public base with slash") << u"https://api.github.com/"_qs << QStringList{u"user"_qs} << none
                                                << QByteArray("https://api.github.com/user");
        // Each segment is encoded on its own, so a delimiter inside it cannot change the structure
        // of the address: / becomes %2F, ? becomes %3F, # becomes %23, % becomes %25 and the blank
        // %20.
        QTest::newRow("delimiters inside one segment") << u"https://h"_qs << QStringList{u"a/b?c#d%e f"_qs} << none
                                                       << QByteArray("https://h/a%2Fb%3Fc%23d%25e%20f");
        // These characters are legal in a path segment, so encoding them would only change the
        // bytes sent.
        QTest::newRow("kept as they are") << u"https://h"_qs << QStringList{u"x@y:z+w-._~!$&'()*,="_qs} << none
                                          << QByteArray("https://h/x@y:z+w-._~!$&'()*,=");
        // ñ is U+00F1, in UTF-8 the bytes C3 B1, and ú is U+00FA, the bytes C3 BA; each byte gets
        // its own percent code.
        QTest::newRow("non-ASCII as UTF-8 bytes")
                << u"https://h"_qs << QStringList{u"ñandú"_qs} << none << QByteArray("https://h/%C3%B1and%C3%BA");
        // The query is a list of pairs and not a map, so the order given is the order in the
        // address. Commas inside a value stay readable instead of turning into %2C.
        QTest::newRow("query in order, comma kept")
                << u"https://h"_qs << QStringList{u"user"_qs, u"repos"_qs}
                << QueryItems{{u"per_page"_qs, u"100"_qs},
                              {u"page"_qs, u"2"_qs},
                              {u"sort"_qs, u"full_name"_qs},
                              {u"affiliation"_qs, u"owner,collaborator,organization_member"_qs}}
                << QByteArray("https://h/user/repos?per_page=100&page=2&sort=full_name"
                              "&affiliation=owner,collaborator,organization_member");
    }

    void makeURL()
    {
        QFETCH(QString, base);
        QFETCH(QStringList, segments);
        QFETCH(QueryItems, query);
        QFETCH(QByteArray, expected);
        const GitHubClient client(QUrl(base), u"t"_qs, &m_network);
        // toEncoded gives the bytes as they would be sent. QUrl's default toString decodes some of
        // them for display and could hide an encoding mistake.
        QCOMPARE(client.makeURL(segments, query).toEncoded(), expected);
    }

    void repositoryPath_data()
    {
        QTest::addColumn<QString>("repository");
        QTest::addColumn<QStringList>("segments");
        QTest::newRow("owner/name") << u"acme/tools"_qs << QStringList{u"repos"_qs, u"acme"_qs, u"tools"_qs};
        // Only the first slash after the owner separates. The rest is a single name, so its slash
        // is later encoded as %2F instead of opening a new path level.
        QTest::newRow("name with slash") << u"acme/a/b"_qs << QStringList{u"repos"_qs, u"acme"_qs, u"a/b"_qs};
        QTest::newRow("owner only") << u"acme"_qs << QStringList{u"repos"_qs, u"acme"_qs};
        // Slashes before the owner are dropped, however many there are, so no empty owner segment
        // appears.
        QTest::newRow("leading slashes skipped")
                << u"//acme/tools"_qs << QStringList{u"repos"_qs, u"acme"_qs, u"tools"_qs};
        QTest::newRow("trailing slash") << u"acme/"_qs << QStringList{u"repos"_qs, u"acme"_qs};
        // After the owner just one slash is consumed: acme//tools gives the owner acme and the
        // name /tools.
        QTest::newRow("double slash stays in the name")
                << u"acme//tools"_qs << QStringList{u"repos"_qs, u"acme"_qs, u"/tools"_qs};
        // With no owner and no name, only the fixed first segment remains; no empty segments are
        // added.
        QTest::newRow("empty") << QString() << QStringList{u"repos"_qs};
    }

    void repositoryPath()
    {
        QFETCH(QString, repository);
        QFETCH(QStringList, segments);
        QCOMPARE(GitHubClient::repositoryPath(repository), segments);
    }

    // What the server receives is what makeURL encoded: Qt must neither
    // decode %2F into a path level nor re-encode anything.
    void addressOnTheWire_data()
    {
        QTest::addColumn<bool>("trailingSlash");
        QTest::addColumn<QStringList>("segments");
        QTest::addColumn<std::string>("rawPath");
        QTest::addColumn<Texts>("decoded");

        for (const bool slash : {false, true}) {
            // Row names must tell the two passes apart, since each case runs once with a plain
            // base and once with a base ending in a slash, expecting the same path.
            const char *suffix = slash ? " (base with slash)" : "";
            QTest::addRow("plain%s", suffix)
                    << slash << QStringList{u"repos"_qs, u"acme"_qs, u"tools"_qs} << std::string("/repos/acme/tools")
                    << std::vector<std::string>{"repos", "acme", "tools"};
            QTest::addRow("delimiters%s", suffix)
                    << slash << QStringList{u"x"_qs, u"a/b?c#d%e f"_qs} << std::string("/x/a%2Fb%3Fc%23d%25e%20f")
                    << std::vector<std::string>{"x", "a/b?c#d%e f"};
            QTest::addRow("kept characters%s", suffix)
                    << slash << QStringList{u"x"_qs, u"m@n:o+p"_qs} << std::string("/x/m@n:o+p")
                    << std::vector<std::string>{"x", "m@n:o+p"};
            // The text %2F must arrive as text. Its percent sign is encoded, giving %252F, so one
            // round of decoding returns %2F and not a slash.
            QTest::addRow("encoded-looking text%s", suffix)
                    << slash << QStringList{u"x"_qs, u"%2F"_qs} << std::string("/x/%252F")
                    << std::vector<std::string>{"x", "%2F"};
        }
    }

    void addressOnTheWire()
    {
        QFETCH(bool, trailingSlash);
        QFETCH(QStringList, segments);
        QFETCH(std::string, rawPath);
        QFETCH(Texts, decoded);

        QString base = qs(m_server.baseURL());
        // The token and server stay the same; only the base gains a slash, which must not show up
        // as a doubled slash in rawPath.
        if (trailingSlash)
            base += u'/';
        const GitHubClient client(QUrl(base), qs(m_server.token()), &m_network);
        (void)runToEnd(client.send("GET", client.makeURL(segments)));

        const auto requests = m_server.requests();
        // The count is compared before indexing, because QCOMPARE leaves the function on failure
        // and so protects requests[0].
        QCOMPARE(requests.size(), size_t(1));
        QCOMPARE(requests[0].rawPath, rawPath);
        // The decoded view shows that the server splits the path where the client meant it to, and
        // not inside a segment.
        QCOMPARE(requests[0].segments, decoded);
    }

    // A repository typed as acme/.. (or a name "." anywhere) would be read by
    // servers as a step up the path: it must never be sent at all.
    void dotSegmentsNeverSent_data()
    {
        QTest::addColumn<QString>("repository");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("secret");
        // The piece that the error text is expected to quote, which differs by row since any part
        // of the path may be the offending one.
        QTest::addColumn<QString>("segment");
        QTest::newRow("repository acme/..") << u"acme/.."_qs << u"prod"_qs << u"TOKEN"_qs << u".."_qs;
        QTest::newRow("repository acme/.") << u"acme/."_qs << u"prod"_qs << u"TOKEN"_qs << u"."_qs;
        QTest::newRow("owner ..") << u"../tools"_qs << u"prod"_qs << u"TOKEN"_qs << u".."_qs;
        QTest::newRow("environment ..") << u"acme/tools"_qs << u".."_qs << u"TOKEN"_qs << u".."_qs;
        QTest::newRow("secret name ..") << u"acme/tools"_qs << u"prod"_qs << u".."_qs << u".."_qs;
    }

    void dotSegmentsNeverSent()
    {
        QFETCH(QString, repository);
        QFETCH(QString, environment);
        QFETCH(QString, secret);
        QFETCH(QString, segment);

        // The key belongs to acme/tools in all rows and is a real one, so that the dot segment is
        // the only thing left for putSecret to object to.
        const RepositoryPublicKey key{qs(m_server.publicKeyID("acme/tools", SecretDestination::Actions)),
                                      qs(m_server.publicKeyBase64("acme/tools", SecretDestination::Actions))};
        const auto outcome = runToEnd(
                client().putSecret(repository, SecretTarget::environment, environment, secret, u"value"_qs, key));
        const auto error = errorAs<GitHubError>(outcome.error);
        QVERIFY(error);
        // Status 0 marks an error raised without any answer from the server.
        QCOMPARE(error->statusCode(), 0);
        QCOMPARE(error->errorDescription(), u"GitHub respondió 0: «"_qs + segment + u"» no es un nombre válido."_qs);
        // The refusal comes before the network: a request that was sent and then rejected would
        // leave a count of 1.
        QCOMPARE(m_server.requestCount(), size_t(0));

        // Rows whose bad part is the environment or the secret name have a valid repository, and
        // reading its details would rightly reach the server. Only the bad repositories are tried
        // on this second call.
        if (repository != u"acme/tools"_qs) {
            QVERIFY(errorAs<GitHubError>(runToEnd(client().fetchRepositoryDetails(repository)).error));
            QCOMPARE(m_server.requestCount(), size_t(0));
        }
    }

    void namesWithDotsAreSent()
    {
        // Only the exact segments . and .. mean a step in a path. A longer name that starts with
        // dots, or has nothing but three of them, is an ordinary name.
        m_server.addRepository("acme/.github");
        m_server.addRepository("acme/...");
        QVERIFY(runToEnd(client().fetchRepositoryDetails(u"acme/.github"_qs)).value);
        QVERIFY(runToEnd(client().fetchRepositoryDetails(u"acme/..."_qs)).value);
        // Index 1 is the second fetch, since init emptied the record and each fetch adds one
        // request.
        QCOMPARE(m_server.requests()[1].rawPath, std::string("/repos/acme/..."));
    }

    // ---- Headers and bodies ----------------------------------------------

    void headersAndBodies_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<OptionalBody>("body");
        QTest::addColumn<std::string>("sentBody");

        QTest::newRow("GET without body") << QByteArray("GET") << OptionalBody() << std::string();
        // An empty object is still a body: {} is sent with its Content-Type, unlike the absent
        // optional in the row above.
        QTest::newRow("PUT with empty object")
                << QByteArray("PUT") << OptionalBody(nlohmann::json::object()) << std::string("{}");
        // nlohmann::json reads the outer list as an object because each element is a pair starting
        // with a string. The inner list holds plain strings, so it becomes an array. The text has
        // no blanks between tokens.
        QTest::newRow("PATCH compact") << QByteArray("PATCH")
                                       << OptionalBody(nlohmann::json{{"a", true}, {"b", "x y"}, {"c", {"1", "2"}}})
                                       << std::string(R"({"a":true,"b":"x y","c":["1","2"]})");
    }

    void headersAndBodies()
    {
        QFETCH(QByteArray, method);
        QFETCH(OptionalBody, body);
        QFETCH(std::string, sentBody);

        const GitHubClient c = client();
        (void)runToEnd(c.send(method, c.makeURL({u"user"_qs}), body));
        const auto requests = m_server.requests();
        QCOMPARE(requests.size(), size_t(1));
        const RecordedRequest &r = requests[0];
        QCOMPARE(r.method, method.toStdString());
        QCOMPARE(r.header("Accept"), std::string("application/vnd.github+json"));
        QCOMPARE(r.header("Authorization"), "Bearer " + m_server.token());
        QCOMPARE(r.header("X-GitHub-Api-Version"), std::string("2022-11-28"));
        // The real platform and version, never another device's name.
        QCOMPARE(r.header("User-Agent"), std::string("Talvora-Linux/" TALVORA_EXPECTED_VERSION));
        QCOMPARE(r.body, sentBody);
        // The header depends on whether a body was given and not on the method, so a GET without
        // one must not carry it.
        QCOMPARE(r.hasHeader("Content-Type"), body.has_value());
        if (body)
            QCOMPARE(r.header("Content-Type"), std::string("application/json"));
    }

    // ---- Error texts -----------------------------------------------------

    void errorTexts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<OptionalText>("body");
        // When true, the row uses injectMalformed and its body column is ignored.
        QTest::addColumn<bool>("malformed");
        QTest::addColumn<QString>("text");

        // Data rows are strictly typed: each value must have exactly the type of its column, so
        // the literals are wrapped into OptionalText here.
        const auto json = [](const char *s) { return OptionalText(s); };
        const OptionalText none;
        // The server's own message is replaced by a fixed text for 401.
        QTest::newRow("401 hides the message")
                << 401 << json(R"({"message":"Bad credentials"})") << false << u"Token inválido o caducado (401)."_qs;
        QTest::newRow("403 with message")
                << 403 << json(R"({"message":"Resource not accessible by personal access token"})") << false
                << u"Permiso denegado (403): Resource not accessible by personal access token. "
                   "Revisa los permisos del token."_qs;
        // Without a message in the body, the lower-case name of the status takes its place.
        QTest::newRow("403 without message") << 403 << json(R"({"documentation_url":"x"})") << false
                                             << u"Permiso denegado (403): forbidden. Revisa los permisos del token."_qs;
        QTest::newRow("404 whatever the body")
                << 404 << json(R"({"message":"Branch not protected"})") << false
                << u"No encontrado (404). Comprueba el repositorio y que el token tenga acceso a él."_qs;
        QTest::newRow("422 with message") << 422 << json(R"({"message":"Validation Failed","errors":[]})") << false
                                          << u"GitHub respondió 422: Validation Failed"_qs;
        QTest::newRow("422 not JSON") << 422 << none << true << u"GitHub respondió 422: unprocessable entity"_qs;
        // Valid JSON that is not an object. Looking for a message in it must fall back to the
        // status name instead of failing.
        QTest::newRow("500 array body") << 500 << json("[1,2]") << false
                                        << u"GitHub respondió 500: internal server error"_qs;
        // A message that is a number does not count as one, so the status name is used.
        QTest::newRow("502 message not a text")
                << 502 << json(R"({"message":5})") << false << u"GitHub respondió 502: bad gateway"_qs;
        QTest::newRow("503 empty body") << 503 << json("") << false << u"GitHub respondió 503: service unavailable"_qs;
        QTest::newRow("400 null body") << 400 << json("null") << false << u"GitHub respondió 400: bad request"_qs;
        QTest::newRow("409") << 409 << json("{}") << false << u"GitHub respondió 409: conflict"_qs;
        QTest::newRow("410") << 410 << json("") << false << u"GitHub respondió 410: gone"_qs;
        // For 429 the status alone is enough: neither a message nor a header is needed to treat it
        // as a rate limit.
        QTest::newRow("429 is a rate limit")
                << 429 << json("") << false << u"GitHub limitó las peticiones (429): too many requests"_qs;
        // A status without a name of its own in this table of texts gets the general wording for
        // its class.
        QTest::newRow("unusual 418") << 418 << json("") << false << u"GitHub respondió 418: client error"_qs;
    }

    void errorTexts()
    {
        QFETCH(int, status);
        QFETCH(OptionalText, body);
        QFETCH(bool, malformed);
        QFETCH(QString, text);

        if (malformed)
            m_server.injectMalformed("GET", "/user", status);
        else
            m_server.injectStatus("GET", "/user", status, body);
        const auto outcome = runToEnd(client().fetchUser());
        const auto error = errorAs<GitHubError>(outcome.error);
        QVERIFY(error);
        QCOMPARE(error->statusCode(), status);
        QCOMPARE(error->errorDescription(), text);
        // The generic errorText must give the same sentence as the typed error, so a caller that
        // does not know the type shows the same text.
        QCOMPARE(errorText(outcome.error), text);
    }

    // GitHub answers its rate limits with 403 or 429; only the signs it gives
    // make a 403 one, and what it says about the wait travels with the error.
    void rateLimitAnswers_data()
    {
        using Headers = std::vector<std::pair<std::string, std::string>>;
        QTest::addColumn<int>("status");
        QTest::addColumn<std::string>("message");
        QTest::addColumn<Headers>("headers");
        QTest::addColumn<bool>("limited");
        // An int column needs a marker for a missing header, and 0 cannot serve because it is a
        // valid value, tested below.
        QTest::addColumn<int>("retryAfter"); // -1: absent
        QTest::addColumn<int>("waitSeconds"); // GitHub's rule, from the answer
        QTest::addColumn<QString>("text");

        const std::string secondary = "You have exceeded a secondary rate limit.";
        const Headers noneLeft{{"X-RateLimit-Limit", "60"},
                               {"X-RateLimit-Remaining", "0"},
                               {"X-RateLimit-Reset", "1893456000"}}; // 2030-01-01T00:00:00Z
        // The header decides: 30 seconds are both reported and waited.
        QTest::newRow("403 with retry-after")
                << 403 << secondary << Headers{{"Retry-After", "30"}} << true << 30 << 30
                << u"GitHub limitó las peticiones (403): You have exceeded a secondary rate limit."_qs;
        // No header at all, so the wording of the message is the only sign. The wait then falls
        // back to 60 seconds.
        QTest::newRow("403 naming the limit")
                << 403 << secondary << Headers{} << true << -1 << 60
                << u"GitHub limitó las peticiones (403): You have exceeded a secondary rate limit."_qs;
        // Nothing remains and there is no Retry-After, so the wait runs until the reset: from
        // 23:00 UTC to midnight is 3600 seconds. The expected text is built through toLocalTime
        // because the message shows local time, which keeps the row valid in any time zone.
        QTest::newRow("403 with no request left")
                << 403 << std::string("API rate limit exceeded for user ID 1.") << noneLeft << true << -1 << 3600
                << u"Límite de la API agotado hasta las "_qs
                        + QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC).toLocalTime().toString(u"HH:mm"_qs)
                        + u"."_qs;
        // Zero is a present value: the wait is 0, not the 60 seconds used when the header is
        // missing.
        QTest::newRow("429 with retry-after 0")
                << 429 << secondary << Headers{{"Retry-After", "0"}} << true << 0 << 0
                << u"GitHub limitó las peticiones (429): You have exceeded a secondary rate limit."_qs;
        // A Retry-After that is not a number is no sign of a limit, and the message names none, so
        // this stays a permission error. Its wait column is not read.
        QTest::newRow("plain 403 is a permission error")
                << 403 << std::string("Must have admin rights to Repository") << Headers{{"Retry-After", "x"}} << false
                << -1 << -1
                << u"Permiso denegado (403): Must have admin rights to Repository. Revisa los permisos del token."_qs;
        // The text is the same as in the row above: a full stop already in the message must not be
        // doubled when the advice is added.
        QTest::newRow("403 whose message ends its sentence")
                << 403 << std::string("Must have admin rights to Repository.") << Headers{} << false << -1 << -1
                << u"Permiso denegado (403): Must have admin rights to Repository. Revisa los permisos del token."_qs;
    }

    void rateLimitAnswers()
    {
        using Headers = std::vector<std::pair<std::string, std::string>>;
        QFETCH(int, status);
        QFETCH(std::string, message);
        QFETCH(Headers, headers);
        QFETCH(bool, limited);
        QFETCH(int, retryAfter);
        QFETCH(int, waitSeconds);
        QFETCH(QString, text);

        // Filled in field by field because these rows need headers of their own along with the
        // status and body.
        Injection injection;
        injection.method = "GET";
        injection.pathPattern = "/user";
        injection.status = status;
        injection.body = nlohmann::json{{"message", message}}.dump();
        injection.headers = headers;
        m_server.inject(injection);
        const auto outcome = runToEnd(client().fetchUser());
        QCOMPARE(errorText(outcome.error), text);
        const auto error = errorAs<RateLimitError>(outcome.error);
        // Checked in both directions: limits must be recognised, and a plain 403 must not be taken
        // for one.
        QCOMPARE(error.has_value(), limited);
        // The same error must also be found as a GitHubError, so code that handles only that type
        // still sees rate limits and their status.
        QCOMPARE(errorAs<GitHubError>(outcome.error)->statusCode(), status);
        if (!error)
            return;
        QCOMPARE(error->retryAfter().has_value(), retryAfter >= 0);
        if (retryAfter >= 0)
            QCOMPARE(error->retryAfter()->count(), retryAfter);
        // A fixed moment, one hour before the reset in the headers above, makes the wait
        // independent of the real clock.
        const QDateTime answeredAt(QDate(2029, 12, 31), QTime(23, 0), Qt::UTC);
        QCOMPARE(error->wait(answeredAt), std::chrono::milliseconds(std::chrono::seconds(waitSeconds)));
    }

    void quotaHeadersReachTheObserver()
    {
        std::vector<ApiQuota> seen;
        GitHubClient observed = client();
        // The callback holds seen by reference, which is declared first and therefore outlives the
        // client.
        observed.setQuotaObserver([&](const ApiQuota &quota) { seen.push_back(quota); });
        // Also an error answer tells the quota.
        m_server.injectStatus("GET", "/user", 404, std::nullopt, 1);
        QVERIFY(runToEnd(observed.fetchUser()).error);
        // The injected 404 served only the first fetch, so this one succeeds and the observer
        // hears of a normal answer too.
        QVERIFY(!runToEnd(observed.fetchUser()).error);
        QCOMPARE(seen.size(), size_t(2));
        QCOMPARE(seen[1].limit, 5000);
        QCOMPARE(seen[1].remaining, 4956);
        QCOMPARE(seen[1].resetAt.timeSpec(), Qt::UTC);
        // The reset is expected about an hour from now; five seconds of slack absorb the time the
        // test itself takes.
        QVERIFY(qAbs(QDateTime::currentDateTimeUtc().secsTo(seen[1].resetAt) - 3600) <= 5);

        // An answer without the three headers, or with a broken one, tells nothing.
        Injection broken;
        broken.method = "GET";
        broken.pathPattern = "/user";
        broken.status = 500;
        broken.headers = {{"X-RateLimit-Remaining", "many"}};
        m_server.inject(broken);
        QVERIFY(runToEnd(observed.fetchUser()).error);
        // Still 2: the third answer did not reach the observer.
        QCOMPARE(seen.size(), size_t(2));
    }

    // Parallel answers arrive in any order: the quota never goes back up within its window.
    void laterQuotaKeepsTheLowestOfAWindow_data()
    {
        QTest::addColumn<std::optional<ApiQuota>>("known");
        QTest::addColumn<ApiQuota>("answer");
        QTest::addColumn<ApiQuota>("expected");
        const QDateTime reset(QDate(2030, 1, 1), QTime(12, 0), Qt::UTC);
        // low and high share limit and reset, so they belong to the same window and differ by a
        // single request. The other two change one thing each: renewed has a later reset, raised a
        // larger limit.
        const ApiQuota low{40, 31, reset};
        const ApiQuota high{40, 32, reset};
        const ApiQuota renewed{40, 39, reset.addSecs(3600)};
        const ApiQuota raised{5000, 4990, reset};
        QTest::newRow("first answer") << std::optional<ApiQuota>() << high << high;
        QTest::newRow("lower in the window") << std::optional(high) << low << low;
        // The answer with 32 left was overtaken by the one with 31. Taking it would bring back a
        // request already spent, so 31 stays.
        QTest::newRow("late answer of the window") << std::optional(low) << high << low;
        // The count rises from 31 to 39, which is right here because the reset moved on by an
        // hour.
        QTest::newRow("new window") << std::optional(low) << renewed << renewed;
        // Same reset but a limit of 5000 instead of 40: the counts are not comparable, so the
        // answer replaces the known quota whole.
        QTest::newRow("new limit") << std::optional(low) << raised << raised;
    }

    void laterQuotaKeepsTheLowestOfAWindow()
    {
        QFETCH(std::optional<ApiQuota>, known);
        QFETCH(ApiQuota, answer);
        QFETCH(ApiQuota, expected);
        QCOMPARE(laterQuota(known, answer), expected);
    }

    void errorRecordTexts()
    {
        QCOMPARE(MissingBaseBranchError(u"gh-pages"_qs, u"trunk"_qs).errorDescription(),
                 u"La rama gh-pages no existe y no se puede crear: la rama trunk no tiene commits."_qs);
        // The first argument is the branch that receives the changes and the second the one that
        // brings them; the sentence names them in reverse order.
        QCOMPARE(MergeConflictError(u"main"_qs, u"feature/x"_qs).errorDescription(),
                 u"No se puede hacer el pull: «feature/x» tiene cambios en conflicto con «main». No se ha "
                 "modificado nada; resuelve los conflictos en local y vuelve a intentarlo."_qs);
        QCOMPARE(GitHubError(0, u"Respuesta inesperada"_qs).errorDescription(),
                 u"GitHub respondió 0: Respuesta inesperada"_qs);
    }

    // A 2xx answer passes send whatever its body; only decoding can fail.
    void successBodies()
    {
        m_server.injectStatus("GET", "/user", 204, std::string());
        const GitHubClient c = client();
        // send only looks at the status, so an empty body comes back as a value.
        const auto sent = runToEnd(c.send("GET", c.makeURL({u"user"_qs})));
        QVERIFY(sent.value);
        QCOMPARE(sent.value->statusCode, 204);
        QVERIFY(sent.value->body.isEmpty());

        // The injection is still in place and answers this call too. fetchUser needs JSON, so the
        // same empty body now ends in a DecodingError.
        const auto decoded = runToEnd(c.fetchUser());
        QVERIFY(errorAs<DecodingError>(decoded.error));

        // The 204 has to go first so that the malformed 200 is the answer that the next fetch
        // gets.
        m_server.clearInjections();
        m_server.injectMalformed("GET", "/user", 200);
        QVERIFY(errorAs<DecodingError>(runToEnd(c.fetchUser()).error));
    }

    // ---- Transport -------------------------------------------------------

    void refusedConnection()
    {
        // Finds a port where nobody listens: the system assigns a free one and closing the probe
        // releases it.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        // Has to be read before close(), after which the port is no longer available from the
        // object.
        const quint16 port = probe.serverPort();
        probe.close();

        const GitHubClient c(QUrl(u"http://127.0.0.1:%1"_qs.arg(port)), u"t"_qs, &m_network);
        const auto outcome = runToEnd(c.fetchUser());
        const auto error = errorAs<TransportError>(outcome.error);
        QVERIFY(error);
        QCOMPARE(error->code(), QNetworkReply::ConnectionRefusedError);
        QVERIFY(!error->errorDescription().isEmpty());
    }

    void droppedConnection()
    {
        m_server.injectDrop("GET", "/user");
        // Only the error type and a non-empty text are required, not a particular network code.
        const auto error = errorAs<TransportError>(runToEnd(client().fetchUser()).error);
        QVERIFY(error);
        QVERIFY(!error->errorDescription().isEmpty());
    }

    void timeout()
    {
        m_server.injectDelay("GET", "/user", 3s);
        QElapsedTimer timer;
        timer.start();
        const auto error = errorAs<TransportError>(runToEnd(client(300ms).fetchUser()).error);
        QVERIFY(error);
        // The answer is held back for 3 seconds and the client may wait 300 ms. Ending under 2.5
        // seconds shows that the client gave up by itself instead of receiving the late answer.
        QVERIFY(timer.elapsed() < 2500);
        QVERIFY(!error->errorDescription().isEmpty());
    }

    // TLS to something that does not speak it, and a certificate nobody
    // trusts: both fail, nothing is ignored.
    void tlsFailures()
    {
        // The port speaks plain HTTP, so no TLS session can come about. This part stands before
        // the check for a backend because it expects a TransportError either way.
        const GitHubClient plain(QUrl(u"https://127.0.0.1:%1"_qs.arg(m_server.port())), u"t"_qs, &m_network);
        QVERIFY(errorAs<TransportError>(runToEnd(plain.fetchUser()).error));

        if (!QSslSocket::supportsSsl())
            QSKIP("no TLS backend");
        QTemporaryDir dir;
        QProcess openssl;
        // Makes a self-signed certificate for the address in use, valid for one day, with an
        // elliptic curve key and no passphrase so that QSslKey can load it directly.
        openssl.start(u"openssl"_qs,
                      {u"req"_qs, u"-x509"_qs, u"-newkey"_qs, u"ec"_qs, u"-pkeyopt"_qs,
                       u"ec_paramgen_curve:prime256v1"_qs, u"-nodes"_qs, u"-days"_qs, u"1"_qs, u"-subj"_qs,
                       u"/CN=127.0.0.1"_qs, u"-keyout"_qs, dir.filePath(u"key.pem"_qs), u"-out"_qs,
                       dir.filePath(u"cert.pem"_qs)});
        // A missing openssl program also makes waitForFinished return false, so the test is
        // skipped there instead of failing.
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            QSKIP("openssl cannot make a test certificate here");
        QFile certFile(dir.filePath(u"cert.pem"_qs));
        QFile keyFile(dir.filePath(u"key.pem"_qs));
        QVERIFY(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));

        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(QSslCertificate(certFile.readAll()));
        // The algorithm must match the key generated above; QSslKey does not work it out from the
        // file.
        config.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec));
        QSslServer tlsServer;
        tlsServer.setSslConfiguration(config);
        QVERIFY(tlsServer.listen(QHostAddress::LocalHost));
        bool reachedHttp = false;
        // The server lives in this thread and handles connections while runToEnd waits. The loop
        // takes all that are pending, as one signal may stand for several.
        QObject::connect(&tlsServer, &QTcpServer::pendingConnectionAvailable, &tlsServer, [&] {
            while (QTcpSocket *socket = tlsServer.nextPendingConnection()) {
                // On an encrypted socket readyRead means decrypted data, so the flag turns true
                // only if the client accepted the certificate and sent its request. The socket is
                // captured by value because the loop variable is gone when the signal fires.
                QObject::connect(socket, &QIODevice::readyRead, socket, [&, socket] {
                    reachedHttp = true;
                    socket->readAll();
                });
            }
        });

        const GitHubClient selfSigned(QUrl(u"https://127.0.0.1:%1"_qs.arg(tlsServer.serverPort())), u"secret"_qs,
                                      &m_network);
        const auto error = errorAs<TransportError>(runToEnd(selfSigned.fetchUser()).error);
        QVERIFY(error);
        QCOMPARE(error->code(), QNetworkReply::SslHandshakeFailedError);
        // Failing is not enough: the request, with its token, must not have been sent before the
        // failure.
        QVERIFY(!reachedHttp);
    }

    // ---- Redirects -------------------------------------------------------

    // The token goes to the configured origin only: a redirect to another
    // origin is not followed, so the second server never sees a request.
    void crossOriginRedirectNotFollowed()
    {
        // The target is a working address on m_server, so a client that followed the redirect
        // would succeed and leave a trace there.
        RedirectServer first(m_server.baseURL() + "/user");
        const GitHubClient c(QUrl(first.baseURL()), qs(m_server.token()), &m_network);
        const auto outcome = runToEnd(c.send("GET", c.makeURL({u"elsewhere"_qs})));
        const auto error = errorAs<GitHubError>(outcome.error);
        QVERIFY(error);
        // The redirect answer itself is handed over as the error, with its own status.
        QCOMPARE(error->statusCode(), 302);
        QCOMPARE(m_server.requestCount(), size_t(0));
    }

    void sameOriginRedirectFollowed()
    {
        RedirectServer server(m_server.baseURL() + "/user");
        const GitHubClient c(QUrl(server.baseURL()), u"tok"_qs, &m_network);
        const auto outcome = runToEnd(c.getJSON<GitHubUser>(c.makeURL({u"moved"_qs})));
        // Prints the error text on failure, and stops before outcome.value is used without a
        // value.
        QVERIFY2(!outcome.error, qPrintable(errorText(outcome.error)));
        QCOMPARE(outcome.value->login, u"moved-user"_qs);
        // Exactly one entry: the token was configured for this origin, so it must still be present
        // on the request that follows the redirect.
        QCOMPARE(server.authorizations(), std::vector<std::string>{"Bearer tok"});
    }

    // Only HTTP(S) is spoken: a file: address would let PUT write files.
    void onlyHttpSchemes()
    {
        QTemporaryDir dir;
        // The base is a writable directory, so only the check of the scheme stands between this
        // PUT and a new file: QNetworkAccessManager can also write to file: addresses.
        const GitHubClient c(QUrl::fromLocalFile(dir.path()), u"t"_qs, &m_network);
        const auto outcome = runToEnd(c.send("PUT", c.makeURL({u"written"_qs}), nlohmann::json::object()));
        const auto error = errorAs<GitHubError>(outcome.error);
        QVERIFY(error);
        QCOMPARE(error->statusCode(), 0);
        // The error alone would not show that nothing was written, so the disk is checked as well.
        QVERIFY(!QFile::exists(dir.filePath(u"written"_qs)));
    }
};

// Provides main with the application object that the network classes need. The moc file is
// included below it because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(GitHubPipelineTest)
#include "tst_githubpipeline.moc"
