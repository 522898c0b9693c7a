/*
 * Pins down how secret and variable names are normalized and checked, which problems a preset
 * reports before it is applied, and the short labels that describe it. Qt Test calls a _data slot
 * first, then runs the slot it is named after once per row, fetching the columns by name. Rows
 * store copies, so a preset can be changed and reused for the next row. The expected texts are the
 * exact Spanish sentences, in order, so rewording or reordering messages in the model fails here
 * just as a changed rule does.
 */
#include "model/secretnames.h"

#include <QTest>

using namespace talvora;

namespace {

// With the defaults, the names are the one thing that can be wrong: there is a repository, and
// each secret has a non-empty value, so neither of those problems joins the expected list. Pass {}
// as repositories to get the repository problem too.
SecretSet presetWith(const QStringList &names, const QStringList &repositories = {QStringLiteral("acme/web")})
{
    SecretSet preset;
    for (const QString &name : names)
        preset.secrets.append(SecretItem{QUuid::createUuid(), name, QStringLiteral("v")});
    preset.repositories = repositories;
    return preset;
}

// nameProblem returns one of these sentences bare, while problems puts the name and a colon in
// front of it.
const QString required = QStringLiteral("El nombre es obligatorio.");
const QString reserved = QStringLiteral("No puede empezar por GITHUB_.");
const QString digit = QStringLiteral("No puede empezar por un número.");
const QString charset = QStringLiteral("Solo letras, números y guion bajo (_).");

} // namespace

class TestSecretNames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void names_data();
    void names();
    void problemList_data();
    void problemList();
    void labels();
    void variableNames_data();
    void variableNames();
    void variableProblems_data();
    void variableProblems();
};

// nameProblem gives back a single problem, so the rows also fix which rule wins: empty, then the
// GITHUB_ prefix, then a leading digit, then the character set.
void TestSecretNames::names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("normalized");
    QTest::addColumn<QString>("problem"); // empty: none

    QTest::newRow("blanks trimmed, upper-cased") << " api_key "
                                                 << "API_KEY" << QString();
    // Trimming covers Unicode spaces as well as the tab: a no-break space goes from the front, an
    // em space and an ideographic space from the end.
    QTest::newRow("tabs and Unicode spaces") << "\t\u00a0key\u2003\u3000"
                                             << "KEY" << QString();
    // QString::trimmed would drop the line break and make this name valid, so normalizing cannot
    // simply rely on it.
    QTest::newRow("line breaks are not blanks") << "key\n"
                                                << "KEY\n"
                                                << charset;
    QTest::newRow("inner blank stays") << "DB URL"
                                       << "DB URL" << charset;
    QTest::newRow("empty") << ""
                           << "" << required;
    QTest::newRow("only blanks") << " \t\u2009"
                                 << "" << required;
    // The prefix is looked for after upper-casing, otherwise a lower-case spelling would slip past
    // it.
    QTest::newRow("reserved prefix, any case") << "github_repo"
                                               << "GITHUB_REPO" << reserved;
    QTest::newRow("reserved prefix alone") << "GITHUB_"
                                           << "GITHUB_" << reserved;
    QTest::newRow("GITHUB without underscore") << "GITHUB"
                                               << "GITHUB" << QString();
    // The hyphen alone would give the character set message, so this row fails if that check moves
    // ahead of the prefix.
    QTest::newRow("reserved beats digit and charset") << "github_-9"
                                                      << "GITHUB_-9" << reserved;
    QTest::newRow("ASCII digit first") << "9LIVES"
                                       << "9LIVES" << digit;
    // U+0663 breaks two rules, being a digit and outside A-Z, 0-9 and _. The digit message wins,
    // so the first character is tested against Unicode digits and not just ASCII ones.
    QTest::newRow("Arabic-Indic digit first") << "\u0663X"
                                              << "\u0663X" << digit;
    // U+1D7CE takes two UTF-16 units in a QString. Looking at the first QChar alone would find
    // half a surrogate pair and miss the digit.
    QTest::newRow("non-BMP digit first") << "\U0001D7CEX"
                                         << "\U0001D7CEX" << digit;
    QTest::newRow("digit later is fine") << "a1"
                                         << "A1" << QString();
    QTest::newRow("non-ASCII digit later") << "A\u0663"
                                           << "A\u0663" << charset;
    QTest::newRow("hyphen") << "A-B"
                            << "A-B" << charset;
    QTest::newRow("leading underscore") << "_X"
                                        << "_X" << QString();
    // Upper-casing can make a name longer, and the check must see the result: the typed ß is
    // outside the character set, but SS is inside it.
    QTest::newRow("sharp s becomes SS") << "straße"
                                        << "STRASSE" << QString();
    QTest::newRow("ligature ff becomes FF") << "\uFB00"
                                            << "FF" << QString();
    // Upper-casing does not bring Ñ into A-Z, so a test for letters in general would wrongly
    // accept this name.
    QTest::newRow("Ñ stays outside A-Z") << "ñandú"
                                         << "ÑANDÚ" << charset;
    QTest::newRow("dotless i upper-cases to I") << "\u0131d"
                                                << "ID" << QString();
}

