// Applying an organization preset against the test server: who may read each
// secret or variable afterwards, the lines and their details, ids of
// hand-typed repositories, and a token without the organization permission.

#include "app/appstate.h"
#include "github/organizationrecords.h"
#include "support/appfixture.h"
#include "support/taskrun.h"

#include <QtTest>

using namespace talvora;
using namespace talvora::testing;
using test::OrganizationSecretState;
using test::SecretDestination;
using Names = std::vector<std::string>;
using Kind = UploadResult::Status::Kind;
using OptionalState = std::optional<OrganizationSecretState>;
using OptionalNames = std::optional<QStringList>;
// QTest::addColumn and QFETCH pass values through Qt's metatype system, so these types are
// declared to it. The macro specialises a Qt template and has to stand at global scope, ahead of
// the anonymous namespace.
Q_DECLARE_METATYPE(OptionalState)
Q_DECLARE_METATYPE(OptionalNames)
Q_DECLARE_METATYPE(Names)
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(OrganizationItem::Kind)

namespace {

// Gives a test its own server with the organization acme and five repositories, plus a connected
// AppState whose catalogue lacks acme/c. The preset below names acme/b and acme/c; acme/a, acme/d
// and acme/late serve as repositories that already read an item without being in the preset.
struct OrganizationFixture : AppFixture
{
    OrganizationFixture()
    {
        server.addOrganization("acme");
        test::RepositoryOptions options;
        options.organization = true;
        for (const char *name : {"acme/a", "acme/b", "acme/c", "acme/d", "acme/late"})
            server.addRepository(name, options);
        state = connectedState();
        // The catalogue knows every repository but acme/c, which the preset names by hand.
        QList<Repository> catalogue;
        for (const char *name : {"acme/a", "acme/b", "acme/d", "acme/late"})
            catalogue.append(decodeRepository(QByteArray::fromStdString(server.repositoryJSON(name).dump())));
        // The entries are decoded from the server's own JSON, so their ids are the ones idOf
        // returns. Because acme/c stays out, its id has to be fetched during a run, which
        // selectionAfterApply counts as one GET.
        state->setRepositories(catalogue);
    }

    // A secret DEPLOY_KEY, or a variable of that name instead.
    SecretSet preset(bool exact, OrganizationItem::Kind kind = OrganizationItem::Kind::secret)
    {
        SecretSet set;
        set.name = QStringLiteral("Org");
        // The name is typed in lower case with blanks around it, while the tests look for
        // DEPLOY_KEY on the server. Each run therefore also depends on names being trimmed and
        // upper-cased before they are matched and sent.
        if (kind == OrganizationItem::Kind::variable)
            set.variables = {
                    VariableItem{QUuid::createUuid(), QStringLiteral(" deploy_key "), QStringLiteral("nuevo")}};
        else
            set.secrets = {SecretItem{QUuid::createUuid(), QStringLiteral(" deploy_key "), QStringLiteral("nuevo")}};
        set.repositories = {QStringLiteral("acme/b"), QStringLiteral("acme/c")};
        set.target = SecretTarget::organization;
        // The last field is exact mode: with it, repositories outside the preset may lose access,
        // though a run drops just those approved through approveRemovals. Without it a selection
        // can only grow.
        set.organization = OrganizationDestination{QStringLiteral("acme"), OrganizationSecretKind::actions, exact};
        return set;
    }

    // Runs the given preset to its end as the sole preset of the state. Anything a test plants on
    // the server, injects or approves has to be in place before this call.
    void apply(const SecretSet &set)
    {
        // Request counts checked after apply then cover the run alone, not the requests made while
        // connecting.
        server.clearRequests();
        state->setSecretSets({set});
        // An empty failure means that the task itself ended normally. Lines that GitHub refused do
        // not show here, so tests that expect a refusal can use apply too and then look at
        // uploads().
        QCOMPARE(test::runToEnd(state->uploadEngine().start(set.id)).failure(), QString());
    }

    // Confirmed removals are given as repository ids, not names, so the tests translate names
    // through the server that assigned the ids.
    qint64 idOf(const char *fullName) { return server.repositoryJSON(fullName)["id"].get<qint64>(); }

    // Belongs to the derived class and is therefore destroyed before the server in the base, which
    // outlives the state that talks to it.
    std::unique_ptr<AppState> state;
};

} // namespace

