#include "model/error.h"
#include "model/records.h"
#include "model/recordsjson.h"

#include <QFile>
#include <QTest>

using namespace talvora;

Q_DECLARE_METATYPE(talvora::SecretSet)
Q_DECLARE_METATYPE(talvora::Repository)

namespace {

const QUuid presetId = QUuid::fromString(u"0b5e1c6e-3f0a-4d7e-9a51-2c7d9e4f8a10");
const QUuid itemId = QUuid::fromString(u"f4a3e2d1-b0c9-48a7-b6e5-d4c3b2a19087");
const QByteArray presetIdText = "0B5E1C6E-3F0A-4D7E-9A51-2C7D9E4F8A10";
const QByteArray itemIdText = "F4A3E2D1-B0C9-48A7-B6E5-D4C3B2A19087";

SecretSet newPreset()
{
    SecretSet preset;
    preset.id = presetId;
    preset.name = QStringLiteral("Nuevo preset");
    preset.secrets = {SecretItem{itemId, {}, {}}};
    return preset;
}

SecretSet fullPreset()
{
    SecretSet preset = newPreset();
    preset.name = QStringLiteral("Producción «web»");
    preset.secrets = {SecretItem{itemId, QStringLiteral("API_KEY"), QStringLiteral("línea 1\nlínea 2\t\"x\"")}};
    preset.repositories = {QStringLiteral("acme/web"), QStringLiteral("acme/api")};
    preset.target = SecretTarget::environment;
    preset.environment = QStringLiteral(" production ");
    preset.repositorySettings =
            RepositorySettings{PullRequestCreationPolicy::collaboratorsOnly, true, false, true, false};
    preset.pages = PagesSettings{PagesBuildType::workflow, QStringLiteral("gh-pages"), QStringLiteral("/docs"),
                                 QUrl(QStringLiteral("https://acme.github.io/web/"))};
    preset.lastSentAt = QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);
    return preset;
}

QByteArray minimalPresetJson(const QByteArray &extra = {})
{
    return R"({"id":")" + presetIdText + R"(","name":"Nuevo preset","secrets":[{"id":")" + itemIdText
            + R"(","name":"","value":""}],"repositories":[],"target":"actions","environment":"")" + extra + "}";
}

// moc cannot read QVERIFY_THROWS_EXCEPTION, hence this helper.
template<typename F>
bool throwsDecodingError(F f)
{
    try {
        f();
    } catch (const DecodingError &) {
        return true;
    } catch (...) {
        return false;
    }
    return false;
}

QByteArray readData(const char *name)
{
    QFile file(QStringLiteral(TALVORA_MODEL_DATA "/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing test data %s", name);
    return file.readAll();
}

} // namespace

class TestRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaults();
    void encodeExactBytes_data();
    void encodeExactBytes();
    void olderDocumentWritesBackUnchanged();
    void secretWritesStoredForm();
    void securityStoredForm();
    void presetRoundTrip_data();
    void presetRoundTrip();
    void presetReadVariants();
    void variablesStoredForm();
    void environmentsStoredForm();
    void presetStrictFailures_data();
    void presetStrictFailures();
    void errorNamesTheLocation();
    void lastSentAtReferenceDate();
    void settingsForms();
    void repositoryDecoding_data();
    void repositoryDecoding();
    void repositoryRejected_data();
    void repositoryRejected();
    void repositoryPage();
    void repositoryPageRejected_data();
    void repositoryPageRejected();
    void rawValues();
};

void TestRecords::defaults()
{
    const SecretItem a;
    const SecretItem b;
    QVERIFY(!a.id.isNull());
    QVERIFY(a.id != b.id);

    const PagesSettings pages;
    QCOMPARE(pages.buildType, PagesBuildType::legacy);
    QCOMPARE(pages.path, QStringLiteral("/"));
    QVERIFY(!pages.htmlURL);

    const RepositorySettings onToggle = RepositorySettings::presetDefault();
    QCOMPARE(onToggle.pullRequestCreationPolicy, PullRequestCreationPolicy::all);
    QVERIFY(onToggle.allowMergeCommit && onToggle.allowSquashMerge && onToggle.allowRebaseMerge);
    QVERIFY(!onToggle.deleteBranchOnMerge);

    const AppSettings settings = AppSettings::defaults();
    QCOMPARE(settings.serverURL, QStringLiteral("https://github.com"));
    QVERIFY(settings.account.isEmpty() && settings.login.isEmpty());

    // Presets that differ only in when they were last sent are different.
    SecretSet sent = newPreset();
    sent.lastSentAt = QDateTime::currentDateTimeUtc();
    QVERIFY(!(sent == newPreset()));
    QVERIFY(newPreset() == newPreset());
    QCOMPARE(qHash(fullPreset()), qHash(decodePresets(encodePresets({fullPreset()})).first()));
    QVERIFY(qHash(sent) != qHash(newPreset()));

    QCOMPARE(UploadResult::Status::failed(QStringLiteral("x")),
             (UploadResult::Status{UploadResult::Status::Kind::failed, QStringLiteral("x")}));
    QVERIFY(!(UploadResult::Status::failed(QStringLiteral("x")) == UploadResult::Status::failed(QStringLiteral("y"))));
    QCOMPARE(UploadResult().status, UploadResult::Status::pending());
}

