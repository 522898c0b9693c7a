/*
 * Checks how .env text is parsed into rows and how those rows are merged into a preset's secrets
 * or variables. The parsing cases compare name and value pairs, while the merge cases feed
 * parseEnvText() results into a SecretSet that is changed in place. The parser keeps repeated and
 * odd keys as it finds them; matching names without regard to case and dropping blank rows is left
 * to the merges. Each test builds its own sets, so they can run in any order.
 */
#include "model/envimport.h"
#include "model/secretnames.h"

#include <QTest>

using namespace talvora;

using Pairs = QList<std::pair<QString, QString>>;

namespace {

// Leaves out the ids, which are new on every parse and could not be compared with fixed data.
// Order and repeats are kept, so both count in the comparison.
Pairs pairsOf(const QList<SecretItem> &items)
{
    Pairs out;
    for (const SecretItem &item : items)
        out.append({item.name, item.value});
    return out;
}

} // namespace

class TestEnvImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void newIds();
    void merge();
    void mergeAsVariables();
};

void TestEnvImport::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Pairs>("expected");

    const Pairs ab{{"A", "1"}, {"B", "2"}};
    QTest::newRow("LF") << "A=1\nB=2" << ab;
    QTest::newRow("CR LF") << "A=1\r\nB=2\r\n" << ab;
    QTest::newRow("CR") << "A=1\rB=2" << ab;
    QTest::newRow("U+2028") << "A=1\u2028B=2" << ab;
    QTest::newRow("U+2029, U+0085, VT, FF") << "A=1\u2029\u0085\u000b\u000cB=2" << ab;
    // A # starts a comment only as the first non-blank character of a line; after a value it
    // belongs to the value.
    QTest::newRow("comments and blank lines") << "  # note\n#A=1\n\n \t \nA=1 # note" << Pairs{{"A", "1 # note"}};
    QTest::newRow("export") << "export A=1" << Pairs{{"A", "1"}};
    // Only lower-case "export" followed by a space is removed, and the rest is then trimmed. The
    // rows with EXPORT and with a tab keep the word as part of the key.
    QTest::newRow("export, key trimmed") << "export   A=1" << Pairs{{"A", "1"}};
    QTest::newRow("EXPORT is part of the key") << "EXPORT A=1" << Pairs{{"EXPORT A", "1"}};
    QTest::newRow("export without equals") << "export A" << Pairs{};
    QTest::newRow("export with tab is part of the key") << "export\tA=1" << Pairs{{"export\tA", "1"}};
    QTest::newRow("no equals") << "A" << Pairs{};
    QTest::newRow("empty key") << "=1\n  = 2" << Pairs{};
    QTest::newRow("empty value") << "A=" << Pairs{{"A", ""}};
    QTest::newRow("equals in value") << "A==b\nB=b=c" << Pairs{{"A", "=b"}, {"B", "b=c"}};
    QTest::newRow("blanks around key and value") << "\u00a0 A \t=\u2003 x y \t" << Pairs{{"A", "x y"}};
    QTest::newRow("double quotes") << "A=\"x y\"" << Pairs{{"A", "x y"}};
    // Trimming comes before unquoting: the outer blanks go, the quotes are removed, and the blanks
    // inside them stay.
    QTest::newRow("quotes after trimming") << "A= \"  x  \" " << Pairs{{"A", "  x  "}};
    QTest::newRow("single quotes") << "A='x y'" << Pairs{{"A", "x y"}};
    QTest::newRow("escaped line feed") << "A=\"l1\\nl2\"" << Pairs{{"A", "l1\nl2"}};
    QTest::newRow("single quotes are literal") << "A='l1\\nl2'" << Pairs{{"A", "l1\\nl2"}};
    QTest::newRow("unquoted is literal") << "A=l1\\nl2" << Pairs{{"A", "l1\\nl2"}};
    // The parser sees two backslashes and an n. The first backslash stays and the second joins the
    // n as a line feed, because a doubled backslash is not treated as an escape.
    QTest::newRow("doubled backslash is no escape") << "A=\"a\\\\nb\"" << Pairs{{"A", "a\\\nb"}};
    QTest::newRow("backslash before quote stays") << "A=\"a\\\"b\"" << Pairs{{"A", "a\\\"b"}};
    QTest::newRow("mismatched quotes") << "A=\"x'\nB='x\"" << Pairs{{"A", "\"x'"}, {"B", "'x\""}};
    QTest::newRow("lone quote") << "A=\"" << Pairs{{"A", "\""}};
    QTest::newRow("empty quotes") << "A=\"\"\nB=''" << Pairs{{"A", ""}, {"B", ""}};
    // Lines are split first, so the opening quote has no partner and stays in the value, and the
    // second line is dropped for having no equals sign.
    QTest::newRow("quoted value cannot span lines") << "A=\"x\ny\"" << Pairs{{"A", "\"x"}};
    QTest::newRow("keys kept as found, repeats kept")
            << "my-key=1\nmy-key=2\nñ=3" << Pairs{{"my-key", "1"}, {"my-key", "2"}, {"ñ", "3"}};
    QTest::newRow("empty text") << "" << Pairs{};
    QTest::newRow("non-BMP text") << "K=💡\U0001D400" << Pairs{{"K", "💡\U0001D400"}};
}

