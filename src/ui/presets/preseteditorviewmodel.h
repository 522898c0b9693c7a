#pragma once

#include "ui/components/concatenatedlistmodel.h"
#include "ui/presets/importenvviewmodel.h"
#include "ui/presets/sections/presetsection.h"
#include "ui/presets/sections/secretrowsmodel.h"
#include "ui/viewmodel.h"

#include "ui/components/listsync.h"

#include "model/records.h"

#include <QAbstractListModel>
#include <QHash>
#include <QSet>
#include <QTimer>
#include <QVariantList>

#include <functional>
#include <optional>

namespace talvora {

// The preset's repositories, in stored order, with the symbol the catalogue
// gives each: `lock` for a private one, `arrow.turn.down.right` otherwise.
class RepositoryRowsModel : public SyncedListModel
{
    Q_OBJECT
public:
    enum Role { FullNameRole = Qt::UserRole + 1, SymbolRole };

    struct Row
    {
        QString fullName;
        QString symbol;
        friend bool operator==(const Row &, const Row &) = default;
    };

    using SyncedListModel::SyncedListModel;

    // `privateByName`: the catalogue's privacy by case-folded full name.
    void setRepositories(const QStringList &names, const QHash<QString, bool> &privateByName);
    [[nodiscard]] const QList<Row> &rows() const { return m_rows; }

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

private:
    QList<Row> m_rows;
};

// The preset editor's frame: edits one preset in place in the application
// state (every change is written straight through the preset binding), holds
// what belongs to the whole preset (name, destination, repositories, problems,
// the apply run after a confirmation) and one view-model per section, built
// from the section registry in display order.
class PresetEditorViewModel : public talvora::ViewModel, private PresetSectionHost
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString presetId READ presetId WRITE setPresetId NOTIFY presetIdChanged)
    Q_PROPERTY(bool exists READ exists NOTIFY presetChanged)
    Q_PROPERTY(QString title READ title NOTIFY presetChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY presetChanged)
    Q_PROPERTY(QString repositoriesValue READ repositoriesValue NOTIFY presetChanged)
    Q_PROPERTY(QAbstractItemModel *repositoryRows READ repositoryRows CONSTANT)
    Q_PROPERTY(int target READ target WRITE setTarget NOTIFY presetChanged)
    // The picker's entries, {text, icon} in index order.
    Q_PROPERTY(QVariantList targetOptions READ targetOptions CONSTANT)
    Q_PROPERTY(bool isEnvironment READ isEnvironment NOTIFY presetChanged)
    Q_PROPERTY(QString environment READ environment WRITE setEnvironment NOTIFY presetChanged)
    Q_PROPERTY(QString destinationFooter READ destinationFooter NOTIFY presetChanged)
    // Every section, in display order.
    Q_PROPERTY(QVariantList sections READ sections CONSTANT)
    // The parts drawn inside the destination's panel, {section, part}.
    Q_PROPERTY(QVariantList destinationParts READ destinationParts CONSTANT)
    // The rows of the form's one list: every repository (kind "repository"),
    // the destination's controls ("destination"), then the sections' parts
    // ("KEY.PART") up to the last one that is a list.
    Q_PROPERTY(QAbstractItemModel *formRows READ formRows CONSTANT)
    // The sections' parts after the last list, {section, part}, under the list.
    Q_PROPERTY(QVariantList footerParts READ footerParts CONSTANT)
    Q_PROPERTY(StatusKind statusKind READ statusKind NOTIFY statusChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)
    Q_PROPERTY(QString applyTitle READ applyTitle NOTIFY presetChanged)
    Q_PROPERTY(bool canApply READ canApply NOTIFY canApplyChanged)
    Q_PROPERTY(bool confirmSend READ confirmSend WRITE setConfirmSend NOTIFY confirmSendChanged)
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY presetChanged)
    Q_PROPERTY(QString confirmMessage READ confirmMessage NOTIFY confirmMessageChanged)
    // The confirmation's action: "Aplicar", or what a section says instead
    // ("Aplicar sin quitar nada" once the exact-mode check failed).
    Q_PROPERTY(QString confirmActionText READ confirmActionText NOTIFY confirmMessageChanged)
    // While a section's check runs, what the waiting action says; empty otherwise.
    Q_PROPERTY(QString confirmPendingText READ confirmPendingText NOTIFY confirmMessageChanged)
    // "Comprobar en GitHub": once the preset has repositories.
    Q_PROPERTY(bool canCheckOnGitHub READ canCheckOnGitHub NOTIFY presetChanged)
    Q_PROPERTY(bool showProblems READ showProblems WRITE setShowProblems NOTIFY showProblemsChanged)
    Q_PROPERTY(QString problemsMessage READ problemsMessage NOTIFY presetChanged)
    Q_PROPERTY(bool showImport READ showImport WRITE setShowImport NOTIFY showImportChanged)
