/*
 * Turns a request to remove something from GitHub into a question, and starts the engine's removal
 * only once that question is confirmed. Per-repository requests build their plan at once from the
 * preset, while organization requests first read the item from GitHub in a coroutine and may end
 * in an alert instead of a question. Both paths leave their result in m_plan or m_organization,
 * and the title, message, action text and confirm() choose between them by whether m_organization
 * holds a value. Availability is tested when asking, after the wait for GitHub and again on
 * confirming, because a run can start or the preset can change in between.
 */
#include "removalviewmodel.h"

#include "ui/components/attempt.h"
#include "ui/upload/uploadstatus.h"
#include "ui/upload/uploadviewmodel.h"

#include "app/appstate.h"
#include "model/blanks.h"
#include "model/secretnames.h"

#include <QPointer>

namespace talvora {

using namespace Qt::StringLiterals;

RemovalViewModel::RemovalViewModel(QObject *parent) : ViewModel(parent)
{ }

void RemovalViewModel::attach()
{
    // Its own preset only: an edit of another one changes nothing here.
    for (const auto signal : {&AppState::presetAdded, &AppState::presetChanged, &AppState::presetRemoved}) {
        connect(state(), signal, this, [this](const QUuid &id) {
            if (id == m_id)
                Q_EMIT availableChanged();
        });
    }
    // Availability also depends on the engine being idle, so the start and end of a run count as
    // changes too.
    connect(engine(), &UploadEngine::isUploadingChanged, this, &RemovalViewModel::availableChanged);
    // Before attaching, available() answers false for want of a state; this makes bindings read it
    // again.
    Q_EMIT availableChanged();
}

QString RemovalViewModel::presetId() const
{
    return m_id.isNull() ? QString() : uuidText(m_id);
}

void RemovalViewModel::setPresetId(const QString &id)
{
    // Text that is not a UUID becomes the null id, which presetId() gives back as an empty string.
    const QUuid parsed = uuidFromText(id).value_or(QUuid());
    if (parsed == m_id)
        return;
    m_id = parsed;
    // An open question belongs to the preset being left, so it closes before the new id is
    // announced. A GitHub read still running notices the change by comparing ids when it resumes.
    setShown(false);
    Q_EMIT presetIdChanged();
    Q_EMIT availableChanged();
}

bool RemovalViewModel::available() const
{
    // The order matters: state() is tested first so that nothing is dereferenced before attaching,
    // and hasPreset() comes before preset() is read.
    return state() && state()->hasPreset(m_id) && !state()->preset(m_id).repositories.isEmpty()
            && !engine()->isUploading();
}

bool RemovalViewModel::organization() const
{
    return state() && state()->hasPreset(m_id) && state()->preset(m_id).target == SecretTarget::organization;
}

QString RemovalViewModel::title() const
{
    return m_organization ? m_organization->title : UploadEngine::removalQuestion(m_plan);
}

QString RemovalViewModel::actionText() const
{
    return m_organization && m_organization->what == OrganizationRemoval::access ? accessActionText : removeActionText;
}

void RemovalViewModel::setAlertShown(bool shown)
{
    if (m_alertShown == shown)
        return;
    m_alertShown = shown;
    Q_EMIT alertChanged();
}

void RemovalViewModel::showAlert(const QString &text)
{
    m_alert = text;
    // Without this reset setAlertShown(true) would return early while an alert is open, and the
    // new text would go unannounced.
    m_alertShown = false; // a new alert, even over an open one
    setAlertShown(true);
}

void RemovalViewModel::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    Q_EMIT shownChanged();
}

void RemovalViewModel::requestSecret(const QString &secretId)
{
    if (!available())
        return;
    const SecretSet preset = state()->preset(m_id);
    if (!UploadEngine::removablePerRepository(preset))
        return;
    const std::optional<QUuid> id = uuidFromText(secretId);
    // An id that did not parse matches nothing, so it ends in the same quiet return as an unknown
    // one. A secret whose name normalizes to empty is refused too, as there is no name to remove.
    const auto found = std::find_if(preset.secrets.cbegin(), preset.secrets.cend(),
                                    [&](const SecretItem &s) { return id && s.id == *id; });
    if (found == preset.secrets.cend() || normalizedName(*found).isEmpty())
        return;
    request(UploadEngine::removalFromAll(
            preset, RemovalItem{found->id, RemovalItem::Kind::secret, normalizedName(*found), true}));
}

void RemovalViewModel::requestVariable(const QString &variableId)
{
    if (!available())
        return;
    const SecretSet preset = state()->preset(m_id);
    // Variables are removed per repository only for the actions and environment targets; any other
    // target returns without asking.
    if (!UploadEngine::removablePerRepository(preset)
        || (preset.target != SecretTarget::actions && preset.target != SecretTarget::environment))
        return;
    const std::optional<QUuid> id = uuidFromText(variableId);
    const auto found = std::find_if(preset.variables.cbegin(), preset.variables.cend(),
                                    [&](const VariableItem &v) { return id && v.id == *id; });
    if (found == preset.variables.cend() || normalizedName(*found).isEmpty())
        return;
    request(UploadEngine::removalFromAll(
            preset, RemovalItem{found->id, RemovalItem::Kind::variable, normalizedName(*found), true}));
}

