#pragma once

// What writing an organization preset does to who may read each of its
// items. Shared by the apply run, the apply confirmation and the preview, so
// the three always agree. An item is a secret or an Actions variable; each
// kind has its own read and write calls (readItemPlan, writeItem).

#include "app/plan.h"
#include "github/githubclient.h"
#include "model/records.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <optional>

namespace talvora {

struct OrganizationItem
{
    enum class Kind { secret, variable };

    Kind kind = Kind::secret;
    QUuid id; // the line of the run
    QString name; // as sent: trimmed and upper-cased
    QString value;

    // Tells a secret and a variable of the same name apart in ApprovedRemovals
    // (names never hold a colon).
    [[nodiscard]] QString key() const;
};

// The items an organization preset writes: its secrets, then its variables
// (Actions only), each in the preset's order.
[[nodiscard]] QList<OrganizationItem> organizationItems(const SecretSet &preset);
// True for a preset whose secrets or variables go to an organization.
[[nodiscard]] bool isOrganizationPreset(const SecretSet &preset);
// The run's element for the organization ("Organización acme"); a repository
// name always has a slash, this never does.
[[nodiscard]] QString organizationElementName(const SecretSet &preset);

// ApprovedRemovals (plan.h) holds, per OrganizationItem::key(), the
// repositories that a confirmation named as losing access.

struct OrganizationItemPlan
{
    QString name;
    bool exists = false;
    QString currentValue; // an existing variable's value on GitHub
    SecretVisibility visibility = SecretVisibility::selected; // kept; `selected` for a new item
    QList<Repository> current; // selected only: who reads it now
    QList<Repository> added; // preset repositories that gain access
    QList<Repository> removed; // exact mode: repositories that lose access
    QList<qint64> selection; // what is sent for `selected`

    // "visible para N repositorios (+A, −Q)", or the visibility in words.
    [[nodiscard]] QString detail() const;

    friend bool operator==(const OrganizationItemPlan &, const OrganizationItemPlan &) = default;
};

// The new selection of one item. Its visibility never changes. `selected`:
// the current selection plus the preset's repositories; in exact mode also
// minus every current repository outside the preset that `approved` names
// (all of them when `approved` is absent, for a preview or a confirmation).
[[nodiscard]] OrganizationItemPlan planItem(const QString &name, std::optional<SecretVisibility> existing,
                                            const QList<Repository> &current, const QList<Repository> &preset,
                                            bool exact, const std::optional<QSet<qint64>> &approved);

// The preset's repositories with their ids: from the catalogue (case-blind
// full name), else read from GitHub (a name typed by hand). Throws the read's
// error prefixed by the repository's name.
QCoro::Task<QList<Repository>> resolveRepositories(GitHubClient client, QStringList names, QList<Repository> catalogue);

// Reads the item (and its selection) and plans it.
QCoro::Task<OrganizationItemPlan> readItemPlan(GitHubClient client, OrganizationDestination destination,
                                               OrganizationItem item, QList<Repository> preset,
                                               std::optional<QSet<qint64>> approved);

// What writing an item did: replaced an existing one or created it, and the
// plan it followed (planned anew when the item appeared meanwhile).
struct WrittenItem
{
    bool replaced = false;
    OrganizationItemPlan plan;
};

// Writes the item as planned. `key` seals a secret; a variable needs none.
QCoro::Task<WrittenItem> writeItem(GitHubClient client, OrganizationDestination destination, OrganizationItem item,
                                   std::optional<RepositoryPublicKey> key, OrganizationItemPlan plan);

} // namespace talvora