void TestRecords::encodeExactBytes_data()
{
    QTest::addColumn<QList<SecretSet>>("presets");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("empty list") << QList<SecretSet>{} << QByteArray("[]");
    QTest::newRow("new preset, optionals left out")
            << QList<SecretSet>{newPreset()} << ("[" + minimalPresetJson() + "]");

    QTest::newRow("every field")
            << QList<SecretSet>{fullPreset()}
            << QByteArray(
                       R"([{"id":")" + presetIdText + R"(","name":"Producción «web»","secrets":[{"id":")" + itemIdText
                       + R"(","name":"API_KEY","value":"línea 1\nlínea 2\t\"x\""}],)"
                         R"("repositories":["acme/web","acme/api"],"target":"environment","environment":" production ",)"
                         R"("repositorySettings":{"pullRequestCreationPolicy":"collaborators_only","allowMergeCommit":true,)"
                         R"("allowSquashMerge":false,"allowRebaseMerge":true,"deleteBranchOnMerge":false},)"
                         R"("pages":{"buildType":"workflow","branch":"gh-pages","path":"/docs","htmlURL":"https://acme.github.io/web/"},)"
                         R"("lastSentAt":757382400}])");

    SecretSet partial = newPreset();
    partial.repositorySettings = RepositorySettings{std::nullopt, false, true, false, std::nullopt};
    partial.pages = PagesSettings{};
    partial.lastSentAt = QDateTime(QDate(2025, 1, 1), QTime(0, 0, 0, 250), Qt::UTC);
    QTest::newRow("inner optionals left out, fractional date")
            << QList<SecretSet>{partial}
            << ("["
                + minimalPresetJson(
                        R"(,"repositorySettings":{"allowMergeCommit":false,"allowSquashMerge":true,)"
                        R"("allowRebaseMerge":false},"pages":{"buildType":"legacy","branch":"","path":"/"},)"
                        R"("lastSentAt":757382400.25)")
                + "]");

    SecretSet organization = newPreset();
    organization.target = SecretTarget::organization;
    organization.organization =
            OrganizationDestination{QStringLiteral("acme"), OrganizationSecretKind::dependabot, true};
    QTest::newRow("organization destination")
            << QList<SecretSet>{organization}
            << ("["
                + QByteArray(
                          minimalPresetJson(
                                  R"(,"organization":{"login":"acme","kind":"dependabot","onlyPresetRepositories":true})"))
                          .replace(R"("target":"actions")", R"("target":"organization")")
                + "]");
}

void TestRecords::olderDocumentWritesBackUnchanged()
{
    // Written before organizations existed: every optional member, an
    // environment target, keys in stored order.
    const QByteArray stored =
            R"([{"id":"6F1C2A9E-5B3D-4E8F-A1C7-2D9B8E4F3A60","name":"Producción","secrets":[)"
            R"({"id":"0D3E9B7A-8C21-4F5E-B6A4-1E2F3C4D5A6B","name":"API_KEY","value":"s3cr3t\nline"}],)"
            R"("repositories":["acme/web","acme/api"],"target":"environment","environment":"prod",)"
            R"("repositorySettings":{"pullRequestCreationPolicy":"all","allowMergeCommit":true,)"
            R"("allowSquashMerge":true,"allowRebaseMerge":false},)"
            R"("pages":{"buildType":"legacy","branch":"gh-pages","path":"/docs"},"lastSentAt":757382400.5},)"
            R"({"id":"0B5E1C6E-3F0A-4D7E-9A51-2C7D9E4F8A10","name":"","secrets":[],"repositories":[],)"
            R"("target":"codespaces","environment":""}])";
    QList<SecretSet> presets = decodePresets(stored);
    QCOMPARE(presets.size(), 2);
    QVERIFY(!presets[0].organization);
    QVERIFY(!presets[1].organization);
    QCOMPARE(presets[1].target, SecretTarget::codespaces);
    QCOMPARE(encodePresets(presets), stored);

    // Choosing an organization adds its member and nothing else changes.
    presets[1].target = SecretTarget::organization;
    presets[1].organization = OrganizationDestination{QStringLiteral("acme"), OrganizationSecretKind::actions, false};
    QByteArray expected = stored;
    expected.replace(R"("target":"codespaces","environment":""})",
                     R"("target":"organization","environment":"",)"
                     R"("organization":{"login":"acme","kind":"actions","onlyPresetRepositories":false}})");
    QCOMPARE(encodePresets(presets), expected);
    QCOMPARE(decodePresets(expected), presets);
}