// Looks the id up among the preset's organization items, secrets and variables alike, and converts
// the match to a RemovalItem of the same kind. Gives nullopt for a malformed or unknown id, an
// unnamed item or a preset with another target.
std::optional<RemovalItem> RemovalViewModel::organizationItem(const QString &itemId) const
{
    const std::optional<QUuid> id = uuidFromText(itemId);
    if (!id || !organization())
        return std::nullopt;
    const SecretSet preset = state()->preset(m_id);
    for (const OrganizationItem &item : organizationItems(preset)) {
        if (item.id == *id && !item.name.isEmpty())
            return RemovalItem{item.id,
                               item.kind == OrganizationItem::Kind::variable ? RemovalItem::Kind::variable
                                                                             : RemovalItem::Kind::secret,
                               item.name, true};
    }
    return std::nullopt;
}

void RemovalViewModel::requestAccessRemoval(const QString &itemId)
{
    requestOrganization(itemId, OrganizationRemoval::access);
}

void RemovalViewModel::requestOrganizationDeletion(const QString &itemId)
{
    requestOrganization(itemId, OrganizationRemoval::item);
}

void RemovalViewModel::requestOrganization(const QString &itemId, OrganizationRemoval what)
{
    // One read at a time: a second request while m_checking is set is dropped, not queued.
    if (!available() || m_checking)
        return;
    const SecretSet preset = state()->preset(m_id);
    const std::optional<RemovalItem> item = organizationItem(itemId);
    if (!item || !preset.organization || trimmedBlanks(preset.organization->login).isEmpty())
        return;
    readThenAsk(*item, what); // runs on; finds this model through a QPointer
}

namespace {

// "todos los repositorios de la organización acme", "3 repositorios de la organización acme: a, b, c", …
QString readersText(const OrganizationItemPlan &plan, const QString &login)
{
    const QString of = u" de la organización "_s + login;
    switch (plan.visibility) {
    case SecretVisibility::all: return u"todos los repositorios"_s + of;
    case SecretVisibility::privateRepositories: return u"los repositorios privados"_s + of;
    case SecretVisibility::selected: break;
    }
    if (plan.current.isEmpty())
        return u"ningún repositorio"_s + of;
    QStringList names;
    for (const Repository &repository : plan.current)
        names.append(repository.fullName);
    return UploadViewModel::repositoryCountText(names.size()) + of + u": "_s + RemovalViewModel::namesText(names);
}

} // namespace

// Requires a preset with an organization, which requestOrganization() has just checked. The
// parameters are taken by value because the coroutine outlives its caller's locals across the
// wait.
QCoro::Task<> RemovalViewModel::readThenAsk(RemovalItem item, OrganizationRemoval what)
{
    std::optional<GitHubClient> client = makeClient();
    if (!client)
        co_return;
    // The model may be destroyed during the wait, so after it no member may be touched until this
    // pointer has been tested.
    const QPointer<RemovalViewModel> self(this);
    const QUuid setID = m_id;
    // A copy, so the read and the wording of the question use the same preset even if it is edited
    // during the wait.
    const SecretSet preset = state()->preset(setID);
    OrganizationDestination destination = *preset.organization;
    destination.login = trimmedBlanks(destination.login);
    const OrganizationItem read{item.kind == RemovalItem::Kind::variable ? OrganizationItem::Kind::variable
                                                                         : OrganizationItem::Kind::secret,
                                item.id, item.name, QString()};
    m_checking = true;
    Q_EMIT checkingChanged();
    const Attempt<OrganizationItemPlan> plan =
            co_await attempt(readItemPlan(*client, destination, read, {}, std::nullopt));
    if (!self)
        co_return; // the screen is gone
    // Cleared before any of the returns below; otherwise one abandoned read would block every
    // later organization request.
    m_checking = false;
    Q_EMIT checkingChanged();
    if (m_id != setID || !available())
        co_return; // another preset, or a run began meanwhile
    const QString &login = destination.login;
    QString phrase = UploadEngine::itemPhrase(item);
    if (plan.error) {
        showAlert(*plan.error);
        co_return;
    }
    if (!plan.value->exists) {
        // The phrase opens the sentence here, so its first letter is capitalized; elsewhere it is
        // used in mid-sentence.
        phrase[0] = phrase[0].toUpper();
        showAlert(phrase + u" no está en la organización "_s + login + u" (o el token no la ve)."_s);
        co_return;
    }
    const bool variable = item.kind == RemovalItem::Kind::variable;
    OrganizationRequest request{item, what, {}, {}};
    if (what == OrganizationRemoval::access) {
        // Access can be withdrawn repository by repository only when the item is shared with
        // selected ones; for the other visibilities the alert explains the refusal.
        if (plan.value->visibility != SecretVisibility::selected) {
            showAlert(UploadEngine::accessRefusal(item, login, plan.value->visibility));
            co_return;
        }
        QStringList names;
        for (const RepositoryRemoval &removal : UploadEngine::removalFromAll(preset, item))
            names.append(removal.repository);
        // "al secreto «X»", "a la variable «X»".
        const QString to = variable ? u"a "_s + phrase : u"al"_s + phrase.mid(2);
        request.title =
                u"¿Quitar a "_s + UploadViewModel::repositoryCountText(names.size()) + u" el acceso "_s + to + u"?"_s;
        request.message = u"Dejarán de poder "_s + (variable ? u"leerla"_s : u"leerlo"_s) + u": "_s + namesText(names)
                + u". "_s
                + (variable ? u"La variable sigue en la organización "_s : u"El secreto sigue en la organización "_s)
                + login + u" para los demás repositorios que pueden leerl"_s + (variable ? u"a"_s : u"o"_s)
                + u", y sale del preset cuando ninguno de estos tenga acceso."_s;
    } else {
        request.title = u"¿Eliminar "_s + phrase + u" de la organización "_s + login + u"?"_s;
        request.message = u"Ahora "_s + (variable ? u"la"_s : u"lo"_s) + u" pueden leer "_s
                + readersText(*plan.value, login) + u". Se eliminará de GitHub y del preset. No se puede deshacer."_s;
    }
    // Just one of m_plan and m_organization describes the open question; request() does the
    // reverse, resetting m_organization.
    m_plan.clear();
    m_organization = std::move(request);
    m_shown = false; // a new question, even over an open one
    setShown(true);
}