void TestSecretNames::names()
{
    QFETCH(QString, name);
    QFETCH(QString, normalized);
    QFETCH(QString, problem);
    // The value is empty here, and rows with a good name still expect no problem: nameProblem
    // judges the name alone, and a missing value is reported by problems.
    const SecretItem item{QUuid::createUuid(), name, {}};
    QCOMPARE(normalizedName(item), normalized);
    // No problem becomes an empty string, which compares equal to the null QString in the rows
    // that expect none.
    QCOMPARE(nameProblem(item).value_or(QString()), problem);
}

void TestSecretNames::problemList_data()
{
    QTest::addColumn<SecretSet>("preset");
    QTest::addColumn<QStringList>("expected");

    // One secret without a name already counts as something to apply, so the list asks for its
    // name and not for a secret to be added.
    SecretSet fresh = presetWith({QString()}, {});
    QTest::newRow("new preset") << fresh
                                << QStringList{"Selecciona al menos un repositorio.",
                                               "Secreto sin nombre: El nombre es obligatorio."};

    // The environment has no name either, but that is not reported while the preset has nothing to
    // send to it.
    SecretSet empty = presetWith({}, {});
    empty.target = SecretTarget::environment;
    QTest::newRow("nothing to apply; environment ignored without secrets")
            << empty
            << QStringList{"Selecciona al menos un repositorio.",
                           "Añade al menos un secreto o un ajuste de repositorio."};

    SecretSet settingsOnly = presetWith({});
    settingsOnly.repositorySettings = RepositorySettings::presetDefault();
    QTest::newRow("settings alone are enough") << settingsOnly << QStringList{};

    SecretSet pagesOnly = presetWith({});
    pagesOnly.pages = PagesSettings{};
    QTest::newRow("pages alone are enough") << pagesOnly << QStringList{};

    // Having the section is not enough: with its switches unset it would change nothing.
    SecretSet securityOnly = presetWith({});
    securityOnly.security = SecuritySettings{};
    QTest::newRow("a security section setting nothing is not enough")
            << securityOnly << QStringList{"Añade al menos un secreto o un ajuste de repositorio."};
    // Switching alerts off is a change to apply, so false counts where an unset switch does not.
    securityOnly.security->dependabotAlerts = false;
    QTest::newRow("one security switch is enough") << securityOnly << QStringList{};

    // A default-built RepositorySettings has the merge methods off, unlike presetDefault, which
    // passes without a problem above.
    SecretSet noMerge = presetWith({"OK"});
    noMerge.repositorySettings = RepositorySettings{};
    QTest::newRow("every merge method off") << noMerge << QStringList{"Activa al menos un método de merge."};

    SecretSet environment = presetWith({"OK"});
    environment.target = SecretTarget::environment;
    // The name is trimmed before it is tested, so a space and a tab count as no name, while the
    // padded \" prod \" below is accepted.
    environment.environment = QStringLiteral(" \t ");
    QTest::newRow("environment name of blanks") << environment << QStringList{"Indica el nombre del entorno."};
    environment.environment = QStringLiteral(" prod ");
    QTest::newRow("environment named") << environment << QStringList{};

    SecretSet organization = presetWith({"OK"});
    organization.target = SecretTarget::organization;
    QTest::newRow("organization not chosen") << organization << QStringList{"Elige la organización."};
    // The owner is compared after trimming and without regard to case: \" Acme \" matches
    // acme/api, so only other/web is reported, and the message shows the trimmed name.
    organization.organization =
            OrganizationDestination{QStringLiteral(" Acme "), OrganizationSecretKind::actions, false};
    organization.repositories = {QStringLiteral("acme/api"), QStringLiteral("other/web")};
    QTest::newRow("repository outside the organization")
            << organization << QStringList{"«other/web» no es de la organización «Acme»."};

    QTest::newRow("blank name shown as typed")
            << presetWith({"  ", ""})
            << QStringList{"  : El nombre es obligatorio.", "Secreto sin nombre: El nombre es obligatorio."};

    // Three spellings of one normalized name give a single line, not one for each extra secret.
    QTest::newRow("duplicates after normalizing")
            << presetWith({"region", "REGION ", "Region"}) << QStringList{"REGION está duplicado."};
    QTest::newRow("empty names are not duplicates") << presetWith({"", ""})
                                                    << QStringList{"Secreto sin nombre: El nombre es obligatorio.",
                                                                   "Secreto sin nombre: El nombre es obligatorio."};
    // Duplicates come sorted by name, whatever the order of the secrets: B_KEY is first in the
    // preset but second in the list.
    QTest::newRow("duplicates sorted") << presetWith({"B_KEY", "A_KEY", "B_KEY", "A_KEY"})
                                       << QStringList{"A_KEY está duplicado.", "B_KEY está duplicado."};
    // Name problems quote the typed spelling, one line per secret, and the duplicate line that
    // follows uses the normalized name.
    QTest::newRow("invalid and duplicated")
            << presetWith({"a-b", "A-B"})
            << QStringList{"a-b: Solo letras, números y guion bajo (_).", "A-B: Solo letras, números y guion bajo (_).",
                           "A-B está duplicado."};
    // Scalar order: U+FF21 sorts before U+1D400 (UTF-16 order would swap them).
    QTest::newRow("sorted by scalar, not UTF-16 unit")
            << presetWith({"\U0001D400", "\U0001D400", "\uFF21", "\uFF21"})
            << QStringList{"\U0001D400: " + charset, "\U0001D400: " + charset, "\uFF21: " + charset,
                           "\uFF21: " + charset,     "\uFF21 está duplicado.", "\U0001D400 está duplicado."};
    // É as one code point and E with a combining accent are different strings to operator==, yet
    // they must count as the same name. Each keeps its own spelling in its name problem.
    QTest::newRow("canonically equivalent spellings")
            << presetWith({"\u00c9", "E\u0301"})
            << QStringList{"\u00c9: " + charset, "E\u0301: " + charset, "\u00c9 está duplicado."};

    // As a preset taken from a repository holds its secrets: names only.
    SecretSet namesOnly = presetWith({"API_KEY", "db_url", "", "SET"});
    // The last secret, SET, keeps its value and so adds no line to the expected list.
    for (qsizetype i = 0; i < 3; ++i)
        namesOnly.secrets[i].value.clear();
    // A secret without a name is reported for that alone, not for its value as well. Missing
    // values come after the name problems, although API_KEY is first in the preset, and they use
    // the normalized name: db_url appears as DB_URL.
    QTest::newRow("secrets without their values")
            << namesOnly
            << QStringList{"Secreto sin nombre: El nombre es obligatorio.",
                           "API_KEY: Falta el valor. Escríbelo o quita el secreto.",
                           "DB_URL: Falta el valor. Escríbelo o quita el secreto."};
}