void TestRecords::secretWritesStoredForm()
{
    // Stored before per-secret writes were kept: reads with none, writes back as it was.
    const QByteArray stored = "[" + minimalPresetJson(R"(,"lastSentAt":757382400)") + "]";
    QList<SecretSet> presets = decodePresets(stored);
    QVERIFY(presets[0].secretWrites.isEmpty());
    QCOMPARE(encodePresets(presets), stored);

    SecretSet &preset = presets[0];
    preset.repositories = {QStringLiteral("Acme/Web"), QStringLiteral("acme/api")};
    const QDateTime first(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime second = first.addMSecs(1500);
    preset.secretWrites.insert(secretWriteKey(itemId, QStringLiteral("ACME/WEB")), first);
    preset.secretWrites.insert(secretWriteKey(itemId, QStringLiteral("acme/api")), second);
    // A secret and a repository no longer in the preset are not written.
    preset.secretWrites.insert(secretWriteKey(QUuid::createUuid(), QStringLiteral("acme/api")), first);
    preset.secretWrites.insert(secretWriteKey(itemId, QStringLiteral("acme/gone")), first);

    const QByteArray expected = "["
            + minimalPresetJson(R"(,"lastSentAt":757382400,"secretWrites":[)"
                                R"({"secret":")"
                                + itemIdText
                                + R"(","repository":"acme/api","at":757382401.5},)"
                                  R"({"secret":")"
                                + itemIdText + R"(","repository":"acme/web","at":757382400}])")
                      .replace(R"("repositories":[])", R"("repositories":["Acme/Web","acme/api"])")
            + "]";
    QCOMPARE(encodePresets(presets), expected);
    const SecretSet back = decodePresets(expected).first();
    QCOMPARE(back.secretWrites.size(), 2);
    QCOMPARE(encodePresets({back}), expected);
    // Found whatever the case of the repository's name.
    QCOMPARE(secretWrittenAt(back, itemId, QStringLiteral("acme/WEB")), std::optional(first));
    QCOMPARE(secretWrittenAt(back, itemId, QStringLiteral("ACME/API")), std::optional(second));
    QCOMPARE(secretWrittenAt(back, itemId, QStringLiteral("acme/gone")), std::nullopt);

    // With only entries of what left the preset, the member is left out again.
    SecretSet emptied = back;
    emptied.secrets.first().id = QUuid::createUuid();
    QVERIFY(!encodePresets({emptied}).contains("secretWrites"));
}

void TestRecords::securityStoredForm()
{
    // Only the switches set are stored; the member sits after "pages", before "lastSentAt".
    const QByteArray stored = "["
            + minimalPresetJson(R"(,"pages":{"buildType":"workflow","branch":"","path":"/"},"lastSentAt":757382400)")
            + "]";
    QList<SecretSet> presets = decodePresets(stored);
    QVERIFY(!presets[0].security);
    QCOMPARE(encodePresets(presets), stored);

    SecuritySettings security;
    security.dependabotAlerts = true;
    security.secretScanningPushProtection = false;
    security.workflowPermission = WorkflowPermission::read;
    security.allowedActions = AllowedActions::localOnly;
    presets[0].security = security;
    QByteArray expected = stored;
    expected.replace(R"("path":"/"},)",
                     R"("path":"/"},"security":{"dependabotAlerts":true,)"
                     R"("secretScanningPushProtection":false,"workflowPermission":"read",)"
                     R"("allowedActions":"local_only"},)");
    QCOMPARE(encodePresets(presets), expected);
    QCOMPARE(decodePresets(expected), presets);

    // Every switch, each way.
    SecuritySettings all{true, false, true, false, true, WorkflowPermission::write, false, AllowedActions::all};
    presets[0].security = all;
    QCOMPARE(decodePresets(encodePresets(presets)).first().security, std::optional(all));
    QVERIFY(!all.isEmpty());
    QVERIFY(SecuritySettings{}.isEmpty());
}

void TestRecords::encodeExactBytes()
{
    QFETCH(QList<SecretSet>, presets);
    QFETCH(QByteArray, expected);
    QCOMPARE(encodePresets(presets), expected);
    QCOMPARE(decodePresets(expected), presets);
}

void TestRecords::presetRoundTrip_data()
{
    QTest::addColumn<SecretSet>("preset");
    QTest::newRow("new") << newPreset();
    QTest::newRow("full") << fullPreset();

    SecretSet odd = fullPreset();
    odd.secrets.append(SecretItem{QUuid::createUuid(), QStringLiteral(" straße "),
                                  QStringLiteral("-----BEGIN KEY-----\r\nAAA\u2028\u0000\u00a0💡\n")});
    odd.secrets.append(SecretItem{});
    odd.repositorySettings->pullRequestCreationPolicy.reset();
    odd.repositorySettings->deleteBranchOnMerge = true;
    odd.pages->htmlURL = QUrl(QStringLiteral("https://例え.jp/a%20b?x=ü"));
    odd.lastSentAt = QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC);
    QTest::newRow("unicode, before 2001, no policy") << odd;

    SecretSet noSecrets = newPreset();
    noSecrets.secrets.clear();
    noSecrets.lastSentAt = QDateTime(QDate(2031, 6, 15), QTime(10, 20, 30, 123), Qt::UTC);
    QTest::newRow("no secrets, milliseconds") << noSecrets;
}

void TestRecords::presetRoundTrip()
{
    QFETCH(SecretSet, preset);
    const QList<SecretSet> list{preset, preset};
    const QList<SecretSet> back = decodePresets(encodePresets(list));
    QCOMPARE(back.size(), 2);
    QVERIFY(back[0] == preset);
    QCOMPARE(back[0].lastSentAt, preset.lastSentAt);
    QCOMPARE(back[0].pages, preset.pages);
}

