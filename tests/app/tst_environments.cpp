// Deployment environments against the test server: reviewers by name, the
// add-only and exact runs, GitHub's refusals and silent drops, the lookups
// shared by a run, and the lines of "Estado en GitHub".

#include "app/appstate.h"
#include "app/sections/environments/environmentssection.h"
#include "support/appfixture.h"
#include "support/taskrun.h"

#include <QDeadlineTimer>
#include <QtTest>

#include <set>

using namespace talvora;
using namespace talvora::testing;
using namespace Qt::StringLiterals;
using test::runToEnd;
using Kind = UploadResult::Status::Kind;
using State = PreviewLine::State;
using PolicyKind = DeploymentBranchPolicy::Kind;
using nlohmann::json;
using Patterns = std::vector<std::pair<std::string, std::string>>;

// Runs presets with deployment environments through the upload and preview engines and compares
// both the reported lines and what the test server ends up storing. The tests share no state: a
// test builds its own Server, puts repositories, teams and existing rules on it, takes a connected
// state, stores the preset, and then starts the run or the reading. Approvals for removals have to
// be registered between storing the preset and starting it. Single-environment cases are rows of
// one data-driven test, which is why these three types are declared as metatypes; the other tests
// cover several repositories, secrets, retries, the confirmation and the preview.
Q_DECLARE_METATYPE(json)
Q_DECLARE_METATYPE(Patterns)
Q_DECLARE_METATYPE(DeploymentEnvironment)

