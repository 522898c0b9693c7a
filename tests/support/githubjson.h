/*
 * Declares the value structs that describe an account, a repository and a commit, and the
 * functions that turn them into answer bodies. The structs own copies of their data, so a server
 * fills one from its own state before each call and later changes do not reach a body already
 * built.
 */
#pragma once

// GitHub's answer bodies, built in the field order GitHub uses.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace talvora::test::githubjson {

using ojson = nlohmann::ordered_json;

// Neither host text ends in a slash; the builders add paths that start with one.
inline constexpr const char *kAPI = "https://api.github.com";
inline constexpr const char *kWeb = "https://github.com";

struct Account
{
    std::string login;
    std::int64_t id = 0;
    // Selects the type and node id of the account, and whether a full repository answer gets an
    // "organization" member.
    bool organization = false;
};

struct RepositoryView
{
    std::int64_t id = 0;
    Account owner;
    std::string name;
    bool isPrivate = false;
    // Decides both the reported permissions and whether merge options appear at all.
    bool admin = true;
    std::optional<std::string> description;
    std::string homepage;
    std::string defaultBranch;
    std::string createdAt;
    std::string updatedAt;
    bool hasPages = false;
    bool hasIssues = true;
    bool hasProjects = true;
    bool hasWiki = true;
    bool allowAutoMerge = false;
    // An unset optional leaves its member out of the body, which is different from sending false.
    std::optional<bool> allowMergeCommit;
    std::optional<bool> allowSquashMerge;
    std::optional<bool> allowRebaseMerge;
    std::optional<bool> deleteBranchOnMerge;
    std::optional<std::string> pullRequestCreationPolicy;
};

// The date serves author and committer alike, and an empty parent list describes a root commit.
struct CommitView
{
    std::string sha;
    std::string treeSHA;
    std::string message;
    std::vector<std::string> parents;
    std::string date;
};

[[nodiscard]] std::string fullName(const RepositoryView &repo);
[[nodiscard]] std::string repoAPI(const RepositoryView &repo); // https://api.github.com/repos/owner/name

[[nodiscard]] ojson user(const std::string &login, std::int64_t id, const std::optional<std::string> &name);
[[nodiscard]] ojson simpleAccount(const Account &account);
// The repository object of listings (full == false) or of GET /repos/{owner}/{repo}.
[[nodiscard]] ojson repository(const RepositoryView &repo, bool full);
[[nodiscard]] ojson branch(const RepositoryView &repo, const std::string &name, const std::string &sha);
[[nodiscard]] ojson gitRef(const RepositoryView &repo, const std::string &ref, const std::string &sha);
[[nodiscard]] ojson gitCommit(const RepositoryView &repo, const CommitView &commit);
[[nodiscard]] ojson mergeCommit(const RepositoryView &repo, const CommitView &commit, const Account &user);
[[nodiscard]] ojson pages(const RepositoryView &repo, const std::string &buildType,
                          const std::optional<std::string> &sourceBranch, const std::string &sourcePath,
                          const std::optional<std::string> &cname, const std::string &htmlURL);
[[nodiscard]] ojson environment(const RepositoryView &repo, std::int64_t id, const std::string &name,
                                const std::string &createdAt, const std::string &updatedAt,
                                const nlohmann::json &settings);

// Percent-encodes one path segment for the "url" texts of answers.
[[nodiscard]] std::string encodeSegment(const std::string &segment);

} // namespace talvora::test::githubjson
