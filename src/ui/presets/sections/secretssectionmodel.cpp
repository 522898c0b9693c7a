#include "secretssectionmodel.h"

#include "ui/presets/importenvviewmodel.h"
#include "ui/presets/secreteditorviewmodel.h"

#include "model/device.h"
#include "model/envimport.h"
#include "model/secretnames.h"

#include <QPointer>

#include <algorithm>

namespace talvora {

SecretsSectionModel::SecretsSectionModel(PresetSectionHost &host, QObject *parent) : PresetSection(host, parent)
{ }

QList<PresetSection::FormPart> SecretsSectionModel::formParts()
{
    return {{QStringLiteral("header")}, {QStringLiteral("item"), &m_rows}, {QStringLiteral("end")}};
}

bool SecretsSectionModel::affectedBy(const SecretSet &before, const SecretSet &after) const
{
    // The storage note follows the destination.
    const auto isOrganization = [](const SecretSet &set) { return set.target == SecretTarget::organization; };
    return before.secrets != after.secrets || isOrganization(before) != isOrganization(after);
}

void SecretsSectionModel::update()
{
    m_rows.setSecrets(preset().secrets);
}

QString SecretsSectionModel::header() const
{
    return QStringLiteral("Secretos (%1)").arg(preset().secrets.size());
}

QString SecretsSectionModel::valuesStorageNote() const
{
    return preset().target == SecretTarget::organization ? device::texts().organizationValuesStorageNote
                                                         : device::texts().valuesStorageNote;
}

void SecretsSectionModel::add()
{
    m_editing = SecretItem{};
    Q_EMIT editingChanged();
}

void SecretsSectionModel::edit(const QString &secretId)
{
    const auto id = uuidFromText(secretId);
    if (!id)
        return;
    for (const SecretItem &item : preset().secrets) {
        if (item.id == *id) {
            m_editing = item;
            Q_EMIT editingChanged();
            return;
        }
    }
}

void SecretsSectionModel::closeEditor()
{
    if (!m_editing)
        return;
    m_editing.reset();
    Q_EMIT editingChanged();
}

void SecretsSectionModel::remove(const QString &secretId)
{
    const auto id = uuidFromText(secretId);
    if (!id)
        return;
    changePreset([&](SecretSet &set) {
        const auto found = std::find_if(set.secrets.begin(), set.secrets.end(),
                                        [&](const SecretItem &item) { return item.id == *id; });
        if (found != set.secrets.end())
            set.secrets.erase(found);
    });
}

void SecretsSectionModel::prepareEditor(SecretEditorViewModel *editor)
{
    if (!editor || !m_editing)
        return;
    const SecretItem &item = *m_editing;
    bool isNew = true;
    QSet<QString> otherNames;
    for (const SecretItem &secret : preset().secrets) {
        if (secret.id == item.id)
            isNew = false;
        else
            otherNames.insert(normalizedName(secret));
    }
    editor->start(item, item, isNew, otherNames, [self = QPointer(this)](const SecretItem &saved) {
        if (self)
            self->save(saved);
    });
}

void SecretsSectionModel::save(const SecretItem &item)
{
    changePreset([&](SecretSet &set) {
        const auto found = std::find_if(set.secrets.begin(), set.secrets.end(),
                                        [&](const SecretItem &secret) { return secret.id == item.id; });
        if (found != set.secrets.end())
            *found = item;
        else
            set.secrets.append(item);
    });
}

void SecretsSectionModel::importSecrets(const QList<SecretItem> &items)
{
    changePreset([&](SecretSet &set) { mergeImportedSecrets(set, items); });
}

void SecretsSectionModel::prepareImport(ImportEnvViewModel *importer)
{
    importer->setOnImport([self = QPointer(this)](const QList<SecretItem> &items) {
        if (self)
            self->importSecrets(items);
    });
}

} // namespace talvora
