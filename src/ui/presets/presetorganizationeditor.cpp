// The preset editor's organization destination: the organization and kind
// pickers, the exact-mode switch, and reading who would lose access for the
// apply confirmation.

#include "preseteditorviewmodel.h"

#include "ui/components/attempt.h"

#include "app/appstate.h"
#include "app/organizationplan.h"
#include "model/blanks.h"
#include "model/secretnames.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

namespace talvora {

using namespace Qt::StringLiterals;

bool PresetEditorViewModel::isOrganization() const
{
    return m_preset.target == SecretTarget::organization;
}

QString PresetEditorViewModel::organization() const
{
    return m_preset.organization ? m_preset.organization->login : QString();
}

// The setters of this destination go through here. The change starts from the stored destination,
// or from a default one if the preset has none, so setting one field leaves the others as they
// were and a kind can be picked before an organization.
void PresetEditorViewModel::editOrganization(const std::function<void(OrganizationDestination &)> &change)
{
    edit([&](SecretSet &set) {
        OrganizationDestination organization = set.organization.value_or(OrganizationDestination{});
        change(organization);
        set.organization = organization;
    });
}

void PresetEditorViewModel::setOrganization(const QString &login)
{
    editOrganization([&](OrganizationDestination &organization) { organization.login = login; });
}

// Lists the organizations read from GitHub first, then the account filter, then the preset's own
// choice. Repeats are dropped regardless of case: with "Acme" listed and "acme" in the preset,
// only "Acme" appears.
QStringList PresetEditorViewModel::organizationOptions() const
{
    QStringList options = m_organizations;
    const auto add = [&](const QString &login) {
        if (!login.isEmpty() && !options.contains(login, Qt::CaseInsensitive))
            options.append(login);
    };
    if (AppState *s = state()) {
        const AppSettings settings = s->settings();
        // An account setting equal to the login is the user's own account, so it adds no
        // organization.
        if (settings.account.compare(settings.login, Qt::CaseInsensitive) != 0)
            add(trimmedBlanks(settings.account));
    }
    add(trimmedBlanks(organization()));
    return options;
}

// The picker works with positions in allOrganizationSecretKinds, the same table that
// setOrganizationKind() and organizationKindOptions() use. A preset without a destination shows
// the default kind.
int PresetEditorViewModel::organizationKind() const
{
    const OrganizationSecretKind kind = m_preset.organization.value_or(OrganizationDestination{}).kind;
    return int(std::find(allOrganizationSecretKinds.cbegin(), allOrganizationSecretKinds.cend(), kind)
               - allOrganizationSecretKinds.cbegin());
}

void PresetEditorViewModel::setOrganizationKind(int index)
{
    // A picker without a selection can report -1; that and other positions outside the table leave
    // the preset alone.
    if (index < 0 || index >= int(allOrganizationSecretKinds.size()))
        return;
    editOrganization([&](OrganizationDestination &o) { o.kind = allOrganizationSecretKinds[size_t(index)]; });
}

QVariantList PresetEditorViewModel::organizationKindOptions()
{
    QVariantList options;
    for (const OrganizationSecretKind kind : allOrganizationSecretKinds)
        options.append(QVariantMap{{u"text"_s, organizationKindName(kind)}}); // its index is its value
    return options;
}

bool PresetEditorViewModel::onlyPresetRepositories() const
{
    return m_preset.organization && m_preset.organization->onlyPresetRepositories;
}

void PresetEditorViewModel::setOnlyPresetRepositories(bool on)
{
    editOrganization([&](OrganizationDestination &organization) { organization.onlyPresetRepositories = on; });
}

void PresetEditorViewModel::loadOrganizations()
{
    if (m_organizationsRequested || !state())
        return;
    const std::optional<GitHubClient> client = state()->makeClient();
    if (!client)
        return;
    // Set only once there is a client, so a call made without one can be repeated later. After
    // that the list is requested just once per editor.
    m_organizationsRequested = true;
    const QPointer<PresetEditorViewModel> self(this);
    // The lambda captures nothing on purpose. Parameters are copied into the coroutine and survive
    // its suspensions, while captures would be gone with the temporary lambda.
    [](GitHubClient client, QPointer<PresetEditorViewModel> self) -> QCoro::Task<> {
        const Attempt<QStringList> logins = co_await attempt(client.listOrganizations());
        // The editor may have been closed during the request; the QPointer is null then.
        if (!self)
            co_return;
        // On failure the picker still offers the account filter and the preset's own choice.
        self->m_organizations = logins.value.value_or(QStringList());
        Q_EMIT self->organizationOptionsChanged();
    }(*client, self);
}

void PresetEditorViewModel::readLosingAccess()
{
    m_losingAccess.clear();
    m_losingAccessKnown = false;
    // Counted up before the early returns, so an older read still under way is discarded even when
    // this call starts none.
    const int serial = ++m_losingAccessRead;
    if (!isOrganizationPreset(m_preset) || !onlyPresetRepositories() || !state())
        return;
    const std::optional<GitHubClient> client = state()->makeClient();
    if (!client)
        return;
    const QPointer<PresetEditorViewModel> self(this);
    // The preset and the catalogue are passed as copies, so edits made during the read do not mix
    // two states in one answer.
    [](GitHubClient client, QPointer<PresetEditorViewModel> self, SecretSet preset, QList<Repository> catalogue,
       int serial) -> QCoro::Task<> {
        QHash<QString, QList<Repository>> losing;
        bool read = false;
        try {
            const QList<Repository> repositories = co_await resolveRepositories(client, preset.repositories, catalogue);
            for (const OrganizationItem &item : organizationItems(preset)) {
                const OrganizationItemPlan plan =
                        co_await readItemPlan(client, *preset.organization, item, repositories, std::nullopt);
                if (!plan.removed.isEmpty())
                    losing.insert(item.key(), plan.removed);
            }
            // Reached only after the last item. If the second of three items fails, the partial
            // result is not taken for a complete one.
            read = true;
        } catch (...) {
            // Unknown: the run then drops nobody.
        }
        // If read 1 is slow and read 2 has started meanwhile, the answer of read 1 arrives with an
        // outdated serial and is dropped.
        if (!self || self->m_losingAccessRead != serial)
            co_return;
        self->m_losingAccess = losing;
        self->m_losingAccessKnown = read;
        Q_EMIT self->confirmMessageChanged();
    }(*client, self, m_preset, state()->repositories(), serial);
}

QString PresetEditorViewModel::organizationConfirmText() const
{
    if (!isOrganizationPreset(m_preset) || !onlyPresetRepositories())
        return {};
    // Tested before the empty case, because the map is also empty when nothing has been read.
    if (!m_losingAccessKnown)
        return u"Comprobando qué repositorios perderán el acceso…"_s;
    if (m_losingAccess.isEmpty())
        return u"Ningún repositorio perderá el acceso."_s;
    QStringList parts;
    // Walks the preset's items rather than the hash, whose order is not defined, so the text keeps
    // the preset's order. A result reads "Perderán el acceso: TOKEN: acme/a, acme/b; URL
    // (variable): acme/c."
    for (const OrganizationItem &item : organizationItems(m_preset)) {
        const auto found = m_losingAccess.constFind(item.key());
        if (found == m_losingAccess.cend())
            continue;
        QStringList names;
        for (const Repository &repository : *found)
            names.append(repository.fullName);
        const QString label = item.kind == OrganizationItem::Kind::variable ? item.name + u" (variable)"_s : item.name;
        parts.append(label + u": "_s + names.join(u", "_s));
    }
    return u"Perderán el acceso: "_s + parts.join(u"; "_s) + u'.';
}

} // namespace talvora
