#include "model/secretnames.h"

#include "model/blanks.h"

#include <QHash>

#include <algorithm>

namespace talvora {

QString normalizedSecretName(QStringView name)
{
    return trimmedBlanksView(name).toString().toUpper();
}

QString normalizedName(const SecretItem &item)
{
    return normalizedSecretName(item.name);
}

static char32_t firstScalar(const QString &text)
{
    const QChar first = text.front();
    if (first.isHighSurrogate() && text.size() > 1 && text[1].isLowSurrogate())
        return QChar::surrogateToUcs4(first, text[1]);
    return first.unicode();
}

static std::optional<QString> problemOfName(const QString &name)
{
    if (name.isEmpty())
        return nameRequiredMessage;
    if (name.startsWith(QLatin1String("GITHUB_")))
        return QStringLiteral("No puede empezar por GITHUB_.");
    // Any script's decimal digit, not only 0-9.
    if (QChar::category(firstScalar(name)) == QChar::Number_DecimalDigit)
        return QStringLiteral("No puede empezar por un número.");
    const bool allowed = std::all_of(name.cbegin(), name.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
    });
    if (!allowed)
        return QStringLiteral("Solo letras, números y guion bajo (_).");
    return std::nullopt;
}

std::optional<QString> nameProblem(const SecretItem &item)
{
    return problemOfName(normalizedName(item));
}

QString normalizedName(const VariableItem &item)
{
    return normalizedSecretName(item.name);
}

std::optional<QString> nameProblem(const VariableItem &item)
{
    return problemOfName(normalizedName(item));
}

bool supportsVariables(SecretTarget target)
{
    return target == SecretTarget::actions || target == SecretTarget::environment;
}

bool supportsVariables(const SecretSet &preset)
{
    if (preset.target == SecretTarget::organization)
        return preset.organization.value_or(OrganizationDestination{}).kind == OrganizationSecretKind::actions;
    return supportsVariables(preset.target);
}

const QList<VariableItem> &appliedVariables(const SecretSet &preset)
{
    static const QList<VariableItem> none;
    return supportsVariables(preset) ? preset.variables : none;
}

static QString canonical(const QString &text)
{
    return text.normalized(QString::NormalizationForm_C);
}

bool sameSecretName(const QString &a, const QString &b)
{
    return a == b || canonical(a) == canonical(b);
}

QStringList normalizedSecretNames(const SecretSet &preset)
{
    QStringList names;
    names.reserve(preset.secrets.size());
    for (const SecretItem &item : preset.secrets)
        names.append(normalizedName(item));
    return names;
}

static QStringList normalizedVariableNames(const SecretSet &preset)
{
    QStringList names;
    names.reserve(preset.variables.size());
    for (const VariableItem &item : preset.variables)
        names.append(normalizedName(item));
    return names;
}

// Duplicates in the spelling of their first occurrence, found by canonical form.
static QStringList duplicateList(const QStringList &names)
{
    QHash<QString, int> counts;
    QHash<QString, QString> spelling;
    QStringList order;
    for (const QString &name : names) {
        if (name.isEmpty())
            continue;
        const QString key = canonical(name);
        if (++counts[key] == 1) {
            spelling.insert(key, name);
            order.append(key);
        }
    }
    QStringList result;
    for (const QString &key : std::as_const(order)) {
        if (counts.value(key) > 1)
            result.append(spelling.value(key));
    }
    return result;
}

QSet<QString> duplicateNames(const SecretSet &preset)
{
    const QStringList list = duplicateList(normalizedSecretNames(preset));
    return QSet<QString>(list.cbegin(), list.cend());
}

QSet<QString> duplicateVariableNames(const SecretSet &preset)
{
    const QStringList list = duplicateList(normalizedVariableNames(preset));
    return QSet<QString>(list.cbegin(), list.cend());
}