// QtTest runs the private slots as tests, and calls a slot ending in _data first to fill the rows
// for the slot of the same name. Each test builds its own OrganizationFixture, so no server
// content or approval passes from one to the next.
class TestOrganizationApply : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void selectionAfterApply_data();
    void selectionAfterApply();
    void repositoriesKeepTheirSettingsLines();
    void refusedTokenNamesThePermission();
    void refusedVariablesLeaveTheSecrets();
    void selectionShorterThanItsCountIsNotWritten_data();
    void selectionShorterThanItsCountIsNotWritten();
    void retryKeepsTheConfirmedRemovals();
    void variableCreatedMeanwhileIsUpdatedWithoutNarrowing();
    void previewShowsSelectionAndPrecedence();
    void previewShowsVariableValueAndAccess();
};

// Six situations, each for a secret and for a variable, make twelve rows. Values are streamed in
// the order of the columns, so a new column needs a value at the same place in each row. An absent
// "before" means the item does not exist yet.
void TestOrganizationApply::selectionAfterApply_data()
{
    QTest::addColumn<OrganizationItem::Kind>("item");
    QTest::addColumn<OptionalState>("before");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<OptionalNames>("confirmedLosing"); // absent: no confirmation (a retry)
    QTest::addColumn<OrganizationSecretState>("after");
    QTest::addColumn<Kind>("status");
    QTest::addColumn<QString>("detail");

    const auto state = [](const char *visibility, Names names) {
        return OrganizationSecretState{"viejo", visibility, std::move(names)};
    };
    // The value differs from the one in state(), so comparing with "after" also proves that the
    // new value was written in rows where the visibility stays as it was.
    const auto sent = [](const char *visibility, Names names) {
        return OrganizationSecretState{"nuevo", visibility, std::move(names)};
    };
    // Secrets and variables follow the same rules.
    for (const auto item : {OrganizationItem::Kind::secret, OrganizationItem::Kind::variable}) {
        const QString prefix =
                item == OrganizationItem::Kind::secret ? QStringLiteral("secret, ") : QStringLiteral("variable, ");
        // Nothing could read it before, so acme/b and acme/c both count as added: two
        // repositories, +2, −0.
        QTest::newRow(qPrintable(prefix + "new: the preset's repositories"))
                << item << OptionalState() << false << OptionalNames() << sent("selected", {"acme/b", "acme/c"})
                << Kind::created << QStringLiteral("visible para 2 repositorios (+2, −0)");
        // An item that all repositories can read must not be narrowed to the two in the preset.
        // The detail therefore names the visibility and gives no counts.
        QTest::newRow(qPrintable(prefix + "visible to all stays so"))
                << item << OptionalState(state("all", {})) << false << OptionalNames() << sent("all", {})
                << Kind::updated << QStringLiteral("visible para todos los repositorios de la organización");
        // The confirmation is present but names nobody, which differs from an absent one:
        // approveRemovals is called with an empty set. Exact mode applies to selections, so the
        // visibility stays private.
        QTest::newRow(qPrintable(prefix + "private stays so, also in exact mode"))
                << item << OptionalState(state("private", {})) << true << OptionalNames(QStringList{})
                << sent("private", {}) << Kind::updated
                << QStringLiteral("visible para los repositorios privados de la organización");
        // The union of a, b, d and the preset's b, c is a, b, c, d. acme/b could read it already,
        // so only acme/c is counted: +1, not +2.
        QTest::newRow(qPrintable(prefix + "selection grows by the preset's repositories"))
                << item << OptionalState(state("selected", {"acme/a", "acme/b", "acme/d"})) << false << OptionalNames()
                << sent("selected", {"acme/a", "acme/b", "acme/c", "acme/d"}) << Kind::updated
                << QStringLiteral("visible para 4 repositorios (+1, −0)");
        // acme/late joined the selection after the confirmation: it stays.
        QTest::newRow(qPrintable(prefix + "exact mode drops only what the confirmation named"))
                << item << OptionalState(state("selected", {"acme/a", "acme/d", "acme/late"})) << true
                << OptionalNames(QStringList{QStringLiteral("acme/a"), QStringLiteral("acme/d")})
                << sent("selected", {"acme/b", "acme/c", "acme/late"}) << Kind::updated
                << QStringLiteral("visible para 3 repositorios (+2, −2)");
        // Exact mode alone would leave acme/b and acme/c, but acme/a was never approved for
        // removal. It stays, and the result is three repositories with +2, −0. In the row before,
        // two approved names give −2.
        QTest::newRow(qPrintable(prefix + "exact mode without a confirmation drops nothing"))
                << item << OptionalState(state("selected", {"acme/a"})) << true << OptionalNames()
                << sent("selected", {"acme/a", "acme/b", "acme/c"}) << Kind::updated
                << QStringLiteral("visible para 3 repositorios (+2, −0)");
    }
}

