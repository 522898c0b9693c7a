/*
 * Holds the state behind the pull and empty-commit screens, on a common base that loads the branch
 * list. The repository and default branch are set first, then reload() fetches the branches and
 * passes control to branchesLoaded(), where each derived model settles its selection. pull() or
 * create() acts on that selection and leaves either a result or an error, which the properties
 * expose as plain strings and flags. The methods returning a QCoro::Task do the same work as their
 * invokable counterparts, for callers that want to await the end.
 */
#pragma once

#include "ui/viewmodel.h"

#include "github/githubrecords.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace talvora {

// What the pull and empty-commit screens share: one repository, its branch
// list with its load, and the overlay over the form.
class BranchToolViewModel : public talvora::ViewModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString repository READ repository WRITE setRepository NOTIFY repositoryChanged)
    Q_PROPERTY(QString defaultBranch READ defaultBranch WRITE setDefaultBranch NOTIFY repositoryChanged)
    Q_PROPERTY(QStringList branches READ branches NOTIFY branchesChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY loadStateChanged)
    Q_PROPERTY(QString loadError READ loadErrorText NOTIFY loadStateChanged)
    Q_PROPERTY(bool hasLoadError READ hasLoadError NOTIFY loadStateChanged)
    Q_PROPERTY(Overlay overlay READ overlay NOTIFY loadStateChanged)
public:
    // LoadingOverlay and EmptyOverlay occur only while the branch list is empty.
    enum Overlay { NoOverlay, LoadingOverlay, EmptyOverlay };
    Q_ENUM(Overlay)

    using ViewModel::ViewModel;

    [[nodiscard]] const QString &repository() const { return m_repository; }
    // Announces the new name but starts no load; reload() has to follow.
    void setRepository(const QString &repository);
    [[nodiscard]] const QString &defaultBranch() const { return m_defaultBranch; }
    // Read when a list has loaded and a selection must be replaced, so it should be set before
    // reload(). By itself it does not move the selection.
    void setDefaultBranch(const QString &branch);
    [[nodiscard]] const QStringList &branches() const { return m_branches; }
    [[nodiscard]] bool isLoading() const { return m_isLoading; }
    [[nodiscard]] const std::optional<QString> &loadError() const { return m_loadError; }
    // The property is a plain string, so no error reads as empty text; hasLoadError() tells
    // whether there is one.
    [[nodiscard]] QString loadErrorText() const { return m_loadError.value_or(QString()); }
    [[nodiscard]] bool hasLoadError() const { return m_loadError.has_value(); }
    [[nodiscard]] Overlay overlay() const;

    // When the screen is shown, pull-to-refresh, "Reintentar".
    Q_INVOKABLE void reload();
    // Ends at once, with no state changed, when makeClient() gives no client.
    QCoro::Task<> loadBranches();

Q_SIGNALS:
    // Stands for the default branch too.
    void repositoryChanged();
    void branchesChanged();
    // Also announces the overlay, which depends on the branch list as well; a load therefore emits
    // this after storing the new list.
    void loadStateChanged();

protected:
    // Brings the selections in line with a freshly loaded list.
    virtual void branchesLoaded() { }
    [[nodiscard]] static QString textOrEmpty(const std::optional<QString> &text) { return text.value_or(QString()); }
    // The commit's first 7 characters.
    [[nodiscard]] static QString shortSHA(const QString &sha) { return sha.left(7); }

private:
    QString m_repository;
    QString m_defaultBranch;
    QStringList m_branches;
    bool m_isLoading = false;
    // Set by a failed load and cleared when the next one starts.
    std::optional<QString> m_loadError;
};

// "Pull": merges one branch into another on the server.
class BranchPullViewModel : public talvora::BranchToolViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY selectionChanged)
    Q_PROPERTY(QString target READ target WRITE setTarget NOTIFY selectionChanged)
    Q_PROPERTY(QStringList targets READ targets NOTIFY selectionChanged)
    Q_PROPERTY(QString selectionFooter READ selectionFooter NOTIFY selectionChanged)
    Q_PROPERTY(bool isPulling READ isPulling NOTIFY actionChanged)
    Q_PROPERTY(bool canPull READ canPull NOTIFY actionChanged)
    Q_PROPERTY(QString pullError READ pullErrorText NOTIFY actionChanged)
    // "none", "upToDate" or "merged".
    Q_PROPERTY(QString resultKind READ resultKind NOTIFY actionChanged)
    Q_PROPERTY(QString resultText READ resultText NOTIFY actionChanged)
    Q_PROPERTY(QString resultURL READ resultURL NOTIFY actionChanged)
