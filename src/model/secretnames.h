#pragma once

// Secret-name rules and the short Spanish texts that describe a preset.
// Pure functions of the records.

#include "model/records.h"

#include <QSet>
#include <QStringList>

#include <optional>

namespace talvora {

// What a preset or a secret without a name is shown as.
inline const QString unnamedText = QStringLiteral("Sin nombre");
// Why a secret name cannot stay empty.
inline const QString nameRequiredMessage = QStringLiteral("El nombre es obligatorio.");
// Pull-request settings that allow no merge method at all.
inline const QString noMergeMethodMessage = QStringLiteral("Debe quedar al menos un método de merge activado.");

// A name as GitHub receives it: blanks trimmed from both ends, upper-cased
// with the full Unicode mapping ("ß" becomes "SS"). Inner blanks stay.
[[nodiscard]] QString normalizedSecretName(QStringView name);
[[nodiscard]] QString normalizedName(const SecretItem &item);

// Why GitHub would refuse the name, or nothing when it is acceptable.
[[nodiscard]] std::optional<QString> nameProblem(const SecretItem &item);

// Variables follow the secrets' name rules.
[[nodiscard]] QString normalizedName(const VariableItem &item);
[[nodiscard]] std::optional<QString> nameProblem(const VariableItem &item);
// GitHub keeps variables for Actions and its environments only.
[[nodiscard]] bool supportsVariables(SecretTarget target);
// The same for a preset: an organization keeps them for Actions only.
[[nodiscard]] bool supportsVariables(const SecretSet &preset);
// The variables an apply run sends: none for Dependabot and Codespaces.
[[nodiscard]] const QList<VariableItem> &appliedVariables(const SecretSet &preset);
// Variable names of the preset that more than one variable has.
[[nodiscard]] QSet<QString> duplicateVariableNames(const SecretSet &preset);

// Normalized names compared as the platform's strings do: canonically
// equivalent spellings are the same name.
[[nodiscard]] bool sameSecretName(const QString &normalizedA, const QString &normalizedB);

[[nodiscard]] QStringList normalizedSecretNames(const SecretSet &preset);
[[nodiscard]] QSet<QString> duplicateNames(const SecretSet &preset);
// Everything that keeps the preset from being applied; empty when it may be.
[[nodiscard]] QStringList problems(const SecretSet &preset);
// What a secret without a value is marked with: a preset taken from a
// repository knows its secrets' names only, and the value must be typed.
inline const QString missingValueText = QStringLiteral("Falta el valor");
// A named secret of the preset has no value: nothing may apply it.
[[nodiscard]] bool hasMissingValues(const SecretSet &preset);
// As problems, less the missing values: what keeps the preset from being
// read against GitHub, which never needs a value.
[[nodiscard]] QStringList readProblems(const SecretSet &preset);
// The preset's name, or unnamedText.
[[nodiscard]] QString displayName(const SecretSet &preset);
// "Actions", "Dependabot", "Codespaces" or "Entorno (Actions)", as the pickers name them.
[[nodiscard]] QString targetName(SecretTarget target);
// "Actions", "Dependabot", "Codespaces".
[[nodiscard]] QString organizationKindName(OrganizationSecretKind kind);
// "Todos los usuarios" or "Solo colaboradores".
[[nodiscard]] QString creationPolicyName(PullRequestCreationPolicy policy);
// "Desde una rama" or "GitHub Actions".
[[nodiscard]] QString buildTypeName(PagesBuildType type);
// "/ (root)" for "/", otherwise the folder as GitHub names it ("/docs").
[[nodiscard]] QString pagesFolderName(const QString &path);
[[nodiscard]] QString targetLabel(const SecretSet &preset);
[[nodiscard]] QString repositoriesLabel(const SecretSet &preset);
[[nodiscard]] QString summary(const SecretSet &preset);

} // namespace talvora