void TestOrganizationApply::selectionAfterApply()
{
    QFETCH(OrganizationItem::Kind, item);
    QFETCH(OptionalState, before);
    QFETCH(bool, exact);
    QFETCH(OptionalNames, confirmedLosing);
    QFETCH(OrganizationSecretState, after);
    QFETCH(Kind, status);
    QFETCH(QString, detail);

    const bool variable = item == OrganizationItem::Kind::variable;
    OrganizationFixture f;
    // Without a "before" state the server holds no such item, and the run has to create it.
    if (before && variable)
        f.server.setOrganizationVariable("acme", "DEPLOY_KEY", *before);
    else if (before)
        f.server.setOrganizationSecret("acme", SecretDestination::Actions, "DEPLOY_KEY", *before);
    const SecretSet set = f.preset(exact, item);
    // Absent and empty are kept apart here: an absent confirmation makes no call at all, an empty
    // one files an approval without ids.
    if (confirmedLosing) {
        QSet<qint64> ids;
        for (const QString &name : *confirmedLosing)
            ids.insert(f.idOf(name.toUtf8().constData()));
        // The approval is matched to the item by this key, so it is built from the name as sent,
        // DEPLOY_KEY, and not from the text typed in the preset. The kind goes in as well, since a
        // secret and a variable may share a name.
        const QString key = OrganizationItem{item, {}, QStringLiteral("DEPLOY_KEY"), {}}.key();
        // Has to come before the run: the approval is filed under the preset's id and taken up
        // when that preset is applied.
        f.state->uploadEngine().approveRemovals(set.id, {{key, ids}});
    }
    f.apply(set);

    QCOMPARE(variable ? f.server.organizationVariable("acme", "DEPLOY_KEY")
                      : f.server.organizationSecret("acme", SecretDestination::Actions, "DEPLOY_KEY"),
             after);
    const QList<RepositoryUpload> uploads = f.state->uploadEngine().uploads();
    // The organization is the single entry. acme/b and acme/c get none of their own, because this
    // preset has nothing to write to the repositories themselves.
    QCOMPARE(uploads.size(), 1);
    QCOMPARE(uploads[0].repository, QStringLiteral("Organización acme"));
    QCOMPARE(uploads[0].results.size(), 1);
    QCOMPARE(uploads[0].results[0].name, QStringLiteral("DEPLOY_KEY"));
    QCOMPARE(uploads[0].results[0].status.kind, status);
    QCOMPARE(uploads[0].results[0].detail, detail);
    // "Creada"/"Actualizada" for a variable.
    QCOMPARE(uploads[0].results[0].item, variable ? UploadResult::Item::variable : UploadResult::Item::secret);

    // One key (secrets only), the item, its selection, the write, and the one hand-typed repository.
    QCOMPARE(f.server.requests("GET", "/repos/*").size(), size_t(1));
    // Together with the count above, this pins the single repository lookup to acme/c. acme/b is
    // in the catalogue and its id is taken from there.
    QCOMPARE(f.server.requests("GET", "/repos/acme/c").size(), size_t(1));
    // GitHub takes secrets encrypted with a public key that must be fetched first. Variables are
    // sent as plain text and need none.
    QCOMPARE(f.server.requests("GET", "*/public-key").size(), size_t(variable ? 0 : 1));
    // An upper bound, because the number depends on the row: a variable, for instance, saves the
    // request for the key.
    QVERIFY(f.server.requestCount() <= 5);
    // The run went through without a failed line, so the preset is stamped as sent.
    // selectionShorterThanItsCountIsNotWritten checks the opposite.
    QVERIFY(f.state->preset(set.id).lastSentAt.has_value());
}

