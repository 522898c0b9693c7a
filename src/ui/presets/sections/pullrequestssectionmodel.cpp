#include "pullrequestssectionmodel.h"

#include "ui/components/pullrequestsettings.h"
#include "ui/presets/sections/pickeroptions.h"

#include "model/secretnames.h"

#include <algorithm>

namespace talvora {

PullRequestsSectionModel::PullRequestsSectionModel(PresetSectionHost &host, QObject *parent)
    : PresetSection(host, parent)
{ }

bool PullRequestsSectionModel::affectedBy(const SecretSet &before, const SecretSet &after) const
{
    return before.repositorySettings != after.repositorySettings;
}

QVariantList PullRequestsSectionModel::creationPolicyOptions()
{
    QVariantList options;
    for (const PullRequestCreationPolicy policy : allPullRequestCreationPolicies)
        options.append(pickerOption(creationPolicyName(policy)));
    return options;
}

QVariantList PullRequestsSectionModel::deleteBranchOptions()
{
    return {pickerOption(unchangedText), pickerOption(QStringLiteral("Activar")),
            pickerOption(QStringLiteral("Desactivar"))};
}

void PullRequestsSectionModel::editSettings(const std::function<void(RepositorySettings &)> &change)
{
    // Nothing to change while the settings are off.
    changePreset([&](SecretSet &set) {
        if (set.repositorySettings)
            change(*set.repositorySettings);
    });
}

bool PullRequestsSectionModel::enabled() const
{
    return preset().repositorySettings.has_value();
}

void PullRequestsSectionModel::setEnabled(bool enabled)
{
    if (enabled == this->enabled())
        return;
    changePreset([&](SecretSet &set) {
        if (enabled)
            set.repositorySettings = RepositorySettings::presetDefault();
        else
            set.repositorySettings.reset();
    });
}

int PullRequestsSectionModel::creationPolicy() const
{
    const auto &settings = preset().repositorySettings;
    if (!settings || !settings->pullRequestCreationPolicy)
        return -1;
    const auto found = std::find(allPullRequestCreationPolicies.cbegin(), allPullRequestCreationPolicies.cend(),
                                 *settings->pullRequestCreationPolicy);
    return int(found - allPullRequestCreationPolicies.cbegin());
}

void PullRequestsSectionModel::setCreationPolicy(int index)
{
    if (index < 0 || index >= int(allPullRequestCreationPolicies.size()))
        return;
    editSettings([&](RepositorySettings &settings) {
        settings.pullRequestCreationPolicy = allPullRequestCreationPolicies[size_t(index)];
    });
}

bool PullRequestsSectionModel::allowMergeCommit() const
{
    return preset().repositorySettings && preset().repositorySettings->allowMergeCommit;
}

void PullRequestsSectionModel::setAllowMergeCommit(bool allow)
{
    editSettings([&](RepositorySettings &settings) { settings.allowMergeCommit = allow; });
}

bool PullRequestsSectionModel::allowSquashMerge() const
{
    return preset().repositorySettings && preset().repositorySettings->allowSquashMerge;
}

void PullRequestsSectionModel::setAllowSquashMerge(bool allow)
{
    editSettings([&](RepositorySettings &settings) { settings.allowSquashMerge = allow; });
}

bool PullRequestsSectionModel::allowRebaseMerge() const
{
    return preset().repositorySettings && preset().repositorySettings->allowRebaseMerge;
}

void PullRequestsSectionModel::setAllowRebaseMerge(bool allow)
{
    editSettings([&](RepositorySettings &settings) { settings.allowRebaseMerge = allow; });
}

int PullRequestsSectionModel::deleteBranchOnMerge() const
{
    const auto &settings = preset().repositorySettings;
    if (!settings || !settings->deleteBranchOnMerge)
        return 0;
    return *settings->deleteBranchOnMerge ? 1 : 2;
}

void PullRequestsSectionModel::setDeleteBranchOnMerge(int index)
{
    if (index < 0 || index > 2)
        return;
    editSettings([&](RepositorySettings &settings) {
        if (index == 0)
            settings.deleteBranchOnMerge.reset();
        else
            settings.deleteBranchOnMerge = index == 1;
    });
}

bool PullRequestsSectionModel::footerIsError() const
{
    const auto &settings = preset().repositorySettings;
    return settings && !hasMergeMethod(*settings);
}

QString PullRequestsSectionModel::footer() const
{
    if (footerIsError())
        return noMergeMethodMessage;
    if (!preset().repositorySettings)
        return QStringLiteral("Desactivado: no se cambian los ajustes de pull requests de los repositorios.");
    return QStringLiteral(
            "Se aplican a todos los repositorios del preset. «Solo colaboradores» limita la creación de "
            "pull requests a quien tiene permiso de escritura. Requiere ser administrador del repositorio.");
}

} // namespace talvora
