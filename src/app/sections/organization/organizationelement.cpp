// The organization element of an apply run: one key, then per item its read
// and its write, keeping who may read it.

#include "app/journal/restore.h"
#include "app/ratelimitpause.h"
#include "app/sections/organization/organizationsection.h"

#include "model/blanks.h"
#include "model/error.h"

#include <algorithm>

namespace talvora {

using namespace Qt::StringLiterals;
using Status = UploadResult::Status;

namespace {

// Who may read the item before the write or after it (and a variable's
// value), for the journal: "«valor» · acme/a, acme/b".
QString accessText(const OrganizationItem &item, const OrganizationItemPlan &plan, bool before)
{
    QString access;
    if (plan.visibility != SecretVisibility::selected) {
        access = plan.detail();
    } else {
        QStringList names;
        for (const Repository &repository : plan.current) {
            if (before || !std::any_of(plan.removed.cbegin(), plan.removed.cend(), [&](const Repository &r) {
                    return r.id == repository.id;
                }))
                names.append(repository.fullName);
        }
        if (!before) {
            for (const Repository &repository : plan.added)
                names.append(repository.fullName);
        }
        access = names.isEmpty() ? u"ningún repositorio"_s : names.join(u", "_s);
    }
    if (item.kind != OrganizationItem::Kind::variable)
        return access;
    return u"«"_s + (before ? plan.currentValue : item.value) + u"» · "_s + access;
}

// A variable that was there goes back to its value and its readers; a
// secret's value is never kept, so nothing of it can be written back.
QByteArray restoreOf(const OrganizationDestination &destination, const OrganizationItem &item,
                     const OrganizationItemPlan &plan)
{
    if (item.kind != OrganizationItem::Kind::variable || !plan.exists)
        return {};
    QList<qint64> ids;
    for (const Repository &repository : plan.current)
        ids.append(repository.id);
    return organizationVariableRestore(trimmedBlanks(destination.login), item.name, plan.currentValue, plan.visibility,
                                       ids);
}

} // namespace

QCoro::Task<> OrganizationSection::applyElement(ApplyScope &scope, ApprovedRemovals approved,
                                                QList<Repository> catalogue)
{
    const SecretSet &preset = scope.preset;
    GitHubClient &client = scope.client;
    const OrganizationDestination destination = preset.organization.value_or(OrganizationDestination{});
    const QList<OrganizationItem> items = organizationItems(preset);

    // Nothing can be written without the repositories' ids and the key: the
    // element fails as a whole (its lines are all item lines).
    std::optional<QList<Repository>> repositories;
    std::optional<RepositoryPublicKey> key;
    QString failure;
    try {
        repositories = co_await resolveRepositories(client, preset.repositories, catalogue);
        // Variables are plain text: a preset of variables only needs no key.
        if (!scope.stopped() && !preset.secrets.isEmpty())
            key = co_await client.fetchOrganizationPublicKey(trimmedBlanks(destination.login), destination.kind);
    } catch (const NotSentError &) {
        co_return; // the closed gate already failed the lines
    } catch (...) {
        failure = currentErrorText();
    }
    if (!failure.isEmpty())
        scope.failItems(failure);
    if (!repositories || (!key && !preset.secrets.isEmpty()) || scope.stopped())
        co_return;

    for (const OrganizationItem &item : items) {
        scope.setLine(item.id, Status::running());
        std::optional<WrittenItem> written;
        try {
            // Only removals the confirmation named; none at all without one.
            OrganizationItemPlan plan =
                    co_await readItemPlan(client, destination, item, *repositories, approved.value(item.key()));
            written = co_await writeItem(client, destination, item, key, std::move(plan));
        } catch (...) {
            failure = currentErrorText();
        }
        if (scope.gone())
            co_return;
        if (written) {
            scope.setLineDetail(item.id, written->plan.detail());
            scope.setLineValues(
                    item.id, written->plan.exists ? std::optional(accessText(item, written->plan, true)) : std::nullopt,
                    accessText(item, written->plan, false), restoreOf(destination, item, written->plan));
        }
        scope.setLine(item.id,
                      written ? (written->replaced ? Status::updated() : Status::created()) : Status::failed(failure));
        if (scope.stopped())
            co_return;
    }
}

} // namespace talvora
