/*
 * Checks how a typed server or account text becomes the API address, the account with its server,
 * the link to the token page and the host shown to the user. Each function under test has a table
 * of inputs with the exact result expected, and its test runs once per row. The functions differ
 * in what they trim, keep and fall back to, so the same input may give an address in one table and
 * a fallback in another.
 */
#include "model/serveraddress.h"

#include <QTest>

using namespace talvora;

class TestServerAddress : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void api_data();
    void api();
    void account_data();
    void account();
    void tokenPage_data();
    void tokenPage();
    void displayHost_data();
    void displayHost();
};

void TestServerAddress::api_data()
{
    // Two outcomes recur below: the public API address, and the typed host with "/api/v3" in place
    // of whatever path it had.
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("expected"); // empty: no address

    const QString publicApi = QStringLiteral("https://api.github.com");
    QTest::newRow("empty") << "" << publicApi;
    // Line breaks are trimmed at the ends here, U+2028 included, and an input of nothing but
    // blanks means the public server.
    QTest::newRow("blanks and line breaks") << " \t\r\n\u2028\u00a0" << publicApi;
    QTest::newRow("public host") << "github.com" << publicApi;
    QTest::newRow("public host, mixed case, slash") << "https://GitHub.COM/" << publicApi;
    QTest::newRow("www form") << "www.github.com" << publicApi;
    QTest::newRow("api form with path") << "https://api.github.com/some/path" << publicApi;
    // Once the host is the public one, the scheme, user, port, path, query and fragment are all
    // dropped, so even http on port 8443 leads to the https API address.
    QTest::newRow("public host, http, port, path, user") << "http://user@GITHUB.com:8443/x/y?q=1#f" << publicApi;
    QTest::newRow("public host surrounded by blanks") << "\u2003github.com\n" << publicApi;
    QTest::newRow("enterprise, no scheme") << "ghe.acme.test"
                                           << "https://ghe.acme.test/api/v3";
    // For other hosts the scheme and port are kept and the host is lower-cased. The path and query
    // are replaced.
    QTest::newRow("enterprise, http, port, path, query") << "http://GHE.ACME.TEST:8080/some/path/?q=1"
                                                         << "http://ghe.acme.test:8080/api/v3";
    // The user name and password do not reach the API address.
    QTest::newRow("enterprise with user info and fragment") << "https://ana:pw@ghe.acme.test/x#y"
                                                            << "https://ghe.acme.test/api/v3";
    QTest::newRow("IPv6 literal") << "https://[::1]:8443"
                                  << "https://[::1]:8443/api/v3";
    // The whole host is compared, not its beginning, so this one is treated as an enterprise
    // server at its own address.
    QTest::newRow("host look-alike is not public") << "github.com.evil.test"
                                                   << "https://github.com.evil.test/api/v3";
    QTest::newRow("space inside the host") << "ghe acme.test"
                                           << "";
    // Ports end at 65535, so 70000 gives no address at all instead of one without a port.
    QTest::newRow("port out of range") << "ghe.acme.test:70000"
                                       << "";
    QTest::newRow("scheme only") << "https://"
                                 << "";
    QTest::newRow("no host") << "https:///path"
                             << "";
    // Only the ends are trimmed. A line break in the middle is not removed to make the host fit.
    QTest::newRow("line break inside") << "ghe\n.acme.test"
                                       << "";
}

void TestServerAddress::api()
{
    QFETCH(QString, server);
    QFETCH(QString, expected);
    const auto url = apiBaseURL(server);
    QCOMPARE(url ? url->toString() : QString(), expected);
    // An invalid QUrl also prints as empty text and would match a row that expects no address.
    // This check tells the two apart.
    if (url)
        QVERIFY(url->isValid() && !url->isRelative());
}

