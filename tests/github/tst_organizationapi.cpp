// Organization secrets and variables against the test server: the key of each
// kind, values that really open, visibility and selection as sent and read
// back, paging, and the permission texts.

#include "githubtesting.h"

#include <QtTest>

using namespace talvora;
using namespace talvora::test;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(OrganizationSecretKind)
Q_DECLARE_METATYPE(SecretDestination)

namespace {

// Keeps the order of the list, so a check on last() also tells whether the pages were joined in
// sequence.
QStringList fullNames(const QList<Repository> &repositories)
{
    QStringList names;
    for (const Repository &r : repositories)
        names << r.fullName;
    return names;
}

} // namespace

// Unlike the request log, organizations, secrets and variables stay on the server from one test to
// the next. A test that changes a permission switch or injects an answer must therefore undo it
// itself, and a test that expects something to be absent needs a name no earlier test has written.
class OrganizationApiTest : public QObject
{
    Q_OBJECT

private:
    TestGitHubServer m_server;
    QNetworkAccessManager m_network;

    GitHubClient client() { return clientFor(m_server, &m_network); }

    // Ids are assigned by the server, so tests look them up by full name instead of assuming
    // values.
    qint64 idOf(const std::string &fullName) { return m_server.repositoryJSON(fullName)["id"].get<qint64>(); }

private Q_SLOTS:
    // Runs once for the whole class. The repositories are acme/repo-1000 to acme/repo-1149, enough
    // for the 120 that the selection tests pick, which in turn is enough to make a listing span
    // two pages.
    void initTestCase()
    {
        m_server.start();
        m_server.addOrganization("acme");
        m_server.addOrganization("hidden", false);
        for (int i = 0; i < 150; ++i) {
            RepositoryOptions options;
            options.organization = true;
            m_server.addRepository("acme/repo-" + std::to_string(1000 + i), options);
        }
        m_server.addRepository("mona-dev/own");
    }

    void init() { m_server.clearRequests(); }

    void listsMemberOrganizationsOverPages()
    {
        // Adds org-100 to org-200, which together with acme makes 102 visible organizations and
        // takes two requests. They stay on the server for the tests that follow.
        for (int i = 0; i < 101; ++i)
            m_server.addOrganization("org-" + std::to_string(100 + i));
        const auto outcome = runToEnd(client().listOrganizations());
        QVERIFY2(outcome.value, qPrintable(errorText(outcome.error)));
        QCOMPARE(outcome.value->size(), 102); // acme and the 101, not "hidden"
        QCOMPARE(outcome.value->first(), QStringLiteral("acme"));
        QVERIFY(!outcome.value->contains(QStringLiteral("hidden")));
        QCOMPARE(m_server.requests("GET", "/user/orgs").size(), size_t(2));
    }

    // The idsAsText column records a difference in the request format: Dependabot takes the
    // selected repository ids as JSON strings, the other two kinds as numbers.
    void writesAndReadsEachKind_data()
    {
        QTest::addColumn<OrganizationSecretKind>("kind");
        QTest::addColumn<SecretDestination>("destination");
        QTest::addColumn<bool>("idsAsText");
        QTest::newRow("actions") << OrganizationSecretKind::actions << SecretDestination::Actions << false;
        QTest::newRow("dependabot") << OrganizationSecretKind::dependabot << SecretDestination::Dependabot << true;
        QTest::newRow("codespaces") << OrganizationSecretKind::codespaces << SecretDestination::Codespaces << false;
    }