// Each row is checked three ways, so a new row covers reading and missing values without columns
// of its own.
void TestSecretNames::problemList()
{
    QFETCH(SecretSet, preset);
    QFETCH(QStringList, expected);
    QCOMPARE(problems(preset), expected);
    // A read needs no value: everything else still keeps it from reading.
    QStringList readable = expected;
    // The text is searched for inside the line because the secret's name precedes it.
    readable.removeIf([](const QString &problem) { return problem.contains(missingValueText); });
    QCOMPARE(readProblems(preset), readable);
    // A shorter list means at least one missing value was taken out. In the row without values,
    // three lines become one, so true is expected.
    QCOMPARE(hasMissingValues(preset), readable.size() != expected.size());
}

void TestSecretNames::labels()
{
    // One preset is changed step by step from here on, so the order of the checks matters: each
    // label depends on the changes above it.
    SecretSet preset = presetWith({"a", "b"}, {});
    // Empty names keep their place in the result, so it has one entry per secret, in the same
    // order.
    QCOMPARE(normalizedSecretNames(presetWith({" x", "", "ß"})), (QStringList{"X", "", "SS"}));
    // The two empty names do not make a duplicate, and b appears once, which leaves A.
    QCOMPARE(duplicateNames(presetWith({"a", "A", "b", "", ""})), QSet<QString>{QStringLiteral("A")});

    QCOMPARE(repositoriesLabel(preset), QStringLiteral("Sin repositorios"));
    preset.repositories = {QStringLiteral("acme/web")};
    QCOMPARE(repositoriesLabel(preset), QStringLiteral("acme/web"));
    preset.repositories.append({QStringLiteral("acme/api"), QStringLiteral("acme/docs")});
    QCOMPARE(repositoriesLabel(preset), QStringLiteral("3 repositorios"));

    QCOMPARE(targetLabel(preset), QStringLiteral("Actions"));
    preset.target = SecretTarget::dependabot;
    QCOMPARE(targetLabel(preset), QStringLiteral("Dependabot"));
    preset.target = SecretTarget::codespaces;
    QCOMPARE(targetLabel(preset), QStringLiteral("Codespaces"));
    // Without a name the label still has its quotation marks, with nothing between them.
    preset.target = SecretTarget::environment;
    QCOMPARE(targetLabel(preset), QStringLiteral("entorno «»"));
    // The no-break space is trimmed for display, as it is in secret names.
    preset.environment = QStringLiteral(" production\u00a0");
    QCOMPARE(targetLabel(preset), QStringLiteral("entorno «production»"));

    QCOMPARE(summary(preset), QStringLiteral("2 secretos (entorno «production»)"));
    // Down to one secret, the noun turns singular. The parts are joined in a fixed order: secrets,
    // pull request settings, Pages.
    preset.secrets.removeLast();
    preset.target = SecretTarget::actions;
    preset.repositorySettings = RepositorySettings::presetDefault();
    preset.pages = PagesSettings{};
    QCOMPARE(summary(preset),
             QStringLiteral("1 secreto (Actions) · ajustes de pull requests · GitHub Pages: Desde una rama"));
    // With no secrets left, their part and its separator disappear instead of reading as zero.
    preset.secrets.clear();
    preset.repositorySettings.reset();
    preset.pages->buildType = PagesBuildType::workflow;
    QCOMPARE(summary(preset), QStringLiteral("GitHub Pages: GitHub Actions"));
    preset.pages.reset();
    QCOMPARE(summary(preset), QString());
}

