#pragma once

#include "app/section.h"

namespace talvora {

// The environment a preset's secrets and variables go to: made sure of
// before them, created when missing. It has no line of its own; when it
// cannot be had, the secret and variable lines fail with its reason.
class EnvironmentSection final : public Section
{
public:
    static inline const QString missingText = QStringLiteral("El entorno no existe: se creará al aplicar.");

    [[nodiscard]] bool isUsed(const SecretSet &preset) const override;
    [[nodiscard]] QList<UploadResult> lines(const SecretSet &preset) const override;
    [[nodiscard]] int estimatedRequests(const SecretSet &preset) const override;
    QCoro::Task<> read(ReadScope &scope) const override;
    QCoro::Task<bool> apply(ApplyScope &scope) const override;
    [[nodiscard]] JournalLine::What journalWhat(const UploadResult &) const override
    {
        return JournalLine::What::environment;
    }
};

} // namespace talvora