    // Follows one secret through its life: absent, created with a selection, read back, its
    // repositories listed, then replaced. The public key has to be fetched before the first write
    // because the value is encrypted with it, and the same key serves the second write.
    void writesAndReadsEachKind()
    {
        QFETCH(OrganizationSecretKind, kind);
        QFETCH(SecretDestination, destination);
        QFETCH(bool, idsAsText);
        const QString org = QStringLiteral("acme");
        const QString name = QStringLiteral("DEPLOY_KEY_") + rawValue(kind).toUpper();

        // A missing secret is not an error. The outcome holds a value, and that value is an empty
        // optional; the outer level tells whether the call worked and the inner one whether the
        // secret exists.
        QVERIFY(!runToEnd(client().fetchOrganizationSecret(org, kind, name)).value->has_value());

        const auto key = runToEnd(client().fetchOrganizationPublicKey(org, kind));
        QVERIFY2(key.value, qPrintable(errorText(key.error)));
        QList<qint64> ids;
        for (int i = 0; i < 120; ++i)
            ids << idOf("acme/repo-" + std::to_string(1000 + i));
        // Accented letters and a line feed make sure that the text survives UTF-8 encoding and
        // encryption unchanged.
        const QString value = QStringLiteral("línea 1\nlínea 2");
        const auto created = runToEnd(
                client().putOrganizationSecret(org, kind, name, value, *key.value, SecretVisibility::selected, ids));
        QVERIFY2(created.value, qPrintable(errorText(created.error)));
        // The result tells whether an existing secret was replaced: false for this first write,
        // true for the second one below.
        QCOMPARE(*created.value, false);

        const auto puts = m_server.requests("PUT", "/orgs/acme/" + rawValue(kind).toStdString() + "/secrets/*");
        QCOMPARE(puts.size(), size_t(1));
        const nlohmann::json body = puts[0].jsonBody();
        QCOMPARE(body["visibility"], "selected");
        QCOMPARE(body["selected_repository_ids"][0].is_string(), idsAsText);

        const auto stored = m_server.organizationSecret("acme", destination, name.toStdString());
        QVERIFY(stored);
        // The server holds the value after opening it, so equality with the plain text proves that
        // the client encrypted it for the right key.
        QCOMPARE(QString::fromStdString(stored->value), value);
        QCOMPARE(stored->selectedRepositories.size(), size_t(120));

        const auto read = runToEnd(client().fetchOrganizationSecret(org, kind, name));
        QVERIFY2(read.value && read.value->has_value(), qPrintable(errorText(read.error)));
        QCOMPARE((*read.value)->visibility, SecretVisibility::selected);

        // Emptied here so that the count of GETs below covers this listing alone: 120 repositories
        // arrive in two pages.
        m_server.clearRequests();
        const auto selected = runToEnd(client().listSelectedRepositories(org, kind, name));
        QVERIFY2(selected.value, qPrintable(errorText(selected.error)));
        QCOMPARE(selected.value->size(), 120);
        QCOMPARE(selected.value->first().id, ids.first());
        // Ids were collected from 1000 + 0 to 1000 + 119, so repo-1119 in last place shows that
        // the second page was read to its end and appended after the first.
        QCOMPARE(fullNames(*selected.value).last(), QStringLiteral("acme/repo-1119"));
        QCOMPARE(m_server.requests("GET", "*/repositories").size(), size_t(2));

        // "all" sends no selection; the second write replaces the secret.
        const auto replaced = runToEnd(
                client().putOrganizationSecret(org, kind, name, value, *key.value, SecretVisibility::all, ids));
        // Comparing with a filled optional, rather than dereferencing, makes a failed write show
        // up as a mismatch.
        QCOMPARE(replaced.value, std::optional<bool>(true));
        // The 120 ids are passed again on purpose; the client has to leave them out of the body
        // when the visibility is not "selected".
        QVERIFY(!m_server.requests("PUT", "*").back().jsonBody().contains("selected_repository_ids"));
        QCOMPARE(m_server.organizationSecret("acme", destination, name.toStdString())->visibility, "all");
    }