// Sorted by Unicode scalar values of the canonical form (not UTF-16 units).
static QStringList sortedByScalars(const QStringList &names)
{
    QList<std::pair<QList<uint>, QString>> keyed;
    for (const QString &name : names)
        keyed.append({canonical(name).toUcs4(), name});
    std::sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList sorted;
    for (const auto &entry : std::as_const(keyed))
        sorted.append(entry.second);
    return sorted;
}

static bool missingValue(const SecretItem &item)
{
    return item.value.isEmpty() && !normalizedName(item).isEmpty();
}

bool hasMissingValues(const SecretSet &preset)
{
    return std::any_of(preset.secrets.cbegin(), preset.secrets.cend(), missingValue);
}

static QStringList problemsOf(const SecretSet &preset, bool values)
{
    QStringList out;
    if (preset.repositories.isEmpty())
        out.append(QStringLiteral("Selecciona al menos un repositorio."));
    const QList<VariableItem> &variables = appliedVariables(preset);
    const bool hasEnvironments = preset.environments && !preset.environments->environments.isEmpty();
    const bool security = preset.security && !preset.security->isEmpty();
    if (preset.secrets.isEmpty() && variables.isEmpty() && !preset.repositorySettings && !preset.pages
        && !hasEnvironments && !security)
        out.append(QStringLiteral("Añade al menos un secreto o un ajuste de repositorio."));
    if (preset.environments)
        out.append(environmentProblems(*preset.environments));
    if ((!preset.secrets.isEmpty() || !variables.isEmpty()) && preset.target == SecretTarget::environment
        && trimmedBlanksView(preset.environment).isEmpty())
        out.append(QStringLiteral("Indica el nombre del entorno."));
    if ((!preset.secrets.isEmpty() || !variables.isEmpty()) && preset.target == SecretTarget::organization) {
        const QString login = preset.organization ? trimmedBlanks(preset.organization->login) : QString();
        if (login.isEmpty()) {
            out.append(QStringLiteral("Elige la organización."));
        } else {
            // An organization secret can only be shared with the organization's own repositories.
            const QString owner = login.toCaseFolded();
            for (const QString &repository : preset.repositories) {
                if (repository.section(u'/', 0, 0).toCaseFolded() != owner) {
                    out.append(QStringLiteral("«") + repository + QStringLiteral("» no es de la organización «") + login
                               + QStringLiteral("»."));
                }
            }
        }
    }
    if (preset.repositorySettings && !preset.repositorySettings->allowMergeCommit
        && !preset.repositorySettings->allowSquashMerge && !preset.repositorySettings->allowRebaseMerge)
        out.append(QStringLiteral("Activa al menos un método de merge."));
    for (const SecretItem &item : preset.secrets) {
        if (const auto problem = nameProblem(item)) {
            const QString label = item.name.isEmpty() ? QStringLiteral("Secreto sin nombre") : item.name;
            out.append(label + QStringLiteral(": ") + *problem);
        }
    }
    if (values) {
        for (const SecretItem &item : preset.secrets) {
            if (missingValue(item))
                out.append(normalizedName(item) + QStringLiteral(": ") + missingValueText
                           + QStringLiteral(". Escríbelo o quita el secreto."));
        }
    }
    for (const QString &name : sortedByScalars(duplicateList(normalizedSecretNames(preset))))
        out.append(name + QStringLiteral(" está duplicado."));
    // Variables left out of the run (Dependabot, Codespaces) block nothing.
    for (const VariableItem &item : variables) {
        if (const auto problem = nameProblem(item)) {
            const QString label = item.name.isEmpty() ? QStringLiteral("Variable sin nombre") : item.name;
            out.append(label + QStringLiteral(": ") + *problem);
        }
    }
    if (!variables.isEmpty()) {
        for (const QString &name : sortedByScalars(duplicateList(normalizedVariableNames(preset))))
            out.append(QStringLiteral("La variable ") + name + QStringLiteral(" está duplicada."));
    }
    return out;
}