void TestRecords::presetReadVariants()
{
    // null optionals are absent; extra keys are ignored; key order is free.
    const QByteArray nulls = "["
            + minimalPresetJson(R"(,"pages":null,"repositorySettings":null,"lastSentAt":null,"future":{"x":[1]})")
            + "]";
    QCOMPARE(decodePresets(nulls), QList<SecretSet>{newPreset()});

    const QByteArray reordered = R"([{"environment":"","target":"actions","repositories":[],)"
                                 R"("secrets":[{"value":"","name":"","id":")"
            + itemIdText
            + R"("}],)"
              R"("name":"Nuevo preset","id":")"
            + presetIdText + R"("}])";
    QCOMPARE(decodePresets(reordered), QList<SecretSet>{newPreset()});

    // A lower-case identifier reads as the same one and is written back upper-case.
    QByteArray lower = "[" + minimalPresetJson() + "]";
    lower.replace(itemIdText, itemIdText.toLower());
    const QList<SecretSet> read = decodePresets(lower);
    QCOMPARE(read.first().secrets.first().id, itemId);
    QCOMPARE(encodePresets(read), "[" + minimalPresetJson() + "]");

    // A deeply nested unknown key is read (and freed) without exhausting the stack.
    const QByteArray deep =
            "[" + minimalPresetJson(",\"extra\":" + QByteArray(200000, '[') + QByteArray(200000, ']')) + "]";
    QCOMPARE(decodePresets(deep), QList<SecretSet>{newPreset()});

    // Inner optionals null.
    const QByteArray innerNulls =
            "["
            + minimalPresetJson(
                    R"(,"repositorySettings":{"pullRequestCreationPolicy":null,)"
                    R"("allowMergeCommit":true,"allowSquashMerge":true,"allowRebaseMerge":true,"deleteBranchOnMerge":null},)"
                    R"("pages":{"buildType":"legacy","branch":"","path":"/","htmlURL":null})")
            + "]";
    const SecretSet p = decodePresets(innerNulls).first();
    QCOMPARE(p.repositorySettings, (RepositorySettings{std::nullopt, true, true, true, std::nullopt}));
    QCOMPARE(p.pages, PagesSettings{});
}

void TestRecords::variablesStoredForm()
{
    // A preset list as stored before variables existed.
    const QByteArray old =
            R"([{"id":"0B5E1C6E-3F0A-4D7E-9A51-2C7D9E4F8A10","name":"Producción «web»",)"
            R"("secrets":[{"id":"F4A3E2D1-B0C9-48A7-B6E5-D4C3B2A19087","name":"API_KEY","value":"a\nb"}],)"
            R"("repositories":["acme/web","acme/api"],"target":"environment","environment":" production ",)"
            R"("repositorySettings":{"pullRequestCreationPolicy":"all","allowMergeCommit":true,)"
            R"("allowSquashMerge":false,"allowRebaseMerge":true},)"
            R"("pages":{"buildType":"legacy","branch":"","path":"/docs"},"lastSentAt":757382400.25}])";
    QList<SecretSet> presets = decodePresets(old);
    QCOMPARE(presets.size(), 1);
    QVERIFY(presets.first().variables.isEmpty());
    QCOMPARE(encodePresets(presets), old);

    // With variables, the new member is the only difference, right after the secrets.
    const QUuid variableId = QUuid::fromString(u"1A2B3C4D-0000-4000-8000-00000000000A");
    presets.first().variables = {VariableItem{variableId, QStringLiteral("REGION"), QStringLiteral("eu-west-1")}};
    QByteArray expected = old;
    expected.replace(R"("}],"repositories")",
                     R"("}],"variables":[{"id":"1A2B3C4D-0000-4000-8000-00000000000A","name":"REGION",)"
                     R"("value":"eu-west-1"}],"repositories")");
    const QByteArray withVariables = encodePresets(presets);
    QCOMPARE(withVariables, expected);
    QCOMPARE(decodePresets(withVariables), presets);

    // Null reads as none; a repeated identifier keeps only its first entry.
    QCOMPARE(decodePresets("[" + minimalPresetJson(R"(,"variables":null)") + "]"), QList<SecretSet>{newPreset()});
    const QByteArray twice = "["
            + minimalPresetJson(R"(,"variables":[{"id":")" + itemIdText + R"(","name":"A","value":"1"},{"id":")"
                                + itemIdText + R"(","name":"B","value":"2"}])")
            + "]";
    const QList<VariableItem> read = decodePresets(twice).first().variables;
    QCOMPARE(read.size(), 1);
    QCOMPARE(read.first().name, QStringLiteral("A"));
}

void TestRecords::environmentsStoredForm()
{
    // A preset stored before environments reads and writes back unchanged.
    const QByteArray old = R"([{"id":"0B5E1C6E-3F0A-4D7E-9A51-2C7D9E4F8A10","name":"Producción","secrets":[],)"
                           R"("repositories":["acme/web"],"target":"environment","environment":"production",)"
                           R"("pages":{"buildType":"legacy","branch":"","path":"/docs"},"lastSentAt":757382400.25}])";
    QList<SecretSet> presets = decodePresets(old);
    QVERIFY(!presets.first().environments);
    QCOMPARE(encodePresets(presets), old);

    // With environments, the new member is the only difference, after Pages.
    presets.first().environments = EnvironmentsSettings{
            {DeploymentEnvironment{
                     QStringLiteral("production"),
                     {{EnvironmentReviewer::Type::user, QStringLiteral("alice")},
                      {EnvironmentReviewer::Type::team, QStringLiteral("ops")}},
                     true,
                     30,
                     {DeploymentBranchPolicy::Kind::custom, {QStringLiteral("main")}, {QStringLiteral("v*")}}},
             DeploymentEnvironment{
                     QStringLiteral("qa"), {}, false, 0, {DeploymentBranchPolicy::Kind::protectedBranches, {}, {}}}},
            true};
    QByteArray expected = old;
    expected.replace(
            R"("path":"/docs"},)",
            R"("path":"/docs"},"environments":{"exact":true,"environments":[)"
            R"({"name":"production","reviewers":[{"type":"user","name":"alice"},{"type":"team","name":"ops"}],)"
            R"("preventSelfReview":true,"waitTimer":30,)"
            R"("branchPolicy":{"kind":"custom","branches":["main"],"tags":["v*"]}},)"
            R"({"name":"qa","reviewers":[],"preventSelfReview":false,"waitTimer":0,)"
            R"("branchPolicy":{"kind":"protected"}}]},)");
    const QByteArray withEnvironments = encodePresets(presets);
    QCOMPARE(withEnvironments, expected);
    QCOMPARE(decodePresets(withEnvironments), presets);

    // A reviewer of an unknown kind is refused, not read as a user.
    QByteArray unknown = expected;
    unknown.replace(R"({"type":"team","name":"ops"})", R"({"type":"bot","name":"ops"})");
    QVERIFY(throwsDecodingError([&] { (void)decodePresets(unknown); }));
}

