#pragma once

#include "ui/viewmodel.h"

#include "ui/components/listsync.h"

#include "model/records.h"
#include "ui/upload/uploadstatus.h"

#include <QAbstractListModel>
#include <QTimer>

#include <chrono>

namespace talvora {

// The progress sheet as one flat list, so the view creates only the rows on
// screen however many repositories and secrets a run has: per repository a
// header row, then either its error row or one row per line. A change of one
// line is one dataChanged of that line's row.
class UploadRowsModel : public SyncedListModel
{
    Q_OBJECT
public:
    enum Role {
        KindRole = Qt::UserRole + 1, // "repository", "error" or "line"
        RepositoryRole,
        StatusRole, // UploadStatus::Kind; for a header the repository's (Running, Failed or Done)
        SymbolRole,
        ColorRoleRole, // a Theme colour role
        NameRole, // lines
        MessageRole, // failed lines
        StatusWordRole, // lines
        ErrorRole, // the error row
        FirstRole, // first row of its repository's panel
        LastRole, // last row of its repository's panel
        DetailRole, // under a finished line
    };

    struct Row
    {
        enum class Kind { repository, error, line };
        Kind kind = Kind::line;
        QString repository;
        QUuid line;
        UploadStatus::Kind status = UploadStatus::Pending;
        QString name;
        QString message; // a failed line's message, or the repository's error
        bool first = false;
        bool last = false;
        UploadResult::Item item = UploadResult::Item::step; // lines
        QString detail; // a finished line's, e.g. who may read an organization secret

        friend bool operator==(const Row &, const Row &) = default;
    };

    using SyncedListModel::SyncedListModel;

    void setUploads(const QList<RepositoryUpload> &uploads);
    // The lines belong to a removal run (their running word differs).
    void setRemoval(bool removal);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

private:
    // The name a line shows: with its kind in a removal run holding both secrets and variables.
    [[nodiscard]] QString lineName(const Row &row) const;

    QList<Row> m_rows;
    bool m_removal = false;
    bool m_mixedKinds = false; // lines of both secrets and variables
};

// The apply progress sheet: everything derived from the run in AppState.
class UploadViewModel : public talvora::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(QString title READ title NOTIFY runChanged)
    Q_PROPERTY(bool isUploading READ isUploading NOTIFY runChanged)
    // Closable once the run has ended, and while it waits for GitHub.
    Q_PROPERTY(bool canClose READ canClose NOTIFY runChanged)
    // "Detener": while a run is active and not already stopping.
    Q_PROPERTY(bool canStop READ canStop NOTIFY runChanged)
    Q_PROPERTY(Outcome outcome READ outcome NOTIFY runChanged)
    Q_PROPERTY(QString outcomeSymbol READ outcomeSymbol NOTIFY runChanged)
    Q_PROPERTY(QString setName READ setName NOTIFY runChanged)
    Q_PROPERTY(QString destination READ destination NOTIFY runChanged)
    Q_PROPERTY(int progressValue READ progressValue NOTIFY runChanged)
    Q_PROPERTY(int progressTotal READ progressTotal NOTIFY runChanged)
    Q_PROPERTY(QString summaryText READ summaryText NOTIFY runChanged)
    Q_PROPERTY(bool showRetry READ showRetry NOTIFY runChanged)
    Q_PROPERTY(QString retryTitle READ retryTitle NOTIFY runChanged)
    Q_PROPERTY(QAbstractItemModel *rows READ rows CONSTANT)
    // "Comprobar en GitHub" once the run has ended and its preset still exists.
    Q_PROPERTY(bool canCheckOnGitHub READ canCheckOnGitHub NOTIFY runChanged)
    // The banner while the run waits for GitHub's rate limit; empty otherwise.
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY pauseChanged)
    Q_PROPERTY(QString pauseText READ pauseText NOTIFY pauseChanged)
    // The run removes from the repositories instead of applying to them.
    Q_PROPERTY(bool isRemoval READ isRemoval NOTIFY runChanged)
public:
    enum Outcome { Running, Failures, Success };
    Q_ENUM(Outcome)

    // Line counts over every line of every repository.
    struct Counts
    {
        int total = 0;
        int finished = 0;
        int created = 0;
        int updated = 0;
        int failed = 0;
        int removed = 0;
        int absent = 0;
    };

    explicit UploadViewModel(QObject *parent = nullptr);

    // While the sheet is shown; the end of a run then plays a haptic signal.
    [[nodiscard]] bool active() const { return m_active; }
    void setActive(bool active);

    [[nodiscard]] QString title() const;
    [[nodiscard]] bool isRemoval() const;
    [[nodiscard]] bool isUploading() const;
    [[nodiscard]] bool canClose() const { return !isUploading() || isPaused(); }
    [[nodiscard]] bool canStop() const;
    [[nodiscard]] Outcome outcome() const;
    [[nodiscard]] QString outcomeSymbol() const;
    [[nodiscard]] QString setName() const;
    [[nodiscard]] QString destination() const;
    [[nodiscard]] int progressValue() const;
    [[nodiscard]] int progressTotal() const;
    [[nodiscard]] QString summaryText() const;
    [[nodiscard]] bool showRetry() const;
    [[nodiscard]] QString retryTitle() const;
    [[nodiscard]] QAbstractItemModel *rows() { return &m_rows; }
    [[nodiscard]] bool isPaused() const;
    [[nodiscard]] QString pauseText() const;

    Q_INVOKABLE void close();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void stop();
    [[nodiscard]] bool canCheckOnGitHub() const;
    // Closes the sheet and opens "Estado en GitHub" for the run's preset.
    Q_INVOKABLE void checkOnGitHub();

    [[nodiscard]] static Counts counts(const QList<RepositoryUpload> &uploads);
    // "1 repositorio", otherwise the number and " repositorios".
    [[nodiscard]] static QString repositoryCountText(qsizetype count);
    [[nodiscard]] static QString summaryText(const QList<RepositoryUpload> &uploads, bool isUploading);
    // "GitHub pidió esperar: se reanuda en M:SS." for the time left, rounded up.
    [[nodiscard]] static QString pauseText(std::chrono::milliseconds left);
    // "M:SS" of the time left, rounded up to the second; 0:00 once past.
    [[nodiscard]] static QString countdownText(std::chrono::milliseconds left);

Q_SIGNALS:
    void activeChanged();
    void runChanged();
    void pauseChanged();

protected:
    void attach() override;

private:
    void uploadsChanged();
    void uploadingChanged();
    void resumesAtChanged();
    void runKindChanged();

    UploadRowsModel m_rows;
    QTimer m_pauseTicker; // the countdown moves once a second
    bool m_active = false;
    bool m_wasUploading = false;
};

} // namespace talvora
