#pragma once

#include "ui/components/concatenatedlistmodel.h"
#include "ui/presets/importenvviewmodel.h"
#include "ui/presets/secreteditorviewmodel.h"
#include "ui/presets/variableeditorviewmodel.h"
#include "ui/viewmodel.h"

#include "ui/components/listsync.h"

#include "model/records.h"

#include <QAbstractListModel>
#include <QHash>
#include <QTimer>
#include <QVariantList>

#include <functional>
#include <optional>

namespace talvora {

// What a secret row shows: never the value itself, only its shape.
struct SecretRow
{
    QUuid id;
    QString title;
    bool unnamed = false;
    QString detail;
    // The spoken text of the warning mark; absent: no mark.
    std::optional<QString> warning;

    // `duplicate`: another secret of the preset has the same normalized name.
    [[nodiscard]] static SecretRow make(const SecretItem &item, bool duplicate);
    // A variable's row shows its value: variables are not secret.
    [[nodiscard]] static SecretRow make(const VariableItem &item, bool duplicate);
    // "Valor vacío", up to 12 bullets, or "Multilínea · N líneas".
    [[nodiscard]] static QString valueDetail(const QString &value);

    friend bool operator==(const SecretRow &, const SecretRow &) = default;
};

// The secrets of the preset, one row each.
class SecretRowsModel : public SyncedListModel
{
    Q_OBJECT
public:
    enum Role {
        SecretIdRole = Qt::UserRole + 1,
        TitleRole,
        UnnamedRole,
        DetailRole,
        HasWarningRole,
        WarningTextRole,
    };

    using SyncedListModel::SyncedListModel;