// Adds repository settings to an organization preset. The secret goes to the organization once,
// while the settings still go to acme/b and acme/c, which makes three entries with the
// organization first.
void TestOrganizationApply::repositoriesKeepTheirSettingsLines()
{
    OrganizationFixture f;
    SecretSet set = f.preset(false);
    set.repositorySettings = RepositorySettings::presetDefault();
    f.apply(set);

    const QList<RepositoryUpload> uploads = f.state->uploadEngine().uploads();
    QCOMPARE(uploads.size(), 3);
    QCOMPARE(uploads[0].repository, QStringLiteral("Organización acme"));
    // Skips the organization's entry. One result for each repository shows that the secret is not
    // listed there a second time.
    for (const RepositoryUpload &upload : uploads.mid(1)) {
        QCOMPARE(upload.results.size(), 1);
        QCOMPARE(upload.results[0].name, QStringLiteral("Ajustes de pull requests"));
        QCOMPARE(upload.results[0].status.kind, Kind::updated);
    }
    // One settings update for acme/b and one for acme/c.
    QCOMPARE(f.server.requests("PATCH", "/repos/*").size(), size_t(2));
    QCOMPARE(f.server.requests("PUT", "/repos/*").size(), size_t(0)); // no repository secret
    QVERIFY(f.server.organizationSecret("acme", SecretDestination::Actions, "DEPLOY_KEY"));
}

// With the permission missing, the reason stands once on the whole entry and the lines only say
// that they were not sent. A second secret makes sure that this holds for more than one line.
void TestOrganizationApply::refusedTokenNamesThePermission()
{
    OrganizationFixture f;
    f.server.setOrganizationSecretsAllowed("acme", false);
    SecretSet set = f.preset(false);
    set.secrets.append(SecretItem{QUuid::createUuid(), QStringLiteral("OTHER"), QStringLiteral("x")});
    f.apply(set);

    const RepositoryUpload upload = f.state->uploadEngine().uploads().first();
    QCOMPARE(upload.error, std::optional<QString>(OrganizationPermissionError::text));
    for (const UploadResult &line : upload.results)
        QCOMPARE(line.status, UploadResult::Status::failed(QStringLiteral("No se envió")));
    // The organization is listed under its display label, next to where repository names would
    // stand, and retryFailed picks it up from there.
    QCOMPARE(f.state->uploadEngine().failedRepositories(), QStringList{QStringLiteral("Organización acme")});

    // The retry runs the organization again, and only it.
    f.server.setOrganizationSecretsAllowed("acme", true);
    f.server.clearRequests();
    QCOMPARE(test::runToEnd(f.state->uploadEngine().retryFailed()).failure(), QString());
    // Results follow the order of the secrets in the preset, so index 1 is OTHER, the secret
    // appended above.
    QCOMPARE(f.state->uploadEngine().uploads().first().results[1].status.kind, Kind::created);
    QCOMPARE(f.server.organizationSecret("acme", SecretDestination::Actions, "OTHER")->value, "x");
}

// Secrets and variables have separate permissions. A refusal for variables must fail the
// variable's line alone, with its own text, and leave the secret of the same run created.
void TestOrganizationApply::refusedVariablesLeaveTheSecrets()
{
    OrganizationFixture f;
    f.server.setOrganizationVariablesAllowed("acme", false);
    SecretSet set = f.preset(false);
    set.variables = {VariableItem{QUuid::createUuid(), QStringLiteral("REGION"), QStringLiteral("eu")}};
    f.apply(set);

    const RepositoryUpload upload = f.state->uploadEngine().uploads().first();
    QCOMPARE(upload.results.size(), 2);
    // Secrets come before variables in the results, hence index 0 for DEPLOY_KEY and 1 for REGION.
    QCOMPARE(upload.results[0].status.kind, Kind::created);
    QCOMPARE(upload.results[1].name, QStringLiteral("REGION"));
    QCOMPARE(upload.results[1].status, UploadResult::Status::failed(OrganizationPermissionError::variablesText));
    QVERIFY(f.server.organizationSecret("acme", SecretDestination::Actions, "DEPLOY_KEY"));
    // The variable never reaches the repositories either.
    QCOMPARE(f.server.requests("*", "/repos/*/variables*").size(), size_t(0));
}

