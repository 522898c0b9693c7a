#pragma once

#include "ui/presets/sections/presetsection.h"
#include "ui/presets/sections/secretrowsmodel.h"
#include "ui/presets/variableeditorviewmodel.h"

#include <optional>

namespace talvora {

// The preset's variables: their rows, the variable editor sheet, the import.
// Variables exist for Actions and environments only.
class VariablesSectionModel : public talvora::PresetSection
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the preset editor")
    Q_PROPERTY(QString header READ header NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
    Q_PROPERTY(QString footer READ footer NOTIFY changed)
    Q_PROPERTY(QAbstractItemModel *rows READ rows CONSTANT)
    Q_PROPERTY(bool isEditing READ isEditing NOTIFY editingChanged)
public:
    explicit VariablesSectionModel(PresetSectionHost &host, QObject *parent = nullptr);

    [[nodiscard]] QString key() const override { return QStringLiteral("variables"); }
    [[nodiscard]] QString view() const override { return QStringLiteral("VariablesSection.qml"); }
    // Its header, its rows, the end of its panel with its footer.
    [[nodiscard]] QList<FormPart> formParts() override;

    [[nodiscard]] QString header() const;
    [[nodiscard]] int count() const { return int(preset().variables.size()); }
    [[nodiscard]] bool enabled() const;
    [[nodiscard]] QString footer() const;
    [[nodiscard]] QAbstractItemModel *rows() { return &m_rows; }
    [[nodiscard]] const SecretRowsModel &rowsModel() const { return m_rows; }
    [[nodiscard]] bool isEditing() const { return m_editing.has_value(); }

    // The variable editor, as the secret editor is; not while variables are disabled.
    Q_INVOKABLE void add();
    Q_INVOKABLE void edit(const QString &variableId);
    Q_INVOKABLE void closeEditor();
    Q_INVOKABLE void remove(const QString &variableId);
    Q_INVOKABLE void prepareEditor(talvora::VariableEditorViewModel *editor);
    void save(const VariableItem &item);
    void importVariables(const QList<SecretItem> &items);
    void prepareImport(ImportEnvViewModel *importer) override;

Q_SIGNALS:
    void editingChanged();

protected:
    [[nodiscard]] bool affectedBy(const SecretSet &before, const SecretSet &after) const override;
    void update() override;

private:
    SecretRowsModel m_rows;
    std::optional<VariableItem> m_editing;
};

} // namespace talvora
