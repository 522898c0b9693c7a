#pragma once

#include "app/enginesources.h"
#include "app/plan.h"
#include "app/ratelimitpause.h"
#include "app/runner.h"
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

struct PreviewCounts
{
    int repositories = 0;
    int willCreate = 0; // secrets, the organization's included
    int willUpdate = 0; // secrets present on GitHub, changed outside included
    int changedOutside = 0;
    int errors = 0; // repositories
    int variablesToCreate = 0; // variables, the organization's included
    int variablesToChange = 0; // variables whose value (or who reads it) changes
    // Repositories read as giving their workflows a write token, and as
    // without Dependabot alerts (only where the preset sets that switch).
    int writeToken = 0;
    int withoutDependabotAlerts = 0;
    // Lines of settings, Pages, environments and security switches read, and
    // of those the ones applying would write (create or change).
    int settingLines = 0;
    int settingsToChange = 0;

    friend bool operator==(const PreviewCounts &, const PreviewCounts &) = default;
};

// A preset read against GitHub. It keeps what it was read against without
// the preset's values: the destination, and a fingerprint of what the read
// depends on.
struct PresetPreview
{
    QUuid setID;
    quint64 readHash = 0; // PreviewEngine::readHash of the preset
    QString presetName; // as shown
    SecretTarget target = SecretTarget::actions;
    QString environment; // trimmed
    QDateTime startedAt; // UTC
    bool reading = false;
    // A run has written to its repositories since it was read.
    bool stale = false;
    QList<RepositoryPreview> repositories;

    friend bool operator==(const PresetPreview &, const PresetPreview &) = default;
};

// Reads what a preset would change ("Estado en GitHub"): each repository of
// the preset, on the runner's lanes, through each section the preset uses
// (sections.h), and an organization preset's element. The lanes wait out
// the connection's rate-limit pause, with the runs. Owned by AppState; one
// preview at a time, the latest.
class PreviewEngine final : public QObject
{
    Q_OBJECT

public:
    static constexpr int maxConcurrentRepositories = runLaneCount;
    // How long a preview may stand in for GitHub in the apply confirmation.
    static constexpr std::chrono::minutes freshFor{10};
    PreviewEngine(ConnectionSource &connection, PresetStore &presets);
    ~PreviewEngine() override;

    void setWaitClock(std::shared_ptr<WaitClock> clock);

    // Reads the preset against GitHub, replacing the previous preview; a read
    // of another preset still running is dropped. Returns when done; never
    // throws. Nothing happens without a client or such a preset; a preset
    // with problems (readProblems, secretnames.h) is refused, without a request, and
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

Q_SIGNALS:
    // Repository `index` of the preview changed in place; previewChanged follows.
    void repositoryChanged(qsizetype index);
    void previewChanged();
    void resumesAtChanged();

private:
    struct Run;

    // Reads one repository (or the organization element) into the preview.
    static QCoro::Task<> readOne(std::shared_ptr<Run> run, QString repository);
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
    std::unique_ptr<RunGate> m_gate;
};

} // namespace talvora