void TestRecords::presetStrictFailures_data()
{
    QTest::addColumn<QByteArray>("bytes");

    const QByteArray good = minimalPresetJson();
    auto withGood = [&](const QByteArray &bad) { return "[" + good + "," + bad + "]"; };
    auto replaced = [&](const char *from, const char *to) {
        QByteArray bad = good;
        bad.replace(from, to);
        return withGood(bad);
    };

    QTest::newRow("not JSON") << QByteArray("[{");
    QTest::newRow("empty bytes") << QByteArray();
    QTest::newRow("trailing garbage") << QByteArray("[] x");
    QTest::newRow("object instead of list") << good;
    QTest::newRow("element not an object") << withGood("3");
    QTest::newRow("unknown target") << replaced(R"("target":"actions")", R"("target":"team")");
    QTest::newRow("target in other case") << replaced(R"("target":"actions")", R"("target":"Actions")");
    QTest::newRow("secret without value") << replaced(R"(,"value":"")", "");
    QTest::newRow("secret value null") << replaced(R"("value":"")", R"("value":null)");
    QTest::newRow("no environment (older document)") << replaced(R"(,"environment":"")", "");
    QTest::newRow("no secrets key") << replaced(R"("secrets":[)", R"("x":[)");
    QTest::newRow("secrets null") << replaced(R"("repositories":[])", R"("repositories":null)");
    QTest::newRow("name is a number") << replaced(R"("name":"Nuevo preset")", R"("name":5)");
    QTest::newRow("repository not text") << replaced(R"("repositories":[])", R"("repositories":["a/b",1])");
    QTest::newRow("id with braces") << replaced(presetIdText, "{" + presetIdText + "}");
    QTest::newRow("id without hyphens") << replaced(presetIdText, QByteArray(presetIdText).replace("-", ""));
    QTest::newRow("id too short") << replaced(presetIdText, presetIdText.left(35));
    QTest::newRow("id not hex") << replaced(itemIdText, QByteArray(itemIdText).replace('F', 'G'));
    QTest::newRow("id as number") << replaced("\"" + presetIdText + "\"", "12");
    QTest::newRow("merge flag as text") << withGood(minimalPresetJson(
            R"(,"repositorySettings":{"allowMergeCommit":"true","allowSquashMerge":true,"allowRebaseMerge":true})"));
    QTest::newRow("merge flag missing") << withGood(
            minimalPresetJson(R"(,"repositorySettings":{"allowMergeCommit":true,"allowSquashMerge":true})"));
    QTest::newRow("unknown policy") << withGood(minimalPresetJson(
            R"(,"repositorySettings":{"pullRequestCreationPolicy":"everyone","allowMergeCommit":true,"allowSquashMerge":true,"allowRebaseMerge":true})"));
    QTest::newRow("delete flag as number") << withGood(minimalPresetJson(
            R"(,"repositorySettings":{"allowMergeCommit":true,"allowSquashMerge":true,"allowRebaseMerge":true,"deleteBranchOnMerge":1})"));
    QTest::newRow("unknown build type") << withGood(
            minimalPresetJson(R"(,"pages":{"buildType":"jekyll","branch":"","path":"/"})"));
    QTest::newRow("pages without path") << withGood(
            minimalPresetJson(R"(,"pages":{"buildType":"legacy","branch":""})"));
    QTest::newRow("pages as list") << withGood(minimalPresetJson(R"(,"pages":[])"));
    QTest::newRow("unknown organization kind") << withGood(minimalPresetJson(
            R"(,"organization":{"login":"acme","kind":"environment","onlyPresetRepositories":false})"));
    QTest::newRow("organization switch missing")
            << withGood(minimalPresetJson(R"(,"organization":{"login":"acme","kind":"actions"})"));
    QTest::newRow("organization login not text") << withGood(
            minimalPresetJson(R"(,"organization":{"login":7,"kind":"actions","onlyPresetRepositories":false})"));
    QTest::newRow("htmlURL not an address") << withGood(
            minimalPresetJson(R"(,"pages":{"buildType":"legacy","branch":"","path":"/","htmlURL":"https://a b"})"));
    QTest::newRow("htmlURL relative") << withGood(
            minimalPresetJson(R"(,"pages":{"buildType":"legacy","branch":"","path":"/","htmlURL":"/docs"})"));
    QTest::newRow("variable without value")
            << withGood(minimalPresetJson(R"(,"variables":[{"id":")" + itemIdText + R"(","name":"A"}])"));
    QTest::newRow("variables as object") << withGood(minimalPresetJson(R"(,"variables":{})"));
    QTest::newRow("security switch as text")
            << withGood(minimalPresetJson(R"(,"security":{"dependabotAlerts":"true"})"));
    QTest::newRow("unknown workflow permission")
            << withGood(minimalPresetJson(R"(,"security":{"workflowPermission":"admin"})"));
    QTest::newRow("allowed actions not kept by presets")
            << withGood(minimalPresetJson(R"(,"security":{"allowedActions":"selected"})"));
    QTest::newRow("security as list") << withGood(minimalPresetJson(R"(,"security":[])"));
    QTest::newRow("lastSentAt as text") << withGood(minimalPresetJson(R"(,"lastSentAt":"2025-01-01")"));
    QTest::newRow("lastSentAt out of range") << withGood(minimalPresetJson(R"(,"lastSentAt":1e300)"));
    QTest::newRow("number beyond a double") << withGood(minimalPresetJson(R"(,"lastSentAt":1e400)"));
    QTest::newRow("secret write without date") << withGood(
            minimalPresetJson(R"(,"secretWrites":[{"secret":")" + itemIdText + R"(","repository":"acme/web"}])"));
    QTest::newRow("secret write of no identifier")
            << withGood(minimalPresetJson(R"(,"secretWrites":[{"secret":"API_KEY","repository":"acme/web","at":1}])"));
    QTest::newRow("secret write date as text") << withGood(minimalPresetJson(
            R"(,"secretWrites":[{"secret":")" + itemIdText + R"(","repository":"acme/web","at":"2025"}])"));
    QTest::newRow("text after a NUL byte") << QByteArray("[]\0garbage", 10);
    QTest::newRow("invalid UTF-8") << QByteArray("[{\"id\":\"\xff\"}]");
    // Hostile nesting must fail cleanly, not exhaust the stack.
    QTest::newRow("deep nesting") << QByteArray(200000, '[');
}

void TestRecords::presetStrictFailures()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(throwsDecodingError([&] { (void)decodePresets(bytes); }));
}

void TestRecords::errorNamesTheLocation()
{
    QByteArray bad = "[" + minimalPresetJson() + "," + minimalPresetJson() + "]";
    bad.replace(bad.lastIndexOf(R"(,"value":"")"), 11, "");
    try {
        (void)decodePresets(bad);
        QFAIL("decoded an item without value");
    } catch (const DecodingError &e) {
        QCOMPARE(e.errorDescription(),
                 QStringLiteral("Los datos no tienen el formato esperado: falta «[1].secrets[0].value»."));
        QCOMPARE(describeError(e), e.errorDescription());
    }
    try {
        (void)decodeSettings("{\"serverURL\":1}");
        QFAIL("decoded a number as text");
    } catch (const DecodingError &e) {
        QCOMPARE(e.errorDescription(),
                 QStringLiteral("Los datos no tienen el formato esperado: «serverURL» debe ser texto."));
    }
}

void TestRecords::lastSentAtReferenceDate()
{
    const QDateTime date(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);
    QCOMPARE(referenceSeconds(date), 757382400.0);
    QCOMPARE(dateFromReferenceSeconds(757382400.0), date);
    QCOMPARE(dateFromReferenceSeconds(0)->toString(Qt::ISODate), QStringLiteral("2001-01-01T00:00:00Z"));
    // A date in another time zone is the same instant.
    const QDateTime madrid = date.toOffsetFromUtc(3600);
    QCOMPARE(referenceSeconds(madrid), 757382400.0);

    // A number written by another encoder with sub-millisecond digits.
    const auto read = decodePresets("[" + minimalPresetJson(R"(,"lastSentAt":757382400.1234567)") + "]");
    QCOMPARE(read.first().lastSentAt->toMSecsSinceEpoch(), date.toMSecsSinceEpoch() + 123);
}

void TestRecords::settingsForms()
{
    const AppSettings settings{QStringLiteral("https://ghe.acme.test"), QStringLiteral("acme"), QStringLiteral("ana")};
    const QByteArray bytes = R"({"serverURL":"https://ghe.acme.test","account":"acme","login":"ana"})";
    QCOMPARE(encodeSettings(settings), bytes);
    QCOMPARE(decodeSettings(bytes), settings);
    // (Raw strings with "//" stay out of macro arguments: moc misreads them.)
    const QByteArray defaults = R"({"serverURL":"https://github.com","account":"","login":""})";
    QCOMPARE(encodeSettings(AppSettings::defaults()), defaults);
    const QByteArray reordered = R"({"login":"","account":"","serverURL":"","extra":true})";
    QCOMPARE(decodeSettings(reordered), (AppSettings{}));

    for (const char *bad : {R"({"serverURL":"x","account":""})", R"({"serverURL":"x","account":"","login":null})",
                            R"(["x"])", "", "null"}) {
        QVERIFY(throwsDecodingError([&] { (void)decodeSettings(bad); }));
    }
}

void TestRecords::repositoryDecoding_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<Repository>("expected");

    const Repository base{42, QStringLiteral("acme/web"), true, {QStringLiteral("acme")}, std::nullopt};
    auto with = [&](std::optional<Repository::Permissions> permissions) {
        Repository r = base;
        r.permissions = permissions;
        return r;
    };
    const QByteArray head = R"({"id":42,"full_name":"acme/web","private":true,"owner":{"login":"acme","id":7})";

    QTest::newRow("no permissions") << (head + "}") << base;
    QTest::newRow("permissions null") << (head + R"(,"permissions":null})") << base;
    QTest::newRow("permissions without admin")
            << (head + R"(,"permissions":{"pull":true}})") << with(Repository::Permissions{});
    QTest::newRow("admin null") << (head + R"(,"permissions":{"admin":null}})") << with(Repository::Permissions{});
    QTest::newRow("admin true") << (head + R"(,"permissions":{"admin":true,"push":true}})")
                                << with(Repository::Permissions{true});
    QTest::newRow("admin false") << (head + R"(,"permissions":{"admin":false}})")
                                 << with(Repository::Permissions{false});
    // Nested objects elsewhere use the same key names; only the top ones count.
    QTest::newRow("nested look-alikes ignored")
            << QByteArray(R"({"template_repository":{"id":"x","full_name":1,"owner":{},"permissions":[1]},)"
                          R"("id":42,"full_name":"acme/web","organization":{"login":"other"},"private":true,)"
                          R"("owner":{"login":"acme","permissions":{"admin":true}},"topics":["a",{"owner":1}]})")
            << base;
    QTest::newRow("large id") << QByteArray(
            R"({"id":9223372036854775807,"full_name":"a/b","private":false,"owner":{"login":"a"}})")
                              << Repository{std::numeric_limits<qint64>::max(),
                                            QStringLiteral("a/b"),
                                            false,
                                            {QStringLiteral("a")},
                                            std::nullopt};
    QTest::newRow("negative id, unicode")
            << QByteArray(R"({"id":-1,"full_name":"ñu/\u00e9","private":false,"owner":{"login":"ñu"}})")
            << Repository{-1, QStringLiteral("ñu/é"), false, {QStringLiteral("ñu")}, std::nullopt};
}