void TestOrganizationApply::selectionShorterThanItsCountIsNotWritten_data()
{
    QTest::addColumn<OrganizationItem::Kind>("item");
    QTest::addColumn<bool>("exact");
    QTest::newRow("secret") << OrganizationItem::Kind::secret << false;
    // Exact mode is tried as well, since it is the mode that may remove access, and a partial list
    // must stop it just the same.
    QTest::newRow("secret, exact mode") << OrganizationItem::Kind::secret << true;
    QTest::newRow("variable") << OrganizationItem::Kind::variable << false;
}

void TestOrganizationApply::selectionShorterThanItsCountIsNotWritten()
{
    QFETCH(OrganizationItem::Kind, item);
    QFETCH(bool, exact);
    const bool variable = item == OrganizationItem::Kind::variable;
    OrganizationFixture f;
    // The server really holds three readers. Only the listing injected below is cut short, so a
    // write based on it would show in the comparison at the end.
    const OrganizationSecretState before{"viejo", "selected", {"acme/a", "acme/d", "acme/late"}};
    if (variable)
        f.server.setOrganizationVariable("acme", "DEPLOY_KEY", before);
    else
        f.server.setOrganizationSecret("acme", SecretDestination::Actions, "DEPLOY_KEY", before);
    // GitHub counts three but lists one: the token does not see the other two.
    nlohmann::json page = {{"total_count", 3}, {"repositories", nlohmann::json::array()}};
    page["repositories"].push_back(f.server.repositoryJSON("acme/a"));
    // Status 200 makes the short page look like a normal answer. The run can notice the gap only
    // by comparing total_count with the number of repositories listed.
    f.server.injectStatus("GET",
                          variable ? "/orgs/acme/actions/variables/DEPLOY_KEY/repositories"
                                   : "/orgs/acme/actions/secrets/DEPLOY_KEY/repositories",
                          200, page.dump());
    const SecretSet set = f.preset(exact, item);
    f.apply(set);

    const UploadResult line = f.state->uploadEngine().uploads().first().results.first();
    // The error carries both numbers, three counted and one listed. Going ahead would have written
    // acme/a, acme/b and acme/c, and acme/d and acme/late would have lost their access.
    QCOMPARE(line.status, UploadResult::Status::failed(IncompleteSelectionError(3, 1).errorDescription()));
    QVERIFY(line.status.message.contains(QStringLiteral("3 repositorios")));
    // Nothing written: the two it cannot see keep their access.
    QCOMPARE(variable ? f.server.organizationVariable("acme", "DEPLOY_KEY")
                      : f.server.organizationSecret("acme", SecretDestination::Actions, "DEPLOY_KEY"),
             std::optional(before));
    // Secrets are written with PUT and existing variables with PATCH, so the sum covers both kinds
    // of row.
    QCOMPARE(f.server.requests("PUT", "/orgs/*").size() + f.server.requests("PATCH", "/orgs/*").size(), size_t(0));
    // A failed line keeps the preset from being stamped as sent.
    QVERIFY(!f.state->preset(set.id).lastSentAt.has_value());
}

// Follows one approval through a failed run and its retry, then through a second full run. It must
// survive the first and must not reach the second.
void TestOrganizationApply::retryKeepsTheConfirmedRemovals()
{
    OrganizationFixture f;
    f.server.setOrganizationSecret("acme", SecretDestination::Actions, "DEPLOY_KEY",
                                   OrganizationSecretState{"viejo", "selected", {"acme/a", "acme/d"}});
    const SecretSet set = f.preset(true);
    // The confirmation named acme/a only; acme/d joined later, unnamed.
    f.state->uploadEngine().approveRemovals(set.id, {{QStringLiteral("DEPLOY_KEY"), {f.idOf("acme/a")}}});
    // The final 1 limits the error to one request, so the first write fails and the one made by
    // the retry gets through.
    f.server.injectStatus("PUT", "/orgs/acme/actions/secrets/DEPLOY_KEY", 502, std::nullopt, 1);
    f.apply(set);
    QCOMPARE(f.state->uploadEngine().uploads().first().results.first().status.kind, Kind::failed);
    QCOMPARE(f.server.organizationSecret("acme", SecretDestination::Actions, "DEPLOY_KEY")->selectedRepositories,
             (Names{"acme/a", "acme/d"}));

    // No new approval is filed before the retry; it relies on the one the failed run was started
    // with.
    QCOMPARE(test::runToEnd(f.state->uploadEngine().retryFailed()).failure(), QString());
    // From a, d the approved acme/a goes, acme/d stays because nobody named it, and b, c are
    // added. That leaves three repositories with +2, −1.
    QCOMPARE(f.server.organizationSecret("acme", SecretDestination::Actions, "DEPLOY_KEY")->selectedRepositories,
             (Names{"acme/b", "acme/c", "acme/d"}));
    QCOMPARE(f.state->uploadEngine().uploads().first().results.first().detail,
             QStringLiteral("visible para 3 repositorios (+2, −1)"));

    // A later full run without a confirmation of its own drops nobody, nor do its retries.
    f.server.setOrganizationSecret("acme", SecretDestination::Actions, "DEPLOY_KEY",
                                   OrganizationSecretState{"viejo", "selected", {"acme/a"}});
    f.server.injectStatus("PUT", "/orgs/acme/actions/secrets/DEPLOY_KEY", 502, std::nullopt, 1);
    // This is a new run, not a retry, so the earlier approval of acme/a no longer counts. Both
    // this run and the retry after it have to leave acme/a in the selection.
    f.apply(set);
    QCOMPARE(test::runToEnd(f.state->uploadEngine().retryFailed()).failure(), QString());
    QCOMPARE(f.server.organizationSecret("acme", SecretDestination::Actions, "DEPLOY_KEY")->selectedRepositories,
             (Names{"acme/a", "acme/b", "acme/c"}));
}