QStringList problems(const SecretSet &preset)
{
    return problemsOf(preset, true);
}

QStringList readProblems(const SecretSet &preset)
{
    return problemsOf(preset, false);
}

QString displayName(const SecretSet &preset)
{
    return preset.name.isEmpty() ? unnamedText : preset.name;
}

QString targetName(SecretTarget target)
{
    switch (target) {
    case SecretTarget::actions: return QStringLiteral("Actions");
    case SecretTarget::dependabot: return QStringLiteral("Dependabot");
    case SecretTarget::codespaces: return QStringLiteral("Codespaces");
    case SecretTarget::environment: return QStringLiteral("Entorno (Actions)");
    case SecretTarget::organization: return QStringLiteral("Organización");
    }
    return {};
}

QString organizationKindName(OrganizationSecretKind kind)
{
    switch (kind) {
    case OrganizationSecretKind::actions: return QStringLiteral("Actions");
    case OrganizationSecretKind::dependabot: return QStringLiteral("Dependabot");
    case OrganizationSecretKind::codespaces: return QStringLiteral("Codespaces");
    }
    return {};
}

QString creationPolicyName(PullRequestCreationPolicy policy)
{
    switch (policy) {
    case PullRequestCreationPolicy::all: return QStringLiteral("Todos los usuarios");
    case PullRequestCreationPolicy::collaboratorsOnly: return QStringLiteral("Solo colaboradores");
    }
    return {};
}

QString pagesFolderName(const QString &path)
{
    return path == QStringLiteral("/") ? QStringLiteral("/ (root)") : path;
}

QString buildTypeName(PagesBuildType type)
{
    switch (type) {
    case PagesBuildType::legacy: return QStringLiteral("Desde una rama");
    case PagesBuildType::workflow: return QStringLiteral("GitHub Actions");
    }
    return {};
}

QString targetLabel(const SecretSet &preset)
{
    if (preset.target == SecretTarget::environment)
        return QStringLiteral("entorno «") + trimmedBlanks(preset.environment) + QStringLiteral("»");
    if (preset.target == SecretTarget::organization) {
        const OrganizationDestination organization = preset.organization.value_or(OrganizationDestination{});
        return QStringLiteral("organización «") + trimmedBlanks(organization.login) + QStringLiteral("», ")
                + organizationKindName(organization.kind);
    }
    return targetName(preset.target);
}

QString repositoriesLabel(const SecretSet &preset)
{
    if (preset.repositories.isEmpty())
        return QStringLiteral("Sin repositorios");
    if (preset.repositories.size() == 1)
        return preset.repositories.first();
    return QString::number(preset.repositories.size()) + QStringLiteral(" repositorios");
}

QString summary(const SecretSet &preset)
{
    QStringList parts;
    if (!preset.secrets.isEmpty()) {
        const QString count = preset.secrets.size() == 1
                ? QStringLiteral("1 secreto")
                : QString::number(preset.secrets.size()) + QStringLiteral(" secretos");
        parts.append(count + QStringLiteral(" (") + targetLabel(preset) + QStringLiteral(")"));
    }
    if (const qsizetype count = appliedVariables(preset).size(); count > 0) {
        const QString text =
                count == 1 ? QStringLiteral("1 variable") : QString::number(count) + QStringLiteral(" variables");
        parts.append(text + QStringLiteral(" (") + targetLabel(preset) + QStringLiteral(")"));
    }
    if (preset.repositorySettings)
        parts.append(QStringLiteral("ajustes de pull requests"));
    if (preset.pages) {
        parts.append(QStringLiteral("GitHub Pages: ") + buildTypeName(preset.pages->buildType));
    }
    if (preset.security && !preset.security->isEmpty())
        parts.append(QStringLiteral("seguridad"));
    return parts.join(QStringLiteral(" · "));
}

} // namespace talvora
