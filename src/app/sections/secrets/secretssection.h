#pragma once

#include "app/section.h"

#include <chrono>

namespace talvora {

// A preset's secrets in each repository's destination (Actions,
// Dependabot, Codespaces or an environment): one key, then one sealed PUT
// per secret. Reads see names and dates only, never a value.
class SecretsSection final : public Section
{
public:
    // Clock differences between the device and GitHub.
    static constexpr std::chrono::seconds clockMargin{60};

    [[nodiscard]] bool isUsed(const SecretSet &preset) const override;
    [[nodiscard]] QList<UploadResult> lines(const SecretSet &preset) const override;
    [[nodiscard]] int estimatedRequests(const SecretSet &preset) const override;
    QCoro::Task<> read(ReadScope &scope) const override;
    QCoro::Task<bool> apply(ApplyScope &scope) const override;
    // In secretscapture.cpp.
    QCoro::Task<std::optional<CapturedPart>> capture(CaptureScope &scope) const override;

    // Deletes the secret `name` (as sent) from the repository's `target`:
    // true when removed, false when GitHub answered 404.
    static QCoro::Task<bool> remove(GitHubClient client, QString repository, SecretTarget target, QString environment,
                                    QString name);

    // What applying would do to `repository`, which holds `existing`: the
    // preset's secrets, then the names on GitHub the preset lacks.
    [[nodiscard]] static QList<PreviewLine> previewLines(const SecretSet &preset, const QString &repository,
                                                         const QList<SecretMetadata> &existing);
};

} // namespace talvora
