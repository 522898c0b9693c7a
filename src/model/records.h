#pragma once

// Plain value records shared by the whole application, and the byte forms of
// the two stored documents (settings, preset list). The nlohmann-level
// conversions live in recordsjson.h so that this header stays light.

#include "model/environmentrules.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include "model/securitysettings.h"

#include <array>
#include <optional>

namespace talvora {

// ---------------------------------------------------------------------------
// Enumerations; the raw value of each case is its JSON form.

// `organization`: the secrets go to the organization named in SecretSet::organization.
enum class SecretTarget { actions, dependabot, codespaces, environment, organization };
inline constexpr std::array<SecretTarget, 5> allSecretTargets = {SecretTarget::actions, SecretTarget::dependabot,
                                                                 SecretTarget::codespaces, SecretTarget::environment,
                                                                 SecretTarget::organization};

// Which of an organization's secret collections receives the secrets.
enum class OrganizationSecretKind { actions, dependabot, codespaces };
inline constexpr std::array<OrganizationSecretKind, 3> allOrganizationSecretKinds = {
        OrganizationSecretKind::actions, OrganizationSecretKind::dependabot, OrganizationSecretKind::codespaces};

enum class PullRequestCreationPolicy { all, collaboratorsOnly };
inline constexpr std::array<PullRequestCreationPolicy, 2> allPullRequestCreationPolicies = {
        PullRequestCreationPolicy::all, PullRequestCreationPolicy::collaboratorsOnly};

enum class PagesBuildType { legacy, workflow };
inline constexpr std::array<PagesBuildType, 2> allPagesBuildTypes = {PagesBuildType::legacy, PagesBuildType::workflow};

[[nodiscard]] QString rawValue(SecretTarget target);
[[nodiscard]] QString rawValue(PullRequestCreationPolicy policy);
[[nodiscard]] QString rawValue(PagesBuildType type);
[[nodiscard]] QString rawValue(OrganizationSecretKind kind);

// Absent for any text that is not exactly one of the raw values.
[[nodiscard]] std::optional<SecretTarget> secretTargetFromRawValue(QStringView raw);
[[nodiscard]] std::optional<PullRequestCreationPolicy> pullRequestCreationPolicyFromRawValue(QStringView raw);
[[nodiscard]] std::optional<PagesBuildType> pagesBuildTypeFromRawValue(QStringView raw);
[[nodiscard]] std::optional<OrganizationSecretKind> organizationSecretKindFromRawValue(QStringView raw);

// ---------------------------------------------------------------------------
// Connection settings, stored under the preferences key "settings".

struct AppSettings
{
    QString serverURL;
    QString account;
    QString login;

    // The settings used when nothing (readable) is stored.
    [[nodiscard]] static AppSettings defaults();

    friend bool operator==(const AppSettings &, const AppSettings &) = default;
};

// ---------------------------------------------------------------------------
// Presets.

struct SecretItem
{
    QUuid id = QUuid::createUuid();
    QString name;
    // Never trimmed: keys, certificates and JSON keep their line breaks.
    QString value;

    friend bool operator==(const SecretItem &, const SecretItem &) = default;
};

// A GitHub Actions variable: readable configuration, not a secret.
struct VariableItem
{
    QUuid id = QUuid::createUuid();
    QString name;
    QString value;

    friend bool operator==(const VariableItem &, const VariableItem &) = default;
};

struct RepositorySettings
{
    std::optional<PullRequestCreationPolicy> pullRequestCreationPolicy; // absent: leave as is
    bool allowMergeCommit = false;
    bool allowSquashMerge = false;
    bool allowRebaseMerge = false;
    std::optional<bool> deleteBranchOnMerge; // absent: leave as is

    // What a preset gets when its pull-request toggle is switched on.
    [[nodiscard]] static RepositorySettings presetDefault();

    friend bool operator==(const RepositorySettings &, const RepositorySettings &) = default;
};

struct PagesSettings
{
    PagesBuildType buildType = PagesBuildType::legacy;
    QString branch; // empty: each repository's default branch
    QString path = QStringLiteral("/");
    std::optional<QUrl> htmlURL; // only filled when read from the server

