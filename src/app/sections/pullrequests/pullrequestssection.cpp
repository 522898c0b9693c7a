#include "app/sections/pullrequests/pullrequestssection.h"

#include "app/journal/restore.h"
#include "model/secretnames.h"

namespace talvora {

using namespace Qt::StringLiterals;
using State = PreviewLine::State;
using Status = UploadResult::Status;

namespace {

QString yesNo(std::optional<bool> value)
{
    if (!value)
        return u"Desconocido"_s;
    return *value ? u"Sí"_s : u"No"_s;
}

PreviewLine settingLine(QString name, QString current, QString wanted)
{
    const State state = current == wanted ? State::unchanged : State::willChange;
    return PreviewLine{PreviewLine::Kind::pullRequestSetting,
                       std::move(name),
                       state,
                       std::nullopt,
                       std::move(current),
                       std::move(wanted)};
}

} // namespace

QUuid PullRequestsSection::lineID()
{
    static const QUuid id = QUuid::createUuid();
    return id;
}

bool PullRequestsSection::isUsed(const SecretSet &preset) const
{
    return preset.repositorySettings.has_value();
}

QList<UploadResult> PullRequestsSection::lines(const SecretSet &) const
{
    return {UploadResult{lineID(), lineName, UploadResult::Status::pending()}};
}

int PullRequestsSection::estimatedRequests(const SecretSet &) const
{
    return 2; // read, then PATCH what differs
}

QCoro::Task<> PullRequestsSection::read(ReadScope &scope) const
{
    const RepositoryDetails details = co_await scope.details();
    scope.result.lines.append(previewLines(*scope.preset.repositorySettings, details));
}

QCoro::Task<bool> PullRequestsSection::apply(ApplyScope &scope) const
{
    const RepositorySettings wanted = *scope.preset.repositorySettings;
    scope.setLine(lineID(), Status::running());
    std::optional<QString> failure;
    RepositorySettings loaded;
    std::optional<RepositoryDetails> answer;
    try {
        // Read first: only what differs is written, and the journal knows what was there.
        const RepositoryDetails current = co_await scope.client.fetchRepositoryDetails(scope.repository);
        loaded = settingsOf(current, wanted);
        answer = co_await scope.client.writeSettings(scope.repository, loaded, wanted);
    } catch (...) {
        failure = currentErrorText();
    }
    if (scope.gone())
        co_return false;
    if (failure) {
        scope.setLine(lineID(), Status::failed(*failure));
        co_return true;
    }
    if (!answer) {
        scope.setLine(lineID(), Status::unchanged());
        co_return true;
    }
    scope.setLineValues(lineID(), settingsText(loaded, wanted, loaded),
                        settingsText(loaded, wanted, settingsOf(*answer, wanted)),
                        settingsRestore(scope.repository, loaded, wanted));
    scope.setLine(lineID(), Status::updated());
    co_return true;
}

RepositorySettings PullRequestsSection::settingsOf(const RepositoryDetails &details, const RepositorySettings &wanted)
{
    // What GitHub does not say counts as differing, so it is written.
    RepositorySettings settings;
    if (details.pullRequestCreationPolicy)
        settings.pullRequestCreationPolicy = pullRequestCreationPolicyFromRawValue(*details.pullRequestCreationPolicy);
    settings.allowMergeCommit = details.allowMergeCommit.value_or(!wanted.allowMergeCommit);
    settings.allowSquashMerge = details.allowSquashMerge.value_or(!wanted.allowSquashMerge);
    settings.allowRebaseMerge = details.allowRebaseMerge.value_or(!wanted.allowRebaseMerge);
    if (details.deleteBranchOnMerge)
        settings.deleteBranchOnMerge = details.deleteBranchOnMerge;
    else if (wanted.deleteBranchOnMerge)
        settings.deleteBranchOnMerge = !*wanted.deleteBranchOnMerge;
    return settings;
}

QString PullRequestsSection::settingsText(const RepositorySettings &loaded, const RepositorySettings &wanted,
                                          const RepositorySettings &shown)
{
    // The settings the write touched, with their values in `shown`.
    QStringList parts;
    if (wanted.pullRequestCreationPolicy && loaded.pullRequestCreationPolicy != wanted.pullRequestCreationPolicy)
        parts.append(u"Pueden crear pull requests: "_s
                     + (shown.pullRequestCreationPolicy ? creationPolicyName(*shown.pullRequestCreationPolicy)
                                                        : u"Desconocido"_s));
    if (loaded.allowMergeCommit != wanted.allowMergeCommit)
        parts.append(u"Permitir merge commits: "_s + yesNo(shown.allowMergeCommit));
    if (loaded.allowSquashMerge != wanted.allowSquashMerge)
        parts.append(u"Permitir squash merging: "_s + yesNo(shown.allowSquashMerge));
    if (loaded.allowRebaseMerge != wanted.allowRebaseMerge)
        parts.append(u"Permitir rebase merging: "_s + yesNo(shown.allowRebaseMerge));
    if (wanted.deleteBranchOnMerge && loaded.deleteBranchOnMerge != wanted.deleteBranchOnMerge)
        parts.append(u"Eliminar la rama al hacer merge: "_s + yesNo(shown.deleteBranchOnMerge));
    return parts.join(u" · "_s);
}

QList<PreviewLine> PullRequestsSection::previewLines(const RepositorySettings &wanted, const RepositoryDetails &current)
{
    QList<PreviewLine> lines;
    if (wanted.pullRequestCreationPolicy) {
        const std::optional<PullRequestCreationPolicy> policy = current.pullRequestCreationPolicy
                ? pullRequestCreationPolicyFromRawValue(*current.pullRequestCreationPolicy)
                : std::nullopt;
        lines.append(settingLine(u"Pueden crear pull requests"_s,
                                 policy ? creationPolicyName(*policy) : u"Desconocido"_s,
                                 creationPolicyName(*wanted.pullRequestCreationPolicy)));
    }
    lines.append(
            settingLine(u"Permitir merge commits"_s, yesNo(current.allowMergeCommit), yesNo(wanted.allowMergeCommit)));
    lines.append(
            settingLine(u"Permitir squash merging"_s, yesNo(current.allowSquashMerge), yesNo(wanted.allowSquashMerge)));
    lines.append(
            settingLine(u"Permitir rebase merging"_s, yesNo(current.allowRebaseMerge), yesNo(wanted.allowRebaseMerge)));
    if (wanted.deleteBranchOnMerge) {
        lines.append(settingLine(u"Eliminar la rama al hacer merge"_s, yesNo(current.deleteBranchOnMerge),
                                 yesNo(wanted.deleteBranchOnMerge)));
    }
    return lines;
}

} // namespace talvora
