#pragma once

// The sample catalogue scripts/demo serves: a handful of owners and about sixty
// repositories with everything the application can show or change (private ones, ones
// without admin rights, Pages sites, environments, branches ahead of their base and one
// merge that conflicts). Include as "support/democatalogue.h".

#include "testgithubserver.h"

#include <string>
#include <vector>

namespace talvora::test::demo {

// Not a secret: the demo server accepts only this token, and only on 127.0.0.1.
inline constexpr const char *kToken = "ghp_TalvoraDemoToken00000000000000000001";
inline constexpr const char *kUserLogin = "ana-demo";
inline constexpr const char *kUserName = "Ana Demo";
// Where an Enterprise Server answers its API; the application adds it to the server address.
inline constexpr const char *kApiPrefix = "/api/v3";
// The sample presets were last applied this long before the server started.
inline constexpr int kSentHoursAgo = 48;

struct MergeCase
{
    std::string repository;
    std::string base;
    std::string head;
};

// What populate() put on the server, for the start-up notice and the test.
struct Catalogue
{
    std::vector<std::string> repositories; // full names, in the order added
    std::vector<std::string> owners; // distinct, in the order first seen
    MergeCase conflict; // the one merge that answers 409
    std::vector<MergeCase> mergeable; // heads with commits their base lacks
};

// Replaces the server's user, token, path prefix and repositories with the demo ones.
Catalogue populate(TestGitHubServer &server);

// The line printed for a secret the server stored: name, destination and repository.
// Never the value.
[[nodiscard]] std::string describe(const AppliedSecret &secret);

} // namespace talvora::test::demo