void TestRecords::repositoryDecoding()
{
    QFETCH(QByteArray, json);
    QFETCH(Repository, expected);
    QCOMPARE(decodeRepository(json), expected);
    // The streaming page decoder follows the same rules.
    QCOMPARE(decodeRepositories("[" + json + "]"), QList<Repository>{expected});
    QCOMPARE(decodeRepository(encodeRepository(expected)), expected);
}

void TestRecords::repositoryRejected_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("id as text") << QByteArray(R"({"id":"42","full_name":"a/b","private":false,"owner":{"login":"a"}})");
    QTest::newRow("id fractional") << QByteArray(
            R"({"id":4.5,"full_name":"a/b","private":false,"owner":{"login":"a"}})");
    QTest::newRow("id too large") << QByteArray(
            R"({"id":9223372036854775808,"full_name":"a/b","private":false,"owner":{"login":"a"}})");
    QTest::newRow("id with a zero fraction")
            << QByteArray(R"({"id":1.0,"full_name":"a/b","private":false,"owner":{"login":"a"}})");
    QTest::newRow("id with an exponent") << QByteArray(
            R"({"id":1e3,"full_name":"a/b","private":false,"owner":{"login":"a"}})");
    QTest::newRow("id missing") << QByteArray(R"({"full_name":"a/b","private":false,"owner":{"login":"a"}})");
    QTest::newRow("full_name null") << QByteArray(R"({"id":1,"full_name":null,"private":false,"owner":{"login":"a"}})");
    QTest::newRow("private as text") << QByteArray(
            R"({"id":1,"full_name":"a/b","private":"no","owner":{"login":"a"}})");
    QTest::newRow("owner missing") << QByteArray(R"({"id":1,"full_name":"a/b","private":false})");
    QTest::newRow("owner null") << QByteArray(R"({"id":1,"full_name":"a/b","private":false,"owner":null})");
    QTest::newRow("owner as text") << QByteArray(R"({"id":1,"full_name":"a/b","private":false,"owner":"a"})");
    QTest::newRow("owner without login") << QByteArray(
            R"({"id":1,"full_name":"a/b","private":false,"owner":{"id":3}})");
    QTest::newRow("login as object") << QByteArray(
            R"({"id":1,"full_name":"a/b","private":false,"owner":{"login":{}}})");
    QTest::newRow("permissions as list") << QByteArray(
            R"({"id":1,"full_name":"a/b","private":false,"owner":{"login":"a"},"permissions":[]})");
    QTest::newRow("admin as text") << QByteArray(
            R"({"id":1,"full_name":"a/b","private":false,"owner":{"login":"a"},"permissions":{"admin":"yes"}})");
    QTest::newRow("admin as object") << QByteArray(
            R"({"id":1,"full_name":"a/b","private":false,"owner":{"login":"a"},"permissions":{"admin":{}}})");
}

