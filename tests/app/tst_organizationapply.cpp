// Applying an organization preset against the test server: who may read each
// secret afterwards, the lines and their details, ids of hand-typed
// repositories, and a token without the organization permission.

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
Q_DECLARE_METATYPE(OptionalState)
Q_DECLARE_METATYPE(OptionalNames)
Q_DECLARE_METATYPE(Names)
Q_DECLARE_METATYPE(Kind)

namespace {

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
        state->setRepositories(catalogue);
    }

    SecretSet preset(bool exact)
    {
        SecretSet set;
        set.name = QStringLiteral("Org");
        set.secrets = {SecretItem{QUuid::createUuid(), QStringLiteral(" deploy_key "), QStringLiteral("nuevo")}};
        set.repositories = {QStringLiteral("acme/b"), QStringLiteral("acme/c")};
        set.target = SecretTarget::organization;
        set.organization = OrganizationDestination{QStringLiteral("acme"), OrganizationSecretKind::actions, exact};
        return set;
    }

    void apply(const SecretSet &set)
    {
        server.clearRequests();
        state->setSecretSets({set});
        QCOMPARE(test::runToEnd(state->uploadEngine().start(set.id)).failure(), QString());
    }

    qint64 idOf(const char *fullName) { return server.repositoryJSON(fullName)["id"].get<qint64>(); }

    std::unique_ptr<AppState> state;
};

} // namespace

class TestOrganizationApply : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void selectionAfterApply_data();
    void selectionAfterApply();
    void repositoriesKeepTheirSettingsLines();
    void refusedTokenNamesThePermission();
    void previewShowsSelectionAndPrecedence();
};

void TestOrganizationApply::selectionAfterApply_data()
{
    QTest::addColumn<OptionalState>("before");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<OptionalNames>("confirmedLosing"); // absent: no confirmation (a retry)
    QTest::addColumn<OrganizationSecretState>("after");
    QTest::addColumn<Kind>("status");
    QTest::addColumn<QString>("detail");

    const auto state = [](const char *visibility, Names names) {
        return OrganizationSecretState{"viejo", visibility, std::move(names)};
    };
    const auto sent = [](const char *visibility, Names names) {
        return OrganizationSecretState{"nuevo", visibility, std::move(names)};
    };
    QTest::newRow("new secret: the preset's repositories")
            << OptionalState() << false << OptionalNames() << sent("selected", {"acme/b", "acme/c"}) << Kind::created
            << QStringLiteral("visible para 2 repositorios (+2, −0)");
    QTest::newRow("visible to all stays so")
            << OptionalState(state("all", {})) << false << OptionalNames() << sent("all", {}) << Kind::updated
            << QStringLiteral("visible para todos los repositorios de la organización");
    QTest::newRow("private stays so, also in exact mode")
            << OptionalState(state("private", {})) << true << OptionalNames(QStringList{}) << sent("private", {})
            << Kind::updated << QStringLiteral("visible para los repositorios privados de la organización");
    QTest::newRow("selection grows by the preset's repositories")
            << OptionalState(state("selected", {"acme/a", "acme/b", "acme/d"})) << false << OptionalNames()
            << sent("selected", {"acme/a", "acme/b", "acme/c", "acme/d"}) << Kind::updated
            << QStringLiteral("visible para 4 repositorios (+1, −0)");
    // acme/late joined the selection after the confirmation: it stays.
    QTest::newRow("exact mode drops only what the confirmation named")
            << OptionalState(state("selected", {"acme/a", "acme/d", "acme/late"})) << true
            << OptionalNames(QStringList{QStringLiteral("acme/a"), QStringLiteral("acme/d")})
            << sent("selected", {"acme/b", "acme/c", "acme/late"}) << Kind::updated
            << QStringLiteral("visible para 3 repositorios (+2, −2)");
    QTest::newRow("exact mode without a confirmation drops nothing")
            << OptionalState(state("selected", {"acme/a"})) << true << OptionalNames()
            << sent("selected", {"acme/a", "acme/b", "acme/c"}) << Kind::updated
            << QStringLiteral("visible para 3 repositorios (+2, −0)");
}

