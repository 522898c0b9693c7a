#pragma once

#include "ui/presets/sections/presetsection.h"
#include "ui/presets/sections/secretrowsmodel.h"
#include "ui/presets/secreteditorviewmodel.h"

#include <optional>

namespace talvora {

// The preset's secrets: their rows, the secret editor sheet, the import.
class SecretsSectionModel : public talvora::PresetSection
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the preset editor")
    Q_PROPERTY(QString header READ header NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(QAbstractItemModel *rows READ rows CONSTANT)
    // Under the secrets: what seals the values, the repository's key or the organization's.
    Q_PROPERTY(QString valuesStorageNote READ valuesStorageNote NOTIFY changed)
    Q_PROPERTY(bool isEditing READ isEditing NOTIFY editingChanged)
public:
    explicit SecretsSectionModel(PresetSectionHost &host, QObject *parent = nullptr);

    [[nodiscard]] QString key() const override { return QStringLiteral("secrets"); }
    [[nodiscard]] QString view() const override { return QStringLiteral("SecretsSection.qml"); }
    // Its header, its rows, the end of its panel.
    [[nodiscard]] QList<FormPart> formParts() override;

    [[nodiscard]] QString header() const;
    [[nodiscard]] int count() const { return int(preset().secrets.size()); }
    [[nodiscard]] QAbstractItemModel *rows() { return &m_rows; }
    [[nodiscard]] const SecretRowsModel &rowsModel() const { return m_rows; }
    [[nodiscard]] QString valuesStorageNote() const;
    [[nodiscard]] bool isEditing() const { return m_editing.has_value(); }
    [[nodiscard]] const std::optional<SecretItem> &editing() const { return m_editing; }

    // Opens the secret editor for a new, empty secret not yet in the list.
    Q_INVOKABLE void add();
    Q_INVOKABLE void edit(const QString &secretId);
    Q_INVOKABLE void closeEditor();
    Q_INVOKABLE void remove(const QString &secretId);
    // Hands the open secret to a secret editor sheet; its save writes back here.
    Q_INVOKABLE void prepareEditor(talvora::SecretEditorViewModel *editor);
    void save(const SecretItem &item);
    void importSecrets(const QList<SecretItem> &items);
    void prepareImport(ImportEnvViewModel *importer) override;

Q_SIGNALS:
    void editingChanged();

protected:
    [[nodiscard]] bool affectedBy(const SecretSet &before, const SecretSet &after) const override;
    void update() override;

private:
    SecretRowsModel m_rows;
    std::optional<SecretItem> m_editing;
};

} // namespace talvora