    void setSecrets(const QList<SecretItem> &secrets);
    void setVariables(const QList<VariableItem> &variables);
    [[nodiscard]] const QList<SecretRow> &rows() const { return m_rows; }

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

private:
    QList<SecretRow> m_rows;
};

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

// The preset editor: edits one preset in place in the application state
// (every change is written straight through the preset binding), checks it,
// and starts its apply run after a confirmation.
class PresetEditorViewModel : public talvora::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString setId READ setId WRITE setSetId NOTIFY setIdChanged)
    Q_PROPERTY(bool exists READ exists NOTIFY presetChanged)
    Q_PROPERTY(QString title READ title NOTIFY presetChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY presetChanged)
    Q_PROPERTY(QString repositoriesValue READ repositoriesValue NOTIFY presetChanged)
    Q_PROPERTY(QAbstractItemModel *repositoryRows READ repositoryRows CONSTANT)
    Q_PROPERTY(int target READ target WRITE setTarget NOTIFY presetChanged)
    // The pickers' entries, {text, icon} in index order.
    Q_PROPERTY(QVariantList targetOptions READ targetOptions CONSTANT)
    Q_PROPERTY(QVariantList creationPolicyOptions READ creationPolicyOptions CONSTANT)
    Q_PROPERTY(QVariantList deleteBranchOptions READ deleteBranchOptions CONSTANT)
    Q_PROPERTY(QVariantList pagesSourceOptions READ pagesSourceOptions CONSTANT)
    Q_PROPERTY(bool isEnvironment READ isEnvironment NOTIFY presetChanged)
    Q_PROPERTY(QString environment READ environment WRITE setEnvironment NOTIFY presetChanged)
    // The organization destination (presetorganizationeditor.cpp).
    Q_PROPERTY(bool isOrganization READ isOrganization NOTIFY presetChanged)
    Q_PROPERTY(QString organization READ organization WRITE setOrganization NOTIFY presetChanged)
    Q_PROPERTY(QStringList organizationOptions READ organizationOptions NOTIFY organizationOptionsChanged)
    Q_PROPERTY(int organizationKind READ organizationKind WRITE setOrganizationKind NOTIFY presetChanged)
    Q_PROPERTY(QVariantList organizationKindOptions READ organizationKindOptions CONSTANT)
    Q_PROPERTY(bool onlyPresetRepositories READ onlyPresetRepositories WRITE setOnlyPresetRepositories NOTIFY
                       presetChanged)
    Q_PROPERTY(QString destinationFooter READ destinationFooter NOTIFY presetChanged)
    Q_PROPERTY(QString secretsHeader READ secretsHeader NOTIFY presetChanged)
    Q_PROPERTY(int secretCount READ secretCount NOTIFY presetChanged)
    Q_PROPERTY(QAbstractItemModel *secretRows READ secretRows CONSTANT)
    // The rows of the form's one list: every repository (kind "repository"),
    // the destination's controls ("destination"), every secret ("secret"),
    // the end of the secrets and the variables' header ("variables"), every
    // variable ("variable").
    Q_PROPERTY(QAbstractItemModel *formRows READ formRows CONSTANT)
    Q_PROPERTY(QString variablesHeader READ variablesHeader NOTIFY presetChanged)
    Q_PROPERTY(int variableCount READ variableCount NOTIFY presetChanged)
    // Variables exist for Actions and environments only.
    Q_PROPERTY(bool variablesEnabled READ variablesEnabled NOTIFY presetChanged)
    Q_PROPERTY(QString variablesFooter READ variablesFooter NOTIFY presetChanged)
    Q_PROPERTY(QAbstractItemModel *variableRows READ variableRows CONSTANT)
    Q_PROPERTY(bool isEditingVariable READ isEditingVariable NOTIFY editingVariableChanged)
    Q_PROPERTY(bool pullRequestsEnabled READ pullRequestsEnabled WRITE setPullRequestsEnabled NOTIFY presetChanged)
    Q_PROPERTY(int creationPolicy READ creationPolicy WRITE setCreationPolicy NOTIFY presetChanged)
    Q_PROPERTY(bool allowMergeCommit READ allowMergeCommit WRITE setAllowMergeCommit NOTIFY presetChanged)
    Q_PROPERTY(bool allowSquashMerge READ allowSquashMerge WRITE setAllowSquashMerge NOTIFY presetChanged)
    Q_PROPERTY(bool allowRebaseMerge READ allowRebaseMerge WRITE setAllowRebaseMerge NOTIFY presetChanged)
    Q_PROPERTY(int deleteBranchOnMerge READ deleteBranchOnMerge WRITE setDeleteBranchOnMerge NOTIFY presetChanged)
    Q_PROPERTY(QString pullRequestsFooter READ pullRequestsFooter NOTIFY presetChanged)
    Q_PROPERTY(bool pullRequestsFooterIsError READ pullRequestsFooterIsError NOTIFY presetChanged)
    Q_PROPERTY(int pagesSource READ pagesSource WRITE setPagesSource NOTIFY presetChanged)
    Q_PROPERTY(bool showPagesBranch READ showPagesBranch NOTIFY presetChanged)
    Q_PROPERTY(QString pagesBranch READ pagesBranch WRITE setPagesBranch NOTIFY presetChanged)
    Q_PROPERTY(int pagesFolder READ pagesFolder WRITE setPagesFolder NOTIFY presetChanged)
    Q_PROPERTY(QString pagesFooter READ pagesFooter NOTIFY presetChanged)
    Q_PROPERTY(StatusKind statusKind READ statusKind NOTIFY statusChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)
    Q_PROPERTY(QString applyTitle READ applyTitle NOTIFY presetChanged)
    Q_PROPERTY(bool canApply READ canApply NOTIFY canApplyChanged)
    Q_PROPERTY(bool confirmSend READ confirmSend WRITE setConfirmSend NOTIFY confirmSendChanged)
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY presetChanged)
    Q_PROPERTY(QString confirmMessage READ confirmMessage NOTIFY confirmMessageChanged)
    // The confirmation's action: "Aplicar", or "Aplicar sin quitar nada" once
    // the exact-mode check failed.
    Q_PROPERTY(QString confirmActionText READ confirmActionText NOTIFY confirmMessageChanged)
    // While the exact-mode check runs, what the waiting action says; empty otherwise.
    Q_PROPERTY(QString confirmPendingText READ confirmPendingText NOTIFY confirmMessageChanged)
    // Under the secrets: what seals the values, the repository's key or the organization's.
    Q_PROPERTY(QString valuesStorageNote READ valuesStorageNote NOTIFY presetChanged)
    // "Comprobar en GitHub": once the preset has repositories.
    Q_PROPERTY(bool canCheckOnGitHub READ canCheckOnGitHub NOTIFY presetChanged)
    Q_PROPERTY(bool showProblems READ showProblems WRITE setShowProblems NOTIFY showProblemsChanged)
    Q_PROPERTY(QString problemsMessage READ problemsMessage NOTIFY presetChanged)
    Q_PROPERTY(bool showImport READ showImport WRITE setShowImport NOTIFY showImportChanged)
    Q_PROPERTY(bool isEditingSecret READ isEditingSecret NOTIFY editingChanged)
