#pragma once

#include "app/enginesources.h"
#include "app/ratelimitpause.h"
#include "app/waitclock.h"
#include "github/githubclient.h"
#include "model/records.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace talvora {

// One line of a repository in a preview: what applying the preset would do
// to one thing GitHub holds. Names, dates, settings and variables (readable
// by design), never a secret's value.
struct PreviewLine
{
    // organizationSecret: `current` and `wanted` say who may read it now and after.
    // organizationPrecedence: the repository has its own secret of that name.
    // organizationVariable: `current` and `wanted` are its value, as a
    // variable's; `currentAccess` and `wantedAccess` who may read it.
    enum class Kind {
        secret,
        pullRequestSetting,
        pagesSetting,
        variable,
        organizationSecret,
        organizationPrecedence,
        organizationVariable,
    };
    enum class State {
        willCreate, // absent on GitHub
        willUpdate, // present, last changed before the preset's last run
        changedOutside, // present, changed after the preset's last run
        notInPreset, // on GitHub only; never touched
        unchanged, // a setting that already has the preset's value
        willChange, // a setting whose value differs: current → wanted
    };

    Kind kind = Kind::secret;
    QString name;
    State state = State::willCreate;
    std::optional<QDateTime> updatedAt; // GitHub's updated_at, for secrets
    QString current; // settings and variables: the value on GitHub, as shown
    QString wanted; // settings and variables: the preset's value, as shown
    QString currentAccess = {}; // organizationVariable: who reads it now, only when that changes
    QString wantedAccess = {}; // organizationVariable: who reads it after, "visible para N repositorios (+A, −Q)"

    friend bool operator==(const PreviewLine &, const PreviewLine &) = default;
};

struct RepositoryPreview
{
    enum class Status { pending, reading, done };

    QString repository;
    Status status = Status::pending;
    std::optional<QString> error; // could not be read: the user-facing text
    std::optional<QString> notice; // read, with something to know first (a missing environment)
    QList<PreviewLine> lines;

    friend bool operator==(const RepositoryPreview &, const RepositoryPreview &) = default;
};

struct PreviewCounts
{
    int repositories = 0;
    int willCreate = 0; // secrets, the organization's included
    int willUpdate = 0; // secrets present on GitHub, changed outside included
    int changedOutside = 0;
    int errors = 0; // repositories
    int variablesToCreate = 0; // variables, the organization's included
    int variablesToChange = 0; // variables whose value (or who reads it) changes

    friend bool operator==(const PreviewCounts &, const PreviewCounts &) = default;
};

// A preset read against GitHub. It keeps what it was read against without
// the preset's values: the destination, and a fingerprint of what the read
// depends on.
struct PresetPreview
{
    QUuid setID;
    quint64 readHash = 0; // PreviewEngine::readHash of the preset
    QString setName; // as shown
    SecretTarget target = SecretTarget::actions;
    QString environment; // trimmed
    QDateTime startedAt; // UTC
    bool reading = false;
    // A run has written to its repositories since it was read.
    bool stale = false;
    QList<RepositoryPreview> repositories;

    friend bool operator==(const PresetPreview &, const PresetPreview &) = default;
};

// Reads what a preset would change: for each repository of the preset, four
// at a time, its destination's secret names and dates and, when the preset
// applies them, its pull-request settings and Pages site. The lanes wait out
// the connection's rate-limit pause, with the runs. Owned by AppState; one
// preview at a time, the latest.
class PreviewEngine final : public QObject
{
    Q_OBJECT

public:
    static constexpr int maxConcurrentRepositories = 4;
    // How long a preview may stand in for GitHub in the apply confirmation.
    static constexpr std::chrono::minutes freshFor{10};
    // Clock differences between the device and GitHub.
    static constexpr std::chrono::seconds clockMargin{60};

    static inline const QString precedenceText =
            QStringLiteral("El secreto del repositorio tiene prioridad sobre el de la organización.");
    static inline const QString missingEnvironmentText = QStringLiteral("El entorno no existe: se creará al aplicar.");

    PreviewEngine(ConnectionSource &connection, PresetStore &presets);
    ~PreviewEngine() override;

    void setWaitClock(std::shared_ptr<WaitClock> clock);

    // Reads the preset against GitHub, replacing the previous preview; a read
    // of another preset still running is dropped. Returns when done; never
    // throws. Nothing happens without a client or such a preset; a preset
    // with problems (secretnames.h) is refused, without a request, and
    // leaves no preview.
    QCoro::Task<> start(QUuid setID);
    // Forgets the preview (the connection changed).
    void clear();

    [[nodiscard]] const std::optional<PresetPreview> &preview() const noexcept { return m_preview; }
    [[nodiscard]] bool isReading() const noexcept { return m_preview && m_preview->reading; }
    // When the read waits for GitHub's rate limit: when it sends again.
    [[nodiscard]] const std::optional<QDateTime> &resumesAt() const noexcept { return m_resumesAt; }

    [[nodiscard]] static PreviewCounts counts(const PresetPreview &preview);
    // The counts of the preview of `preset` when it can stand in for GitHub:
    // read completely, without errors, less than freshFor ago, with no run
    // on its repositories and no change of the preset since.
    [[nodiscard]] std::optional<PreviewCounts> confirmationCounts(const SecretSet &preset) const;
    // What a read of `preset` depends on: everything but its secrets' values
    // (never read), its name and what its runs keep.
    [[nodiscard]] static quint64 readHash(const SecretSet &preset);
    // A run has started or ended on `elements` (repositories, organization
    // elements): a preview of any of them no longer stands for GitHub.
    void noteRun(const QStringList &elements);

    // The lines for one repository from what was read.
    [[nodiscard]] static QList<PreviewLine> secretLines(const SecretSet &preset, const QString &repository,
                                                        const QList<SecretMetadata> &existing);
    // Variables are compared by value: unchanged, willChange or willCreate.
    [[nodiscard]] static QList<PreviewLine> variableLines(const SecretSet &preset,
                                                          const QList<VariableEntry> &existing);
    [[nodiscard]] static QList<PreviewLine> settingsLines(const RepositorySettings &wanted,
                                                          const RepositoryDetails &current);
    [[nodiscard]] static QList<PreviewLine>
    pagesLines(const PagesSettings &wanted, const std::optional<PagesSettings> &current, const QString &defaultBranch);

Q_SIGNALS:
    // Repository `index` of the preview changed in place; previewChanged follows.
    void repositoryChanged(qsizetype index);
    void previewChanged();
    void resumesAtChanged();

private:
    struct Run;

    static QCoro::Task<> runLane(std::shared_ptr<Run> run);
    static QCoro::Task<RepositoryPreview> readRepository(GitHubClient client, SecretSet preset, QString repository);
    // The organization's element of an organization preset.
    static QCoro::Task<RepositoryPreview> readOrganization(GitHubClient client, SecretSet preset,
                                                           QList<Repository> catalogue);
    void setRepository(const RepositoryPreview &result);
    void closeGate();
    void setResumesAt(const std::optional<QDateTime> &when);

    ConnectionSource &m_connection;
    PresetStore &m_presets;
    std::shared_ptr<WaitClock> m_clock;
    std::optional<PresetPreview> m_preview;
    std::optional<QDateTime> m_resumesAt;
    quint64 m_generation = 0;
    // The gate of the read under way.
    std::shared_ptr<RateLimitPause> m_gate;
};

} // namespace talvora
