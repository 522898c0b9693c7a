#include "demopresets.h"

#include "democatalogue.h"

namespace talvora::test::demo {

namespace {

SecretItem secret(const char *name, const char *value)
{
    return SecretItem{QUuid::createUuid(), QString::fromLatin1(name), QString::fromLatin1(value)};
}

VariableItem variable(const char *name, const char *value)
{
    return VariableItem{QUuid::createUuid(), QString::fromLatin1(name), QString::fromLatin1(value)};
}

QStringList repositories(std::initializer_list<const char *> names)
{
    QStringList out;
    for (const char *name : names)
        out << QString::fromLatin1(name);
    return out;
}

} // namespace

QList<SecretSet> samplePresets(const QDateTime &now)
{
    const QDateTime sent = now.toUTC().addSecs(-qint64(kSentHoursAgo) * 3600);

    SecretSet web;
    web.name = QStringLiteral("Web · Actions");
    web.secrets = {secret("API_TOKEN", "demo-token-no-es-real"),
                   secret("SENTRY_DSN", "https://demo-no-es-real@sentry.invalid/1")};
    web.variables = {variable("NODE_VERSION", "20"), variable("DEPLOY_REGION", "eu-west-1")};
    web.repositories = repositories(
            {"ana-demo/talvora-demo", "acme-labs/web-frontend", "acme-labs/api-gateway", "acme-labs/docs"});
    web.repositorySettings = RepositorySettings{std::nullopt, true, true, false, true};
    web.lastSentAt = sent;

    SecretSet production;
    production.name = QStringLiteral("Producción");
    production.target = SecretTarget::environment;
    production.environment = QStringLiteral("production");
    production.secrets = {secret("DEPLOY_KEY", "demo-clave-de-despliegue-falsa"),
                          secret("DATABASE_URL", "postgres://demo:no-es-real@db.invalid/demo")};
    production.repositories =
            repositories({"ana-demo/talvora-demo", "acme-labs/billing-service", "acme-labs/analytics"});
    production.lastSentAt = sent;

    SecretSet organization;
    organization.name = QStringLiteral("acme-labs · organización");
    organization.target = SecretTarget::organization;
    organization.organization =
            OrganizationDestination{QStringLiteral("acme-labs"), OrganizationSecretKind::actions, true};
    organization.secrets = {secret("NPM_TOKEN", "demo-npm-token-no-es-real")};
    organization.variables = {variable("RELEASE_CHANNEL", "stable")};
    organization.repositories = repositories({"acme-labs/web-frontend", "acme-labs/sdk-js"});
    organization.lastSentAt = sent;

    SecretSet dependabot;
    dependabot.name = QStringLiteral("Dependabot");
    dependabot.target = SecretTarget::dependabot;
    dependabot.secrets = {secret("NPM_REGISTRY_TOKEN", "demo-registro-no-es-real")};
    dependabot.repositories = repositories({"acme-labs/web-frontend", "acme-labs/sdk-js", "ana-demo/portfolio"});

    // Security switches: a change, GitHub keeping secret scanning on (public), and what a
    // private repository without advanced security does not offer.
    SecretSet security;
    security.name = QStringLiteral("Seguridad");
    security.repositories = repositories({"ana-demo/talvora-demo", "acme-labs/billing-service", "acme-labs/analytics"});
    security.security = SecuritySettings{true,         std::nullopt, true, std::nullopt, true, WorkflowPermission::read,
                                         std::nullopt, std::nullopt};

    return {web, production, organization, dependabot, security};
}

} // namespace talvora::test::demo