namespace {

// Teams are looked up under the owner, as in /orgs/acme/teams/ops, so the repositories here are
// created as belonging to an organization.
test::RepositoryOptions ofOrganization()
{
    test::RepositoryOptions options;
    options.organization = true;
    return options;
}

// Ids the server hands out: presets name reviewers by login or slug, while the stored rules hold
// these numbers. Users and teams use separate ranges, so a mix-up of the two shows in a
// comparison.
constexpr qint64 alice = 101, bob = 102, carol = 103, ops = 201, nope = 202;

// The login is kept as typed; tests pass "Alice" and "ALICE" to check that the lookup ignores
// case.
EnvironmentReviewer user(const QString &login)
{
    return {EnvironmentReviewer::Type::user, login};
}

EnvironmentReviewer team(const QString &slug)
{
    return {EnvironmentReviewer::Type::team, slug};
}

// The name is fixed to "production"; tests that need another one write the aggregate out. Mind the
// order: here the wait timer comes before preventSelfReview, but in the struct it comes after it.
DeploymentEnvironment environment(QList<EnvironmentReviewer> reviewers, int waitTimer = 0,
                                  DeploymentBranchPolicy policy = {}, bool preventSelfReview = false)
{
    return DeploymentEnvironment{QStringLiteral("production"), std::move(reviewers), preventSelfReview, waitTimer,
                                 std::move(policy)};
}

// The kind is custom even when both lists are empty, which is not the same as the default policy
// of environment().
DeploymentBranchPolicy custom(QStringList branches, QStringList tags = {})
{
    return {PolicyKind::custom, std::move(branches), std::move(tags)};
}

// The types are the server's own words, "User" and "Team", as storedReviewers() reads them back.
json reviewersJSON(std::vector<std::pair<const char *, qint64>> list)
{
    json array = json::array();
    for (const auto &[type, id] : list)
        array.push_back(json{{"type", type}, {"id", id}});
    return array;
}

// Rules in the server's JSON form, used to seed an environment that exists before the run. The
// policy is given as a word: "all" becomes null, "protected" sets the first flag and clears the
// second, "custom" does the opposite. storedPolicy() turns the JSON back into the same words.
json rules(std::vector<std::pair<const char *, qint64>> reviewers, int waitTimer, const char *policy = "all",
           bool preventSelfReview = false)
{
    json policyJSON = nullptr;
    // Converted to std::string because comparing two char pointers would compare addresses, not
    // text.
    if (std::string(policy) != "all")
        policyJSON = json{{"protected_branches", std::string(policy) == "protected"},
                          {"custom_branch_policies", std::string(policy) == "custom"}};
    return json{{"wait_timer", waitTimer},
                {"prevent_self_review", preventSelfReview},
                {"reviewers", reviewersJSON(std::move(reviewers))},
                {"deployment_branch_policy", policyJSON}};
}

// The common starting point: one repository, three users and two teams. "ops" is already given
// access to acme/api and acme/web, which some tests add later. "nope" exists but has access to no
// repository, so its lookup succeeds and the server drops it on writing; "ghost" and "nobody" are
// left unregistered for the failed lookups.
struct Server
{
    Server()
    {
        f.server.addRepository("acme/app", ofOrganization());
        f.server.addUser("alice", alice);
        f.server.addUser("bob", bob);
        f.server.addUser("carol", carol);
        f.server.addTeam("acme", "ops", ops, {"acme/app", "acme/api", "acme/web"});
        f.server.addTeam("acme", "nope", nope, {});
    }
    AppFixture f;
};

// A preset without secrets, add-only unless exact is passed, so its result lines are about
// environments alone.
SecretSet presetFor(const QStringList &repositories, QList<DeploymentEnvironment> environments, bool exact = false)
{
    SecretSet set;
    set.name = QStringLiteral("Entornos");
    set.repositories = repositories;
    set.environments = EnvironmentsSettings{std::move(environments), exact};
    return set;
}

// Counts the requests that change something below an environment, including refused ones and those
// for branch and tag patterns. Creating an environment with three patterns gives 1 + 3 = 4. Reads
// are left out, so 0 proves that a run or a reading changed nothing.
std::size_t writes(const test::TestGitHubServer &server)
{
    std::size_t count = 0;
    for (const char *method : {"PUT", "POST", "DELETE"})
        count += server.requests(method, "/repos/*/environments/*").size();
    return count;
}

// Reduces stored rules to pairs of type and id. Being a set, it ignores the order in which the
// server keeps reviewers, while a missing or an extra one still breaks equality. Null rules or
// rules without reviewers give an empty set.
std::set<std::pair<std::string, qint64>> storedReviewers(const json &stored)
{
    std::set<std::pair<std::string, qint64>> set;
    if (stored.is_object() && stored.contains("reviewers"))
        for (const json &entry : stored["reviewers"])
            set.insert({entry["type"].get<std::string>(), entry["id"].get<qint64>()});
    return set;
}

// The reverse of the policy part of rules(): an absent or null policy is "all", a set
// custom_branch_policies flag is "custom", and another object is "protected".
std::string storedPolicy(const json &stored)
{
    if (!stored.is_object() || !stored.contains("deployment_branch_policy")
        || !stored["deployment_branch_policy"].is_object())
        return "all";
    return stored["deployment_branch_policy"].value("custom_branch_policies", false) ? "custom" : "protected";
}

// Starts the preview and runs the event loop here, since the reading is asynchronous and its
// replies arrive as events. It gives up after 60 seconds, so a reading that never ends fails
// instead of hanging the suite.
void read(AppState &state, const QUuid &id)
{
    state.previewEngine().start(id);
    const QDeadlineTimer deadline(60000);
    while (state.previewEngine().isReading() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    QVERIFY(!state.previewEngine().isReading());
}

} // namespace

// Qt Test runs the private slots in declaration order and pairs apply_data() with apply() by name,
// calling the latter once per row.
class TestEnvironments : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void apply_data();
    void apply();
    void lookupsOncePerRunAndOrganization();
    void secretsGoIntoTheEnvironmentAfterIt();
    void retryKeepsTheApproval();
    void confirmationNamesWhatExactModeRemoves();
    void previewLines();
};