public:
    enum StatusKind { NoStatus, Problems, LastSent };
    Q_ENUM(StatusKind)

    explicit PresetEditorViewModel(QObject *parent = nullptr);

    [[nodiscard]] static QVariantList targetOptions();
    [[nodiscard]] static QVariantList creationPolicyOptions();
    [[nodiscard]] static QVariantList deleteBranchOptions();
    [[nodiscard]] static QVariantList pagesSourceOptions();

    [[nodiscard]] QString setId() const;
    void setSetId(const QString &id);
    void setPresetId(const QUuid &id);

    // The preset as the binding reads it.
    [[nodiscard]] SecretSet preset() const;
    [[nodiscard]] bool exists() const;
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString name() const { return preset().name; }
    void setName(const QString &name);
    [[nodiscard]] QString repositoriesValue() const;
    [[nodiscard]] QAbstractItemModel *repositoryRows() { return &m_repositoryRows; }
    [[nodiscard]] const RepositoryRowsModel &repositoryRowsModel() const { return m_repositoryRows; }
    // Index into allSecretTargets.
    [[nodiscard]] int target() const;
    void setTarget(int index);
    [[nodiscard]] bool isEnvironment() const;
    [[nodiscard]] QString environment() const { return preset().environment; }
    void setEnvironment(const QString &environment);
    [[nodiscard]] bool isOrganization() const;
    [[nodiscard]] QString organization() const;
    void setOrganization(const QString &login);
    // The user's organizations and the preset's own choice.
    [[nodiscard]] QStringList organizationOptions() const;
    // Index into allOrganizationSecretKinds.
    [[nodiscard]] int organizationKind() const;
    void setOrganizationKind(int index);
    [[nodiscard]] static QVariantList organizationKindOptions();
    [[nodiscard]] bool onlyPresetRepositories() const;
    void setOnlyPresetRepositories(bool on);
    // Exact mode, read for the confirmation: who loses access. The action
    // waits while it runs; once it failed, it applies without removing anyone.
    enum class AccessCheck { none, checking, done, failed };
    [[nodiscard]] AccessCheck accessCheck() const { return m_accessCheck; }
    // Per OrganizationItem::key(), once done.
    [[nodiscard]] const QHash<QString, QList<Repository>> &losingAccess() const { return m_losingAccess; }
    [[nodiscard]] QString destinationFooter() const;
    [[nodiscard]] QString secretsHeader() const;
    [[nodiscard]] int secretCount() const { return int(m_preset.secrets.size()); }
    [[nodiscard]] QAbstractItemModel *secretRows() { return &m_secretRows; }
    [[nodiscard]] const SecretRowsModel &secretRowsModel() const { return m_secretRows; }
    [[nodiscard]] QAbstractItemModel *formRows() { return &m_formRows; }
    [[nodiscard]] QString variablesHeader() const;
    [[nodiscard]] int variableCount() const { return int(m_preset.variables.size()); }
    [[nodiscard]] bool variablesEnabled() const;
    [[nodiscard]] QString variablesFooter() const;
    [[nodiscard]] QAbstractItemModel *variableRows() { return &m_variableRows; }
    [[nodiscard]] const SecretRowsModel &variableRowsModel() const { return m_variableRows; }
    [[nodiscard]] bool isEditingVariable() const { return m_editingVariable.has_value(); }

    [[nodiscard]] bool pullRequestsEnabled() const;
    // On: the default settings, whatever was there before; off: forgotten.
    void setPullRequestsEnabled(bool enabled);
    // Index into allPullRequestCreationPolicies, -1 when none is stored.
    [[nodiscard]] int creationPolicy() const;
    void setCreationPolicy(int index);
    [[nodiscard]] bool allowMergeCommit() const;
    void setAllowMergeCommit(bool allow);
    [[nodiscard]] bool allowSquashMerge() const;
    void setAllowSquashMerge(bool allow);
    [[nodiscard]] bool allowRebaseMerge() const;
    void setAllowRebaseMerge(bool allow);
    // 0: leave as is, 1: on, 2: off.
    [[nodiscard]] int deleteBranchOnMerge() const;
    void setDeleteBranchOnMerge(int index);
    [[nodiscard]] QString pullRequestsFooter() const;
    [[nodiscard]] bool pullRequestsFooterIsError() const;

    // 0: no Pages settings, 1: from a branch, 2: with a workflow.
    [[nodiscard]] int pagesSource() const;
    void setPagesSource(int index);
    [[nodiscard]] bool showPagesBranch() const;
    [[nodiscard]] QString pagesBranch() const;
    void setPagesBranch(const QString &branch);
    // 0: "/", 1: "/docs", -1: anything else.
    [[nodiscard]] int pagesFolder() const;
    void setPagesFolder(int index);
    [[nodiscard]] QString pagesFooter() const;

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
    [[nodiscard]] QString valuesStorageNote() const;
    [[nodiscard]] bool showProblems() const { return m_showProblems; }
    void setShowProblems(bool shown);
    [[nodiscard]] QString problemsMessage() const;
    [[nodiscard]] bool showImport() const { return m_showImport; }
    void setShowImport(bool shown);
    [[nodiscard]] bool isEditingSecret() const { return m_editing.has_value(); }
    [[nodiscard]] const std::optional<SecretItem> &editing() const { return m_editing; }

    // Opens the secret editor for a new, empty secret not yet in the list.
    Q_INVOKABLE void addSecret();
    Q_INVOKABLE void editSecret(const QString &secretId);
    Q_INVOKABLE void closeSecretEditor();
    Q_INVOKABLE void removeSecret(const QString &secretId);
    // The variable editor, as the secret editor is; not while variables are disabled.
    Q_INVOKABLE void addVariable();
    Q_INVOKABLE void editVariable(const QString &variableId);
    Q_INVOKABLE void closeVariableEditor();
    Q_INVOKABLE void removeVariable(const QString &variableId);
    Q_INVOKABLE void prepareVariableEditor(talvora::VariableEditorViewModel *editor);
    void saveVariable(const VariableItem &item);
    void importVariables(const QList<SecretItem> &items);

    // Removes every entry with exactly this name.
    Q_INVOKABLE void removeRepository(const QString &fullName);
    Q_INVOKABLE void duplicate();
    // Pushes the repository selection of this preset.
    Q_INVOKABLE void openRepositories();
    // Opens "Estado en GitHub" for this preset.
    Q_INVOKABLE void checkOnGitHub();
    [[nodiscard]] bool canCheckOnGitHub() const;
    // The apply button: shows the confirmation while the preset may be applied.
    Q_INVOKABLE void requestApply();
    // "Aplicar" in the confirmation: starts the run, which goes on by itself.
    // Ignored while the exact-mode check runs; after it failed, the run
    // removes nobody.
    Q_INVOKABLE void confirmApply();

    // Hands the open secret to a secret editor sheet; its save writes back here.
    Q_INVOKABLE void prepareSecretEditor(talvora::SecretEditorViewModel *editor);
    // Lets an import sheet merge its items into this preset.
    Q_INVOKABLE void prepareImport(talvora::ImportEnvViewModel *importer);

    void saveSecret(const SecretItem &item);
    void importSecrets(const QList<SecretItem> &items);

