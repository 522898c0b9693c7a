#include "app/journal/restore.h"

#include "app/sections/pullrequests/pullrequestssection.h"
#include "github/githuberror.h"
#include "model/error.h"

#include <nlohmann/json.hpp>

namespace talvora {

using namespace Qt::StringLiterals;
using json = nlohmann::ordered_json;

namespace {

const QString secretRefusal = u"Los secretos no se pueden restaurar: su valor nunca se guarda."_s;
const QString failedRefusal = u"Esta escritura falló: no cambió nada que restaurar."_s;
const QString unknownRefusal = u"No se sabe qué había antes: no se puede restaurar."_s;

std::string toStd(const QString &text)
{
    return text.toStdString();
}

QString fromStd(const json &value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// The blob as a JSON object, or none when it is not one this build writes back.
std::optional<json> parsed(const QByteArray &blob)
{
    if (blob.isEmpty())
        return std::nullopt;
    json value = json::parse(blob.constBegin(), blob.constEnd(), nullptr, false);
    if (!value.is_object() || !value.contains("kind") || !value["kind"].is_string() || !value.contains("repository")
        || !value["repository"].is_string())
        return std::nullopt;
    const std::string kind = value["kind"].get<std::string>();
    if (kind == "variable" && value.contains("name") && value["name"].is_string() && value.contains("value")
        && value["value"].is_string())
        return value;
    if (kind == "pullRequestSettings" && value.contains("settings") && value["settings"].is_object()
        && !value["settings"].empty())
        return value;
    return std::nullopt;
}

// The settings of `blob` laid over `current`.
RepositorySettings overlaid(RepositorySettings settings, const json &fields)
{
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

} // namespace

QByteArray variableRestore(const QString &repository, const std::optional<QString> &environment, const QString &name,
                           const QString &value)
{
    json blob = json::object();
    blob["kind"] = "variable";
    blob["repository"] = toStd(repository);
    if (environment)
        blob["environment"] = toStd(*environment);
    blob["name"] = toStd(name);
    blob["value"] = toStd(value);
    return QByteArray::fromStdString(blob.dump());
}

QByteArray settingsRestore(const QString &repository, const RepositorySettings &before,
                           const RepositorySettings &written)
{
    json settings = json::object();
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
    if (settings.empty())
        return {};
    json blob = json::object();
    blob["kind"] = "pullRequestSettings";
    blob["repository"] = toStd(repository);
    blob["settings"] = std::move(settings);
    return QByteArray::fromStdString(blob.dump());
}

QString restoreRefusal(const JournalLine &line)
{
    if (line.what == JournalLine::What::secret || line.what == JournalLine::What::organizationSecret)
        return secretRefusal;
    if (line.what == JournalLine::What::removal && line.restore.isEmpty())
        return unknownRefusal;
    if (line.outcome == JournalLine::Outcome::failed)
        return failedRefusal;
    if (!line.before || !parsed(line.restore))
        return unknownRefusal;
    return {};
}

std::optional<QString> restoreDescription(const JournalLine &line)
{
    if (!restoreRefusal(line).isEmpty())
        return std::nullopt;
    const QString now = line.after ? u" (ahora «"_s + *line.after + u"»)"_s : QString();
    if (line.what == JournalLine::What::variable)
        return u"La variable «"_s + line.name + u"» de "_s + line.repository + u" vuelve a «"_s + *line.before + u"»"_s
                + now + u"."_s;
    return u"«"_s + line.name + u"» de "_s + line.repository + u" vuelve a «"_s + *line.before + u"»"_s + now + u"."_s;
}

QCoro::Task<JournalLine> restoreLine(GitHubClient client, Journal &journal, JournalLine line)
{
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
    const json blob = *parsed(line.restore);
    const QString repository = fromStd(blob["repository"]);

    JournalRun run;
    run.kind = JournalRun::Kind::restore;
    run.startedAt = QDateTime::currentDateTimeUtc();
    run.presetName = u"Restaurar «"_s + line.name + u"»"_s;
    run.destination = repository;
    const qint64 runId = journal.beginRun(run);

    // What GitHub holds now becomes this line's value before, and its own restore.
    result.before.reset();
    result.after.reset();
    try {
        if (blob["kind"] == "variable") {
            const std::optional<QString> environment =
                    blob.contains("environment") ? std::optional(fromStd(blob["environment"])) : std::nullopt;
            const QString name = fromStd(blob["name"]);
            const QString value = fromStd(blob["value"]);
            std::optional<QString> current;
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
            if (current)
                result.restore = variableRestore(repository, environment, name, *current);
        } else {
            const RepositoryDetails details = co_await client.fetchRepositoryDetails(repository);
            const RepositorySettings current = PullRequestsSection::settingsOf(details, RepositorySettings{});
            const RepositorySettings wanted = overlaid(current, blob["settings"]);
            // Every setting of the blob is sent, even one already back: exactly the value before.
            RepositorySettings loaded = wanted;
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
            result.before = PullRequestsSection::settingsText(loaded, wanted, current);
            result.after = PullRequestsSection::settingsText(
                    loaded, wanted, answer ? PullRequestsSection::settingsOf(*answer, wanted) : wanted);
            result.restore = settingsRestore(repository, current, wanted);
        }
    } catch (...) {
        result.outcome = JournalLine::Outcome::failed;
        result.message = describeError(std::current_exception());
        result.restore.clear();
    }
    result.at = QDateTime::currentDateTimeUtc();
    journal.record(runId, result);
    journal.endRun(runId);
    co_return result;
}

} // namespace talvora