void TestEnvironments::apply_data()
{
    QTest::addColumn<int>("refusal"); // 0: none; 1: the plan refuses reviewers; 2: an older server
    QTest::addColumn<json>("existing"); // null: no such environment
    QTest::addColumn<Patterns>("existingPatterns");
    QTest::addColumn<DeploymentEnvironment>("wanted");
    QTest::addColumn<bool>("exact");
    // The second argument of approvalKey(), such as "waitTimer:60"; apply() adds the environment's
    // name.
    QTest::addColumn<QStringList>("approved");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("text"); // in the line's message or detail
    QTest::addColumn<json>("expected"); // reviewers, wait_timer, prevent_self_review, policy; null: no environment
    QTest::addColumn<Patterns>("patterns");
    // As counted by writes(), so a write the server refuses still counts as 1.
    QTest::addColumn<int>("writeCount");

    // "Alice" is registered as "alice", so the rows using this also check that case does not
    // matter when names become ids.
    const DeploymentEnvironment full =
            environment({user(QStringLiteral("Alice")), team(QStringLiteral("ops"))}, 30,
                        custom({QStringLiteral("main"), QStringLiteral("release/*")}, {QStringLiteral("v*")}), true);
    const Patterns fullPatterns{{"main", "branch"}, {"release/*", "branch"}, {"v*", "tag"}};
    // The same environment as the server stores it, with 101 and 201 in place of the names.
    const json fullRules = rules({{"User", alice}, {"Team", ops}}, 30, "custom", true);
    // Expected values in a shape of their own: the policy is the word storedPolicy() returns, not
    // the server's object, so this JSON cannot be used to seed the server.
    const auto expect = [](std::vector<std::pair<const char *, qint64>> reviewers, int timer, const char *policy,
                           bool selfReview = false) {
        return json{{"reviewers", reviewersJSON(std::move(reviewers))},
                    {"wait_timer", timer},
                    {"policy", policy},
                    {"prevent_self_review", selfReview}};
    };

    // Four writes: one for the environment and its rules, and one for each of the three patterns.
    QTest::newRow("created, names turned into ids")
            << 0 << json(nullptr) << Patterns{} << full << false << QStringList{} << int(Kind::created) << QString()
            << expect({{"User", alice}, {"Team", ops}}, 30, "custom", true) << fullPatterns << 4;
    // The stored ids are compared with the resolved names, so "Alice" against 101 is no difference
    // and nothing is sent.
    QTest::newRow("the same: nothing written")
            << 0 << fullRules << fullPatterns << full << false << QStringList{} << int(Kind::unchanged) << QString()
            << expect({{"User", alice}, {"Team", ops}}, 30, "custom", true) << fullPatterns << 0;

    // Stricter than the preset below in all four respects: another reviewer, 60 minutes against
    // 10, protected branches against all, and self-review prevented against allowed.
    const json stricter = rules({{"User", carol}}, 60, "protected", true);
    const DeploymentEnvironment looser = environment({user(QStringLiteral("alice"))}, 10);
    // The result is a merge: carol stays and alice is added, the wait keeps the higher 60, and the
    // policy and the self-review rule stay closed. The line still counts as updated, and its text
    // names what was kept.
    QTest::newRow("add-only: nothing removed, lowered or opened")
            << 0 << stricter << Patterns{} << looser << false << QStringList{} << int(Kind::updated)
            << QStringLiteral("revisor carol") << expect({{"User", carol}, {"User", alice}}, 60, "protected", true)
            << Patterns{} << 1;
    // Without approvals an exact run ends with the same rules as the add-only row; the text
    // mentions the wait it left in place.
    QTest::newRow("exact without the confirmation's approval")
            << 0 << stricter << Patterns{} << looser << true << QStringList{} << int(Kind::updated)
            << QStringLiteral("espera de 60 minutos")
            << expect({{"User", carol}, {"User", alice}}, 60, "protected", true) << Patterns{} << 1;
    // With the four differences approved, the stored rules become the preset's. The keys carry the
    // value being given up, 60 and not the new 10. One write is enough, as no patterns are
    // involved.
    QTest::newRow("exact with it") << 0 << stricter << Patterns{} << looser << true
                                   << QStringList{QStringLiteral("reviewer:user:carol"), QStringLiteral("waitTimer:60"),
                                                  QStringLiteral("policy:protected"), QStringLiteral("selfReview")}
                                   << int(Kind::updated) << QString() << expect({{"User", alice}}, 10, "all")
                                   << Patterns{} << 1;
    QTest::newRow("exact removes only the approved pattern")
            << 0 << rules({}, 0, "custom") << Patterns{{"main", "branch"}, {"old/*", "branch"}, {"legacy", "branch"}}
            << environment({}, 0, custom({QStringLiteral("main"), QStringLiteral("release/*")})) << true
            << QStringList{QStringLiteral("pattern:branch:old/*")} << int(Kind::updated) << QStringLiteral("legacy")
            << expect({}, 0, "custom") << Patterns{{"main", "branch"}, {"legacy", "branch"}, {"release/*", "branch"}}
            << 2;
    // The lookup fails before anything is written, so there are no writes and the environment is
    // not even created. The same holds for the unknown team in the next row.
    QTest::newRow("a user that does not exist")
            << 0 << json(nullptr) << Patterns{} << environment({user(QStringLiteral("ghost"))}) << false
            << QStringList{} << int(Kind::failed) << QStringLiteral("No existe el usuario «ghost».") << json(nullptr)
            << Patterns{} << 0;
    QTest::newRow("a team that does not exist")
            << 0 << json(nullptr) << Patterns{} << environment({team(QStringLiteral("nobody"))}) << false
            << QStringList{} << int(Kind::failed) << QStringLiteral("No existe el equipo «nobody» en «acme».")
            << json(nullptr) << Patterns{} << 0;
    // The lookup finds the team, so the problem shows only once the environment has been written:
    // one write, alice stored, the team absent. The line must fail even though the server accepted
    // the request.
    QTest::newRow("a team GitHub drops without a word")
            << 0 << json(nullptr) << Patterns{}
            << environment({user(QStringLiteral("alice")), team(QStringLiteral("nope"))}) << false << QStringList{}
            << int(Kind::failed) << QStringLiteral("GitHub no dejó como revisor a equipo «nope»")
            << expect({{"User", alice}}, 0, "all") << Patterns{} << 1;
    // The refused write counts, but leaves no environment behind. A limit of the plan is reported
    // as unavailable, not as failed.
    QTest::newRow("the plan refuses reviewers")
            << 1 << json(nullptr) << Patterns{} << environment({user(QStringLiteral("alice"))}) << false
            << QStringList{} << int(Kind::unavailable) << QStringLiteral("El plan de este repositorio no permite")
            << json(nullptr) << Patterns{} << 1;
    // Self-review is switched on here so that the refused key is part of the request.
    QTest::newRow("an older server refuses a field")
            << 2 << json(nullptr) << Patterns{} << environment({user(QStringLiteral("alice"))}, 0, {}, true) << false
            << QStringList{} << int(Kind::unavailable) << QStringLiteral("no admite una de estas reglas")
            << json(nullptr) << Patterns{} << 1;
}