Q_SIGNALS:
    void setIdChanged();
    void presetChanged();
    void statusChanged();
    void canApplyChanged();
    void confirmSendChanged();
    // The preset, the API quota or the quota's reset.
    void confirmMessageChanged();
    void showProblemsChanged();
    void showImportChanged();
    void editingChanged();
    void editingVariableChanged();
    void organizationOptionsChanged();

protected:
    void attach() override;

private:
    void refresh();
    void refreshCatalogue();
    void loadOrganizations();
    // The confirmation's sentence about exact mode; empty otherwise.
    [[nodiscard]] QString organizationConfirmText() const;
    void readLosingAccess();
    void editOrganization(const std::function<void(OrganizationDestination &)> &change);
    // Changes the preset through the binding; dropped when it is gone.
    void edit(const std::function<void(SecretSet &)> &change);

    QUuid m_id;
    SecretSet m_preset; // last read through the binding
    QStringList m_problems;
    QHash<QString, bool> m_privateByName;
    SecretRowsModel m_secretRows;
    SecretRowsModel m_variableRows;
    RepositoryRowsModel m_repositoryRows;
    ConcatenatedListModel m_formRows;
    QTimer m_clockTimer;
    bool m_confirmSend = false;
    bool m_showProblems = false;
    bool m_showImport = false;
    std::optional<SecretItem> m_editing;
    std::optional<VariableItem> m_editingVariable;
    bool m_canApply = false;
    QStringList m_organizations;
    bool m_organizationsRequested = false;
    QHash<QString, QList<Repository>> m_losingAccess;
    // Items the switch cannot narrow (visible to all or to private
    // repositories): "NAME: es visible para …".
    QStringList m_unaffectedByExactMode;
    AccessCheck m_accessCheck = AccessCheck::none;
    QString m_accessCheckError;
    int m_losingAccessRead = 0; // only the latest read lands
};

} // namespace talvora
