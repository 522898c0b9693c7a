#include "removalviewmodel.h"

#include "ui/upload/uploadviewmodel.h"

#include "app/appstate.h"
#include "model/secretnames.h"

namespace talvora {

using namespace Qt::StringLiterals;

RemovalViewModel::RemovalViewModel(QObject *parent) : ViewModel(parent)
{ }

void RemovalViewModel::attach()
{
    connect(state(), &AppState::secretSetsChanged, this, &RemovalViewModel::availableChanged);
    connect(engine(), &UploadEngine::isUploadingChanged, this, &RemovalViewModel::availableChanged);
    Q_EMIT availableChanged();
}

QString RemovalViewModel::setId() const
{
    return m_id.isNull() ? QString() : uuidText(m_id);
}

void RemovalViewModel::setSetId(const QString &id)
{
    const QUuid parsed = uuidFromText(id).value_or(QUuid());
    if (parsed == m_id)
        return;
    m_id = parsed;
    setShown(false);
    Q_EMIT setIdChanged();
    Q_EMIT availableChanged();
}

bool RemovalViewModel::available() const
{
    return state() && state()->hasPreset(m_id) && !state()->preset(m_id).repositories.isEmpty()
            && !engine()->isUploading();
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
    const std::optional<QUuid> id = uuidFromText(secretId);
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
    if (preset.target != SecretTarget::actions && preset.target != SecretTarget::environment)
        return;
    const std::optional<QUuid> id = uuidFromText(variableId);
    const auto found = std::find_if(preset.variables.cbegin(), preset.variables.cend(),
                                    [&](const VariableItem &v) { return id && v.id == *id; });
    if (found == preset.variables.cend() || normalizedName(*found).isEmpty())
        return;
    request(UploadEngine::removalFromAll(
            preset, RemovalItem{found->id, RemovalItem::Kind::variable, normalizedName(*found), true}));
}

void RemovalViewModel::request(QList<RepositoryRemoval> plan)
{
    plan.removeIf([](const RepositoryRemoval &r) { return r.items.isEmpty(); });
    if (plan.isEmpty() || !available())
        return;
    m_plan = std::move(plan);
    m_shown = false; // a new question, even over an open one
    setShown(true);
}

void RemovalViewModel::confirm()
{
    if (!m_shown || !available())
        return;
    setShown(false);
    engine()->startRemoval(m_id, m_plan); // runs on by itself; the sheet follows the state
}

QString RemovalViewModel::message() const
{
    if (!state() || !state()->hasPreset(m_id))
        return {};
    const SecretSet preset = state()->preset(m_id);
    const QString label = targetLabel(preset);
    return message(m_plan, preset.target == SecretTarget::environment ? u"del "_s + label : u"de "_s + label);
}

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
    const QString irreversible = u" No se puede deshacer."_s;
    if (items.size() == 1 && items.first().first.inPreset)
        return u"Se eliminará "_s + destination
                + u" en cada repositorio del preset, y del preset cuando ya no quede en ninguno."_s + irreversible;
    QStringList named;
    for (const auto &[item, count] : items)
        named.append(item.name + u" ("_s + UploadViewModel::repositoryCountText(count) + u")"_s);
    return u"Se eliminará "_s + destination + u", solo donde se encontró: "_s + named.join(u", "_s) + u"."_s
            + irreversible;
}

} // namespace talvora