void TestRecords::repositoryRejected()
{
    QFETCH(QByteArray, json);
    QString domError;
    try {
        (void)decodeRepository(json);
        QFAIL("document reader accepted it");
    } catch (const DecodingError &e) {
        domError = e.errorDescription();
    }
    try {
        (void)decodeRepositories("[" + json + "]");
        QFAIL("page reader accepted it");
    } catch (const DecodingError &e) {
        // Both readers name the same place (the page one inside element 0).
        QCOMPARE(e.errorDescription(), QString(domError).replace(QStringLiteral("«"), QStringLiteral("«[0].")));
    }
}

void TestRecords::repositoryPage()
{
    // GitHub's published example of a listing page.
    const QByteArray page = readData("user_repos.json");
    const QList<Repository> list = decodeRepositories(page);
    QCOMPARE(list.size(), 1);
    const Repository expected{1296269,
                              QStringLiteral("octocat/Hello-World"),
                              false,
                              {QStringLiteral("octocat")},
                              Repository::Permissions{false}};
    QCOMPARE(list.first(), expected);
    QCOMPARE(repositoriesFromJson(nlohmann::json::parse(page.cbegin(), page.cend())), list);

    QVERIFY(decodeRepositories("[]").isEmpty());
    QVERIFY(decodeRepositories(" [ ] \n").isEmpty());

    // Only the repository's own "id" must be written as an integer: an id
    // inside a text or of a nested object is not it.
    const QByteArray lookalikes = R"([{"id":7,"description":"\"id\":1.5","full_name":"a/b","private":false,)"
                                  R"("owner":{"login":"a","id":2.0}}])";
    QCOMPARE(decodeRepositories(lookalikes).constFirst().id, 7);

    // Every escape JSON allows, a surrogate pair among them.
    const QByteArray escapes = R"([{"id":7,"full_name":"a/\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00",)"
                               R"("private":false,"owner":{"login":"a"}}])";
    QCOMPARE(decodeRepositories(escapes).constFirst().fullName, QStringLiteral("a/\"\\/\b\f\n\r\t\u00e9\U0001F600"));

    // Several elements keep their order.
    QByteArray three = "[";
    for (int i = 1; i <= 3; ++i) {
        if (i > 1)
            three += ",";
        three += R"({"id":)" + QByteArray::number(i) + R"(,"full_name":"o/r)" + QByteArray::number(i)
                + R"(","private":false,"owner":{"login":"o"},"permissions":{"admin":true}})";
    }
    three += "]";
    const QList<Repository> read = decodeRepositories(three);
    QCOMPARE(read.size(), 3);
    QCOMPARE(read[2].fullName, QStringLiteral("o/r3"));
    QCOMPARE(read[0].permissions, Repository::Permissions{true});
}