void TestOrganizationApply::selectionAfterApply()
{
    QFETCH(OptionalState, before);
    QFETCH(bool, exact);
    QFETCH(OptionalNames, confirmedLosing);
    QFETCH(OrganizationSecretState, after);
    QFETCH(Kind, status);
    QFETCH(QString, detail);

    OrganizationFixture f;
    if (before)
        f.server.setOrganizationSecret("acme", SecretDestination::Actions, "DEPLOY_KEY", *before);
    const SecretSet set = f.preset(exact);
    if (confirmedLosing) {
        QSet<qint64> ids;
        for (const QString &name : *confirmedLosing)
            ids.insert(f.idOf(name.toUtf8().constData()));
        f.state->uploadEngine().approveOrganizationRemovals(set.id, {{QStringLiteral("DEPLOY_KEY"), ids}});
    }
    f.apply(set);

    QCOMPARE(f.server.organizationSecret("acme", SecretDestination::Actions, "DEPLOY_KEY"), after);
    const QList<RepositoryUpload> uploads = f.state->uploadEngine().uploads();
    QCOMPARE(uploads.size(), 1);
    QCOMPARE(uploads[0].repository, QStringLiteral("Organización acme"));
    QCOMPARE(uploads[0].results.size(), 1);
    QCOMPARE(uploads[0].results[0].name, QStringLiteral("DEPLOY_KEY"));
    QCOMPARE(uploads[0].results[0].status.kind, status);
    QCOMPARE(uploads[0].results[0].detail, detail);

    // One key, the secret, its selection, the write, and the one hand-typed repository.
    QCOMPARE(f.server.requests("GET", "/repos/*").size(), size_t(1));
    QCOMPARE(f.server.requests("GET", "/repos/acme/c").size(), size_t(1));
    QCOMPARE(f.server.requests("GET", "*/public-key").size(), size_t(1));
    QVERIFY(f.server.requestCount() <= 5);
    QVERIFY(f.state->preset(set.id).lastSentAt.has_value());
}

void TestOrganizationApply::repositoriesKeepTheirSettingsLines()
{
    OrganizationFixture f;
    SecretSet set = f.preset(false);
    set.repositorySettings = RepositorySettings::presetDefault();
    f.apply(set);

    const QList<RepositoryUpload> uploads = f.state->uploadEngine().uploads();
    QCOMPARE(uploads.size(), 3);
    QCOMPARE(uploads[0].repository, QStringLiteral("Organización acme"));
    for (const RepositoryUpload &upload : uploads.mid(1)) {
        QCOMPARE(upload.results.size(), 1);
        QCOMPARE(upload.results[0].name, QStringLiteral("Ajustes de pull requests"));
        QCOMPARE(upload.results[0].status.kind, Kind::updated);
    }
    QCOMPARE(f.server.requests("PATCH", "/repos/*").size(), size_t(2));
    QCOMPARE(f.server.requests("PUT", "/repos/*").size(), size_t(0)); // no repository secret
    QVERIFY(f.server.organizationSecret("acme", SecretDestination::Actions, "DEPLOY_KEY"));
}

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
    QCOMPARE(f.state->uploadEngine().failedRepositories(), QStringList{QStringLiteral("Organización acme")});

    // The retry runs the organization again, and only it.
    f.server.setOrganizationSecretsAllowed("acme", true);
    f.server.clearRequests();
    QCOMPARE(test::runToEnd(f.state->uploadEngine().retryFailed()).failure(), QString());
    QCOMPARE(f.state->uploadEngine().uploads().first().results[1].status.kind, Kind::created);
    QCOMPARE(f.server.organizationSecret("acme", SecretDestination::Actions, "OTHER")->value, "x");
}

void TestOrganizationApply::previewShowsSelectionAndPrecedence()
{
    OrganizationFixture f;
    f.server.setOrganizationSecret("acme", SecretDestination::Actions, "DEPLOY_KEY",
                                   OrganizationSecretState{"viejo", "selected", {"acme/a"}});
    f.server.setSecret("acme/b", SecretDestination::Actions, "DEPLOY_KEY", "propio");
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

QTEST_GUILESS_MAIN(TestOrganizationApply)
#include "tst_organizationapply.moc"