void TestEnvironments::apply()
{
    QFETCH(int, refusal);
    QFETCH(json, existing);
    QFETCH(Patterns, existingPatterns);
    QFETCH(DeploymentEnvironment, wanted);
    QFETCH(bool, exact);
    QFETCH(QStringList, approved);
    QFETCH(int, outcome);
    QFETCH(QString, text);
    QFETCH(json, expected);
    QFETCH(Patterns, patterns);
    QFETCH(int, writeCount);

    Server s;
    test::TestGitHubServer &server = s.f.server;
    if (refusal == 1)
        server.setEnvironmentRulesLimited("acme/app");
    if (refusal == 2)
        server.refuseEnvironmentKey("prevent_self_review");
    // A null "existing" means the environment must be absent, not present with empty rules.
    // Patterns are added after the rules, to an environment that is already there.
    if (!existing.is_null()) {
        server.setEnvironmentRules("acme/app", "production", existing);
        for (const auto &[name, type] : existingPatterns)
            server.addBranchPolicy("acme/app", "production", name, type);
    }
    auto state = s.f.connectedState();
    const SecretSet set = presetFor({QStringLiteral("acme/app")}, {wanted}, exact);
    state->setSecretSets({set});
    ApprovedRemovals approvals;
    // An approval is looked up by environment and removal together, so the name has to match the
    // preset's "production".
    for (const QString &what : approved)
        approvals.insert(EnvironmentsSection::approvalKey(QStringLiteral("production"), what), {});
    state->uploadEngine().approveRemovals(set.id, approvals);

    // A run that reaches its end has no failure of its own, even in rows where the environment's
    // line fails; that outcome is checked on the line below.
    QCOMPARE(runToEnd(state->uploadEngine().start(set.id)).failure(), QString());

    // value(0) gives a default result when the list is empty, so a missing line fails the name
    // comparison instead of stopping the program.
    const UploadResult line = state->uploadEngine().uploads()[0].results.value(0);
    QCOMPARE(line.name, QStringLiteral("Entorno «production»"));
    QCOMPARE(int(line.status.kind), outcome);
    // Some rows find their text in the message and others in the detail, so both are searched as
    // one string.
    if (!text.isEmpty())
        QVERIFY2((line.status.message + line.detail).contains(text), qPrintable(line.status.message + line.detail));
    QCOMPARE(int(writes(server)), writeCount);

    const json stored = server.environmentRules("acme/app", "production");
    // Returns early because there are no stored rules to compare; the check that the environment
    // is absent covers these rows.
    if (expected.is_null()) {
        QVERIFY(!server.hasEnvironment("acme/app", "production"));
        return;
    }
    // The expected list goes through storedReviewers() as well, so both sides are sets and order
    // does not matter.
    QCOMPARE(storedReviewers(stored), storedReviewers(json{{"reviewers", expected["reviewers"]}}));
    QCOMPARE(stored.value("wait_timer", 0), expected["wait_timer"].get<int>());
    QCOMPARE(storedPolicy(stored), expected["policy"].get<std::string>());
    // The flag counts as on only with at least one stored reviewer, since GitHub ties it to the
    // required reviewers rule.
    QCOMPARE(!storedReviewers(stored).empty() && stored.value("prevent_self_review", false),
             expected["prevent_self_review"].get<bool>());
    // Unlike reviewers, patterns are compared in order: those that stay come first, then the ones
    // added by the run.
    QCOMPARE(server.branchPolicies("acme/app", "production"), patterns);
}