void TestEnvImport::parse()
{
    QFETCH(QString, text);
    QFETCH(Pairs, expected);
    QCOMPARE(pairsOf(parseEnvText(text)), expected);
}

void TestEnvImport::newIds()
{
    const auto items = parseEnvText(u"A=1\nA=1");
    QCOMPARE(items.size(), 2);
    QVERIFY(!items[0].id.isNull());
    QVERIFY(items[0].id != items[1].id);
}

void TestEnvImport::merge()
{
    // A new preset's blank row goes; the second line updates the first.
    SecretSet fresh;
    fresh.secrets = {SecretItem{}};
    // A=1 is added and a=2 then matches it regardless of case, so one row remains with the first
    // spelling and the last value.
    mergeImportedSecrets(fresh, parseEnvText(u"A=1\na=2"));
    QCOMPARE(pairsOf(fresh.secrets), (Pairs{{"A", "2"}}));

    // An existing secret keeps its name and id; only the value changes.
    SecretSet existing;
    const SecretItem original{QUuid::createUuid(), QStringLiteral("api_key"), QStringLiteral("1")};
    // Neither of these rows counts as blank: one has a value without a name, the other a name that
    // is a single space. Both stay, and with NEW the total is four.
    existing.secrets = {original, SecretItem{QUuid::createUuid(), QString(), QStringLiteral("kept")},
                        SecretItem{QUuid::createUuid(), QStringLiteral(" "), QString()}};
    mergeImportedSecrets(existing, parseEnvText(u"API_KEY=2\nNEW=3"));
    QCOMPARE(existing.secrets.size(), 4);
    QCOMPARE(existing.secrets[0].id, original.id);
    QCOMPARE(pairsOf(existing.secrets), (Pairs{{"api_key", "2"}, {"", "kept"}, {" ", ""}, {"NEW", "3"}}));

    // An empty import still drops blank rows.
    SecretSet blanks;
    blanks.secrets = {SecretItem{}, SecretItem{QUuid::createUuid(), QStringLiteral("X"), QString()}, SecretItem{}};
    mergeImportedSecrets(blanks, {});
    QCOMPARE(pairsOf(blanks.secrets), (Pairs{{"X", ""}}));

    // Bad keys are imported and then show as problems.
    SecretSet bad;
    bad.repositories = {QStringLiteral("acme/web")};
    mergeImportedSecrets(bad, parseEnvText(u"my-key=1"));
    QCOMPARE(problems(bad), QStringList{"my-key: Solo letras, números y guion bajo (_)."});
}

void TestEnvImport::mergeAsVariables()
{
    SecretSet preset;
    const VariableItem region{QUuid::createUuid(), QStringLiteral("REGION"), QStringLiteral("eu")};
    preset.variables = {VariableItem{}, region};
    preset.secrets = {SecretItem{QUuid::createUuid(), QStringLiteral("TOKEN"), QStringLiteral("s")}};
    // Here region=us finds REGION, and node_env is added as NODE_ENV before its repeat sets the
    // value to test. The secret merge differs: it stores a new name such as my-key as typed.
    mergeImportedVariables(preset, parseEnvText(u"region=us\n node_env = production \nnode_env=test"));

    // The blank row goes, REGION keeps its id, new names are stored upper-case
    // and a repeated key updates the first; the secrets are left alone.
    QCOMPARE(preset.variables.size(), 2);
    QCOMPARE(preset.variables[0].id, region.id);
    QCOMPARE(preset.variables[0].value, QStringLiteral("us"));
    QCOMPARE(preset.variables[1].name, QStringLiteral("NODE_ENV"));
    QCOMPARE(preset.variables[1].value, QStringLiteral("test"));
    QCOMPARE(pairsOf(preset.secrets), (Pairs{{"TOKEN", "s"}}));
}

QTEST_GUILESS_MAIN(TestEnvImport)
#include "tst_envimport.moc"