    void refusedTokenGetsPermissionText()
    {
        m_server.setOrganizationSecretsAllowed("acme", false);
        const QString org = QStringLiteral("acme");
        const auto kind = OrganizationSecretKind::actions;
        // The key is made up locally because fetching one is refused in this test. It has the 32
        // bytes of a sealed-box public key, so the write can get through encryption and reach the
        // server's refusal.
        const RepositoryPublicKey key{QStringLiteral("1"), QString(QByteArray(32, 'k').toBase64())};
        // All calls run first and only their errors are kept; an exception_ptr keeps its exception
        // alive after the temporary outcome is gone.
        const std::exception_ptr errors[] = {
                runToEnd(client().fetchOrganizationPublicKey(org, kind)).error,
                runToEnd(client().fetchOrganizationSecret(org, kind, QStringLiteral("X"))).error,
                runToEnd(client().listSelectedRepositories(org, kind, QStringLiteral("X"))).error,
                runToEnd(client().putOrganizationSecret(org, kind, QStringLiteral("X"), QStringLiteral("v"), key,
                                                        SecretVisibility::selected, {}))
                        .error,
        };
        // Permission is restored before the checks, since a failing QCOMPARE returns from the
        // function at once and would leave acme locked for the tests that follow.
        m_server.setOrganizationSecretsAllowed("acme", true);
        for (const std::exception_ptr &error : errors)
            QCOMPARE(errorText(error),
                     QStringLiteral("El token no tiene permiso para los secretos de la organización "
                                    "(Secrets de la organización: lectura y escritura)."));
    }

    // An organization behind single sign-on: GitHub's own words and where to
    // authorize the token, never the permission text (no permission mends it).
    void singleSignOnShowsGitHubsMessage()
    {
        const std::string message = "Resource protected by organization SAML enforcement. You must grant your "
                                    "Personal Access token access to this organization.";
        const std::string url = "https://github.com/orgs/acme/sso?authorization_request=AZ1";
        // The injection sets no method because the same answer has to meet two fetches and a
        // delete, and the wildcard path covers secrets and variables alike.
        Injection sso;
        sso.pathPattern = "/orgs/acme/*";
        sso.status = 403;
        sso.body = nlohmann::json{{"message", message}}.dump();
        // The address after "url=" is the part the client has to extract. The expected text is
        // GitHub's message, the Spanish sentence about authorizing the token, this address and a
        // full stop.
        sso.headers = {{"X-GitHub-SSO", "required; url=" + url}};
        m_server.inject(sso);
        const QString org = QStringLiteral("acme");
        const std::exception_ptr errors[] = {
                runToEnd(client().fetchOrganizationSecret(org, OrganizationSecretKind::actions, QStringLiteral("X")))
                        .error,
                runToEnd(client().fetchOrganizationVariable(org, QStringLiteral("X"))).error,
                runToEnd(
                        client().deleteOrganizationSecret(org, OrganizationSecretKind::dependabot, QStringLiteral("X")))
                        .error,
        };
        // init() does not drop injections here, so this must happen before the first check that
        // could leave the function early.
        m_server.clearInjections();
        for (const std::exception_ptr &error : errors)
            QCOMPARE(errorText(error),
                     QString::fromStdString(message)
                             + QStringLiteral(" Autoriza el token para el inicio de sesión único (SSO) de la "
                                              "organización en ")
                             + QString::fromStdString(url) + u'.');
    }