// Four repositories with two environments each give eight lines, yet the run may ask for alice
// once and for "ops" once per organization.
void TestEnvironments::lookupsOncePerRunAndOrganization()
{
    Server s;
    s.f.server.addRepository("acme/api", ofOrganization());
    s.f.server.addRepository("acme/web", ofOrganization());
    s.f.server.addRepository("umbrella/site", ofOrganization());
    // The same slug in another organization with another id. If lookups were shared by slug alone,
    // umbrella/site would be given 201 instead of 301.
    s.f.server.addTeam("umbrella", "ops", 301, {"umbrella/site"});
    auto state = s.f.connectedState();
    // "alice" and "ALICE" are one user, so the second spelling must not cause a second request.
    const QList<DeploymentEnvironment> list{
            environment({user(QStringLiteral("alice")), team(QStringLiteral("ops"))}),
            DeploymentEnvironment{QStringLiteral("staging"), {user(QStringLiteral("ALICE"))}, false, 0, {}}};
    const SecretSet set = presetFor({QStringLiteral("acme/app"), QStringLiteral("acme/api"), QStringLiteral("acme/web"),
                                     QStringLiteral("umbrella/site")},
                                    list);
    state->setSecretSets({set});

    QCOMPARE(runToEnd(state->uploadEngine().start(set.id)).failure(), QString());
    for (const RepositoryUpload &upload : state->uploadEngine().uploads()) {
        for (const UploadResult &line : upload.results)
            QCOMPARE(line.status.kind, Kind::created);
    }
    QCOMPARE(s.f.server.requests("GET", "/users/*").size(), size_t(1));
    QCOMPARE(s.f.server.requests("GET", "/orgs/acme/teams/ops").size(), size_t(1));
    QCOMPARE(s.f.server.requests("GET", "/orgs/umbrella/teams/ops").size(), size_t(1));
    QCOMPARE(storedReviewers(s.f.server.environmentRules("umbrella/site", "production")),
             (std::set<std::pair<std::string, qint64>>{{"User", alice}, {"Team", 301}}));

    // A second run looks them up again: ids are not kept between runs.
    QCOMPARE(runToEnd(state->uploadEngine().start(set.id)).failure(), QString());
    // The server's request log covers both runs: one lookup from the first plus one from the
    // second.
    QCOMPARE(s.f.server.requests("GET", "/users/*").size(), size_t(2));
    for (const RepositoryUpload &upload : state->uploadEngine().uploads()) {
        for (const UploadResult &line : upload.results)
            QCOMPARE(line.status.kind, Kind::unchanged);
    }
}

