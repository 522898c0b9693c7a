#include "model/records.h"

#include "model/recordsjson.h"
#include "model/serveraddress.h"

#include <QSet>

#include <cmath>
#include <limits>

using nlohmann::json;
using nlohmann::ordered_json;

namespace talvora {

// ---------------------------------------------------------------------------
// Enumerations

QString rawValue(SecretTarget target)
{
    switch (target) {
    case SecretTarget::actions: return QStringLiteral("actions");
    case SecretTarget::dependabot: return QStringLiteral("dependabot");
    case SecretTarget::codespaces: return QStringLiteral("codespaces");
    case SecretTarget::environment: return QStringLiteral("environment");
    case SecretTarget::organization: return QStringLiteral("organization");
    }
    return {};
}

QString rawValue(PullRequestCreationPolicy policy)
{
    switch (policy) {
    case PullRequestCreationPolicy::all: return QStringLiteral("all");
    case PullRequestCreationPolicy::collaboratorsOnly: return QStringLiteral("collaborators_only");
    }
    return {};
}

QString rawValue(PagesBuildType type)
{
    switch (type) {
    case PagesBuildType::legacy: return QStringLiteral("legacy");
    case PagesBuildType::workflow: return QStringLiteral("workflow");
    }
    return {};
}

QString rawValue(OrganizationSecretKind kind)
{
    switch (kind) {
    case OrganizationSecretKind::actions: return QStringLiteral("actions");
    case OrganizationSecretKind::dependabot: return QStringLiteral("dependabot");
    case OrganizationSecretKind::codespaces: return QStringLiteral("codespaces");
    }
    return {};
}

template<typename Enum, size_t N>
static std::optional<Enum> fromRaw(const std::array<Enum, N> &cases, QStringView raw)
{
    for (Enum e : cases) {
        if (rawValue(e) == raw)
            return e;
    }
    return std::nullopt;
}

std::optional<SecretTarget> secretTargetFromRawValue(QStringView raw)
{
    return fromRaw(allSecretTargets, raw);
}

std::optional<PullRequestCreationPolicy> pullRequestCreationPolicyFromRawValue(QStringView raw)
{
    return fromRaw(allPullRequestCreationPolicies, raw);
}

std::optional<PagesBuildType> pagesBuildTypeFromRawValue(QStringView raw)
{
    return fromRaw(allPagesBuildTypes, raw);
}

std::optional<OrganizationSecretKind> organizationSecretKindFromRawValue(QStringView raw)
{
    return fromRaw(allOrganizationSecretKinds, raw);
}

// ---------------------------------------------------------------------------
// Defaults

AppSettings AppSettings::defaults()
{
    return AppSettings{PublicWebAddress, QString(), QString()};
}

RepositorySettings RepositorySettings::presetDefault()
{
    return RepositorySettings{PullRequestCreationPolicy::all, true, true, true, std::nullopt};
}

// ---------------------------------------------------------------------------
// Hashing

size_t qHash(const SecretItem &item, size_t seed) noexcept
{
    return qHashMulti(seed, item.id, item.name, item.value);
}

size_t qHash(const VariableItem &item, size_t seed) noexcept
{
    return qHashMulti(seed, item.id, item.name, item.value);
}

size_t qHash(const RepositorySettings &s, size_t seed) noexcept
{
    const int policy = s.pullRequestCreationPolicy ? int(*s.pullRequestCreationPolicy) : -1;
    const int deleteBranch = s.deleteBranchOnMerge ? int(*s.deleteBranchOnMerge) : -1;
    return qHashMulti(seed, policy, s.allowMergeCommit, s.allowSquashMerge, s.allowRebaseMerge, deleteBranch);
}

size_t qHash(const PagesSettings &p, size_t seed) noexcept
{
    return qHashMulti(seed, int(p.buildType), p.branch, p.path, p.htmlURL.has_value(), p.htmlURL.value_or(QUrl()));
}

size_t qHash(const OrganizationDestination &o, size_t seed) noexcept
{
    return qHashMulti(seed, o.login, int(o.kind), o.onlyPresetRepositories);
}

size_t qHash(const SecretSet &p, size_t seed) noexcept
{
    seed = qHashMulti(seed, p.id, p.name, int(p.target), p.environment);
    seed = qHashMulti(seed, p.organization.has_value(), p.organization ? qHash(*p.organization) : 0);
    seed = qHashRange(p.secrets.cbegin(), p.secrets.cend(), seed);
    seed = qHashRange(p.variables.cbegin(), p.variables.cend(), seed);
    seed = qHashRange(p.repositories.cbegin(), p.repositories.cend(), seed);
    seed = qHashMulti(seed, p.repositorySettings.has_value(), p.repositorySettings ? qHash(*p.repositorySettings) : 0,
                      p.pages.has_value(), p.pages ? qHash(*p.pages) : 0);
    seed = qHashMulti(seed, p.environments.has_value(), p.environments ? qHash(*p.environments) : 0);
    seed = qHashMulti(seed, p.security.has_value(), p.security ? qHash(*p.security) : 0);
    seed = qHashMulti(seed, p.lastSentAt.has_value(), p.lastSentAt.value_or(QDateTime()));
    for (auto it = p.secretWrites.cbegin(); it != p.secretWrites.cend(); ++it)
        seed = qHashMulti(seed, it.key().first, it.key().second, it.value());
    return seed;
}

size_t qHash(const Repository &r, size_t seed) noexcept
{
    const int permissions = !r.permissions ? -2 : r.permissions->admin ? int(*r.permissions->admin) : -1;
    return qHashMulti(seed, r.id, r.fullName, r.isPrivate, r.owner.login, permissions);
}

// ---------------------------------------------------------------------------
// Identifiers and dates

QString uuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> uuidFromText(QStringView text)
{
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < 36; ++i) {
        const char16_t c = text[i].unicode();
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return std::nullopt;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
            return std::nullopt;
        }
    }
    return QUuid::fromString(text);
}

