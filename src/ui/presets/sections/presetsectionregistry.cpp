#include "presetsectionregistry.h"

#include "ui/presets/sections/environmentssectionmodel.h"
#include "ui/presets/sections/organizationsectionmodel.h"
#include "ui/presets/sections/pagessectionmodel.h"
#include "ui/presets/sections/pullrequestssectionmodel.h"
#include "ui/presets/sections/secretssectionmodel.h"
#include "ui/presets/sections/securitysectionmodel.h"
#include "ui/presets/sections/variablessectionmodel.h"

namespace talvora {

namespace {

template<typename Section>
PresetSection *make(PresetSectionHost &host, QObject *parent)
{
    return new Section(host, parent);
}

} // namespace

QList<PresetSectionFactory> presetSectionFactories()
{
    return {
            make<OrganizationSectionModel>, make<SecretsSectionModel>, make<VariablesSectionModel>,
            make<PullRequestsSectionModel>, make<PagesSectionModel>,   make<EnvironmentsSectionModel>,
            make<SecuritySectionModel>,
    };
}

} // namespace talvora