void TestRecords::repositoryPageRejected_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray good = R"({"id":1,"full_name":"a/b","private":false,"owner":{"login":"a"}})";
    QTest::newRow("object instead of list") << good;
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("null") << QByteArray("null");
    QTest::newRow("element not object") << ("[" + good + ",1]");
    QTest::newRow("element a list") << ("[" + good + ",[]]");
    QTest::newRow("second element bad") << ("[" + good + R"(,{"id":2}])");
    QTest::newRow("number beyond a double")
            << QByteArray(R"([{"id":1e400,"full_name":"a/b","private":false,"owner":{"login":"a"}}])");
    QTest::newRow("text after a NUL byte") << QByteArray("[]\0garbage", 10);
    QTest::newRow("number ending in a dot")
            << QByteArray(R"([{"id":1,"full_name":"a/b","private":false,"owner":{"login":"a"},"size":8.}])");
    QTest::newRow("number with a leading zero")
            << QByteArray(R"([{"id":1,"full_name":"a/b","private":false,"owner":{"login":"a"},"size":08}])");
    QTest::newRow("raw line break inside a text")
            << QByteArray("[{\"id\":1,\"full_name\":\"a/\nb\",\"private\":false,\"owner\":{\"login\":\"a\"}}]");
    const auto withName = [](const QByteArray &written) {
        return R"([{"id":1,"full_name":")" + written + R"(","private":false,"owner":{"login":"a"}}])";
    };
    QTest::newRow("unknown escape") << withName(R"(a/\ob)");
    QTest::newRow("short unicode escape") << withName(R"(a/\u12)");
    QTest::newRow("lone high surrogate") << withName(R"(a/\ud800b)");
    QTest::newRow("lone low surrogate") << withName(R"(a/\udc00b)");
    QTest::newRow("high surrogate before a non-surrogate") << withName(R"(a/\ud800\u0041)");
    QTest::newRow("escaped id written with a fraction")
            << QByteArray(R"([{"i\u0064":1.0,"full_name":"a/b","private":false,"owner":{"login":"a"}}])");
    QTest::newRow("truncated") << ("[" + good);
    QTest::newRow("trailing text") << ("[" + good + "]]");
    QTest::newRow("deep nesting") << QByteArray(200000, '[');
    QTest::newRow("deep nesting in a skipped value")
            << ("[" + good.chopped(1) + ",\"x\":" + QByteArray(200000, '[') + QByteArray(200000, ']') + "},3]");
    QTest::newRow("invalid UTF-8") << QByteArray(
            "[{\"id\":1,\"full_name\":\"\xc3\",\"private\":false,\"owner\":{\"login\":\"a\"}}]");
}

void TestRecords::repositoryPageRejected()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(throwsDecodingError([&] { (void)decodeRepositories(bytes); }));
}

void TestRecords::rawValues()
{
    QCOMPARE(rawValue(PullRequestCreationPolicy::collaboratorsOnly), QStringLiteral("collaborators_only"));
    QCOMPARE(pullRequestCreationPolicyFromRawValue(u"collaborators_only"),
             PullRequestCreationPolicy::collaboratorsOnly);
    QVERIFY(!secretTargetFromRawValue(u"Organization"));
    for (OrganizationSecretKind k : allOrganizationSecretKinds)
        QCOMPARE(organizationSecretKindFromRawValue(rawValue(k)), k);
    for (SecretTarget t : allSecretTargets)
        QCOMPARE(secretTargetFromRawValue(rawValue(t)), t);
    for (PagesBuildType t : allPagesBuildTypes)
        QCOMPARE(pagesBuildTypeFromRawValue(rawValue(t)), t);
}

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
