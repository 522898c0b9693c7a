#pragma once

#include "ui/viewmodel.h"

#include "ui/components/repositorypanels.h"

#include "model/records.h"
#include "ui/upload/uploadstatus.h"

#include <QAbstractListModel>
#include <QTimer>

#include <chrono>

namespace talvora {

// A row of the progress sheet: a repository's header, its error, or one of its lines.
struct UploadRow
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

    [[nodiscard]] std::pair<int, QUuid> key() const { return {int(kind), line}; }
    friend bool operator==(const UploadRow &, const UploadRow &) = default;
};

// The progress sheet as one flat list, so the view creates only the rows on
// screen however many repositories and secrets a run has: per repository a
// header row, then either its error row or one row per line. A change of one
// line is one dataChanged of that line's row (and of its header when the
// repository's state follows).
class UploadRowsModel : public RepositoryPanelsModel<UploadRow>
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

    using Row = UploadRow;
    using RepositoryPanelsModel::RepositoryPanelsModel;

    // The whole run: a new one, or a retry.
    void setUploads(const QList<RepositoryUpload> &uploads);
    // Repository `index` of the run changed in place.
    void setUpload(qsizetype index, const RepositoryUpload &upload);
    // A repository joins the run at `index`, or leaves it.
    void insertUpload(qsizetype index, const RepositoryUpload &upload);
    void removeUpload(qsizetype index);
    // The lines belong to a removal run (their running word differs).
    void setRemoval(bool removal);

    // A repository's panel: its header, then its error or its lines.
    [[nodiscard]] static QList<Row> panelRows(const RepositoryUpload &upload);

    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

protected:
    [[nodiscard]] QVariant rowData(const Row &row, int role) const override;

private:
    // Adds (sign 1) or takes away (-1) the lines of `rows` from the kinds' counts.
    void countKinds(const QList<Row> &rows, int sign);
    void kindsCounted();
    // The name a line shows: with its kind in a removal run holding both secrets and variables.
    [[nodiscard]] QString lineName(const Row &row) const;

    bool m_removal = false;
    qsizetype m_secretLines = 0;
    qsizetype m_variableLines = 0;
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
    Q_PROPERTY(QString presetName READ presetName NOTIFY runChanged)
    Q_PROPERTY(QString destination READ destination NOTIFY runChanged)
    Q_PROPERTY(int progressValue READ progressValue NOTIFY runChanged)
    Q_PROPERTY(int progressTotal READ progressTotal NOTIFY runChanged)
    Q_PROPERTY(QString summaryText READ summaryText NOTIFY runChanged)
    Q_PROPERTY(bool showRetry READ showRetry NOTIFY runChanged)
    Q_PROPERTY(QString retryTitle READ retryTitle NOTIFY runChanged)
    Q_PROPERTY(QAbstractItemModel *rows READ rows CONSTANT)
    // "Comprobar en GitHub" once the run has ended and its preset still exists.
    Q_PROPERTY(bool canCheckOnGitHub READ canCheckOnGitHub NOTIFY runChanged)
    // "Historial" once the run has ended.
    Q_PROPERTY(bool canOpenHistory READ canOpenHistory NOTIFY runChanged)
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
        int unchanged = 0; // unchanged or kept on by GitHub
        int unavailable = 0;

        Counts &operator+=(const Counts &other);
        Counts &operator-=(const Counts &other);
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
    [[nodiscard]] QString presetName() const;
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
    [[nodiscard]] bool canOpenHistory() const;
    // Closes the sheet and opens "Historial" on the run just ended.
    Q_INVOKABLE void openHistory();

    [[nodiscard]] static Counts counts(const RepositoryUpload &upload);
    [[nodiscard]] static Counts counts(const QList<RepositoryUpload> &uploads);
    // "1 repositorio", otherwise the number and " repositorios".
    [[nodiscard]] static QString repositoryCountText(qsizetype count);
    [[nodiscard]] static QString summaryText(const QList<RepositoryUpload> &uploads, bool isUploading);
    [[nodiscard]] static QString summaryText(const Counts &counts, qsizetype repositories, bool isUploading);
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
    // One repository changed: its panel and its share of the counts, then
    // uploadsChanged follows and finds nothing more to do.
    void followUpload(qsizetype index);
    void followUploads();
    // The counts of every repository, from scratch.
    void countAll();
    void followUploading();
    void followResumesAt();
    void followRunKind();

    UploadRowsModel m_rows;
    QTimer m_pauseTicker; // the countdown moves once a second
    bool m_active = false;
    bool m_wasUploading = false;
    // Kept per repository so one repository's change costs that repository.
    QList<Counts> m_repositoryCounts;
    QList<bool> m_repositoryFailed;
    Counts m_counts;
    qsizetype m_failedRepositories = 0;
    bool m_changeHandled = false; // by uploadChanged, for the uploadsChanged that follows
};

} // namespace talvora
