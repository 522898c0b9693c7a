#pragma once

// Organization secrets and variables as the REST API describes them, and the
// refusal a token without the organization permission gets.

#include "github/githuberror.h"
#include "model/records.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace talvora {

// Which of the organization's repositories may read a secret.
enum class SecretVisibility { all, privateRepositories, selected };

// "all", "private", "selected": the API's words.
[[nodiscard]] QString rawValue(SecretVisibility visibility);
[[nodiscard]] std::optional<SecretVisibility> secretVisibilityFromRawValue(QStringView raw);

// GET /orgs/{org}/…/secrets/{name}
struct OrganizationSecret
{
    QString name;
    SecretVisibility visibility = SecretVisibility::selected;

    friend bool operator==(const OrganizationSecret &, const OrganizationSecret &) = default;
};

// GET /orgs/{org}/actions/variables/{name}
struct OrganizationVariable
{
    QString name;
    QString value;
    SecretVisibility visibility = SecretVisibility::selected;

    friend bool operator==(const OrganizationVariable &, const OrganizationVariable &) = default;
};

// One page of GET /orgs/{org}/…/secrets/{name}/repositories (or …/variables/{name}/repositories)
struct SelectedRepositoryPage
{
    qint64 totalCount = 0;
    QList<Repository> repositories;

    friend bool operator==(const SelectedRepositoryPage &, const SelectedRepositoryPage &) = default;
};

// Throw DecodingError.
[[nodiscard]] OrganizationSecret decodeOrganizationSecret(const QByteArray &body);
[[nodiscard]] OrganizationVariable decodeOrganizationVariable(const QByteArray &body);
[[nodiscard]] SelectedRepositoryPage decodeSelectedRepositoryPage(const QByteArray &body);
// The "login" of every element of a GET /user/orgs page.
[[nodiscard]] QStringList decodeOrganizationLogins(const QByteArray &body);

// A 403 from an organization secret or variable call: the token lacks that
// permission. `description` names which one (text or variablesText).
class OrganizationPermissionError : public GitHubError
{
public:
    explicit OrganizationPermissionError(QString message, QString description = text);

    static inline const QString text = QStringLiteral(
            "El token no tiene permiso para los secretos de la organización (Secrets de la organización: "
            "lectura y escritura).");
    static inline const QString variablesText = QStringLiteral(
            "El token no tiene permiso para las variables de la organización (Variables de la organización: "
            "lectura y escritura).");
};

// A selection read that came back shorter than GitHub's own count (the token
// does not see every repository that has access). Nothing may be written
// from such a list.
class IncompleteSelectionError : public Error
{
public:
    IncompleteSelectionError(qint64 total, qint64 read);
};

} // namespace talvora
