#pragma once

#include "app/section.h"

namespace talvora {

// The repository's pull-request merge settings: one line, one PATCH.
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
    // In pullrequestscapture.cpp.
    QCoro::Task<std::optional<CapturedPart>> capture(CaptureScope &scope) const override;

    // What applying `wanted` would change on a repository with `current`.
    [[nodiscard]] static QList<PreviewLine> previewLines(const RepositorySettings &wanted,
                                                         const RepositoryDetails &current);
};

} // namespace talvora