void TestOrganizationApply::variableCreatedMeanwhileIsUpdatedWithoutNarrowing()
{
    OrganizationFixture f;
    // Someone else created it, readable by acme/a, between the read and the creation.
    f.server.setOrganizationVariable("acme", "DEPLOY_KEY", OrganizationSecretState{"suyo", "selected", {"acme/a"}});
    // The one 404 makes the run take the variable for missing and try to create it, although the
    // server already holds it. Later reads get the true answer.
    f.server.injectStatus("GET", "/orgs/acme/actions/variables/DEPLOY_KEY", 404, std::nullopt, 1);
    f.apply(f.preset(false, OrganizationItem::Kind::variable));

    const RepositoryUpload upload = f.state->uploadEngine().uploads().first();
    QCOMPARE(upload.results.size(), 1);
    QCOMPARE(upload.results[0].status.kind, Kind::updated);
    QCOMPARE(upload.results[0].detail, QStringLiteral("visible para 3 repositorios (+2, −0)"));
    // Proves that creation was tried once and refused before the update, so the test did not
    // simply take the ordinary update path.
    QCOMPARE(f.server.requests("POST", "/orgs/acme/actions/variables").size(), size_t(1));
    // acme/a keeps reading it; the preset's repositories are added.
    QCOMPARE(f.server.organizationVariable("acme", "DEPLOY_KEY"),
             std::optional(OrganizationSecretState{"nuevo", "selected", {"acme/a", "acme/b", "acme/c"}}));
}

// Reads an exact-mode preset without applying it. The organization comes first with a line for
// each secret, then the repositories, which get a line only where a secret of their own overrides
// the organization's.
void TestOrganizationApply::previewShowsSelectionAndPrecedence()
{
    OrganizationFixture f;
    f.server.setOrganizationSecret("acme", SecretDestination::Actions, "DEPLOY_KEY",
                                   OrganizationSecretState{"viejo", "selected", {"acme/a"}});
    f.server.setSecret("acme/b", SecretDestination::Actions, "DEPLOY_KEY", "propio");
    // The same name under Dependabot does not compete with an Actions secret, so acme/c must come
    // out without a line.
    f.server.setSecret("acme/c", SecretDestination::Dependabot, "DEPLOY_KEY", "otro destino");
    SecretSet set = f.preset(true);
    set.secrets.append(SecretItem{QUuid::createUuid(), QStringLiteral("FRESH"), QStringLiteral("x")});
    f.state->setSecretSets({set});
    QCOMPARE(test::runToEnd(f.state->previewEngine().start(set.id)).failure(), QString());

    const QList<RepositoryPreview> read = f.state->previewEngine().preview()->repositories;
    QCOMPARE(read.size(), 3);
    QCOMPARE(read[0].repository, QStringLiteral("Organización acme"));
    QCOMPARE(read[0].error, std::nullopt);
    using Line = PreviewLine;
    // The preview counts what exact mode would remove, with no approval needed: acme/a gives way
    // to b and c, hence +2, −1. FRESH does not exist yet, so its current text is empty.
    QCOMPARE(read[0].lines,
             (QList<Line>{Line{Line::Kind::organizationSecret, QStringLiteral("DEPLOY_KEY"), Line::State::willChange,
                               std::nullopt, QStringLiteral("visible para 1 repositorio"),
                               QStringLiteral("visible para 2 repositorios (+2, −1)")},
                          Line{Line::Kind::organizationSecret, QStringLiteral("FRESH"), Line::State::willCreate,
                               std::nullopt, QString(), QStringLiteral("visible para 2 repositorios (+2, −0)")}}));
    // Only acme/b has its own Actions secret of that name.
    QCOMPARE(read[1].lines.size(), 1);
    QCOMPARE(read[1].lines[0].kind, Line::Kind::organizationPrecedence);
    QCOMPARE(read[1].lines[0].current,
             QStringLiteral("El secreto del repositorio tiene prioridad sobre el de la organización."));
    QVERIFY(read[2].lines.isEmpty());
    // A read, never a write.
    QCOMPARE(f.server.requests("PUT", "*").size(), size_t(0));
}

