// The organization element of an apply run: one key, then per item its read
// and its write, keeping who may read it.

#include "app/logging.h"
#include "app/organizationplan.h"
#include "app/ratelimitpause.h"
#include "app/uploadengine.h"

#include "model/blanks.h"
#include "model/error.h"

namespace talvora {

using Status = UploadResult::Status;

namespace {

QString currentErrorText()
{
    return describeError(std::current_exception());
}

} // namespace

QCoro::Task<> UploadEngine::runOrganization(QPointer<UploadEngine> guard, GitHubClient client,
                                            std::shared_ptr<RateLimitPause> pause, SecretSet preset, QString element,
                                            ApprovedRemovals approved, QList<Repository> catalogue)
{
    const OrganizationDestination destination = preset.organization.value_or(OrganizationDestination{});
    const QList<OrganizationItem> items = organizationItems(preset);
    const auto stopped = [&] { return !guard || pause->closed(); };
    // Nothing can be written without the repositories' ids and the key: the
    // element fails as a whole (its lines are all item lines).
    SecretSet itemsOnly = preset;
    itemsOnly.repositorySettings.reset();
    itemsOnly.pages.reset();
    const auto failAll = [&](const QString &message) {
        if (guard)
            guard->failRepository(element, itemsOnly, message);
    };

    std::optional<QList<Repository>> repositories;
    std::optional<RepositoryPublicKey> key;
    QString failure;
    try {
        repositories = co_await resolveRepositories(client, preset.repositories, catalogue);
        // Variables are plain text: a preset of variables only needs no key.
        if (!stopped() && !preset.secrets.isEmpty())
            key = co_await client.fetchOrganizationPublicKey(trimmedBlanks(destination.login), destination.kind);
    } catch (const NotSentError &) {
        co_return; // the closed gate already failed the lines
    } catch (...) {
        failure = currentErrorText();
    }
    if (!failure.isEmpty())
        failAll(failure);
    if (!repositories || (!key && !preset.secrets.isEmpty()) || stopped())
        co_return;

    for (const OrganizationItem &item : items) {
        guard->setLine(element, item.id, Status::running());
        std::optional<WrittenItem> written;
        try {
            // Only removals the confirmation named; none at all without one.
            OrganizationItemPlan plan =
                    co_await readItemPlan(client, destination, item, *repositories, approved.value(item.key()));
            written = co_await writeItem(client, destination, item, key, std::move(plan));
        } catch (...) {
            failure = currentErrorText();
        }
        if (!guard)
            co_return;
        if (written)
            guard->setLineDetail(element, item.id, written->plan.detail());
        guard->setLine(element, item.id,
                       written ? (written->replaced ? Status::updated() : Status::created()) : Status::failed(failure));
        if (stopped())
            co_return;
    }
}

} // namespace talvora