// Secrets aimed at an environment of the same preset must wait until that environment has been
// set.
void TestEnvironments::secretsGoIntoTheEnvironmentAfterIt()
{
    Server s;
    auto state = s.f.connectedState();
    SecretSet set = presetFor({QStringLiteral("acme/app")}, {environment({user(QStringLiteral("alice"))})});
    set.target = SecretTarget::environment;
    set.environment = QStringLiteral("production");
    set.secrets = {SecretItem{QUuid::createUuid(), QStringLiteral("TOKEN"), QStringLiteral("s3cret")}};
    state->setSecretSets({set});

    QCOMPARE(runToEnd(state->uploadEngine().start(set.id)).failure(), QString());
    // The environment's line comes first and the secret's second; the failing half below relies on
    // the same order.
    QCOMPARE(state->uploadEngine().uploads()[0].results.size(), 2);
    QCOMPARE(state->uploadEngine().uploads()[0].results[0].status.kind, Kind::created);
    QCOMPARE(state->uploadEngine().uploads()[0].results[1].status.kind, Kind::created);
    const auto all = s.f.server.requests();
    // Position of the first request with this method whose path starts with the prefix, or -1 if
    // there is none.
    const auto index = [&](const std::string &method, const std::string &prefix) {
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i].method == method && all[i].rawPath.rfind(prefix, 0) == 0)
                return int(i);
        return -1;
    };
    // This prefix also matches the secret's path. If the secret were written first, both searches
    // would return the same position, and the strict comparison below would fail as it should.
    const int environmentWrite = index("PUT", "/repos/acme/app/environments/production");
    const int secretWrite = index("PUT", "/repos/acme/app/environments/production/secrets/TOKEN");
    QVERIFY(environmentWrite >= 0 && secretWrite > environmentWrite);
    QCOMPARE(storedReviewers(s.f.server.environmentRules("acme/app", "production")),
             (std::set<std::pair<std::string, qint64>>{{"User", alice}}));

    // An environment that cannot be set as the preset says gets none of them.
    Server other;
    auto second = other.f.connectedState();
    // Changes the reviewer in the same preset and runs it against a fresh server, where
    // "production" does not exist yet.
    set.environments->environments[0].reviewers = {user(QStringLiteral("ghost"))};
    second->setSecretSets({set});
    QCOMPARE(runToEnd(second->uploadEngine().start(set.id)).failure(), QString());
    const RepositoryUpload upload = second->uploadEngine().uploads()[0];
    QCOMPARE(upload.results[0].status.kind, Kind::failed);
    QCOMPARE(upload.results[1].status.kind, Kind::failed);
    // The secret's line repeats the cause, so the reader sees why it was not uploaded without
    // looking at the environment's line.
    QVERIFY(upload.results[1].status.message.contains(QStringLiteral("No existe el usuario «ghost».")));
    QVERIFY(!other.f.server.hasEnvironment("acme/app", "production"));
}

// A retry covers the failed repositories alone and must still act on what was approved before the
// first run.
void TestEnvironments::retryKeepsTheApproval()
{
    Server s;
    s.f.server.addRepository("acme/api", ofOrganization());
    for (const char *repository : {"acme/app", "acme/api"})
        s.f.server.setEnvironmentRules(repository, "production", rules({{"User", carol}}, 0));
    // The first write to acme/api fails once.
    s.f.server.injectStatus("PUT", "/repos/acme/api/environments/production", 500, std::nullopt, 1);
    auto state = s.f.connectedState();
    const SecretSet set = presetFor({QStringLiteral("acme/app"), QStringLiteral("acme/api")},
                                    {environment({user(QStringLiteral("alice"))})}, true);
    state->setSecretSets({set});
    // The key names no repository, so one approval covers carol's removal in both.
    state->uploadEngine().approveRemovals(
            set.id,
            {{EnvironmentsSection::approvalKey(QStringLiteral("production"), QStringLiteral("reviewer:user:carol")),
              {}}});

    QCOMPARE(runToEnd(state->uploadEngine().start(set.id)).failure(), QString());
    QCOMPARE(state->uploadEngine().failedRepositories(), QStringList{QStringLiteral("acme/api")});
    // Nothing is approved again before the retry. If the approval ended with the first run,
    // acme/api would keep carol next to alice and the loop below would fail.
    QCOMPARE(runToEnd(state->uploadEngine().retryFailed()).failure(), QString());
    for (const char *repository : {"acme/app", "acme/api"}) {
        QCOMPARE(storedReviewers(s.f.server.environmentRules(repository, "production")),
                 (std::set<std::pair<std::string, qint64>>{{"User", alice}}));
    }
}