void TestOrganizationApply::previewShowsVariableValueAndAccess()
{
    OrganizationFixture f;
    f.server.setOrganizationVariable("acme", "REGION", OrganizationSecretState{"eu", "selected", {"acme/a"}});
    f.server.setOrganizationVariable("acme", "STAGE", OrganizationSecretState{"prod", "all", {}});
    // A repository secret of a variable's name takes no precedence over it.
    f.server.setSecret("acme/b", SecretDestination::Actions, "STAGE", "propio");
    // Exact mode matters for REGION, whose selection shrinks, and must make no difference to
    // STAGE, which is visible to all.
    SecretSet set = f.preset(true, OrganizationItem::Kind::variable);
    set.variables = {VariableItem{QUuid::createUuid(), QStringLiteral("region"), QStringLiteral("us")},
                     VariableItem{QUuid::createUuid(), QStringLiteral("STAGE"), QStringLiteral("prod")},
                     VariableItem{QUuid::createUuid(), QStringLiteral("FRESH"), QStringLiteral("x")}};
    f.state->setSecretSets({set});
    QCOMPARE(test::runToEnd(f.state->previewEngine().start(set.id)).failure(), QString());

    const QList<RepositoryPreview> read = f.state->previewEngine().preview()->repositories;
    QCOMPARE(read.size(), 3);
    QCOMPARE(read[0].error, std::nullopt);
    using Line = PreviewLine;
    // A variable's value can be read back, so its line compares old and new value and keeps access
    // in two fields of its own. For a secret, the access text takes the place of the values.
    const auto line = [](const char *name, Line::State state, const char *was, const char *will, QString accessWas,
                         QString access) {
        Line l{Line::Kind::organizationVariable, QString::fromUtf8(name), state, std::nullopt,
               QString::fromUtf8(was),           QString::fromUtf8(will)};
        l.currentAccess = std::move(accessWas);
        l.wantedAccess = std::move(access);
        return l;
    };
    const QString everyone = QStringLiteral("visible para todos los repositorios de la organización");
    // REGION is typed in lower case and still matches. STAGE keeps value and visibility, so it is
    // unchanged and its current access stays empty. FRESH has neither an old value nor an old
    // access.
    QCOMPARE(read[0].lines,
             (QList<Line>{line("REGION", Line::State::willChange, "eu", "us",
                               QStringLiteral("visible para 1 repositorio"),
                               QStringLiteral("visible para 2 repositorios (+2, −1)")),
                          line("STAGE", Line::State::unchanged, "prod", "prod", QString(), everyone),
                          line("FRESH", Line::State::willCreate, "", "x", QString(),
                               QStringLiteral("visible para 2 repositorios (+2, −0)"))}));
    QVERIFY(read[1].lines.isEmpty());
    QVERIFY(read[2].lines.isEmpty());
    // Nothing written, and no repository secrets read for a preset without secrets.
    QCOMPARE(f.server.requests("PATCH", "*").size() + f.server.requests("POST", "*").size(), size_t(0));
    QCOMPARE(f.server.requests("GET", "/repos/*/secrets*").size(), size_t(0));
}

// No windows are involved, so a QCoreApplication is enough. The moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestOrganizationApply)
#include "tst_organizationapply.moc"
