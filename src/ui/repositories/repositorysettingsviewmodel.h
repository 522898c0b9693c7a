#pragma once

#include "ui/viewmodel.h"

#include "github/githubrecords.h"
#include "model/records.h"

#include <QString>
#include <QVariantList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace talvora {

// The settings of one repository, edited directly on GitHub: pull-request
// creation policy, merge methods, deleting merged branches and the Pages
// source. Keeps the values as last read beside the values on screen; saving
// sends only what differs and then reads everything back.
class RepositorySettingsViewModel : public talvora::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString repository READ repository WRITE setRepository NOTIFY repositoryChanged)
    Q_PROPERTY(QString title READ title NOTIFY repositoryChanged)

    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(bool showLoadingOverlay READ showLoadingOverlay NOTIFY changed)
    Q_PROPERTY(FormState formState READ formState NOTIFY changed)
    Q_PROPERTY(QString loadError READ loadErrorText NOTIFY changed)
    Q_PROPERTY(QString defaultBranch READ defaultBranch NOTIFY changed)
    Q_PROPERTY(bool showAdminWarning READ showAdminWarning NOTIFY changed)

    Q_PROPERTY(bool hasCreationPolicy READ hasCreationPolicy NOTIFY changed)
    // The policy's raw value while present, empty otherwise.
    Q_PROPERTY(QString creationPolicy READ creationPolicy WRITE setCreationPolicy NOTIFY changed)
    Q_PROPERTY(QVariantList creationPolicyOptions READ creationPolicyOptions CONSTANT)
    Q_PROPERTY(bool allowMergeCommit READ allowMergeCommit WRITE setAllowMergeCommit NOTIFY changed)
    Q_PROPERTY(bool allowSquashMerge READ allowSquashMerge WRITE setAllowSquashMerge NOTIFY changed)
    Q_PROPERTY(bool allowRebaseMerge READ allowRebaseMerge WRITE setAllowRebaseMerge NOTIFY changed)
    Q_PROPERTY(bool hasDeleteBranchOnMerge READ hasDeleteBranchOnMerge NOTIFY changed)
    Q_PROPERTY(bool deleteBranchOnMerge READ deleteBranchOnMerge WRITE setDeleteBranchOnMerge NOTIFY changed)
    Q_PROPERTY(bool mergeOptionsMissing READ mergeOptionsMissing NOTIFY changed)
    Q_PROPERTY(QString pullRequestFooter READ pullRequestFooter NOTIFY changed)
    Q_PROPERTY(bool pullRequestFooterIsError READ pullRequestFooterIsError NOTIFY changed)

    Q_PROPERTY(QString pagesError READ pagesErrorText NOTIFY changed)
    // "none", "legacy" or "workflow".
    Q_PROPERTY(QString buildType READ buildType NOTIFY changed)
    Q_PROPERTY(QVariantList buildTypeOptions READ buildTypeOptions NOTIFY changed)
    Q_PROPERTY(bool showBranchFields READ showBranchFields NOTIFY changed)
    Q_PROPERTY(QString pagesBranch READ pagesBranch WRITE setPagesBranch NOTIFY changed)
    Q_PROPERTY(QString pagesPath READ pagesPath WRITE setPagesPath NOTIFY changed)
    Q_PROPERTY(QVariantList folderOptions READ folderOptions CONSTANT)
    Q_PROPERTY(QString siteURL READ siteURL NOTIFY changed)
    Q_PROPERTY(QString pagesFooter READ pagesFooter NOTIFY changed)

    Q_PROPERTY(bool isSaving READ isSaving NOTIFY changed)
    Q_PROPERTY(QString saveError READ saveErrorText NOTIFY changed)
    Q_PROPERTY(bool saved READ saved NOTIFY savedChanged)
    Q_PROPERTY(bool isDirty READ isDirty NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    // A reload was asked for while fields are edited: the screen asks first.
    Q_PROPERTY(bool confirmReload READ confirmReload NOTIFY changed)
    // The sheet of "Crear preset desde un repositorio…", on this repository.
    Q_PROPERTY(bool showFromRepository MEMBER m_showFromRepository NOTIFY showFromRepositoryChanged)
public:
    enum FormState { EmptyForm, LoadErrorForm, LoadedForm };
    Q_ENUM(FormState)

    explicit RepositorySettingsViewModel(QObject *parent = nullptr);

    [[nodiscard]] const QString &repository() const { return m_repository; }
    void setRepository(const QString &repository);
    [[nodiscard]] QString title() const { return title(m_repository); }

    [[nodiscard]] bool isLoading() const { return m_isLoading; }
    [[nodiscard]] bool showLoadingOverlay() const { return m_isLoading && !m_details; }
    [[nodiscard]] FormState formState() const;
    [[nodiscard]] const std::optional<QString> &loadError() const { return m_loadError; }
    [[nodiscard]] QString loadErrorText() const { return m_loadError.value_or(QString()); }
    [[nodiscard]] const std::optional<RepositoryDetails> &details() const { return m_details; }
    [[nodiscard]] QString defaultBranch() const { return m_details ? m_details->defaultBranch : QString(); }
    [[nodiscard]] bool showAdminWarning() const;

    [[nodiscard]] const RepositorySettings &original() const { return m_original; }
    [[nodiscard]] const RepositorySettings &edited() const { return m_edited; }
    void setEdited(const RepositorySettings &edited);

    [[nodiscard]] bool hasCreationPolicy() const { return m_edited.pullRequestCreationPolicy.has_value(); }
    [[nodiscard]] QString creationPolicy() const;
    void setCreationPolicy(const QString &policy);
    [[nodiscard]] static QVariantList creationPolicyOptions();
    [[nodiscard]] bool allowMergeCommit() const { return m_edited.allowMergeCommit; }
    void setAllowMergeCommit(bool allow);
    [[nodiscard]] bool allowSquashMerge() const { return m_edited.allowSquashMerge; }
    void setAllowSquashMerge(bool allow);
    [[nodiscard]] bool allowRebaseMerge() const { return m_edited.allowRebaseMerge; }
    void setAllowRebaseMerge(bool allow);
    [[nodiscard]] bool hasDeleteBranchOnMerge() const { return m_edited.deleteBranchOnMerge.has_value(); }
    [[nodiscard]] bool deleteBranchOnMerge() const { return m_edited.deleteBranchOnMerge == true; }
    void setDeleteBranchOnMerge(bool remove);
    [[nodiscard]] bool mergeOptionsMissing() const;
    [[nodiscard]] QString pullRequestFooter() const;
    [[nodiscard]] bool pullRequestFooterIsError() const;

    [[nodiscard]] const std::optional<PagesSettings> &originalPages() const { return m_originalPages; }
    [[nodiscard]] const std::optional<PagesSettings> &pages() const { return m_pages; }
    [[nodiscard]] const std::optional<QString> &pagesError() const { return m_pagesError; }
    [[nodiscard]] QString pagesErrorText() const { return m_pagesError.value_or(QString()); }
    [[nodiscard]] QString buildType() const;
    [[nodiscard]] QVariantList buildTypeOptions() const;
    [[nodiscard]] bool showBranchFields() const;
    [[nodiscard]] QString pagesBranch() const { return m_pages ? m_pages->branch : QString(); }
    void setPagesBranch(const QString &branch);
    [[nodiscard]] QString pagesPath() const { return m_pages ? m_pages->path : QStringLiteral("/"); }
    void setPagesPath(const QString &path);
    [[nodiscard]] static QVariantList folderOptions();
    [[nodiscard]] QString siteURL() const;
    [[nodiscard]] QString pagesFooter() const;

    [[nodiscard]] bool isSaving() const { return m_isSaving; }
    [[nodiscard]] const std::optional<QString> &saveError() const { return m_saveError; }
    [[nodiscard]] QString saveErrorText() const { return m_saveError.value_or(QString()); }
    [[nodiscard]] bool saved() const { return m_saved; }
    [[nodiscard]] bool pagesDirty() const;
    [[nodiscard]] bool isDirty() const;
    [[nodiscard]] bool canSave() const;

    // The choice of the "Origen" picker: absent is "Desactivado".
    void selectBuildType(std::optional<PagesBuildType> type);
    // The same by the option's value ("none", "legacy", "workflow").
    Q_INVOKABLE void selectBuildType(const QString &value);
    Q_INVOKABLE void openSite();

    // Reads GitHub's values now, replacing unsaved edits. A save in flight is
    // never overtaken: the request waits for its end, then goes through refresh().
    Q_INVOKABLE void reload();
    // F5, pull-to-refresh and "Reintentar": waits for a save in flight and asks
    // before throwing unsaved edits away.
    Q_INVOKABLE void refresh();
    // Each time the screen is shown: as refresh().
    Q_INVOKABLE void screenShown();
    // The two answers to the confirmation.
    Q_INVOKABLE void discardAndReload();
    Q_INVOKABLE void keepEditing();
    [[nodiscard]] bool confirmReload() const { return m_confirmReload; }
    [[nodiscard]] bool reloadWaitsForSave() const { return m_reloadAfterSave; }
    // "Guardar".
    Q_INVOKABLE void save();

    QCoro::Task<> loadRepositorySettings();
    QCoro::Task<> saveRepositorySettings();

    // The last non-empty piece of the full name.
    [[nodiscard]] static QString title(const QString &repository);
    [[nodiscard]] static RepositorySettings settingsFromDetails(const RepositoryDetails &details);
    // Before anything was read: no policy, every method allowed, no delete flag.
    [[nodiscard]] static RepositorySettings initialSettings();

Q_SIGNALS:
    void repositoryChanged();
    // Any field of the screen's state; every derived value follows it.
    void changed();
    void savedChanged();
    void showFromRepositoryChanged();

private:
    void setSaved(bool saved);
    // The end of a save: a reload asked for meanwhile goes ahead, through refresh().
    void finishSave(bool readBack);

    QString m_repository;
    bool m_isLoading = false;
    std::optional<QString> m_loadError;
    std::optional<RepositoryDetails> m_details;
    RepositorySettings m_original = initialSettings();
    RepositorySettings m_edited = initialSettings();
    std::optional<PagesSettings> m_originalPages;
    std::optional<PagesSettings> m_pages;
    std::optional<QString> m_pagesError;
    bool m_isSaving = false;
    std::optional<QString> m_saveError;
    bool m_saved = false;
    bool m_confirmReload = false;
    bool m_showFromRepository = false;
    bool m_reloadAfterSave = false;
};

} // namespace talvora
