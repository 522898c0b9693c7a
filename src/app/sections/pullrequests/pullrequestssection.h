#pragma once

#include "app/section.h"

namespace talvora {

// The repository's pull-request merge settings: one line; a read, then one
// PATCH of what differs (none when nothing does).
class PullRequestsSection final : public Section
{
public:
    static inline const QString lineName = QStringLiteral("Ajustes de pull requests");
    // Why a capture leaves the merge settings out.
    static inline const QString noMergeSettingsText =
            QStringLiteral("GitHub solo muestra los ajustes de merge a quien administra el repositorio.");
    // The line's identifier, the same on every repository and run of the process.
    [[nodiscard]] static QUuid lineID();

    [[nodiscard]] bool isUsed(const SecretSet &preset) const override;
    [[nodiscard]] QList<UploadResult> lines(const SecretSet &preset) const override;
    [[nodiscard]] int estimatedRequests(const SecretSet &preset) const override;
    QCoro::Task<> read(ReadScope &scope) const override;
    QCoro::Task<bool> apply(ApplyScope &scope) const override;
    [[nodiscard]] JournalLine::What journalWhat(const UploadResult &) const override
    {
        return JournalLine::What::pullRequestSettings;
    }
    // In pullrequestscapture.cpp.
    QCoro::Task<std::optional<CapturedPart>> capture(CaptureScope &scope) const override;

    // What applying `wanted` would change on a repository with `current`.
    [[nodiscard]] static QList<PreviewLine> previewLines(const RepositorySettings &wanted,
                                                         const RepositoryDetails &current);
    // The settings `details` holds; what it leaves out differs from `wanted`.
    [[nodiscard]] static RepositorySettings settingsOf(const RepositoryDetails &details,
                                                       const RepositorySettings &wanted);
    // "Permitir merge commits: Sí · …" for the settings writing `wanted` over
    // `loaded` changes, with their values in `shown`.
    [[nodiscard]] static QString settingsText(const RepositorySettings &loaded, const RepositorySettings &wanted,
                                              const RepositorySettings &shown);
};

} // namespace talvora