    friend bool operator==(const PagesSettings &, const PagesSettings &) = default;
};

// Where an organization preset's secrets go. Kept while another target is
// chosen, like `environment`, so switching back does not lose it.
struct OrganizationDestination
{
    QString login;
    OrganizationSecretKind kind = OrganizationSecretKind::actions;
    // On: a secret's selection becomes exactly the preset's repositories.
    // Off: the preset's repositories are added to whatever it already had.
    bool onlyPresetRepositories = false;

    friend bool operator==(const OrganizationDestination &, const OrganizationDestination &) = default;
};

// When Talvora last wrote a secret of a preset to a repository, so a secret
// is judged "changed outside" against its own write, not the last clean run.
// Keyed by the secret's identifier and the repository's case-folded full
// name: renaming the secret or recasing the repository keeps the entry.
using SecretWriteKey = std::pair<QUuid, QString>;
using SecretWrites = QMap<SecretWriteKey, QDateTime>; // UTC

[[nodiscard]] SecretWriteKey secretWriteKey(const QUuid &secret, const QString &repository);

struct SecretSet
{
    QUuid id = QUuid::createUuid();
    QString name;
    QList<SecretItem> secrets;
    QList<VariableItem> variables; // Actions and environment destinations only
    QStringList repositories; // full names, owner/name
    SecretTarget target = SecretTarget::actions;
    QString environment; // as typed; trimmed of blanks when used
    std::optional<OrganizationDestination> organization; // stored only once chosen
    std::optional<RepositorySettings> repositorySettings;
    std::optional<PagesSettings> pages;
    std::optional<EnvironmentsSettings> environments; // deployment environments and their rules
    std::optional<SecuritySettings> security; // absent: the preset has no security section
    std::optional<QDateTime> lastSentAt; // UTC
    // Stored only for the preset's own secrets and repositories; absent when none.
    SecretWrites secretWrites;

    friend bool operator==(const SecretSet &, const SecretSet &) = default;
};

// When Talvora last wrote `secret` to `repository` (any case); absent when never recorded.
[[nodiscard]] std::optional<QDateTime> secretWrittenAt(const SecretSet &preset, const QUuid &secret,
                                                       const QString &repository);

// ---------------------------------------------------------------------------
// One entry of the repository catalogue, read from the REST API.

struct Repository
{
    struct Owner
    {
        QString login;
        friend bool operator==(const Owner &, const Owner &) = default;
    };
    struct Permissions
    {
        std::optional<bool> admin;
        friend bool operator==(const Permissions &, const Permissions &) = default;
    };

    qint64 id = 0;
    QString fullName;
    bool isPrivate = false;
    Owner owner;
    std::optional<Permissions> permissions;

    friend bool operator==(const Repository &, const Repository &) = default;
};

// ---------------------------------------------------------------------------
// Progress of an apply run (memory only).

struct UploadResult
{
    struct Status
    {
        // removed and absent are the lines of a removal run (absent: GitHub
        // answered 404, so there was nothing to remove). unchanged: GitHub
        // already held what was asked, nothing was written; alwaysOn: GitHub
        // keeps the feature on for this repository; unavailable: the
        // repository's plan or server does not offer it (the message says why).
        enum class Kind {
            failed,
            pending,
            running,
            created,
            updated,
            removed,
            absent,
            unchanged,
            alwaysOn,
            unavailable
        };

        Kind kind = Kind::pending;
        QString message; // GitHub's reason, for failed and unavailable

        [[nodiscard]] static Status failed(QString message) { return {Kind::failed, std::move(message)}; }
        [[nodiscard]] static Status pending() { return {Kind::pending, {}}; }
        [[nodiscard]] static Status running() { return {Kind::running, {}}; }
        [[nodiscard]] static Status created() { return {Kind::created, {}}; }
        [[nodiscard]] static Status updated() { return {Kind::updated, {}}; }
        [[nodiscard]] static Status removed() { return {Kind::removed, {}}; }
        [[nodiscard]] static Status absent() { return {Kind::absent, {}}; }
        [[nodiscard]] static Status unchanged() { return {Kind::unchanged, {}}; }
        [[nodiscard]] static Status alwaysOn() { return {Kind::alwaysOn, {}}; }
        [[nodiscard]] static Status unavailable(QString reason) { return {Kind::unavailable, std::move(reason)}; }

