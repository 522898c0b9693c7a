/*
 * Turns a write already made on GitHub into a compact JSON blob that can undo it, and later plays
 * that blob back. The builder functions produce one blob per kind of write, each with "kind" and
 * "repository" plus its own fields. restoreRefusal decides whether a journal line can go back, and
 * restoreDescription words the change for the user. restoreLine repeats that check, reads what
 * GitHub holds now where the kind allows it, writes the old value and records the result as a
 * journal run of its own. For most kinds the new line carries a fresh blob, so a restore can
 * itself be undone.
 */
#include "app/journal/restore.h"

#include "app/sections/environments/environmentssection.h"
#include "app/sections/pullrequests/pullrequestssection.h"
#include "app/sections/security/securitysection.h"
#include "github/githuberror.h"
#include "model/error.h"

#include <nlohmann/json.hpp>

namespace talvora {

using namespace Qt::StringLiterals;
using json = nlohmann::ordered_json;

namespace {

// These texts do double duty: restoreRefusal returns them as the reason, and restoreLine puts the
// same text in the message of the failed line it hands back.
const QString secretRefusal = u"Los secretos no se pueden restaurar: su valor nunca se guarda."_s;
const QString failedRefusal = u"Esta escritura falló: no cambió nada que restaurar."_s;
const QString unknownRefusal = u"No se sabe qué había antes: no se puede restaurar."_s;

std::string toStd(const QString &text)
{
    return text.toStdString();
}

// A value that is not a string, null included, reads as an empty text instead of throwing.
QString fromStd(const json &value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// The blob as a JSON object, or none when it is not one this build writes back.
std::optional<json> parsed(const QByteArray &blob)
{
    // Lines that cannot be restored carry an empty blob, so this is an ordinary case and not a
    // damaged one.
    if (blob.isEmpty())
        return std::nullopt;
    // With exceptions turned off, malformed text gives a discarded value, which is not an object
    // and so fails the next check.
    json value = json::parse(blob.constBegin(), blob.constEnd(), nullptr, false);
    if (!value.is_object() || !value.contains("kind") || !value["kind"].is_string() || !value.contains("repository")
        || !value["repository"].is_string())
        return std::nullopt;
    // Each kind below is accepted only with the fields restoreLine and rulesOf read without
    // looking again. Indexing a const JSON object with a missing key is undefined in this library,
    // so a field that becomes mandatory there needs its check here too.
    const std::string kind = value["kind"].get<std::string>();
    if (kind == "variable" && value.contains("name") && value["name"].is_string() && value.contains("value")
        && value["value"].is_string())
        return value;
    // The switch key must also be one switchFromKey knows, because restoreLine dereferences its
    // result unchecked. The visibility and "secretKind" checks further down are there for the same
    // reason.
    if (kind == "security" && value.contains("switch") && value["switch"].is_string() && value.contains("value")
        && value["value"].is_string() && SecuritySection::switchFromKey(fromStd(value["switch"])))
        return value;
    if (kind == "environment" && value.contains("name") && value["name"].is_string() && value.contains("reviewers")
        && value["reviewers"].is_array() && value.contains("patterns") && value["patterns"].is_array()
        && value.contains("waitTimer") && value["waitTimer"].is_number_integer() && value.contains("policy")
        && value["policy"].is_string() && value.contains("preventSelfReview")
        && value["preventSelfReview"].is_boolean())
        return value;
    if (kind == "organizationVariable" && value.contains("name") && value["name"].is_string() && value.contains("value")
        && value["value"].is_string() && value.contains("visibility") && value["visibility"].is_string()
        && secretVisibilityFromRawValue(fromStd(value["visibility"])) && value.contains("repositories")
        && value["repositories"].is_array())
        return value;
    // "secretKind" may be missing, which means the item is a variable; when present it must be a
    // kind that can be read back.
    if (kind == "organizationAccess" && value.contains("name") && value["name"].is_string()
        && value.contains("repositoryId") && value["repositoryId"].is_number_integer()
        && (!value.contains("secretKind")
            || (value["secretKind"].is_string() && organizationSecretKindFromRawValue(fromStd(value["secretKind"])))))
        return value;
    // An empty "settings" object is turned down, since it would leave nothing to write.
    if (kind == "pullRequestSettings" && value.contains("settings") && value["settings"].is_object()
        && !value["settings"].empty())
        return value;
    // An unknown kind ends here as well, so restoreLine can treat its last branch as
    // "pullRequestSettings" without testing for it.
    return std::nullopt;
}

// The settings of `blob` laid over `current`.
RepositorySettings overlaid(RepositorySettings settings, const json &fields)
{
    // Only the keys present in the blob change. A key that is not known, or whose value has the
    // wrong type, leaves the setting as it was passed in.
    for (const auto &[key, value] : fields.items()) {
        if (key == "pull_request_creation_policy" && value.is_string()) {
            settings.pullRequestCreationPolicy = pullRequestCreationPolicyFromRawValue(fromStd(value));
            continue;
        }
        if (!value.is_boolean())
            continue;
        if (key == "allow_merge_commit")
            settings.allowMergeCommit = value.get<bool>();
        else if (key == "allow_squash_merge")
            settings.allowSquashMerge = value.get<bool>();
        else if (key == "allow_rebase_merge")
            settings.allowRebaseMerge = value.get<bool>();
        else if (key == "delete_branch_on_merge")
            settings.deleteBranchOnMerge = value.get<bool>();
    }
    return settings;
}

using PolicyKind = DeploymentBranchPolicy::Kind;

// The words stored in the blob's "policy"; policyFrom reads them back, so the two must change
// together and old words must stay readable for blobs already in the journal.
std::string policyText(PolicyKind kind)
{
    switch (kind) {
    case PolicyKind::allBranches: return "all";
    case PolicyKind::protectedBranches: return "protected";
    case PolicyKind::custom: return "custom";
    }
    return "all";
}

PolicyKind policyFrom(const std::string &text)
{
    if (text == "protected")
        return PolicyKind::protectedBranches;
    if (text == "custom")
        return PolicyKind::custom;
    // Both "all" and any word not listed above end up here.
    return PolicyKind::allBranches;
}

// The rules of an environment blob; entries that do not read are left out.
EnvironmentWrite rulesOf(const json &blob, QList<std::pair<QString, bool>> &patterns)
{
    // Expects a blob that parsed() accepted as "environment". The patterns come back through the
    // reference because they are written with separate calls, not with the rules; they are
    // appended, so the caller passes an empty list.
    EnvironmentWrite write;
    for (const json &entry : blob["reviewers"]) {
        // The id is what identifies a reviewer, so an entry without a whole number there is
        // skipped and the others still count.
        if (!entry.is_object() || !entry.contains("id") || !entry["id"].is_number_integer())
            continue;
        EnvironmentReviewerEntry reviewer;
        // Any type other than "team", or none, is taken as a user.
        reviewer.type = entry.value("type", std::string()) == "team" ? EnvironmentReviewer::Type::team
                                                                     : EnvironmentReviewer::Type::user;
        reviewer.id = entry["id"].get<qint64>();
        reviewer.name = fromStd(entry.value("name", json()));
        write.reviewers.append(reviewer);
    }
    write.preventSelfReview = blob["preventSelfReview"].get<bool>();
    write.waitTimer = int(blob["waitTimer"].get<qint64>());
    write.policy = policyFrom(blob["policy"].get<std::string>());
    for (const json &entry : blob["patterns"]) {
        // A pattern without a "tag" field counts as a branch pattern.
        if (entry.is_object() && entry.contains("name") && entry["name"].is_string())
            patterns.append({fromStd(entry["name"]), entry.value("tag", false)});
    }
    return write;
}

// Reduces the entries to name and tag, dropping GitHub's ids, so that they compare directly with
// the pairs kept in a blob.
QList<std::pair<QString, bool>> patternsOf(const QList<BranchPolicyEntry> &entries)
{
    QList<std::pair<QString, bool>> patterns;
    for (const BranchPolicyEntry &entry : entries)
        patterns.append({entry.name, entry.tag});
    return patterns;
}

QString namesOf(const QList<Repository> &repositories)
{
    QStringList names;
    for (const Repository &repository : repositories)
        names.append(repository.fullName);
    // An empty selection gets words of its own, so the text shown never ends in a blank.
    return names.isEmpty() ? u"ningún repositorio"_s : names.join(u", "_s);
}

} // namespace

// The patterns are stored by name and tag, without their ids: a pattern that is deleted and
// created again is matched by what it says. rulesOf reads this blob back.
QByteArray environmentRestore(const QString &repository, const EnvironmentState &state,
                              const QList<std::pair<QString, bool>> &patterns)
{
    json blob = json::object();
    blob["kind"] = "environment";
    blob["repository"] = toStd(repository);
    blob["name"] = toStd(state.name);
    json reviewers = json::array();
    for (const EnvironmentReviewerEntry &reviewer : state.reviewers)
        reviewers.push_back({{"type", reviewer.type == EnvironmentReviewer::Type::team ? "team" : "user"},
                             {"id", reviewer.id},
                             {"name", toStd(reviewer.name)}});
    blob["reviewers"] = std::move(reviewers);
    blob["preventSelfReview"] = state.preventSelfReview;
    blob["waitTimer"] = state.waitTimer;
    blob["policy"] = policyText(state.policy);
    json list = json::array();
    for (const auto &[name, tag] : patterns)
        list.push_back({{"name", toStd(name)}, {"tag", tag}});
    blob["patterns"] = std::move(list);
    return QByteArray::fromStdString(blob.dump());
}

// The readers are kept as ids, the form the write calls take. The list is stored for every
// visibility and is empty when the caller has no selection to pass.
QByteArray organizationVariableRestore(const QString &organization, const QString &name, const QString &value,
                                       SecretVisibility visibility, const QList<qint64> &repositories)
{
    json blob = json::object();
    blob["kind"] = "organizationVariable";
    blob["repository"] = toStd(organization);
    blob["name"] = toStd(name);
    blob["value"] = toStd(value);
    blob["visibility"] = toStd(rawValue(visibility));
    json ids = json::array();
    for (const qint64 id : repositories)
        ids.push_back(id);
    blob["repositories"] = std::move(ids);
    return QByteArray::fromStdString(blob.dump());
}

QByteArray organizationAccessRestore(const QString &organization,
                                     const std::optional<OrganizationSecretKind> &secretKind, const QString &name,
                                     const QString &repository, qint64 repositoryID)
{
    json blob = json::object();
    blob["kind"] = "organizationAccess";
    blob["repository"] = toStd(organization);
    // The key is left out for a variable, and restoreLine picks the call to make by whether it is
    // there.
    if (secretKind)
        blob["secretKind"] = toStd(rawValue(*secretKind));
    blob["name"] = toStd(name);
    blob["repositoryName"] = toStd(repository);
    blob["repositoryId"] = repositoryID;
    return QByteArray::fromStdString(blob.dump());
}

QByteArray variableRestore(const QString &repository, const std::optional<QString> &environment, const QString &name,
                           const QString &value)
{
    json blob = json::object();
    blob["kind"] = "variable";
    blob["repository"] = toStd(repository);
    // No "environment" key means a variable of the repository itself; restoreLine then passes no
    // environment to the client.
    if (environment)
        blob["environment"] = toStd(*environment);
    blob["name"] = toStd(name);
    blob["value"] = toStd(value);
    return QByteArray::fromStdString(blob.dump());
}

QByteArray securityRestore(const QString &repository, const QString &switchKey, const QString &value)
{
    json blob = json::object();
    blob["kind"] = "security";
    blob["repository"] = toStd(repository);
    blob["switch"] = toStd(switchKey);
    blob["value"] = toStd(value);
    return QByteArray::fromStdString(blob.dump());
}

// Keeps only the settings the write changed, with their old values. If merge commits were allowed
// before and the write turned them off, while the rest stayed equal, the blob holds just
// "allow_merge_commit": true. Settings changed by others since then are therefore left alone by
// the restore.
QByteArray settingsRestore(const QString &repository, const RepositorySettings &before,
                           const RepositorySettings &written)
{
    json settings = json::object();
    // The creation policy and the branch deletion setting are optional, so they are kept only when
    // both sides are known; without the old value there is nothing to put back.
    if (written.pullRequestCreationPolicy && before.pullRequestCreationPolicy
        && before.pullRequestCreationPolicy != written.pullRequestCreationPolicy)
        settings["pull_request_creation_policy"] = toStd(rawValue(*before.pullRequestCreationPolicy));
    if (before.allowMergeCommit != written.allowMergeCommit)
        settings["allow_merge_commit"] = before.allowMergeCommit;
    if (before.allowSquashMerge != written.allowSquashMerge)
        settings["allow_squash_merge"] = before.allowSquashMerge;
    if (before.allowRebaseMerge != written.allowRebaseMerge)
        settings["allow_rebase_merge"] = before.allowRebaseMerge;
    if (written.deleteBranchOnMerge && before.deleteBranchOnMerge
        && before.deleteBranchOnMerge != written.deleteBranchOnMerge)
        settings["delete_branch_on_merge"] = *before.deleteBranchOnMerge;
    // A write that changed nothing yields an empty blob, which restoreRefusal later answers with
    // unknownRefusal.
    if (settings.empty())
        return {};
    json blob = json::object();
    blob["kind"] = "pullRequestSettings";
    blob["repository"] = toStd(repository);
    blob["settings"] = std::move(settings);
    return QByteArray::fromStdString(blob.dump());
}

// An empty result means the line can be restored. From then on callers may dereference `before`
// and the parsed blob, which is what restoreDescription and restoreLine do.
QString restoreRefusal(const JournalLine &line)
{
    // Comes first so that a secret always gets its own reason, even when the write failed as well.
    if (line.what == JournalLine::What::secret || line.what == JournalLine::What::organizationSecret)
        return secretRefusal;
    // A removal that kept a blob goes on to the checks below, and restoring it can create the item
    // again. Without a blob it stops here, whatever its outcome.
    if (line.what == JournalLine::What::removal && line.restore.isEmpty())
        return unknownRefusal;
    if (line.outcome == JournalLine::Outcome::failed)
        return failedRefusal;
    // Both are needed: `before` is the text shown to the user, the blob is what gets written.
    if (!line.before || !parsed(line.restore))
        return unknownRefusal;
    return {};
}

std::optional<QString> restoreDescription(const JournalLine &line)
{
    if (!restoreRefusal(line).isEmpty())
        return std::nullopt;
    // The value in parentheses is the one recorded after the write, not one read from GitHub at
    // this moment. It is left out when the line has none, as after a removal.
    const QString now = line.after ? u" (ahora «"_s + *line.after + u"»)"_s : QString();
    if (line.what == JournalLine::What::variable)
        return u"La variable «"_s + line.name + u"» de "_s + line.repository + u" vuelve a «"_s + *line.before + u"»"_s
                + now + u"."_s;
    return u"«"_s + line.name + u"» de "_s + line.repository + u" vuelve a «"_s + *line.before + u"»"_s + now + u"."_s;
}

// The client and the line are taken by value because the coroutine outlives the call that starts
// it. The journal is only referenced, so it must stay alive until the task ends. Failures come
// back as a line with outcome failed, not as an exception from the writes.
QCoro::Task<JournalLine> restoreLine(GitHubClient client, Journal &journal, JournalLine line)
{
    // The copy keeps what was written, where and under which name; the ids are reset because this
    // will be a new line.
    JournalLine result = line;
    result.id = 0;
    result.runId = 0;
    result.restore.clear();
    result.message.clear();
    const QString refusal = restoreRefusal(line);
    if (!refusal.isEmpty()) {
        result.outcome = JournalLine::Outcome::failed;
        result.message = refusal;
        co_return result; // nothing was written: not a journal line
    }
    // The dereference holds because restoreRefusal has just parsed the same blob successfully.
    const json blob = *parsed(line.restore);
    const QString repository = fromStd(blob["repository"]);

    JournalRun run;
    run.kind = JournalRun::Kind::restore;
    run.startedAt = QDateTime::currentDateTimeUtc();
    run.destination = u"Restaurar «"_s + line.name + u"» · "_s + repository;
    // The run is opened before the first request. The id may be 0 when the journal cannot record,
    // and the restore goes ahead all the same.
    const qint64 runId = journal.beginRun(run);

    // What GitHub holds now becomes this line's value before, and its own restore.
    result.before.reset();
    // Both stay empty until a branch below has done its write, so a request that throws does not
    // leave the old line's values in the result.
    result.after.reset();
    try {
        if (blob["kind"] == "variable") {
            const std::optional<QString> environment =
                    blob.contains("environment") ? std::optional(fromStd(blob["environment"])) : std::nullopt;
            const QString name = fromStd(blob["name"]);
            const QString value = fromStd(blob["value"]);
            std::optional<QString> current;
            // The variable may have been deleted or changed since the line was recorded, so the
            // current list decides between updating and creating. GitHub treats variable names as
            // case-insensitive, hence the comparison.
            for (const VariableEntry &entry : co_await client.listVariables(repository, environment)) {
                if (entry.name.compare(name, Qt::CaseInsensitive) == 0)
                    current = entry.value;
            }
            if (current)
                co_await client.updateVariable(repository, environment, name, value);
            else
                co_await client.createVariable(repository, environment, name, value);
            result.outcome = current ? JournalLine::Outcome::updated : JournalLine::Outcome::created;
            result.before = current;
            result.after = value;
            // A variable that had to be created had no earlier value, so its line gets no blob and
            // cannot be restored in turn.
            if (current)
                result.restore = variableRestore(repository, environment, name, *current);
        } else if (blob["kind"] == "environment") {
            const QString name = fromStd(blob["name"]);
            QList<std::pair<QString, bool>> patterns;
            const EnvironmentWrite write = rulesOf(blob, patterns);
            // Read before the put, which replaces the rules; afterwards the state needed for
            // `before` and for the new blob would be gone.
            const std::optional<EnvironmentsSection::Current> current =
                    co_await EnvironmentsSection::readCurrent(client, repository, name);
            // Follows the patterns GitHub holds as the calls below succeed, so the text for
            // `after` reflects what was really done.
            QList<std::pair<QString, bool>> held = current ? patternsOf(current->patterns) : decltype(held){};
            // Goes before the pattern calls so that the environment exists and already has the
            // custom policy when its patterns are written.
            const EnvironmentState answer = co_await environmentsapi::put(client, repository, name, write);
            // The patterns as they were: those added since go, those removed come back.
            if (write.policy == PolicyKind::custom) {
                // Walks the patterns as first read while `held` shrinks. With main and dev on
                // GitHub and main and release in the blob, dev is deleted here, release is created
                // in the next loop, and `held` ends as main and release.
                for (const BranchPolicyEntry &entry : current ? current->patterns : QList<BranchPolicyEntry>{}) {
                    // Name and tag are compared together: a branch pattern and a tag pattern with
                    // the same name are two different patterns.
                    if (!patterns.contains(std::pair{entry.name, entry.tag})) {
                        co_await environmentsapi::deleteBranchPolicy(client, repository, name, entry.id);
                        held.removeAll(std::pair{entry.name, entry.tag});
                    }
                }
                for (const auto &[pattern, tag] : patterns) {
                    // Because `held` grows with each creation, a pattern listed twice in the blob
                    // is still created only once.
                    if (!held.contains(std::pair{pattern, tag})) {
                        co_await environmentsapi::createBranchPolicy(client, repository, name, pattern, tag);
                        held.append({pattern, tag});
                    }
                }
            }
            result.outcome = current ? JournalLine::Outcome::updated : JournalLine::Outcome::created;
            if (current) {
                result.before = EnvironmentsSection::rulesText(current->state, patternsOf(current->patterns));
                result.restore = environmentRestore(repository, current->state, patternsOf(current->patterns));
            }
            result.after = EnvironmentsSection::rulesText(answer, held);
        } else if (blob["kind"] == "organizationVariable") {
            const QString name = fromStd(blob["name"]);
            const QString value = fromStd(blob["value"]);
            const SecretVisibility visibility = *secretVisibilityFromRawValue(fromStd(blob["visibility"]));
            QList<qint64> ids;
            for (const json &id : blob["repositories"]) {
                // Entries that are not whole numbers are left out of the selection.
                if (id.is_number_integer())
                    ids.append(id.get<qint64>());
            }
            const std::optional<OrganizationVariable> current =
                    co_await client.fetchOrganizationVariable(repository, name);
            QList<Repository> readers;
            // The list of readers is fetched only for a selected visibility and before the update,
            // which sends a new selection. For any other visibility it stays empty.
            if (current && current->visibility == SecretVisibility::selected)
                readers = co_await client.listVariableSelectedRepositories(repository, name);
            if (current)
                co_await client.updateOrganizationVariable(repository, name, value, visibility, ids);
            else
                co_await client.createOrganizationVariable(repository, name, value, visibility, ids);
            result.outcome = current ? JournalLine::Outcome::updated : JournalLine::Outcome::created;
            if (current) {
                // Shows the value followed by who could read it: the repository names for a
                // selection, otherwise the raw visibility.
                result.before = u"«"_s + current->value + u"» · "_s
                        + (current->visibility == SecretVisibility::selected ? namesOf(readers)
                                                                             : rawValue(current->visibility));
                QList<qint64> readerIds;
                for (const Repository &reader : readers)
                    readerIds.append(reader.id);
                result.restore =
                        organizationVariableRestore(repository, name, current->value, current->visibility, readerIds);
            }
            // The blob holds only repository ids, while the old line already has the readable text
            // of the state being put back.
            result.after = line.before;
        } else if (blob["kind"] == "organizationAccess") {
            const QString name = fromStd(blob["name"]);
            const qint64 id = blob["repositoryId"].get<qint64>();
            // Adds this one repository to the item's selection and sends no list, so repositories
            // added since then keep their access.
            if (blob.contains("secretKind"))
                co_await client.addSelectedRepository(
                        repository, *organizationSecretKindFromRawValue(fromStd(blob["secretKind"])), name, id);
            else
                co_await client.addVariableSelectedRepository(repository, name, id);
            result.outcome = JournalLine::Outcome::updated;
            // Nothing is read first for this kind, so both texts are fixed. No new blob is made
            // either, and this line cannot be restored in turn.
            result.before = u"sin acceso"_s;
            result.after = u"con acceso"_s;
        } else if (blob["kind"] == "security") {
            const QString key = fromStd(blob["switch"]);
            const SecuritySection::Switch which = *SecuritySection::switchFromKey(key);
            const QString value = fromStd(blob["value"]);
            const SecuritySection::Found found = co_await SecuritySection::writeBack(client, repository, which, value);
            result.outcome = JournalLine::Outcome::updated;
            // writeBack also reports what it found. Only when that is an actual value can it serve
            // as `before` and as a blob; otherwise both stay empty.
            if (found.kind == SecuritySection::Found::Kind::value) {
                result.before = SecuritySection::valueText(which, found.current);
                result.restore = securityRestore(repository, key, found.current);
            }
            result.after = SecuritySection::valueText(which, value);
        } else {
            const RepositoryDetails details = co_await client.fetchRepositoryDetails(repository);
            const RepositorySettings current = PullRequestsSection::settingsOf(details, RepositorySettings{});
            const RepositorySettings wanted = overlaid(current, blob["settings"]);
            // Every setting of the blob is sent, even one already back: exactly the value before.
            RepositorySettings loaded = wanted;
            // `loaded` is made to differ from `wanted` in exactly the blob's settings, as the
            // difference is what gets sent. If the blob says "allow_merge_commit": true and GitHub
            // already has true, `wanted` is true and `loaded` becomes false, so the setting still
            // goes out. Settings outside the blob are equal in both.
            for (const auto &[key, value] : blob["settings"].items()) {
                if (key == "allow_merge_commit")
                    loaded.allowMergeCommit = !wanted.allowMergeCommit;
                else if (key == "allow_squash_merge")
                    loaded.allowSquashMerge = !wanted.allowSquashMerge;
                else if (key == "allow_rebase_merge")
                    loaded.allowRebaseMerge = !wanted.allowRebaseMerge;
                else if (key == "delete_branch_on_merge" && wanted.deleteBranchOnMerge)
                    loaded.deleteBranchOnMerge = !*wanted.deleteBranchOnMerge;
                else if (key == "pull_request_creation_policy")
                    loaded.pullRequestCreationPolicy.reset();
            }
            const std::optional<RepositoryDetails> answer = co_await client.writeSettings(repository, loaded, wanted);
            result.outcome = JournalLine::Outcome::updated;
            // The values come from `current`, the state really read; `loaded` holds flipped values
            // and must not be shown as what was there.
            result.before = PullRequestsSection::settingsText(loaded, wanted, current);
            // When the write returns no details, the values asked for stand in for the answer.
            result.after = PullRequestsSection::settingsText(
                    loaded, wanted, answer ? PullRequestsSection::settingsOf(*answer, wanted) : wanted);
            // Compares with `current`, not `loaded`: if everything was already back, the blob is
            // empty and this line offers no restore.
            result.restore = settingsRestore(repository, current, wanted);
        }
    } catch (...) {
        // Catching everything here lets the code go on to record the failure and close the run,
        // which would otherwise stay without an end time.
        result.outcome = JournalLine::Outcome::failed;
        result.message = describeError(std::current_exception());
        // A failed line must not offer a restore, even if a branch had already filled in the blob.
        result.restore.clear();
    }
    result.at = QDateTime::currentDateTimeUtc();
    // Success and failure are both recorded, and before the run is closed. The run id is passed
    // separately, so the line returned to the caller still has 0 in `id` and `runId`.
    journal.record(runId, result);
    journal.endRun(runId);
    co_return result;
}

} // namespace talvora