public:
    enum StatusKind { NoStatus, Problems, LastSent };
    Q_ENUM(StatusKind)

    explicit PresetEditorViewModel(QObject *parent = nullptr);

    [[nodiscard]] static QVariantList targetOptions();

    [[nodiscard]] QString presetId() const;
    void setPresetId(const QString &id);
    void setPresetId(const QUuid &id);

    // The preset as the binding reads it.
    [[nodiscard]] SecretSet preset() const;
    [[nodiscard]] bool exists() const;
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString name() const { return m_preset.name; }
    void setName(const QString &name);
    [[nodiscard]] QString repositoriesValue() const;
    [[nodiscard]] QAbstractItemModel *repositoryRows() { return &m_repositoryRows; }
    [[nodiscard]] const RepositoryRowsModel &repositoryRowsModel() const { return m_repositoryRows; }
    // Index into allSecretTargets.
    [[nodiscard]] int target() const;
    void setTarget(int index);
    [[nodiscard]] bool isEnvironment() const;
    [[nodiscard]] QString environment() const { return m_preset.environment; }
    void setEnvironment(const QString &environment);
    [[nodiscard]] QString destinationFooter() const;

    [[nodiscard]] const QList<PresetSection *> &sectionList() const { return m_sections; }
    [[nodiscard]] QVariantList sections() const;
    [[nodiscard]] QVariantList destinationParts() const;
    // The section with this key; null when none.
    Q_INVOKABLE talvora::PresetSection *section(const QString &key) const;
    template<typename Section>
    [[nodiscard]] Section *section() const
    {
        for (PresetSection *section : m_sections) {
            if (auto *found = qobject_cast<Section *>(section))
                return found;
        }
        return nullptr;
    }
    // A form row's section and part, from its kind ("KEY.PART"); null for the frame's own rows.
    Q_INVOKABLE talvora::PresetSection *sectionOfRow(const QString &kind) const;
    Q_INVOKABLE QString partOfRow(const QString &kind) const;
    // Whether the row is one of a list (inset), not a part of its own (full width).
    Q_INVOKABLE bool isListRow(const QString &kind) const { return m_listKinds.contains(kind); }
    [[nodiscard]] QAbstractItemModel *formRows() { return &m_formRows; }
    [[nodiscard]] QVariantList footerParts() const { return m_footerParts; }

    [[nodiscard]] StatusKind statusKind() const;
    [[nodiscard]] QString statusText() const;
    [[nodiscard]] QString applyTitle() const;
    [[nodiscard]] bool canApply() const;
    [[nodiscard]] bool confirmSend() const { return m_confirmSend; }
    void setConfirmSend(bool shown);
    [[nodiscard]] QString confirmTitle() const;
    [[nodiscard]] QString confirmMessage() const;
    [[nodiscard]] QString confirmActionText() const;
    [[nodiscard]] QString confirmPendingText() const;
    [[nodiscard]] bool showProblems() const { return m_showProblems; }
    void setShowProblems(bool shown);
    [[nodiscard]] QString problemsMessage() const;
    [[nodiscard]] bool showImport() const { return m_showImport; }
    void setShowImport(bool shown);

    // Removes every entry with exactly this name.
    Q_INVOKABLE void removeRepository(const QString &fullName);
    Q_INVOKABLE void duplicate();
    // Pushes the repository selection of this preset.
    Q_INVOKABLE void openRepositories();
    // Opens "Estado en GitHub" for this preset.
    Q_INVOKABLE void checkOnGitHub();
    [[nodiscard]] bool canCheckOnGitHub() const;
    // Opens "Historial" filtered to this preset.
    Q_INVOKABLE void openHistory();
    // The apply button: shows the confirmation while the preset may be applied.
    Q_INVOKABLE void requestApply();
    // "Aplicar" in the confirmation: starts the run, which goes on by itself.
    // Ignored while a section's check runs; after the exact-mode check
    // failed, the run removes nobody.
    Q_INVOKABLE void confirmApply();

    // Lets an import sheet merge its items into this preset, each kind into its section.
    Q_INVOKABLE void prepareImport(talvora::ImportEnvViewModel *importer);

Q_SIGNALS:
    void presetIdChanged();
    void presetChanged();
    void statusChanged();
    void canApplyChanged();
    void confirmSendChanged();
    // The preset, the API quota, the quota's reset or a section's part of it.
    void confirmMessageChanged();
    void showProblemsChanged();
    void showImportChanged();

protected:
    void attach() override;

private:
    // PresetSectionHost
    [[nodiscard]] const SecretSet &currentPreset() const override { return m_preset; }
    void changePreset(const std::function<void(SecretSet &)> &change) override;
    [[nodiscard]] std::optional<GitHubClient> makeClient() const override;
    [[nodiscard]] QList<Repository> repositoryCatalogue() const override;

    void refresh();
    void refreshCatalogue();

    QUuid m_id;
    SecretSet m_preset; // last read through the binding
    QStringList m_problems;
    bool m_readable = false; // no problem but missing values
    QHash<QString, bool> m_privateByName;
    RepositoryRowsModel m_repositoryRows;
    QList<PresetSection *> m_sections; // children, in display order
    ConcatenatedListModel m_formRows;
    QVariantList m_footerParts;
    QSet<QString> m_listKinds;
    QTimer m_clockTimer;
    bool m_confirmSend = false;
    bool m_showProblems = false;
    bool m_showImport = false;
    bool m_canApply = false;
};

} // namespace talvora
