#include "app/sections/pullrequests/pullrequestssection.h"

#include "model/secretnames.h"

namespace talvora {

using namespace Qt::StringLiterals;
using State = PreviewLine::State;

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
    return 1; // PATCH
}

QCoro::Task<> PullRequestsSection::read(ReadScope &scope) const
{
    const RepositoryDetails details = co_await scope.details();
    scope.result.lines.append(previewLines(*scope.preset.repositorySettings, details));
}

QCoro::Task<bool> PullRequestsSection::apply(ApplyScope &scope) const
{
    const RepositorySettings settings = *scope.preset.repositorySettings;
    co_await applyLineStep(scope, lineID(), [&] { return scope.client.applySettings(scope.repository, settings); });
    co_return true;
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
