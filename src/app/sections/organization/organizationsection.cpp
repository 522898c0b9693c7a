#include "app/sections/organization/organizationsection.h"

#include "model/blanks.h"

#include <QSet>

namespace talvora {

using State = PreviewLine::State;
using Kind = PreviewLine::Kind;

bool OrganizationSection::isUsed(const SecretSet &preset) const
{
    return isOrganizationPreset(preset);
}

QList<UploadResult> OrganizationSection::lines(const SecretSet &) const
{
    return {};
}

int OrganizationSection::estimatedRequests(const SecretSet &) const
{
    return 0; // everything happens on the organization element
}

QCoro::Task<> OrganizationSection::read(ReadScope &scope) const
{
    if (scope.preset.secrets.isEmpty())
        co_return;
    // GitHub gives a repository's own secret precedence over the organization's.
    const OrganizationSecretKind kind = scope.preset.organization->kind;
    const SecretTarget own = kind == OrganizationSecretKind::dependabot ? SecretTarget::dependabot
            : kind == OrganizationSecretKind::codespaces                ? SecretTarget::codespaces
                                                                        : SecretTarget::actions;
    QSet<QString> names;
    for (const SecretMetadata &secret : co_await scope.client.listSecrets(scope.repository, own, QString()))
        names.insert(secret.name.toUpper());
    for (const OrganizationItem &item : organizationItems(scope.preset)) {
        if (item.kind == OrganizationItem::Kind::secret && names.contains(item.name))
            scope.result.lines.append(PreviewLine{
                    Kind::organizationPrecedence, item.name, State::changedOutside, std::nullopt, precedenceText, {}});
    }
}

QCoro::Task<bool> OrganizationSection::apply(ApplyScope &) const
{
    co_return true; // nothing of it is written to a repository
}

QList<UploadResult> OrganizationSection::elementLines(const SecretSet &preset)
{
    QList<UploadResult> lines;
    for (const OrganizationItem &item : organizationItems(preset)) {
        const auto kind = item.kind == OrganizationItem::Kind::variable ? UploadResult::Item::variable
                                                                        : UploadResult::Item::secret;
        lines.append(UploadResult{item.id, item.name, UploadResult::Status::pending(), kind});
    }
    return lines;
}

int OrganizationSection::elementRequests(const SecretSet &preset)
{
    const int key = preset.secrets.isEmpty() ? 0 : 1;
    return key + 3 * int(organizationItems(preset).size());
}

QCoro::Task<> OrganizationSection::readElement(ReadScope &scope, QList<Repository> catalogue)
{
    const SecretSet &preset = scope.preset;
    const QList<Repository> repositories = co_await resolveRepositories(scope.client, preset.repositories, catalogue);
    for (const OrganizationItem &item : organizationItems(preset)) {
        const OrganizationItemPlan plan =
                co_await readItemPlan(scope.client, *preset.organization, item, repositories, std::nullopt);
        OrganizationItemPlan now = plan;
        now.selection.clear();
        for (const Repository &repository : plan.current)
            now.selection.append(repository.id);
        now.added.clear();
        now.removed.clear();
        QString current = plan.exists ? now.detail() : QString();
        if (plan.exists && now.visibility == SecretVisibility::selected)
            current.chop(QStringLiteral(" (+0, −0)").size()); // who reads it now, without a change
        if (item.kind == OrganizationItem::Kind::secret) {
            scope.result.lines.append(PreviewLine{Kind::organizationSecret, item.name,
                                                  plan.exists ? State::willChange : State::willCreate, std::nullopt,
                                                  current, plan.detail()});
            continue;
        }
        // A variable reads back: its value is compared, as a repository variable's.
        const bool accessChanges = !plan.added.isEmpty() || !plan.removed.isEmpty();
        const State state = !plan.exists                           ? State::willCreate
                : plan.currentValue != item.value || accessChanges ? State::willChange
                                                                   : State::unchanged;
        PreviewLine line{Kind::organizationVariable, item.name, state, std::nullopt, plan.currentValue, item.value};
        line.currentAccess = plan.exists && accessChanges ? current : QString();
        line.wantedAccess = plan.detail();
        scope.result.lines.append(line);
    }
}

} // namespace talvora
