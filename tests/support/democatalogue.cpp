#include "democatalogue.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <iterator>
#include <optional>

namespace talvora::test::demo {

namespace {

enum Flags : unsigned {
    Private = 1u << 0,
    NoAdmin = 1u << 1,
    PagesFromBranch = 1u << 2, // legacy build from "gh-pages"
    PagesFromMain = 1u << 3, // legacy build from the default branch, "/docs"
    PagesWorkflow = 1u << 4,
    Environments = 1u << 5, // "production" and "staging"
    Develop = 1u << 6, // "develop" two commits ahead of the default branch
    Features = 1u << 7, // a few feature branches, one of them already merged
};

struct Owner
{
    const char *login;
    bool organization;
};

// The user is first; organisations and other people's accounts follow.
constexpr Owner owners[] = {
        {kUserLogin, false},   {"acme-labs", true}, {"northwind-tools", true}, {"bluefin-studio", true},
        {"open-harbor", true}, {"jlopez", false},   {"Sara-K", false},
};

struct Entry
{
    int owner; // index into owners
    const char *name;
    unsigned flags;
    const char *description; // nullptr: none
    const char *defaultBranch = "main";
};

constexpr Entry entries[] = {
        // The user's own repositories.
        {0, "talvora-demo", PagesFromBranch | Environments | Develop | Features,
         "Todo a la vez: Pages, entornos y ramas"},
        {0, "blog", PagesFromBranch, "Mi blog personal"},
        {0, "portfolio", PagesWorkflow, "Portafolio publicado con Actions"},
        {0, "dotfiles", 0, "Configuración de mi terminal"},
        {0, "recetas", Features, "Recetas de la abuela, por fin ordenadas"},
        {0, "notas-cli", Develop, "Notas rápidas desde la terminal"},
        {0, "advent-of-code", 0, nullptr},
        {0, "tfg-robotica", Private | Develop, "Trabajo de fin de grado"},
        {0, "presupuesto", Private, "Cuentas de casa"},
        {0, "raytracer", 0, "Un trazador de rayos en un fin de semana"},
        {0, "bot-del-tiempo", Private | Environments, "Avisos de lluvia por Telegram"},
        {0, "scripts", 0, nullptr, "master"},
        // An organisation where the user is an administrator.
        {1, "api-gateway", Environments | Develop, "Public API gateway"},
        {1, "web-frontend", Develop | Features, "Customer web app"},
        {1, "mobile-app", Private | Develop, "iOS and Android client"},
        {1, "infra", Private, "Terraform for every environment"},
        {1, "billing-service", Private | Environments, "Invoices and payments"},
        {1, "auth-service", Private | Environments, "Single sign-on"},
        {1, "docs", PagesWorkflow, "Developer documentation"},
        {1, "design-system", PagesFromMain | Features, "Shared UI components"},
        {1, "analytics", 0, "Event pipeline"},
        {1, "search-service", Develop, "Full-text search"},
        {1, "notifications", Private, "E-mail and push"},
        {1, "scheduler", 0, "Cron as a service"},
        {1, "deploy-tools", 0, "Release scripts", "develop"},
        {1, "status-page", PagesFromBranch, "status.acme-labs.example"},
        {1, "sdk-js", Features, "JavaScript SDK"},
        {1, "sdk-python", 0, "Python SDK"},
        // A second organisation with admin rights.
        {2, "inventory-api", Environments, "Stock levels"},
        {2, "pos-terminal", Private, "Point of sale"},
        {2, "warehouse-app", Develop, nullptr},
        {2, "shipping-rates", 0, "Carrier rate tables"},
        {2, "invoice-pdf", 0, nullptr},
        {2, "customer-portal", PagesWorkflow | Environments, "Self-service portal"},
        {2, "data-pipeline", Private, "Nightly exports"},
        {2, "northwind-tools.github.io", PagesFromMain, "Company site"},
        {2, "terraform-modules", 0, nullptr},
        {2, "k8s-manifests", Private, "Cluster manifests", "trunk"},
        // An organisation where some repositories give no admin rights.
        {3, "game-engine", Develop | Features, "C++ engine"},
        {3, "level-editor", Private, "In-house editor"},
        {3, "asset-pipeline", NoAdmin, "Texture and model export"},
        {3, "website", PagesWorkflow, "Studio website"},
        {3, "shaders", NoAdmin, nullptr},
        {3, "launcher", Environments, "Game launcher"},
        {3, "soundtrack", Private | NoAdmin, "Music stems"},
        {3, "localization", 0, "Translations"},
        // An open-source organisation where the user is only a member.
        {4, "harbor-core", NoAdmin | Develop, "Container registry core"},
        {4, "harbor-cli", NoAdmin, "Command-line client"},
        {4, "harbor-docs", NoAdmin | PagesWorkflow, "Documentation site"},
        {4, "harbor-helm", NoAdmin, "Helm chart"},
        {4, "harbor-ui", NoAdmin, "Web console"},
        {4, "harbor-security", Private | NoAdmin, "Security advisories"},
        {4, "community", NoAdmin, "Meetings and governance"},
        {4, "roadmap", Private | NoAdmin, nullptr},
        // Other people's repositories where the user collaborates.
        {5, "tesis", NoAdmin, "Tesis doctoral"},
        {5, "dotfiles", NoAdmin, nullptr},
        {5, "mapa-bicis", Private | NoAdmin, "Mapa de carriles bici"},
        {6, "climbing-log", 0, "Every route I climbed"},
        {6, "pixel-art", PagesFromBranch, "Gallery"},
        {6, "recipes-api", Private | Develop, nullptr},
};

// A new branch that starts at `base`'s head and adds `commits` commits of its own.
void branchFrom(TestGitHubServer &server, const std::string &repo, const std::string &base, const std::string &name,
                int commits)
{
    server.setBranchHead(repo, name, *server.branchHead(repo, base));
    for (int i = 0; i < commits; ++i)
        server.addBranch(repo, name);
}

const char *destinationName(SecretDestination destination)
{
    switch (destination) {
    case SecretDestination::Actions: return "Actions";
    case SecretDestination::Dependabot: return "Dependabot";
    case SecretDestination::Codespaces: return "Codespaces";
    case SecretDestination::Environment: return "environment";
    }
    return "?";
}

// A date as GitHub writes it, `ago` before now.
std::string dateAgo(std::chrono::hours ago)
{
    const std::time_t at = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() - ago);
    std::tm parts{};
    gmtime_r(&at, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// What the sample presets meet on GitHub, so "Estado en GitHub" shows every
// state at once. The presets were last applied kSentHoursAgo ago: a secret
// dated after that was changed outside Talvora.
void plantPresetShowcase(TestGitHubServer &server)
{
    using std::chrono::hours;
    const std::string showcase = std::string(kUserLogin) + "/talvora-demo";
    const auto plant = [&](const std::string &repo, SecretDestination destination, const std::string &name,
                           hours updatedAgo, const std::string &environment = {}) {
        server.plantSecret(repo, destination, name, dateAgo(updatedAgo + hours(24 * 30)), dateAgo(updatedAgo),
                           environment);
    };
    const hours sent(kSentHoursAgo);

    // "Web · Actions": changed outside, to update, to create, a name only on
    // GitHub, variables equal and different.
    plant(showcase, SecretDestination::Actions, "API_TOKEN", hours(3));
    server.setVariable(showcase, "NODE_VERSION", "20");
    plant("acme-labs/web-frontend", SecretDestination::Actions, "API_TOKEN", sent + hours(72));
    plant("acme-labs/web-frontend", SecretDestination::Actions, "LEGACY_DEPLOY_KEY", hours(24 * 40));
    server.setVariable("acme-labs/web-frontend", "NODE_VERSION", "18");
    server.setVariable("acme-labs/api-gateway", "DEPLOY_REGION", "us-east-1");
    plant("acme-labs/docs", SecretDestination::Actions, "SENTRY_DSN", hours(26));

    // "Producción": one repository lacks the environment.
    plant(showcase, SecretDestination::Environment, "DEPLOY_KEY", sent + hours(24 * 8), "production");
    plant("acme-labs/billing-service", SecretDestination::Environment, "DATABASE_URL", hours(4), "production");
    plant("acme-labs/billing-service", SecretDestination::Environment, "OLD_DB_PASSWORD", hours(24 * 90), "production");

    // "Dependabot": never applied, one repository already holds the secret.
    plant("acme-labs/web-frontend", SecretDestination::Dependabot, "NPM_REGISTRY_TOKEN", hours(24 * 20));
}

} // namespace

Catalogue populate(TestGitHubServer &server)
{
    server.clearRepositories();
    server.setUser(kUserLogin, std::string(kUserName));
    server.setToken(kToken);
    server.setPathPrefix(kApiPrefix);

    Catalogue catalogue;
    int index = 0;
    for (const Entry &entry : entries) {
        const Owner &owner = owners[entry.owner];
        const std::string repo = std::string(owner.login) + "/" + entry.name;
        const std::string base = entry.defaultBranch;
        if (std::find(catalogue.owners.begin(), catalogue.owners.end(), owner.login) == catalogue.owners.end())
            catalogue.owners.emplace_back(owner.login);
        catalogue.repositories.push_back(repo);

        RepositoryOptions options;
        options.isPrivate = entry.flags & Private;
        options.admin = !(entry.flags & NoAdmin);
        options.organization = owner.organization;
        options.defaultBranch = base;
        if (entry.description)
            options.description = entry.description;
        server.addRepository(repo, options);
        server.addBranch(repo, base); // a second commit, so "main" has a history

        // Merge settings vary as they do on real accounts.
        RepositorySettingsState settings;
        settings.deleteBranchOnMerge = index % 4 == 0;
        settings.allowRebaseMerge = index % 5 != 2;
        settings.allowMergeCommit = index % 7 != 3;
        if (index % 6 == 3)
            settings.pullRequestCreationPolicy = index % 12 == 3 ? "collaborators_only" : "all";
        server.setSettings(repo, settings);

        if (entry.flags & PagesFromBranch) {
            branchFrom(server, repo, base, "gh-pages", 1);
            server.setPages(repo, PagesState{"legacy", std::string("gh-pages"), "/", std::nullopt, {}});
        }
        if (entry.flags & PagesFromMain)
            server.setPages(repo, PagesState{"legacy", base, "/docs", std::nullopt, {}});
        if (entry.flags & PagesWorkflow)
            server.setPages(repo, PagesState{"workflow", std::nullopt, "/", std::nullopt, {}});
        if (entry.flags & Environments) {
            server.addEnvironment(repo, "production");
            server.addEnvironment(repo, "staging");
        }
        if (entry.flags & Develop) {
            branchFrom(server, repo, base, "develop", 2);
            catalogue.mergeable.push_back({repo, base, "develop"});
        }
        if (entry.flags & Features) {
            branchFrom(server, repo, base, "feature/search", 1);
            branchFrom(server, repo, base, "feature/dark-mode", 3);
            branchFrom(server, repo, base, "fix/typo", 0); // already merged: nothing to do
            catalogue.mergeable.push_back({repo, base, "feature/dark-mode"});
        }
        ++index;
    }

    // The organizations the user belongs to, one with an organization secret and
    // variable already shared with some of its repositories.
    for (const Owner &owner : owners) {
        if (owner.organization)
            server.addOrganization(owner.login);
    }
    server.setOrganizationSecret(
            "acme-labs", SecretDestination::Actions, "NPM_TOKEN",
            OrganizationSecretState{"demo-value", "selected", {"acme-labs/web-frontend", "acme-labs/status-page"}});
    server.setOrganizationVariable("acme-labs", "REGION", OrganizationSecretState{"eu-west-1", "private", {}});

    // The showcase repository: secrets already there, and a long branch list.
    const std::string showcase = std::string(kUserLogin) + "/talvora-demo";
    server.addBranches(showcase, 12);
    branchFrom(server, showcase, "main", "release/1.0", 0);
    plantPresetShowcase(server);

    // The one merge that conflicts: a redesign that touched the same files as "develop".
    catalogue.conflict = {"acme-labs/web-frontend", "main", "feature/redesign"};
    branchFrom(server, catalogue.conflict.repository, "main", catalogue.conflict.head, 4);
    server.setMergeConflict(catalogue.conflict.repository, catalogue.conflict.base, catalogue.conflict.head);
    return catalogue;
}

std::string describe(const AppliedSecret &secret)
{
    std::string where = destinationName(secret.destination);
    if (secret.destination == SecretDestination::Environment)
        where += " \"" + secret.environment + "\"";
    return "secret " + secret.name + " " + (secret.created ? "created" : "updated") + " in " + secret.repository + " ("
            + where + ")";
}

} // namespace talvora::test::demo
