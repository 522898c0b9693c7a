// The preset editor's organization destination: the organization and kind
// pickers, the exact-mode switch, and reading who would lose access for the
// apply confirmation.

#include "organizationsectionmodel.h"

#include "ui/components/attempt.h"

#include "app/sections/organization/organizationplan.h"
#include "model/blanks.h"
#include "model/secretnames.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

namespace talvora {

using namespace Qt::StringLiterals;

OrganizationSectionModel::OrganizationSectionModel(PresetSectionHost &host, QObject *parent)
    : PresetSection(host, parent)
{ }

// Compares only the target and the organization destination, the two parts the properties here are
// drawn from. A new property that shows another preset field needs that field added here, or its
// bindings would keep the old value.
bool OrganizationSectionModel::affectedBy(const SecretSet &before, const SecretSet &after) const
{
    return before.target != after.target || before.organization != after.organization;
}

void OrganizationSectionModel::read()
{
    // Until a client could list them (signed out meanwhile), every reading tries again.
    if (isOrganization())
        loadOrganizations();
}

bool OrganizationSectionModel::isOrganization() const
{
    return preset().target == SecretTarget::organization;
}

QString OrganizationSectionModel::organization() const
{
    return preset().organization ? preset().organization->login : QString();
}

// Edits a copy of the destination, or of a default one when the preset has none, and stores it
// back, so the first edit of any field creates the destination. The lambdas capture by reference,
// so the host has to run them before changePreset returns.
void OrganizationSectionModel::editOrganization(const std::function<void(OrganizationDestination &)> &change)
{
    changePreset([&](SecretSet &set) {
        OrganizationDestination organization = set.organization.value_or(OrganizationDestination{});
        change(organization);
        set.organization = organization;
    });
}

void OrganizationSectionModel::setOrganization(const QString &login)
{
    editOrganization([&](OrganizationDestination &organization) { organization.login = login; });
}

QStringList OrganizationSectionModel::organizationOptions() const
{
    // Only what GitHub lists as the user's organizations: the account filter
    // may name a user (the user's own login among them), which has no
    // organization secrets.
    QStringList options = m_organizations;
    const QString chosen = trimmedBlanks(organization());
    // The comparison ignores case: with "acme" listed, a chosen "Acme" adds no second entry. A
    // choice that trims to nothing adds none either.
    if (!chosen.isEmpty() && !options.contains(chosen, Qt::CaseInsensitive))
        options.append(chosen); // the preset's own choice stays visible
    return options;
}

// Turns the stored kind into its position in allOrganizationSecretKinds, the same array
// organizationKindOptions walks, so index and entry match. Without a destination, it is the
// position of a default destination's kind.
int OrganizationSectionModel::organizationKind() const
{
    const OrganizationSecretKind kind = preset().organization.value_or(OrganizationDestination{}).kind;
    return int(std::find(allOrganizationSecretKinds.cbegin(), allOrganizationSecretKinds.cend(), kind)
               - allOrganizationSecretKinds.cbegin());
}

void OrganizationSectionModel::setOrganizationKind(int index)
{
    // The index becomes a subscript below, so one outside the array is dropped here.
    if (index < 0 || index >= int(allOrganizationSecretKinds.size()))
        return;
    editOrganization([&](OrganizationDestination &o) { o.kind = allOrganizationSecretKinds[size_t(index)]; });
}

QVariantList OrganizationSectionModel::organizationKindOptions()
{
    QVariantList options;
    for (const OrganizationSecretKind kind : allOrganizationSecretKinds)
        options.append(QVariantMap{{u"text"_s, organizationKindName(kind)}}); // its index is its value
    return options;
}

bool OrganizationSectionModel::onlyPresetRepositories() const
{
    return preset().organization && preset().organization->onlyPresetRepositories;
}

void OrganizationSectionModel::setOnlyPresetRepositories(bool on)
{
    editOrganization([&](OrganizationDestination &organization) { organization.onlyPresetRepositories = on; });
}

void OrganizationSectionModel::loadOrganizations()
{
    if (m_organizationsRequested)
        return;
    const std::optional<GitHubClient> client = host().makeClient();
    if (!client)
        return;
    // Set only once a client exists, so a signed-out attempt leaves the next reading free to try,
    // and before the request starts, so readings during it don't send a second one. It stays set
    // after a failure: the list is asked for once per section.
    m_organizationsRequested = true;
    const QPointer<OrganizationSectionModel> self(this);
    // The lambda captures nothing and takes its values as parameters, because the coroutine
    // outlives this statement: parameters are copied into its frame, while captures would die with
    // the lambda. The QPointer tells it whether the section was destroyed during the wait.
    [](GitHubClient client, QPointer<OrganizationSectionModel> self) -> QCoro::Task<> {
        const Attempt<QStringList> logins = co_await attempt(client.listOrganizations());
        if (!self)
            co_return;
        // On failure the picker still offers the account filter and the preset's own choice.
        self->m_organizations = logins.value.value_or(QStringList());
        Q_EMIT self->organizationOptionsChanged();
    }(*client, self);
}

namespace {

// Marks variables, so one can be told from another item of the same name in the confirmation.
QString itemLabel(const OrganizationItem &item)
{
    return item.kind == OrganizationItem::Kind::variable ? item.name + u" (variable)"_s : item.name;
}

// Lets an error text be followed by another sentence: "Sin respuesta" becomes "Sin respuesta.",
// while one that already ends in a full stop gets no second. An empty text stays empty.
QString asSentence(QString text)
{
    text = text.trimmed();
    if (!text.isEmpty() && !text.endsWith(u'.'))
        text += u'.';
    return text;
}

} // namespace

// Starts each opening from a clean state, then reads in the background what exact mode would
// remove. confirmationText, confirmationPendingText, confirmationActionText and collectApprovals
// all choose what to return by m_accessCheck, so it has to match the stored results.
void OrganizationSectionModel::confirmationOpened()
{
    m_losingAccess.clear();
    m_unaffectedByExactMode.clear();
    m_accessCheckError.clear();
    m_accessCheck = AccessCheck::none;
    // Raised before the early return, so a read still running from an earlier opening is dropped
    // even when this one needs no check. If read 1 finishes after a second opening made the serial
    // 2, its result is ignored.
    const int serial = ++m_losingAccessRead;
    // onlyPresetRepositories() is false without a destination, so past this point the copied
    // preset has one and the coroutine may dereference it.
    if (!isOrganizationPreset(preset()) || !onlyPresetRepositories())
        return;
    m_accessCheck = AccessCheck::checking;
    const std::optional<GitHubClient> client = host().makeClient();
    if (!client) {
        m_accessCheck = AccessCheck::failed;
        m_accessCheckError = u"No hay conexión con GitHub."_s;
        return;
    }
    const QPointer<OrganizationSectionModel> self(this);
    // Works on copies of the preset and the catalogue, so edits made while it waits don't mix into
    // one reading. Results gather in locals and reach the members together at the end.
    [](GitHubClient client, QPointer<OrganizationSectionModel> self, SecretSet preset, QList<Repository> catalogue,
       int serial) -> QCoro::Task<> {
        QHash<QString, QList<Repository>> losing;
        QStringList unaffected;
        std::optional<QString> failure;
        try {
            const QList<Repository> repositories = co_await resolveRepositories(client, preset.repositories, catalogue);
            for (const OrganizationItem &item : organizationItems(preset)) {
                const OrganizationItemPlan plan =
                        co_await readItemPlan(client, *preset.organization, item, repositories, std::nullopt);
                if (!plan.removed.isEmpty())
                    losing.insert(item.key(), plan.removed);
                if (plan.visibility != SecretVisibility::selected)
                    unaffected.append(itemLabel(item) + u": es "_s + plan.detail());
            }
        } catch (...) {
            // The run then drops nobody, and the confirmation says why.
            failure = describeError(std::current_exception());
        }
        // The section has to be checked before its serial is read, since it may be gone after the
        // awaits above.
        if (!self || self->m_losingAccessRead != serial)
            co_return;
        // After a failure these may hold only the items read before it. That is why the text and
        // the approvals look at m_accessCheck before using them.
        self->m_losingAccess = losing;
        self->m_unaffectedByExactMode = unaffected;
        self->m_accessCheck = failure ? AccessCheck::failed : AccessCheck::done;
        self->m_accessCheckError = failure.value_or(QString());
        Q_EMIT self->confirmationChanged();
    }(*client, self, preset(), host().repositoryCatalogue(), serial);
}

QString OrganizationSectionModel::confirmationText() const
{
    switch (m_accessCheck) {
    case AccessCheck::none: return {};
    case AccessCheck::checking: return u"Comprobando qué repositorios perderán el acceso…"_s;
    case AccessCheck::failed:
        return u"No se pudo comprobar qué repositorios perderán el acceso: "_s + asSentence(m_accessCheckError)
                + u" Con «Aplicar sin quitar nada», los repositorios del preset reciben el acceso y ninguno lo "
                  u"pierde."_s;
    case AccessCheck::done: break;
    }
    QStringList sentences;
    QStringList parts;
    // Walks the preset's items instead of the hash, whose order is unspecified, so the sentence
    // keeps the items' order. An item without an entry loses nobody and is passed over.
    for (const OrganizationItem &item : organizationItems(preset())) {
        const auto found = m_losingAccess.constFind(item.key());
        if (found == m_losingAccess.cend())
            continue;
        QStringList names;
        for (const Repository &repository : *found)
            names.append(repository.fullName);
        parts.append(itemLabel(item) + u": "_s + names.join(u", "_s));
    }
    // Items are parted by semicolons and their repositories by commas: "Perderán el acceso: A:
    // o/x; B (variable): o/y, o/z." With nothing to remove, the reassuring sentence appears only
    // if the switch works on at least one item: 1 unaffected of 2 shows it, 2 of 2 leaves just the
    // sentences below.
    if (!parts.isEmpty())
        sentences.append(u"Perderán el acceso: "_s + parts.join(u"; "_s) + u'.');
    else if (m_unaffectedByExactMode.size() < organizationItems(preset()).size())
        sentences.append(u"Ningún repositorio perderá el acceso."_s);
    // Visible to all or to private repositories: nobody can be taken out.
    for (const QString &item : m_unaffectedByExactMode)
        sentences.append(u"«Solo los repositorios del preset» no tiene efecto en "_s + item + u'.');
    return sentences.join(u' ');
}

QString OrganizationSectionModel::confirmationActionText() const
{
    return m_accessCheck == AccessCheck::failed ? u"Aplicar sin quitar nada"_s : QString();
}

void OrganizationSectionModel::collectApprovals(ApprovedRemovals &approved) const
{
    // Exact mode drops only the repositories this confirmation named; after a
    // failed check, nobody.
    if (m_accessCheck != AccessCheck::done)
        return;
    // Approvals are kept per item key and by repository id, so approving a removal from one item
    // doesn't cover the same repository in another.
    for (auto it = m_losingAccess.cbegin(); it != m_losingAccess.cend(); ++it) {
        for (const Repository &repository : it.value())
            approved[it.key()].insert(repository.id);
    }
}

QString OrganizationSectionModel::confirmationPendingText() const
{
    return m_accessCheck == AccessCheck::checking ? u"Comprobando el acceso…"_s : QString();
}

} // namespace talvora
