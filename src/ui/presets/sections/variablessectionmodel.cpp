#include "variablessectionmodel.h"

#include "ui/presets/importenvviewmodel.h"
#include "ui/presets/variableeditorviewmodel.h"

#include "model/envimport.h"
#include "model/secretnames.h"

#include <QPointer>

#include <algorithm>

namespace talvora {

VariablesSectionModel::VariablesSectionModel(PresetSectionHost &host, QObject *parent) : PresetSection(host, parent)
{ }

QList<PresetSection::FormPart> VariablesSectionModel::formParts()
{
    return {{QStringLiteral("header")}, {QStringLiteral("item"), &m_rows}, {QStringLiteral("end")}};
}

bool VariablesSectionModel::affectedBy(const SecretSet &before, const SecretSet &after) const
{
    // Whether they exist and what the footer says follow the destination.
    const auto isOrganization = [](const SecretSet &set) { return set.target == SecretTarget::organization; };
    return before.variables != after.variables || supportsVariables(before) != supportsVariables(after)
            || isOrganization(before) != isOrganization(after);
}

void VariablesSectionModel::update()
{
    m_rows.setVariables(preset().variables);
    // A destination without variables (Dependabot, Codespaces) ends an open edit.
    if (m_editing && !enabled()) {
        m_editing.reset();
        Q_EMIT editingChanged();
    }
}

QString VariablesSectionModel::header() const
{
    return QStringLiteral("Variables (%1)").arg(preset().variables.size());
}

bool VariablesSectionModel::enabled() const
{
    return supportsVariables(preset());
}

QString VariablesSectionModel::footer() const
{
    if (!enabled())
        return QStringLiteral("Las variables solo existen para Actions y entornos.");
    if (preset().target == SecretTarget::organization)
        return QStringLiteral("Valores en claro, legibles en GitHub. Se guardan una vez en la organización, visibles "
                              "para los repositorios del preset.");
    return QStringLiteral("Valores en claro, legibles en GitHub. Se crean o se actualizan en cada repositorio.");
}

void VariablesSectionModel::add()
{
    if (!enabled())
        return;
    m_editing = VariableItem{};
    Q_EMIT editingChanged();
}

void VariablesSectionModel::edit(const QString &variableId)
{
    const auto id = uuidFromText(variableId);
    if (!id || !enabled())
        return;
    for (const VariableItem &item : preset().variables) {
        if (item.id == *id) {
            m_editing = item;
            Q_EMIT editingChanged();
            return;
        }
    }
}

void VariablesSectionModel::closeEditor()
{
    if (!m_editing)
        return;
    m_editing.reset();
    Q_EMIT editingChanged();
}

void VariablesSectionModel::remove(const QString &variableId)
{
    const auto id = uuidFromText(variableId);
    if (!id)
        return;
    changePreset(
            [&](SecretSet &set) { set.variables.removeIf([&](const VariableItem &item) { return item.id == *id; }); });
}

void VariablesSectionModel::prepareEditor(VariableEditorViewModel *editor)
{
    if (!editor || !m_editing)
        return;
    const VariableItem &item = *m_editing;
    bool isNew = true;
    QSet<QString> otherNames;
    for (const VariableItem &variable : preset().variables) {
        if (variable.id == item.id)
            isNew = false;
        else
            otherNames.insert(normalizedName(variable));
    }
    editor->start(item, isNew, otherNames, [self = QPointer(this)](const VariableItem &saved) {
        if (self)
            self->save(saved);
    });
}

void VariablesSectionModel::save(const VariableItem &item)
{
    changePreset([&](SecretSet &set) {
        const auto found = std::find_if(set.variables.begin(), set.variables.end(),
                                        [&](const VariableItem &variable) { return variable.id == item.id; });
        if (found != set.variables.end())
            *found = item;
        else
            set.variables.append(item);
    });
}

void VariablesSectionModel::importVariables(const QList<SecretItem> &items)
{
    changePreset([&](SecretSet &set) { mergeImportedVariables(set, items); });
}

void VariablesSectionModel::prepareImport(ImportEnvViewModel *importer)
{
    if (!enabled())
        return;
    importer->setOnImportVariables([self = QPointer(this)](const QList<SecretItem> &items) {
        if (self)
            self->importVariables(items);
    });
}

} // namespace talvora