    // The steps build on each other: the read, the listing and the update all need the variable
    // created with 120 repositories, and the final create must fail because the variable still
    // exists.
    void variableCreatedReadAndUpdated()
    {
        const QString org = QStringLiteral("acme");
        const QString name = QStringLiteral("REGION");
        QVERIFY(!runToEnd(client().fetchOrganizationVariable(org, name)).value->has_value());

        QList<qint64> ids;
        for (int i = 0; i < 120; ++i)
            ids << idOf("acme/repo-" + std::to_string(1000 + i));
        const auto created = runToEnd(client().createOrganizationVariable(org, name, QStringLiteral("eu\nwest"),
                                                                          SecretVisibility::selected, ids));
        QVERIFY2(!created.error, qPrintable(errorText(created.error)));
        const nlohmann::json sent = m_server.requests("POST", "/orgs/acme/actions/variables").at(0).jsonBody();
        QCOMPARE(sent["name"], "REGION");
        QCOMPARE(sent["visibility"], "selected");
        QCOMPARE(sent["selected_repository_ids"].size(), size_t(120));
        // Variables take the ids as numbers, without the text form that Dependabot secrets need.
        QVERIFY(sent["selected_repository_ids"][0].is_number_integer());

        const auto read = runToEnd(client().fetchOrganizationVariable(org, name));
        // Two optionals are nested: the outer one says that the call succeeded, the inner one that
        // the variable exists.
        QCOMPARE(read.value,
                 std::optional(std::optional(
                         OrganizationVariable{name, QStringLiteral("eu\nwest"), SecretVisibility::selected})));
        m_server.clearRequests();
        const auto selected = runToEnd(client().listVariableSelectedRepositories(org, name));
        QVERIFY2(selected.value, qPrintable(errorText(selected.error)));
        QCOMPARE(selected.value->size(), 120);
        QCOMPARE(fullNames(*selected.value).last(), QStringLiteral("acme/repo-1119"));
        QCOMPARE(m_server.requests("GET", "/orgs/acme/actions/variables/REGION/repositories").size(), size_t(2));

        // PATCH: no name (it would rename), no ids for "private".
        const auto updated = runToEnd(client().updateOrganizationVariable(org, name, QStringLiteral("us"),
                                                                          SecretVisibility::privateRepositories, ids));
        QVERIFY2(!updated.error, qPrintable(errorText(updated.error)));
        const nlohmann::json patch = m_server.requests("PATCH", "*").back().jsonBody();
        // Comparing the whole object means that any extra key fails the test, so this one line
        // covers both the missing name and the missing ids although ids were passed in.
        QCOMPARE(patch, (nlohmann::json{{"value", "us"}, {"visibility", "private"}}));
        // The empty list shows that moving to "private" also discards the 120 repositories
        // selected at creation.
        QCOMPARE(m_server.organizationVariable("acme", "REGION"),
                 (std::optional(OrganizationSecretState{"us", "private", {}})));

        // Creating it again is refused: the caller reads first.
        QVERIFY(runToEnd(client().createOrganizationVariable(org, name, QStringLiteral("x"), SecretVisibility::all, {}))
                        .error);
    }

    void refusedTokenGetsVariablesPermissionText()
    {
        m_server.setOrganizationVariablesAllowed("acme", false);
        const QString org = QStringLiteral("acme");
        const QString name = QStringLiteral("X");
        const auto all = SecretVisibility::all;
        // "X" does not exist either, but a refusal must come back as an error and not as the empty
        // optional that a missing variable gives. As with secrets, the errors are collected first
        // so that permission is back before any check can return.
        const std::exception_ptr errors[] = {
                runToEnd(client().fetchOrganizationVariable(org, name)).error,
                runToEnd(client().listVariableSelectedRepositories(org, name)).error,
                runToEnd(client().createOrganizationVariable(org, name, QStringLiteral("v"), all, {})).error,
                runToEnd(client().updateOrganizationVariable(org, name, QStringLiteral("v"), all, {})).error,
        };
        m_server.setOrganizationVariablesAllowed("acme", true);
        for (const std::exception_ptr &error : errors)
            QCOMPARE(errorText(error),
                     QStringLiteral("El token no tiene permiso para las variables de la organización "
                                    "(Variables de la organización: lectura y escritura)."));
    }

    void readsRepositoryWithItsID()
    {
        const auto repository = runToEnd(client().fetchRepository(QStringLiteral("acme/repo-1003")));
        QVERIFY2(repository.value, qPrintable(errorText(repository.error)));
        QCOMPARE(repository.value->id, idOf("acme/repo-1003"));
        // A missing repository is an error, unlike a missing organization secret or variable,
        // which comes back as an empty optional.
        QCOMPARE(runToEnd(client().fetchRepository(QStringLiteral("acme/none"))).error != nullptr, true);
    }
};

QTEST_GUILESS_MAIN(OrganizationApiTest)
#include "tst_organizationapi.moc"