// Variables follow the same rules as secrets through the VariableItem overloads, so these rows
// take one case per rule and leave the Unicode details to the secret rows.
void TestSecretNames::variableNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("normalized");
    QTest::addColumn<QString>("problem"); // empty: none

    QTest::newRow("trimmed, upper-cased") << " deploy_region "
                                          << "DEPLOY_REGION" << QString();
    QTest::newRow("empty") << ""
                           << "" << required;
    QTest::newRow("reserved prefix") << "github_sha"
                                     << "GITHUB_SHA" << reserved;
    QTest::newRow("digit first") << "1X"
                                 << "1X" << digit;
    QTest::newRow("blank inside") << "NODE VERSION"
                                  << "NODE VERSION" << charset;
    QTest::newRow("dot") << "node.version"
                         << "NODE.VERSION" << charset;
    QTest::newRow("leading underscore") << "_x"
                                        << "_X" << QString();
}

void TestSecretNames::variableNames()
{
    QFETCH(QString, name);
    QFETCH(QString, normalized);
    QFETCH(QString, problem);
    const VariableItem item{QUuid::createUuid(), name, {}};
    QCOMPARE(normalizedName(item), normalized);
    QCOMPARE(nameProblem(item).value_or(QString()), problem);
}

void TestSecretNames::variableProblems_data()
{
    QTest::addColumn<SecretSet>("preset");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("summaryText");

    // The preset has a repository, an environment name and no secrets, so any problem comes from
    // the variables or from what a row changes. The target is a parameter because it decides
    // whether variables count.
    const auto withVariables = [](const QStringList &names, SecretTarget target) {
        SecretSet preset = presetWith({});
        preset.target = target;
        preset.environment = QStringLiteral("prod");
        for (const QString &name : names)
            preset.variables.append(VariableItem{QUuid::createUuid(), name, QStringLiteral("v")});
        return preset;
    };

    QTest::newRow("variables alone are enough")
            << withVariables({"REGION"}, SecretTarget::actions) << QStringList{} << "1 variable (Actions)";
    QTest::newRow("environment variables need the environment's name") << [&] {
        SecretSet preset = withVariables({"A", "B"}, SecretTarget::environment);
        preset.environment = QStringLiteral(" ");
        return preset;
    }() << QStringList{"Indica el nombre del entorno."} << "2 variables (entorno «»)";
    // The duplicate message has its own wording for variables, different from the one for secrets.
    // The summary counts the four entries as they stand, bad names included.
    QTest::newRow("bad and duplicated names")
            << withVariables({"", "a-b", "region", "REGION"}, SecretTarget::actions)
            << QStringList{"Variable sin nombre: El nombre es obligatorio.",
                           "a-b: Solo letras, números y guion bajo (_).", "La variable REGION está duplicada."}
            << "4 variables (Actions)";
    // A secret and a variable may share a name: GitHub keeps them apart.
    QTest::newRow("same name as a secret") << [&] {
        SecretSet preset = withVariables({"TOKEN"}, SecretTarget::actions);
        preset.secrets.append(SecretItem{QUuid::createUuid(), QStringLiteral("TOKEN"), QStringLiteral("s")});
        return preset;
    }() << QStringList{} << "1 secreto (Actions) · 1 variable (Actions)";
    // Not sent to Dependabot or Codespaces, so they neither count nor block.
    QTest::newRow("ignored for Dependabot")
            << withVariables({"", "x"}, SecretTarget::dependabot)
            << QStringList{"Añade al menos un secreto o un ajuste de repositorio."} << QString();
    // Neither A is reported as a duplicate, and the summary is empty: for this target the
    // variables are treated as if they were not there.
    QTest::newRow("ignored for Codespaces")
            << withVariables({"A", "A"}, SecretTarget::codespaces)
            << QStringList{"Añade al menos un secreto o un ajuste de repositorio."} << QString();
}

void TestSecretNames::variableProblems()
{
    QFETCH(SecretSet, preset);
    QFETCH(QStringList, expected);
    QFETCH(QString, summaryText);
    QCOMPARE(problems(preset), expected);
    QCOMPARE(summary(preset), summaryText);
}

// Runs on QCoreApplication, so no display is needed. The .moc include must stay because a class
// with Q_OBJECT is declared in this source file.
QTEST_GUILESS_MAIN(TestSecretNames)
#include "tst_secretnames.moc"
