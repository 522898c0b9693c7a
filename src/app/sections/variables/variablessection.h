#pragma once

#include "app/section.h"

namespace talvora {

// A preset's Actions variables in each repository or its environment: each
// updated, or created when GitHub has none of that name. Reads compare
// values (a variable's value is readable by design).
class VariablesSection final : public Section
{
public:
    [[nodiscard]] bool isUsed(const SecretSet &preset) const override;
    [[nodiscard]] QList<UploadResult> lines(const SecretSet &preset) const override;
    [[nodiscard]] int estimatedRequests(const SecretSet &preset) const override;
    QCoro::Task<> read(ReadScope &scope) const override;
    QCoro::Task<bool> apply(ApplyScope &scope) const override;
    // In variablescapture.cpp.
    QCoro::Task<std::optional<CapturedPart>> capture(CaptureScope &scope) const override;

    // Deletes the variable `name` (as sent) from the repository, or from its
    // environment for that target: true when removed, false when GitHub
    // answered 404. Other targets have no variables: it throws.
    static QCoro::Task<bool> remove(GitHubClient client, QString repository, SecretTarget target, QString environment,
                                    QString name);
    static inline const QString cannotRemoveText = QStringLiteral("Este elemento no se puede eliminar de GitHub.");

    // What applying would do where `existing` is held: unchanged, willChange
    // or willCreate per variable, then the names the preset lacks.
    [[nodiscard]] static QList<PreviewLine> previewLines(const SecretSet &preset, const QList<VariableEntry> &existing);
};

} // namespace talvora
