#include "app/sections/organization/organizationplan.h"

#include "model/blanks.h"
#include "model/error.h"
#include "model/secretnames.h"

namespace talvora {

using namespace Qt::StringLiterals;

QList<OrganizationItem> organizationItems(const SecretSet &preset)
{
    QList<OrganizationItem> items;
    for (const SecretItem &secret : preset.secrets)
        items.append(OrganizationItem{OrganizationItem::Kind::secret, secret.id, normalizedName(secret), secret.value});
    for (const VariableItem &variable : appliedVariables(preset))
        items.append(OrganizationItem{OrganizationItem::Kind::variable, variable.id, normalizedName(variable),
                                      variable.value});
    return items;
}

QString OrganizationItem::key() const
{
    return kind == Kind::variable ? u"variable:"_s + name : name;
}

bool isOrganizationPreset(const SecretSet &preset)
{
    return preset.target == SecretTarget::organization
            && (!preset.secrets.isEmpty() || !appliedVariables(preset).isEmpty());
}

QString organizationElementName(const SecretSet &preset)
{
    return u"Organización "_s + trimmedBlanks(preset.organization.value_or(OrganizationDestination{}).login);
}

QString OrganizationItemPlan::detail() const
{
    switch (visibility) {
    case SecretVisibility::all: return u"visible para todos los repositorios de la organización"_s;
    case SecretVisibility::privateRepositories: return u"visible para los repositorios privados de la organización"_s;
    case SecretVisibility::selected: break;
    }
    return u"visible para "_s + QString::number(selection.size())
            + (selection.size() == 1 ? u" repositorio (+"_s : u" repositorios (+"_s) + QString::number(added.size())
            + u", −"_s + QString::number(removed.size()) + u')';
}

OrganizationItemPlan planItem(const QString &name, std::optional<SecretVisibility> existing,
                              const QList<Repository> &current, const QList<Repository> &preset, bool exact,
                              const std::optional<QSet<qint64>> &approved)
{
    OrganizationItemPlan plan;
    plan.name = name;
    plan.exists = existing.has_value();
    plan.visibility = existing.value_or(SecretVisibility::selected);
    if (plan.visibility != SecretVisibility::selected)
        return plan; // all or private: nobody is added or dropped
    plan.current = current;

    QSet<qint64> wanted;
    for (const Repository &repository : preset)
        wanted.insert(repository.id);
    QSet<qint64> kept;
    for (const Repository &repository : current) {
        const bool drop = exact && !wanted.contains(repository.id) && (!approved || approved->contains(repository.id));
        if (drop) {
            plan.removed.append(repository);
        } else if (!kept.contains(repository.id)) {
            kept.insert(repository.id);
            plan.selection.append(repository.id);
        }
    }
    for (const Repository &repository : preset) {
        if (kept.contains(repository.id))
            continue;
        kept.insert(repository.id);
        plan.selection.append(repository.id);
        plan.added.append(repository);
    }
    return plan;
}

QCoro::Task<QList<Repository>> resolveRepositories(GitHubClient client, QStringList names, QList<Repository> catalogue)
{
    QHash<QString, Repository> known;
    for (const Repository &repository : catalogue)
        known.insert(repository.fullName.toCaseFolded(), repository);
    QList<Repository> resolved;
    for (const QString &name : names) {
        const auto found = known.constFind(name.toCaseFolded());
        if (found != known.cend()) {
            resolved.append(*found);
            continue;
        }
        std::optional<Repository> read;
        QString failure;
        try {
            read = co_await client.fetchRepository(name);
        } catch (...) {
            failure = describeError(std::current_exception());
        }
        if (!read)
            throw Error(name + u": "_s + failure);
        resolved.append(*read);
    }
    co_return resolved;
}

QCoro::Task<OrganizationItemPlan> readItemPlan(GitHubClient client, OrganizationDestination destination,
                                               OrganizationItem item, QList<Repository> preset,
                                               std::optional<QSet<qint64>> approved)
{
    const QString login = trimmedBlanks(destination.login);
    std::optional<SecretVisibility> visibility;
    std::optional<OrganizationVariable> variable;
    QList<Repository> current;
    switch (item.kind) {
    case OrganizationItem::Kind::secret: {
        const std::optional<OrganizationSecret> secret =
                co_await client.fetchOrganizationSecret(login, destination.kind, item.name);
        if (secret)
            visibility = secret->visibility;
        if (secret && secret->visibility == SecretVisibility::selected)
            current = co_await client.listSelectedRepositories(login, destination.kind, item.name);
        break;
    }
    case OrganizationItem::Kind::variable: {
        variable = co_await client.fetchOrganizationVariable(login, item.name);
        if (variable)
            visibility = variable->visibility;
        if (variable && variable->visibility == SecretVisibility::selected)
            current = co_await client.listVariableSelectedRepositories(login, item.name);
        break;
    }
    }
    OrganizationItemPlan plan =
            planItem(item.name, visibility, current, preset, destination.onlyPresetRepositories, approved);
    if (variable)
        plan.currentValue = variable->value;
    co_return plan;
}

QCoro::Task<WrittenItem> writeItem(GitHubClient client, OrganizationDestination destination, OrganizationItem item,
                                   std::optional<RepositoryPublicKey> key, OrganizationItemPlan plan)
{
    const QString login = trimmedBlanks(destination.login);
    switch (item.kind) {
    case OrganizationItem::Kind::secret: {
        Q_ASSERT(key);
        const bool replaced = co_await client.putOrganizationSecret(login, destination.kind, item.name, item.value,
                                                                    key.value_or(RepositoryPublicKey{}),
                                                                    plan.visibility, plan.selection);
        co_return WrittenItem{replaced, std::move(plan)};
    }
    case OrganizationItem::Kind::variable:
        if (!plan.exists) {
            bool created = false;
            try {
                co_await client.createOrganizationVariable(login, item.name, item.value, plan.visibility,
                                                           plan.selection);
                created = true;
            } catch (const GitHubError &error) {
                if (error.statusCode() != 409)
                    throw;
            }
            if (created)
                co_return WrittenItem{false, std::move(plan)};
            // Created meanwhile by someone else: updated after all, keeping
            // whoever reads it now and adding the preset's repositories.
            plan = co_await readItemPlan(client, destination, item, plan.added, QSet<qint64>{});
        }
        co_await client.updateOrganizationVariable(login, item.name, item.value, plan.visibility, plan.selection);
        co_return WrittenItem{true, std::move(plan)};
    }
    co_return WrittenItem{false, std::move(plan)};
}

} // namespace talvora