// A text that can be read as an address is split into server and account. Otherwise it is taken as
// an account name and there is no server.
void TestServerAddress::account_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("server"); // empty: none

    QTest::newRow("bare name") << "mi-org"
                               << "mi-org"
                               << "";
    QTest::newRow("at sign") << "@mi-org"
                             << "mi-org"
                             << "";
    QTest::newRow("at sign with blanks and line break") << " \t@mi-org\n"
                                                        << "mi-org"
                                                        << "";
    // At signs are removed anywhere in a bare name, not just in front.
    QTest::newRow("every at sign removed") << "a@b"
                                           << "ab"
                                           << "";
    QTest::newRow("empty") << "  "
                           << ""
                           << "";
    QTest::newRow("public page") << "https://github.com/mi-org"
                                 << "mi-org"
                                 << "https://github.com";
    // A leading "orgs" piece is skipped when another follows, so the account is the second piece,
    // "mi-org". Alone, as in the next row, "orgs" is the account itself.
    QTest::newRow("orgs page without scheme") << "github.com/orgs/mi-org/teams"
                                              << "mi-org"
                                              << "https://github.com";
    QTest::newRow("lone orgs") << "github.com/orgs"
                               << "orgs"
                               << "https://github.com";
    QTest::newRow("Orgs is case-sensitive") << "github.com/Orgs/x"
                                            << "Orgs"
                                            << "https://github.com";
    // The server is recognized even when no account follows, so a result can have a server and an
    // empty account.
    QTest::newRow("no path") << "https://github.com/"
                             << ""
                             << "https://github.com";
    // The host keeps its capitals, unlike in the API address, and the port stays. The account is
    // the first path piece, and "repo" is dropped.
    QTest::newRow("enterprise with port and repo") << "https://GHE.acme.test:8443/Mi-Org/repo"
                                                   << "Mi-Org"
                                                   << "https://GHE.acme.test:8443";
    // A slash is enough to make the text an address: "owner" becomes the host and "repo" the
    // account.
    QTest::newRow("owner/repo reads as an address") << "owner/repo"
                                                    << "repo"
                                                    << "https://owner";
    QTest::newRow("at sign kept in an address") << "github.com/@mi-org"
                                                << "@mi-org"
                                                << "https://github.com";
    QTest::newRow("scheme kept as written") << "HTTP://ghe.test/x"
                                            << "x"
                                            << "HTTP://ghe.test";
    // The account is percent-decoded, so "%20" comes back as a blank.
    QTest::newRow("decoded path piece") << "https://ghe.test/mi%20org"
                                        << "mi org"
                                        << "https://ghe.test";
    // The blank in the host part makes this no address. The ends are trimmed, but the at sign
    // stays, because the slash keeps the text from being a bare name.
    QTest::newRow("not an address: kept as typed") << " @a b/c "
                                                   << "@a b/c"
                                                   << "";
    QTest::newRow("no host: kept as typed") << "https:///x"
                                            << "https:///x"
                                            << "";
}

void TestServerAddress::account()
{
    QFETCH(QString, input);
    QFETCH(QString, account);
    QFETCH(QString, server);
    const AccountInput result = parseAccountInput(input);
    QCOMPARE(result.account, account);
    QCOMPARE(result.server.value_or(QString()), server);
    // The line above cannot tell a missing server from an empty one, so its presence is checked
    // separately.
    QCOMPARE(result.server.has_value(), !server.isEmpty());
}

void TestServerAddress::tokenPage_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("expected");

    // The test passes this same path as a literal, so the two have to be changed together.
    const QString page = QStringLiteral("settings/personal-access-tokens/new");
    QTest::newRow("empty") << ""
                           << "https://github.com/" + page;
    QTest::newRow("host with slash") << "ghe.acme.test/"
                                     << "https://ghe.acme.test/" + page;
    // One slash is removed and one is put back before the page, so of the two typed here both are
    // still in the result.
    QTest::newRow("only one slash removed") << "https://ghe.acme.test//"
                                            << "https://ghe.acme.test//" + page;
    // A base path is kept, whereas the API address replaces it.
    QTest::newRow("path and port kept") << " http://ghe.acme.test:8080/base "
                                        << "http://ghe.acme.test:8080/base/" + page;
    QTest::newRow("not an address") << "ghe acme"
                                    << "https://github.com/" + page;
    // The trailing newline stays, the text is then no address, and the link falls back to the
    // public site. The API address accepts such a text, as its table shows.
    QTest::newRow("line breaks are not trimmed") << "ghe.acme.test\n"
                                                 << "https://github.com/" + page;
}

void TestServerAddress::tokenPage()
{
    QFETCH(QString, server);
    QFETCH(QString, expected);
    QCOMPARE(tokenPageURL(server, u"settings/personal-access-tokens/new").toString(), expected);
    // The classic token page keeps its query.
    QCOMPARE(tokenPageURL(u"", u"settings/tokens/new?scopes=repo&description=Talvora").toString(),
             QStringLiteral("https://github.com/settings/tokens/new?scopes=repo&description=Talvora"));
}

// The host is shown without scheme and port but with its capitals as typed. A text that is no
// address is shown unchanged.
void TestServerAddress::displayHost_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("expected");
    QTest::newRow("with port") << "https://GHE.acme.test:8443"
                               << "GHE.acme.test";
    QTest::newRow("no scheme") << "github.com"
                               << "github.com";
    QTest::newRow("not an address") << "a b"
                                    << "a b";
    QTest::newRow("empty") << ""
                           << "";
}

void TestServerAddress::displayHost()
{
    QFETCH(QString, server);
    QFETCH(QString, expected);
    QCOMPARE(serverDisplayHost(server), expected);
}

// Builds a main() with a QCoreApplication, so no display is needed. The moc output follows because
// the class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestServerAddress)
#include "tst_serveraddress.moc"