// Reads what an exact run would take away, in the words shown to the user before they approve it.
void TestEnvironments::confirmationNamesWhatExactModeRemoves()
{
    Server s;
    s.f.server.setEnvironmentRules("acme/app", "production",
                                   rules({{"User", carol}, {"User", alice}}, 60, "custom", true));
    s.f.server.addBranchPolicy("acme/app", "production", "old/*");
    auto state = s.f.connectedState();
    // Alice is in both sides and the policy is custom in both, so neither may be listed. "main" is
    // missing on the server, which makes it an addition, not a removal.
    const EnvironmentsSettings settings{
            {environment({user(QStringLiteral("alice"))}, 5, custom({QStringLiteral("main")}))}, true};

    const auto removals =
            runToEnd(EnvironmentsSection::readRemovals(*state->makeClient(), QStringLiteral("acme/app"), settings))
                    .value;
    QVERIFY(removals);
    QStringList texts;
    for (const auto &removal : *removals)
        texts.append(removal.text);
    // Order matters in this comparison: reviewers, self-review, wait and then patterns. The wait
    // is listed because 60 would fall to 5.
    QCOMPARE(texts,
             (QStringList{QStringLiteral("revisor carol de «production»"),
                          QStringLiteral("«Impedir que quien lanza el despliegue lo apruebe» de «production»"),
                          QStringLiteral("espera de 60 minutos (el preset pide 5 minutos) de «production»"),
                          QStringLiteral("el patrón de rama «old/*» de «production»")}));
    // Nothing was written by the reading.
    QCOMPARE(writes(s.f.server), size_t(0));
    // An environment that is not there has nothing to remove.
    const auto none = runToEnd(EnvironmentsSection::readRemovals(
                                       *state->makeClient(), QStringLiteral("acme/app"),
                                       EnvironmentsSettings{
                                               {DeploymentEnvironment{QStringLiteral("qa"), {}, false, 0, {}}}, true}))
                              .value;
    // An empty list and a missing value differ: the reading has to succeed and find nothing.
    QVERIFY(none && none->isEmpty());
}

// Compares what the preview announces for two repositories in different conditions, without any
// write.
void TestEnvironments::previewLines()
{
    Server s;
    s.f.server.addRepository("acme/api", ofOrganization());
    // acme/app differs from the preset in reviewers and wait, while acme/api already has alice and
    // 15 minutes.
    s.f.server.setEnvironmentRules("acme/app", "production", rules({{"User", carol}}, 0, "protected"));
    s.f.server.addEnvironment("acme/app", "staging");
    s.f.server.setEnvironmentRules("acme/api", "production", rules({{"User", alice}}, 15));
    auto state = s.f.connectedState();
    const SecretSet set = presetFor({QStringLiteral("acme/app"), QStringLiteral("acme/api")},
                                    {environment({user(QStringLiteral("alice"))}, 15),
                                     DeploymentEnvironment{QStringLiteral("qa"), {}, false, 0, {}}});
    state->setSecretSets({set});

    read(*state, set.id);
    const PresetPreview preview = *state->previewEngine().preview();
    // Flattens a line to name|state|current|wanted so that a whole repository is compared at once,
    // order included. A line of another kind gets a suffix, which makes the comparison fail
    // visibly.
    const auto texts = [](const RepositoryPreview &repository) {
        QStringList list;
        for (const PreviewLine &line : repository.lines) {
            list.append(line.name + u'|' + QString::number(int(line.state)) + u'|' + line.current + u'|' + line.wanted
                        + (line.kind == PreviewLine::Kind::environment ? u""_s : u" (not an environment line)"_s));
        }
        return list;
    };
    const auto state_ = [](State value) { return QString::number(int(value)); };
    // Add-only: carol stays, the protected policy stays; "staging" is never touched.
    QCOMPARE(
            texts(preview.repositories[0]),
            (QStringList{u"«production» · revisores|"_s + state_(State::willChange) + u"|carol|alice, carol (+alice)"_s,
                         u"«production» · espera|"_s + state_(State::willChange) + u"|0 minutos|15 minutos"_s,
                         u"«qa»|"_s + state_(State::willCreate) + u"||"_s,
                         u"«staging»|"_s + state_(State::notInPreset) + u"||"_s}));
    // Nothing differs for "production" here, so its rules collapse into a single unchanged line
    // with no values.
    QCOMPARE(texts(preview.repositories[1]),
             (QStringList{u"«production»|"_s + state_(State::unchanged) + u"||"_s,
                          u"«qa»|"_s + state_(State::willCreate) + u"||"_s}));
    QCOMPARE(writes(s.f.server), size_t(0));
}

// Starts a core application without a GUI, so the suite needs no display but still has the event
// loop the engines depend on.
QTEST_GUILESS_MAIN(TestEnvironments)
#include "tst_environments.moc"
