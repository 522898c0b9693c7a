#pragma once

#include "app/section.h"
#include "app/sections/organization/organizationplan.h"

namespace talvora {

// An organization preset's secrets and variables, kept once in the
// organization with who may read them. They are read and written on the
// run's organization element (organizationElementName); on the preset's
// repositories the section only reads whether a repository's own secret of
// the same name takes precedence.
class OrganizationSection final : public Section
{
public:
    static inline const QString precedenceText =
            QStringLiteral("El secreto del repositorio tiene prioridad sobre el de la organización.");

    [[nodiscard]] bool isUsed(const SecretSet &preset) const override;
    [[nodiscard]] QList<UploadResult> lines(const SecretSet &preset) const override;
    [[nodiscard]] int estimatedRequests(const SecretSet &preset) const override;
    QCoro::Task<> read(ReadScope &scope) const override;
    QCoro::Task<bool> apply(ApplyScope &scope) const override;

    // ---- The organization element ----

    // Its lines: one per item.
    [[nodiscard]] static QList<UploadResult> elementLines(const SecretSet &preset);
    // About how many requests it takes: the key, then per item its read,
    // its selection and its write.
    [[nodiscard]] static int elementRequests(const SecretSet &preset);
    // Who may read each item now and after, and a variable's value.
    static QCoro::Task<> readElement(ReadScope &scope, QList<Repository> catalogue);
    // One key, then per item its read and its write, keeping who may read it.
    // Only the removals of `approved` narrow a selection.
    static QCoro::Task<> applyElement(ApplyScope &scope, ApprovedRemovals approved, QList<Repository> catalogue);
};

} // namespace talvora
