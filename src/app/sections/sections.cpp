#include "app/sections/sections.h"

#include "app/sections/environment/environmentsection.h"
#include "app/sections/environments/environmentssection.h"
#include "app/sections/organization/organizationsection.h"
#include "app/sections/pages/pagessection.h"
#include "app/sections/pullrequests/pullrequestssection.h"
#include "app/sections/secrets/secretssection.h"
#include "app/sections/security/securitysection.h"
#include "app/sections/variables/variablessection.h"

namespace talvora {

namespace {

const PullRequestsSection pullRequests;
const PagesSection pages;
const EnvironmentsSection environments;
const SecuritySection security;
const EnvironmentSection environment;
const SecretsSection secrets;
const VariablesSection variables;
const OrganizationSection organization;

} // namespace

const QList<const Section *> &applyOrder()
{
    // The settings first: a repository whose secrets cannot go (no key, no
    // environment) still gets them. The environments' rules, then the
    // environment the secrets go into, before what goes into it.
    static const QList<const Section *> order{&pullRequests, &pages,       &security, &organization,
                                              &environments, &environment, &secrets,  &variables};
    return order;
}

const QList<const Section *> &statusOrder()
{
    static const QList<const Section *> order{&organization, &environment, &secrets,  &variables,
                                              &pullRequests, &pages,       &security, &environments};
    return order;
}

} // namespace talvora