public:
    explicit BranchPullViewModel(QObject *parent = nullptr);

    [[nodiscard]] const QString &source() const { return m_source; }
    // May move the target too, when the new source equals it or the target is no longer a
    // candidate. A real change drops the last outcome.
    void setSource(const QString &source);
    [[nodiscard]] const QString &target() const { return m_target; }
    // Stores the name as given: a target equal to the source is accepted here and refused by
    // canPull().
    void setTarget(const QString &target);
    // The branches without the source, built anew on each call.
    [[nodiscard]] QStringList targets() const;
    [[nodiscard]] QString selectionFooter() const;

    [[nodiscard]] bool isPulling() const { return m_isPulling; }
    // True with two different, non-empty names and no pull under way. runPull() tests it again, so
    // calling pull() at another time does nothing.
    [[nodiscard]] bool canPull() const;
    [[nodiscard]] const std::optional<QString> &pullError() const { return m_pullError; }
    [[nodiscard]] QString pullErrorText() const { return textOrEmpty(m_pullError); }
    [[nodiscard]] const std::optional<BranchMergeResult> &result() const { return m_result; }
    [[nodiscard]] QString resultKind() const;
    [[nodiscard]] QString resultText() const;
    [[nodiscard]] QString resultURL() const;

    // "Hacer pull".
    Q_INVOKABLE void pull();
    Q_INVOKABLE void openResult();
    // Sends the source and target as they are at the call; later changes to the selection do not
    // affect it.
    QCoro::Task<> runPull();

Q_SIGNALS:
    // Leads to actionChanged as well, through a connection made in the constructor.
    void selectionChanged();
    void actionChanged();

protected:
    void branchesLoaded() override;

private:
    void clearOutcome();

    QString m_source;
    QString m_target;
    bool m_isPulling = false;
    // At most one of the error and the result is set, and starting a pull or changing the
    // selection clears both.
    std::optional<QString> m_pullError;
    std::optional<BranchMergeResult> m_result;
    // The pair the result belongs to.
    QString m_resultSource;
    QString m_resultTarget;
};

// "Commit vacío": an empty commit on top of a branch, to re-run its workflows.
class EmptyCommitViewModel : public talvora::BranchToolViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString branch READ branch WRITE setBranch NOTIFY selectionChanged)
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY messageChanged)
    Q_PROPERTY(bool isCreating READ isCreating NOTIFY actionChanged)
    Q_PROPERTY(bool canCreate READ canCreate NOTIFY actionChanged)
    Q_PROPERTY(QString createError READ createErrorText NOTIFY actionChanged)
    Q_PROPERTY(bool hasCreated READ hasCreated NOTIFY actionChanged)
    Q_PROPERTY(QString createdText READ createdText NOTIFY actionChanged)
    Q_PROPERTY(QString createdURL READ createdURL NOTIFY actionChanged)
public:
    // The message the screen starts with, so that a commit can be created without typing one.
    static inline const QString defaultMessage = QStringLiteral("Empty commit");

    explicit EmptyCommitViewModel(QObject *parent = nullptr);

    [[nodiscard]] const QString &branch() const { return m_branch; }
    void setBranch(const QString &branch);
    [[nodiscard]] const QString &message() const { return m_message; }
    // Keeps the text as typed; trimming happens when it is tested and when it is sent.
    void setMessage(const QString &message);

    [[nodiscard]] bool isCreating() const { return m_isCreating; }
    // Needs a branch, a message that is not blank, and no creation under way.
    [[nodiscard]] bool canCreate() const;
    [[nodiscard]] const std::optional<QString> &createError() const { return m_createError; }
    [[nodiscard]] QString createErrorText() const { return textOrEmpty(m_createError); }
    [[nodiscard]] const std::optional<CreatedCommit> &created() const { return m_created; }
    [[nodiscard]] bool hasCreated() const { return m_created.has_value(); }
    [[nodiscard]] QString createdText() const;
    [[nodiscard]] QString createdURL() const;

    // "Crear commit vacío".
    Q_INVOKABLE void create();
    // Does nothing without a created commit that has a link.
    Q_INVOKABLE void openCreated();
    // Clears the former commit and error before sending, so neither is shown beside the progress
    // of the new one.
    QCoro::Task<> runCreate();

Q_SIGNALS:
    void selectionChanged();
    void messageChanged();
    // Follows each change of selection or message too, as canCreate depends on them.
    void actionChanged();

protected:
    void branchesLoaded() override;

private:
    QString m_branch;
    QString m_message = defaultMessage;
    bool m_isCreating = false;
    std::optional<QString> m_createError;
    // Read together with m_createdBranch, not m_branch, and reset when another branch is chosen.
    std::optional<CreatedCommit> m_created;
    QString m_createdBranch; // where the shown commit went
};

} // namespace talvora