static constexpr qint64 referenceEpochMSecs = 978307200000; // 2001-01-01T00:00:00Z

double referenceSeconds(const QDateTime &date)
{
    return double(date.toMSecsSinceEpoch() - referenceEpochMSecs) / 1000.0;
}

std::optional<QDateTime> dateFromReferenceSeconds(double seconds)
{
    // Beyond this the millisecond count would not fit; QDateTime's own range
    // is narrower still and checked below.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e15)
        return std::nullopt;
    const qint64 msecs = std::llround(seconds * 1000.0) + referenceEpochMSecs;
    QDateTime date = QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

SecretWriteKey secretWriteKey(const QUuid &secret, const QString &repository)
{
    return {secret, repository.toCaseFolded()};
}

std::optional<QDateTime> secretWrittenAt(const SecretSet &preset, const QUuid &secret, const QString &repository)
{
    const auto found = preset.secretWrites.constFind(secretWriteKey(secret, repository));
    if (found == preset.secretWrites.cend())
        return std::nullopt;
    return *found;
}

// ---------------------------------------------------------------------------
// Writing

static std::string s(const QString &text)
{
    return jsonread::toStd(text);
}

ordered_json toJson(const AppSettings &settings)
{
    ordered_json j = ordered_json::object();
    j["serverURL"] = s(settings.serverURL);
    j["account"] = s(settings.account);
    j["login"] = s(settings.login);
    return j;
}

ordered_json toJson(const SecretItem &item)
{
    ordered_json j = ordered_json::object();
    j["id"] = s(uuidText(item.id));
    j["name"] = s(item.name);
    j["value"] = s(item.value);
    return j;
}

ordered_json toJson(const VariableItem &item)
{
    ordered_json j = ordered_json::object();
    j["id"] = s(uuidText(item.id));
    j["name"] = s(item.name);
    j["value"] = s(item.value);
    return j;
}

ordered_json toJson(const RepositorySettings &settings)
{
    ordered_json j = ordered_json::object();
    if (settings.pullRequestCreationPolicy)
        j["pullRequestCreationPolicy"] = s(rawValue(*settings.pullRequestCreationPolicy));
    j["allowMergeCommit"] = settings.allowMergeCommit;
    j["allowSquashMerge"] = settings.allowSquashMerge;
    j["allowRebaseMerge"] = settings.allowRebaseMerge;
    if (settings.deleteBranchOnMerge)
        j["deleteBranchOnMerge"] = *settings.deleteBranchOnMerge;
    return j;
}

ordered_json toJson(const PagesSettings &pages)
{
    ordered_json j = ordered_json::object();
    j["buildType"] = s(rawValue(pages.buildType));
    j["branch"] = s(pages.branch);
    j["path"] = s(pages.path);
    if (pages.htmlURL)
        j["htmlURL"] = s(pages.htmlURL->toString(QUrl::FullyEncoded));
    return j;
}

ordered_json toJson(const OrganizationDestination &organization)
{
    ordered_json j = ordered_json::object();
    j["login"] = s(organization.login);
    j["kind"] = s(rawValue(organization.kind));
    j["onlyPresetRepositories"] = organization.onlyPresetRepositories;
    return j;
}

// Whole seconds are written as integers, as the reference encoder does.
static ordered_json dateJson(const QDateTime &date)
{
    const double seconds = referenceSeconds(date);
    if (std::trunc(seconds) == seconds && std::fabs(seconds) < 9e15)
        return std::int64_t(seconds);
    return seconds;
}

ordered_json toJson(const SecretSet &preset)
{
    ordered_json j = ordered_json::object();
    j["id"] = s(uuidText(preset.id));
    j["name"] = s(preset.name);
    ordered_json secrets = ordered_json::array();
    for (const SecretItem &item : preset.secrets)
        secrets.push_back(toJson(item));
    j["secrets"] = std::move(secrets);
    // Left out when empty, so presets without variables keep their stored form.
    if (!preset.variables.isEmpty()) {
        ordered_json variables = ordered_json::array();
        for (const VariableItem &item : preset.variables)
            variables.push_back(toJson(item));
        j["variables"] = std::move(variables);
    }
    ordered_json repositories = ordered_json::array();
    for (const QString &repository : preset.repositories)
        repositories.push_back(s(repository));
    j["repositories"] = std::move(repositories);
    j["target"] = s(rawValue(preset.target));
    j["environment"] = s(preset.environment);
    if (preset.organization)
        j["organization"] = toJson(*preset.organization);
    if (preset.repositorySettings)
        j["repositorySettings"] = toJson(*preset.repositorySettings);
    if (preset.pages)
        j["pages"] = toJson(*preset.pages);
    if (preset.environments)
        j["environments"] = toJson(*preset.environments);
    if (preset.security)
        j["security"] = toJson(*preset.security);
    if (preset.lastSentAt)
        j["lastSentAt"] = dateJson(*preset.lastSentAt);
    // Only the preset's own secrets and repositories; left out when none, so
    // presets stored before keep their stored form.
    QSet<QUuid> secretIDs;
    for (const SecretItem &item : preset.secrets)
        secretIDs.insert(item.id);
    QSet<QString> presetRepositories;
    for (const QString &repository : preset.repositories)
        presetRepositories.insert(repository.toCaseFolded());
    ordered_json writes = ordered_json::array();
    for (auto it = preset.secretWrites.cbegin(); it != preset.secretWrites.cend(); ++it) {
        if (!secretIDs.contains(it.key().first) || !presetRepositories.contains(it.key().second))
            continue;
        ordered_json entry = ordered_json::object();
        entry["secret"] = s(uuidText(it.key().first));
        entry["repository"] = s(it.key().second);
        entry["at"] = dateJson(it.value());
        writes.push_back(std::move(entry));
    }
    if (!writes.empty())
        j["secretWrites"] = std::move(writes);
    return j;
}

ordered_json toJson(const Repository &repository)
{
    ordered_json j = ordered_json::object();
    j["id"] = std::int64_t(repository.id);
    j["full_name"] = s(repository.fullName);
    j["private"] = repository.isPrivate;
    ordered_json owner = ordered_json::object();
    owner["login"] = s(repository.owner.login);
    j["owner"] = std::move(owner);
    if (repository.permissions) {
        ordered_json permissions = ordered_json::object();
        if (repository.permissions->admin)
            permissions["admin"] = *repository.permissions->admin;
        j["permissions"] = std::move(permissions);
    }
    return j;
}

QByteArray encodeSettings(const AppSettings &settings)
{
    return jsonread::dump(toJson(settings));
}

QByteArray encodePresets(const QList<SecretSet> &presets)
{
    ordered_json j = ordered_json::array();
    for (const SecretSet &preset : presets)
        j.push_back(toJson(preset));
    return jsonread::dump(j);
}

QByteArray encodeRepository(const Repository &repository)
{
    return jsonread::dump(toJson(repository));
}

// ---------------------------------------------------------------------------
// Reading

using namespace jsonread;

static QUuid uuidFromJson(const json &object, const Path &path)
{
    const QString text = requiredString(object, path);
    const auto id = uuidFromText(text);
    if (!id)
        failValue(path);
    return *id;
}

QUrl urlFromJson(const json &value, const Path &path)
{
    const QString text = string(value, path);
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        failValue(path);
    return url;
}

AppSettings settingsFromJson(const json &value, const Path &path)
{
    object(value, path);
    AppSettings settings;
    settings.serverURL = requiredString(value, path.member("serverURL"));
    settings.account = requiredString(value, path.member("account"));
    settings.login = requiredString(value, path.member("login"));
    return settings;
}

SecretItem secretItemFromJson(const json &value, const Path &path)
{
    object(value, path);
    SecretItem item{QUuid(), {}, {}};
    item.id = uuidFromJson(value, path.member("id"));
    item.name = requiredString(value, path.member("name"));
    item.value = requiredString(value, path.member("value"));
    return item;
}

VariableItem variableItemFromJson(const json &value, const Path &path)
{
    object(value, path);
    VariableItem item{QUuid(), {}, {}};
    item.id = uuidFromJson(value, path.member("id"));
    item.name = requiredString(value, path.member("name"));
    item.value = requiredString(value, path.member("value"));
    return item;
}

RepositorySettings repositorySettingsFromJson(const json &value, const Path &path)
{
    object(value, path);
    RepositorySettings settings;
    const Path policyPath = path.member("pullRequestCreationPolicy");
    if (const auto policy = optionalString(value, policyPath)) {
        settings.pullRequestCreationPolicy = pullRequestCreationPolicyFromRawValue(*policy);
        if (!settings.pullRequestCreationPolicy)
            failValue(policyPath);
    }
    settings.allowMergeCommit = requiredBool(value, path.member("allowMergeCommit"));
    settings.allowSquashMerge = requiredBool(value, path.member("allowSquashMerge"));
    settings.allowRebaseMerge = requiredBool(value, path.member("allowRebaseMerge"));
    settings.deleteBranchOnMerge = optionalBool(value, path.member("deleteBranchOnMerge"));
    return settings;
}

PagesSettings pagesSettingsFromJson(const json &value, const Path &path)
{
    object(value, path);
    PagesSettings pages;
    const Path typePath = path.member("buildType");
    const auto type = pagesBuildTypeFromRawValue(requiredString(value, typePath));
    if (!type)
        failValue(typePath);
    pages.buildType = *type;
    pages.branch = requiredString(value, path.member("branch"));
    pages.path = requiredString(value, path.member("path"));
    const Path urlPath = path.member("htmlURL");
    if (const auto *url = optional(value, urlPath))
        pages.htmlURL = urlFromJson(*url, urlPath);
    return pages;
}

OrganizationDestination organizationFromJson(const json &value, const Path &path)
{
    object(value, path);
    OrganizationDestination organization;
    organization.login = requiredString(value, path.member("login"));
    const Path kindPath = path.member("kind");
    const auto kind = organizationSecretKindFromRawValue(requiredString(value, kindPath));
    if (!kind)
        failValue(kindPath);
    organization.kind = *kind;
    organization.onlyPresetRepositories = requiredBool(value, path.member("onlyPresetRepositories"));
    return organization;
}

SecretSet secretSetFromJson(const json &value, const Path &path)
{
    object(value, path);
    SecretSet preset;
    preset.id = uuidFromJson(value, path.member("id"));
    preset.name = requiredString(value, path.member("name"));

    const Path secretsPath = path.member("secrets");
    const json &secrets = array(required(value, secretsPath), secretsPath);
    // A run has one line per secret identifier and one entry per repository
    // (GitHub ignores case in names), so only the first of a repeat is kept:
    // a second one would leave a line that nothing ever finishes.
    preset.secrets.reserve(qsizetype(secrets.size()));
    QSet<QUuid> secretIDs;
    for (size_t i = 0; i < secrets.size(); ++i) {
        SecretItem item = secretItemFromJson(secrets[i], secretsPath.element(qsizetype(i)));
        if (!secretIDs.contains(item.id)) {
            secretIDs.insert(item.id);
            preset.secrets.append(std::move(item));
        }
    }

    // Optional: presets stored before variables existed have none.
    const Path variablesPath = path.member("variables");
    if (const auto *variables = optional(value, variablesPath)) {
        array(*variables, variablesPath);
        QSet<QUuid> variableIDs;
        for (size_t i = 0; i < variables->size(); ++i) {
            VariableItem item = variableItemFromJson((*variables)[i], variablesPath.element(qsizetype(i)));
            if (!variableIDs.contains(item.id)) {
                variableIDs.insert(item.id);
                preset.variables.append(std::move(item));
            }
        }
    }

    const Path repositoriesPath = path.member("repositories");
    const json &repositories = array(required(value, repositoriesPath), repositoriesPath);
    preset.repositories.reserve(qsizetype(repositories.size()));
    QSet<QString> folded;
    for (size_t i = 0; i < repositories.size(); ++i) {
        QString repository = string(repositories[i], repositoriesPath.element(qsizetype(i)));
        const QString key = repository.toCaseFolded();
        if (!folded.contains(key)) {
            folded.insert(key);
            preset.repositories.append(std::move(repository));
        }
    }

    const Path targetPath = path.member("target");
    const auto target = secretTargetFromRawValue(requiredString(value, targetPath));
    if (!target)
        failValue(targetPath);
    preset.target = *target;
    preset.environment = requiredString(value, path.member("environment"));
    const Path organizationPath = path.member("organization");
    if (const auto *organization = optional(value, organizationPath))
        preset.organization = organizationFromJson(*organization, organizationPath);

    const Path settingsPath = path.member("repositorySettings");
    if (const auto *settings = optional(value, settingsPath))
        preset.repositorySettings = repositorySettingsFromJson(*settings, settingsPath);
    const Path pagesPath = path.member("pages");
    if (const auto *pages = optional(value, pagesPath))
        preset.pages = pagesSettingsFromJson(*pages, pagesPath);
    const Path environmentsPath = path.member("environments");
    if (const auto *environments = optional(value, environmentsPath))
        preset.environments = environmentsSettingsFromJson(*environments, environmentsPath);
    const Path securityPath = path.member("security");
    if (const auto *security = optional(value, securityPath))
        preset.security = securitySettingsFromJson(*security, securityPath);
    const Path sentPath = path.member("lastSentAt");
    if (const auto *sent = optional(value, sentPath)) {
        preset.lastSentAt = dateFromReferenceSeconds(number(*sent, sentPath));
        if (!preset.lastSentAt)
            failValue(sentPath);
    }
    const Path writesPath = path.member("secretWrites");
    if (const auto *writes = optional(value, writesPath)) {
        array(*writes, writesPath);
        for (size_t i = 0; i < writes->size(); ++i) {
            const Path entryPath = writesPath.element(qsizetype(i));
            const json &entry = object((*writes)[i], entryPath);
            const QUuid secret = uuidFromJson(entry, entryPath.member("secret"));
            const QString repository = requiredString(entry, entryPath.member("repository"));
            const Path atPath = entryPath.member("at");
            const std::optional<QDateTime> at = dateFromReferenceSeconds(number(required(entry, atPath), atPath));
            if (!at)
                failValue(atPath);
            preset.secretWrites.insert(secretWriteKey(secret, repository), *at);
        }
    }
    return preset;
}

Repository::Permissions permissionsFromJson(const json &value, const Path &path)
{
    object(value, path);
    return Repository::Permissions{optionalBool(value, path.member("admin"))};
}

Repository repositoryFromJson(const json &value, const Path &path)
{
    object(value, path);
    Repository repository;
    repository.id = requiredInteger(value, path.member("id"));
    repository.fullName = requiredString(value, path.member("full_name"));
    repository.isPrivate = requiredBool(value, path.member("private"));
    const Path ownerPath = path.member("owner");
    const json &owner = object(required(value, ownerPath), ownerPath);
    repository.owner.login = requiredString(owner, ownerPath.member("login"));
    const Path permissionsPath = path.member("permissions");
    if (const auto *permissions = optional(value, permissionsPath))
        repository.permissions = permissionsFromJson(*permissions, permissionsPath);
    return repository;
}

QList<Repository> repositoriesFromJson(const json &value, const Path &path)
{
    array(value, path);
    QList<Repository> list;
    list.reserve(qsizetype(value.size()));
    for (size_t i = 0; i < value.size(); ++i)
        list.append(repositoryFromJson(value[i], path.element(qsizetype(i))));
    return list;
}

AppSettings decodeSettings(const QByteArray &bytes)
{
    return settingsFromJson(parse(bytes));
}

QList<SecretSet> decodePresets(const QByteArray &bytes)
{
    const json document = parse(bytes);
    array(document, root);
    QList<SecretSet> presets;
    presets.reserve(qsizetype(document.size()));
    for (size_t i = 0; i < document.size(); ++i)
        presets.append(secretSetFromJson(document[i], root.element(qsizetype(i))));
    return presets;
}

Repository decodeRepository(const QByteArray &bytes)
{
    return repositoryFromJson(parse(bytes));
}

} // namespace talvora