        [[nodiscard]] bool isFailed() const noexcept { return kind == Kind::failed; }
        // The line ended as asked: written, or nothing to write.
        [[nodiscard]] bool isSettled() const noexcept
        {
            return kind == Kind::created || kind == Kind::updated || kind == Kind::unchanged || kind == Kind::alwaysOn
                    || kind == Kind::unavailable;
        }

        friend bool operator==(const Status &, const Status &) = default;
    };

    // What the line stores; decides the words it is shown with.
    enum class Item { step, secret, variable };

    UploadResult() = default;
    // Most lines are built from their first members; the kind and the detail
    // then keep their defaults.
    UploadResult(QUuid id, QString name, Status status, Item item = Item::step, QString detail = {})
        : id(id),
          name(std::move(name)),
          status(std::move(status)),
          item(item),
          detail(std::move(detail))
    { }

    QUuid id = QUuid::createUuid();
    QString name;
    Status status;
    Item item = Item::step;
    QString detail; // shown under a finished line, e.g. who may read an organization secret

    friend bool operator==(const UploadResult &, const UploadResult &) = default;
};

struct RepositoryUpload
{
    QString repository; // full name; the identity of the element
    QList<UploadResult> results;
    std::optional<QString> error; // a failure of the repository as a whole

    [[nodiscard]] const QString &id() const noexcept { return repository; }

    friend bool operator==(const RepositoryUpload &, const RepositoryUpload &) = default;
};

// ---------------------------------------------------------------------------
// Hashing over the same fields as equality.

[[nodiscard]] size_t qHash(const SecretItem &item, size_t seed = 0) noexcept;
[[nodiscard]] size_t qHash(const VariableItem &item, size_t seed = 0) noexcept;
[[nodiscard]] size_t qHash(const RepositorySettings &settings, size_t seed = 0) noexcept;
[[nodiscard]] size_t qHash(const PagesSettings &pages, size_t seed = 0) noexcept;
[[nodiscard]] size_t qHash(const OrganizationDestination &organization, size_t seed = 0) noexcept;
[[nodiscard]] size_t qHash(const SecretSet &preset, size_t seed = 0) noexcept;
[[nodiscard]] size_t qHash(const Repository &repository, size_t seed = 0) noexcept;

// ---------------------------------------------------------------------------
// Byte forms. Encoding is compact JSON in field order; decoding is strict and
// all-or-nothing and throws DecodingError (error.h) naming what was wrong.

[[nodiscard]] QByteArray encodeSettings(const AppSettings &settings);
[[nodiscard]] AppSettings decodeSettings(const QByteArray &bytes);

[[nodiscard]] QByteArray encodePresets(const QList<SecretSet> &presets);
[[nodiscard]] QList<SecretSet> decodePresets(const QByteArray &bytes);

// One repository object of the REST API (other keys ignored).
[[nodiscard]] Repository decodeRepository(const QByteArray &bytes);
[[nodiscard]] QByteArray encodeRepository(const Repository &repository);
// A JSON array of repository objects, as one page of a repository listing
// answers; the same rules as decodeRepository for every element. Tuned for
// full API objects with their hundred unused keys (see repositorylist.cpp).
[[nodiscard]] QList<Repository> decodeRepositories(const QByteArray &bytes);

// Canonical text of an identifier: 36 characters, upper-case hexadecimal.
[[nodiscard]] QString uuidText(const QUuid &id);
// Accepts the 8-4-4-4-12 form in either case, nothing else.
[[nodiscard]] std::optional<QUuid> uuidFromText(QStringView text);

// Stored dates count seconds from 2001-01-01T00:00:00Z.
[[nodiscard]] double referenceSeconds(const QDateTime &date);
[[nodiscard]] std::optional<QDateTime> dateFromReferenceSeconds(double seconds);

} // namespace talvora