void RemovalViewModel::request(QList<RepositoryRemoval> plan)
{
    // Repositories with no items would only inflate the plan; if none is left, no question is
    // asked.
    plan.removeIf([](const RepositoryRemoval &r) { return r.items.isEmpty(); });
    if (plan.isEmpty() || !available())
        return;
    m_plan = std::move(plan);
    m_organization.reset();
    m_shown = false; // a new question, even over an open one
    setShown(true);
}

void RemovalViewModel::confirm()
{
    // Needs an open question, so a second confirmation does nothing, and a run that began while
    // the question was open blocks this one.
    if (!m_shown || !available())
        return;
    setShown(false);
    // Runs on by itself; the sheet follows the state.
    if (m_organization)
        engine()->startOrganizationRemoval(m_id, m_organization->item, m_organization->what);
    else
        engine()->startRemoval(m_id, m_plan);
}

// Lists at most `shown` names and counts the rest: five names with `shown` at 3 give "a, b, c y 2
// más".
QString RemovalViewModel::namesText(const QStringList &names, qsizetype shown)
{
    if (names.size() <= shown)
        return names.join(u", "_s);
    return names.first(shown).join(u", "_s) + u" y "_s + QString::number(names.size() - shown) + u" más"_s;
}

QString RemovalViewModel::message() const
{
    if (m_organization)
        return m_organization->message;
    if (!state() || !state()->hasPreset(m_id))
        return {};
    const SecretSet preset = state()->preset(m_id);
    // Only the environment's label takes "del"; the other targets' labels follow "de".
    const QString label = targetLabel(preset);
    return message(m_plan, preset.target == SecretTarget::environment ? u"del "_s + label : u"de "_s + label);
}

// Regroups the plan from items per repository to repositories per item, matching by id. If A is in
// two repositories and B in one of them, the text lists A with a count of 2 and B with 1, in order
// of first appearance.
QString RemovalViewModel::message(const QList<RepositoryRemoval> &plan, const QString &destination)
{
    // Each item once, with the number of repositories it goes from.
    QList<std::pair<RemovalItem, int>> items;
    for (const RepositoryRemoval &removal : plan) {
        for (const RemovalItem &item : removal.items) {
            const auto found = std::find_if(items.begin(), items.end(),
                                            [&](const auto &entry) { return entry.first.id == item.id; });
            if (found == items.end())
                items.append({item, 1});
            else
                ++found->second;
        }
    }
    // A single item that is in the preset gets the wording about leaving the preset as well; every
    // other plan gets the list of names with their counts. The size test comes first because
    // first() needs a non-empty list.
    const QString irreversible = u" No se puede deshacer."_s;
    if (items.size() == 1 && items.first().first.inPreset)
        return u"Se eliminará "_s + destination
                + u" en cada repositorio del preset, y del preset cuando ya no quede en ninguno."_s + irreversible;
    // A secret and a variable may share a name: with both kinds listed, each says which it is.
    const bool mixed = std::any_of(items.cbegin(), items.cend(),
                                   [&](const auto &e) { return e.first.kind != items.first().first.kind; });
    QStringList named;
    for (const auto &[item, count] : items) {
        const QString name = mixed
                ? UploadStatus::itemName(item.kind == RemovalItem::Kind::variable ? UploadResult::Item::variable
                                                                                  : UploadResult::Item::secret,
                                         item.name)
                : item.name;
        named.append(name + u" ("_s + UploadViewModel::repositoryCountText(count) + u")"_s);
    }
    return u"Se eliminará "_s + destination + u", solo donde se encontró: "_s + named.join(u", "_s) + u"."_s
            + irreversible;
}

} // namespace talvora
