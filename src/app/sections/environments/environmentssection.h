#pragma once

#include "app/section.h"
#include "github/environmentsapi.h"

#include <functional>

namespace talvora {

// Deployment environments made the same on every repository: reviewers by
// name, the self-review switch, the wait timer and the branch policy. By
// default a run only adds; in exact mode it also removes and lowers, but only
// what the confirmation named (ApprovedRemovals under approvalKey()). It never
// deletes an environment.
class EnvironmentsSection final : public Section
{
public:
    // What GitHub holds of one environment.
    struct Current
    {
        EnvironmentState state;
        QList<BranchPolicyEntry> patterns; // read only for a custom policy
    };

    // An environment's rules in one line, for the journal: "revisores: ana · …".
    [[nodiscard]] static QString rulesText(const EnvironmentState &state,
                                           const QList<std::pair<QString, bool>> &patterns);

    // One thing exact mode removes or lowers, as the confirmation names it.
    struct Removal
    {
        QString key; // approvalKey()
        QString text; // "revisor carol de «production»"
        friend bool operator==(const Removal &, const Removal &) = default;
    };

    // What applying one environment does to what GitHub holds.
    struct Target
    {
        EnvironmentWrite write;
        QList<std::pair<QString, bool>> patternsToCreate; // pattern, tag
        QList<BranchPolicyEntry> patternsToDelete;
        QList<Removal> removed; // removed or lowered, as approved
        QStringList kept; // what the preset does not name and stays, in words
        bool changes = false; // false: GitHub holds it already
        std::optional<QString> failure; // nothing can be written, why
    };

    // Whether the confirmation named the removal of that key.
    using Approved = std::function<bool(const QString &key)>;

    // Why a capture leaves the environments out when GitHub answers 404.
    static inline const QString notOfferedText =
            QStringLiteral("GitHub no ofrece entornos de despliegue en este repositorio.");

    [[nodiscard]] static QUuid lineID(const QString &environment);
    [[nodiscard]] static QString lineName(const QString &environment);
    // The key a removal is approved under; `what` tells the rule.
    [[nodiscard]] static QString approvalKey(const QString &environment, const QString &what);

    // `reviewers` are the wanted ones, with their ids when known (0: matched by name).
    [[nodiscard]] static Target target(const DeploymentEnvironment &wanted,
                                       const QList<EnvironmentReviewerEntry> &reviewers,
                                       const std::optional<Current> &current, bool exact, const Approved &approved);
    // What exact mode would remove or lower on one repository.
    [[nodiscard]] static QList<Removal> exactRemovals(const DeploymentEnvironment &wanted, const Current &current);
    // Reads one repository and tells what exact mode would remove there.
    static QCoro::Task<QList<Removal>> readRemovals(GitHubClient client, QString repository,
                                                    EnvironmentsSettings settings);
    // The lines "Estado en GitHub" shows for one environment.
    [[nodiscard]] static QList<PreviewLine> previewLines(const DeploymentEnvironment &wanted,
                                                         const std::optional<Current> &current, bool exact);

    [[nodiscard]] bool isUsed(const SecretSet &preset) const override;
    [[nodiscard]] QList<UploadResult> lines(const SecretSet &preset) const override;
    [[nodiscard]] int estimatedRequests(const SecretSet &preset) const override;
    QCoro::Task<> read(ReadScope &scope) const override;
    QCoro::Task<bool> apply(ApplyScope &scope) const override;
    [[nodiscard]] JournalLine::What journalWhat(const UploadResult &) const override
    {
        return JournalLine::What::environment;
    }
    // In environmentscapture.cpp.
    QCoro::Task<std::optional<CapturedPart>> capture(CaptureScope &scope) const override;

    // Reads the environment and, for a custom policy, its patterns.
    static QCoro::Task<std::optional<Current>> readCurrent(GitHubClient client, QString repository, QString name);
};

} // namespace talvora
