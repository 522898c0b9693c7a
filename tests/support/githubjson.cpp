/*
 * Builds the JSON bodies of a GitHub-like REST API from plain value structs, using ordered JSON so
 * that members are written in the order they are inserted. The builders keep no state: ids, dates
 * and hashes come from the caller, and equal arguments give equal bodies. Addresses inside the
 * bodies start from kAPI and kWeb, mostly through repoAPI and fullName, so they name the public
 * hosts and not the address a test server listens on. Larger objects embed smaller ones: a
 * repository contains the simpleAccount of its owner, and both commit forms share signature and
 * verification.
 */
#include "githubjson.h"

#include <httplib.h>
#include <sodium.h>

namespace talvora::test::githubjson {

namespace {

// Encodes raw text as padded standard base64, the form the node_id members take here.
std::string base64NodeID(const std::string &text)
{
    // The length macro counts the NUL that sodium writes after the text: three input bytes give a
    // buffer of 5 characters, of which 4 remain after the resize below.
    std::string out(sodium_base64_ENCODED_LEN(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    // Sodium aborts the process when the buffer is too short for the chosen variant, so the
    // variant here has to stay the same as the one in the length above.
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char *>(text.data()), text.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1); // the terminating NUL
    return out;
}

// The id follows the prefix with nothing in between: "04:User" with id 7 encodes the text
// "04:User7". Equal prefix and id therefore give the same node id in every body.
std::string nodeID(const char *prefix, std::int64_t id)
{
    return base64NodeID(std::string(prefix) + std::to_string(id));
}

// The person is fixed and only the date varies, so author and committer of a commit come out
// identical.
ojson signature(const std::string &date)
{
    return ojson{{"name", "Mona Developer"}, {"email", "mona-dev@users.noreply.github.com"}, {"date", date}};
}

// The null members are written out as JSON null. A reader that treats null and absent differently
// sees them as present.
ojson verification()
{
    return ojson{{"verified", false},
                 {"reason", "unsigned"},
                 {"signature", nullptr},
                 {"payload", nullptr},
                 {"verified_at", nullptr}};
}

} // namespace

// Relies on a helper in httplib's internal namespace, which an httplib upgrade may change. A slash
// becomes %2F and a space %20, so the result stays one path segment; a text with several segments
// has to be split first, as gitRef does.
std::string encodeSegment(const std::string &segment)
{
    return httplib::detail::encode_query_param(segment);
}

// Keeps the letter case of owner and name. Code that uses the result as a lookup key has to
// lower-case it itself.
std::string fullName(const RepositoryView &repo)
{
    return repo.owner.login + "/" + repo.name;
}

// Has no trailing slash, so callers append a path that begins with one. Owner and name go in
// without percent-encoding.
std::string repoAPI(const RepositoryView &repo)
{
    return std::string(kAPI) + "/repos/" + fullName(repo);
}

// Starts from the short account object and appends the members of the signed-in user's own
// profile, so the account members come first. The account is built as a user and not as an
// organization.
ojson user(const std::string &login, std::int64_t id, const std::optional<std::string> &name)
{
    ojson u = simpleAccount(Account{login, id, false});
    // Both arms are wrapped in ojson because a conditional needs one common type. A user without a
    // name gets a null member instead of none.
    u["name"] = name ? ojson(*name) : ojson(nullptr);
    u["company"] = "Talvora QA";
    u["blog"] = "";
    u["location"] = "Madrid";
    u["email"] = nullptr;
    u["hireable"] = nullptr;
    u["bio"] = nullptr;
    u["twitter_username"] = nullptr;
    u["public_repos"] = 12;
    u["public_gists"] = 1;
    u["followers"] = 20;
    u["following"] = 3;
    u["created_at"] = "2016-03-08T09:41:12Z";
    u["updated_at"] = "2024-05-02T17:03:55Z";
    u["private_gists"] = 2;
    u["total_private_repos"] = 9;
    u["owned_private_repos"] = 9;
    u["disk_usage"] = 10000;
    u["collaborators"] = 4;
    u["two_factor_authentication"] = true;
    u["plan"] = ojson{{"name", "pro"}, {"space", 976562499}, {"private_repos", 9999}, {"collaborators", 0}};
    return u;
}

// The organization flag changes the node id and the type. The address members other than avatar
// and web page use the /users/ path for organizations as well.
ojson simpleAccount(const Account &account)
{
    const std::string api = std::string(kAPI) + (account.organization ? "/orgs/" : "/users/") + account.login;
    const std::string users = std::string(kAPI) + "/users/" + account.login;
    return ojson{
            {"login", account.login},
            {"id", account.id},
            {"node_id", nodeID(account.organization ? "04:Organization" : "04:User", account.id)},
            {"avatar_url", "https://avatars.githubusercontent.com/u/" + std::to_string(account.id) + "?v=4"},
            {"gravatar_id", ""},
            {"url", users},
            {"html_url", std::string(kWeb) + "/" + account.login},
            {"followers_url", users + "/followers"},
            {"following_url", users + "/following{/other_user}"},
            {"gists_url", users + "/gists{/gist_id}"},
            {"starred_url", users + "/starred{/owner}{/repo}"},
            {"subscriptions_url", users + "/subscriptions"},
            {"organizations_url", users + "/orgs"},
            {"repos_url", users + "/repos"},
            {"events_url", users + "/events{/privacy}"},
            {"received_events_url", users + "/received_events"},
            {"type", account.organization ? "Organization" : "User"},
            {"site_admin", false},
    };
}

// Gives the short form used in listings, and with `full` appends the members of a
// single-repository answer. What an administrator sees depends on repo.admin in both forms, so a
// cached text has to be rebuilt when that flag changes.
ojson repository(const RepositoryView &repo, bool full)
{
    const std::string name = fullName(repo);
    const std::string api = repoAPI(repo);
    const std::string web = std::string(kWeb) + "/" + name;
    ojson r;
    r["id"] = repo.id;
    r["node_id"] = nodeID("010:Repository", repo.id);
    r["name"] = repo.name;
    r["full_name"] = name;
    r["private"] = repo.isPrivate;
    r["owner"] = simpleAccount(repo.owner);
    r["html_url"] = web;
    r["description"] = repo.description ? ojson(*repo.description) : ojson(nullptr);
    r["fork"] = false;
    r["url"] = api;
    // Braces in this and the following addresses are URI templates meant for the client to expand.
    // They are sent as literal text.
    r["forks_url"] = api + "/forks";
    r["keys_url"] = api + "/keys{/key_id}";
    r["collaborators_url"] = api + "/collaborators{/collaborator}";
    r["teams_url"] = api + "/teams";
    r["hooks_url"] = api + "/hooks";
    r["issue_events_url"] = api + "/issues/events{/number}";
    r["events_url"] = api + "/events";
    r["assignees_url"] = api + "/assignees{/user}";
    r["branches_url"] = api + "/branches{/branch}";
    r["tags_url"] = api + "/tags";
    r["blobs_url"] = api + "/git/blobs{/sha}";
    r["git_tags_url"] = api + "/git/tags{/sha}";
    r["git_refs_url"] = api + "/git/refs{/sha}";
    r["trees_url"] = api + "/git/trees{/sha}";
    r["statuses_url"] = api + "/statuses/{sha}";
    r["languages_url"] = api + "/languages";
    r["stargazers_url"] = api + "/stargazers";
    r["contributors_url"] = api + "/contributors";
    r["subscribers_url"] = api + "/subscribers";
    r["subscription_url"] = api + "/subscription";
    r["commits_url"] = api + "/commits{/sha}";
    r["git_commits_url"] = api + "/git/commits{/sha}";
    r["comments_url"] = api + "/comments{/number}";
    r["issue_comment_url"] = api + "/issues/comments{/number}";
    r["contents_url"] = api + "/contents/{+path}";
    r["compare_url"] = api + "/compare/{base}...{head}";
    r["merges_url"] = api + "/merges";
    r["archive_url"] = api + "/{archive_format}{/ref}";
    r["downloads_url"] = api + "/downloads";
    r["issues_url"] = api + "/issues{/number}";
    r["pulls_url"] = api + "/pulls{/number}";
    r["milestones_url"] = api + "/milestones{/number}";
    r["notifications_url"] = api + "/notifications{?since,all,participating}";
    r["labels_url"] = api + "/labels{/name}";
    r["releases_url"] = api + "/releases{/id}";
    r["deployments_url"] = api + "/deployments";
    r["created_at"] = repo.createdAt;
    r["updated_at"] = repo.updatedAt;
    r["pushed_at"] = repo.updatedAt;
    r["git_url"] = "git://github.com/" + name + ".git";
    r["ssh_url"] = "git@github.com:" + name + ".git";
    r["clone_url"] = web + ".git";
    r["svn_url"] = web;
    r["homepage"] = repo.homepage;
    // Counters without a field of their own are remainders of the id, so they differ between
    // repositories yet stay the same from call to call. Id 614238001 gives size 108 + 6001 = 6109,
    // 51 stars, 6 forks and 1 open issue.
    r["size"] = 108 + repo.id % 9000;
    r["stargazers_count"] = repo.id % 97;
    r["watchers_count"] = repo.id % 97;
    // Id 6 gives Swift, id 7 gives C++ and id 8 gives null, so a listing also holds repositories
    // without a language. Each arm is an ojson to keep one type through the chain.
    r["language"] = repo.id % 3 == 0 ? ojson("Swift") : repo.id % 3 == 1 ? ojson("C++") : ojson(nullptr);
    r["has_issues"] = repo.hasIssues;
    r["has_projects"] = repo.hasProjects;
    r["has_downloads"] = true;
    r["has_wiki"] = repo.hasWiki;
    r["has_pages"] = repo.hasPages;
    r["has_discussions"] = false;
    r["forks_count"] = repo.id % 7;
    r["mirror_url"] = nullptr;
    r["archived"] = false;
    r["disabled"] = false;
    r["open_issues_count"] = repo.id % 5;
    r["license"] = ojson{{"key", "mit"},
                         {"name", "MIT License"},
                         {"spdx_id", "MIT"},
                         {"url", std::string(kAPI) + "/licenses/mit"},
                         {"node_id", "MDc6TGljZW5zZTEz"}};
    r["allow_forking"] = true;
    r["is_template"] = false;
    r["web_commit_signoff_required"] = false;
    r["topics"] = ojson::array({"mobile", "automation"});
    r["visibility"] = repo.isPrivate ? "private" : "public";
    // The short names repeat forks_count, open_issues_count and watchers_count from above and must
    // use the same divisors, or one body would contradict itself.
    r["forks"] = repo.id % 7;
    r["open_issues"] = repo.id % 5;
    r["watchers"] = repo.id % 97;
    r["default_branch"] = repo.defaultBranch;
    // Push, triage and pull stay true without admin rights: such a repository is one the user may
    // write to but not administer.
    r["permissions"] =
            ojson{{"admin", repo.admin}, {"maintain", repo.admin}, {"push", true}, {"triage", true}, {"pull", true}};
    // Merge options are only shown to those who may change them.
    if (repo.admin) {
        // The optional settings are left out when they are unset, not sent as null, so a client
        // has to cope with the member missing even for an administrator.
        if (repo.allowRebaseMerge)
            r["allow_rebase_merge"] = *repo.allowRebaseMerge;
        r["temp_clone_token"] = "";
        if (repo.allowSquashMerge)
            r["allow_squash_merge"] = *repo.allowSquashMerge;
        r["allow_auto_merge"] = repo.allowAutoMerge;
        if (repo.deleteBranchOnMerge)
            r["delete_branch_on_merge"] = *repo.deleteBranchOnMerge;
        if (repo.allowMergeCommit)
            r["allow_merge_commit"] = *repo.allowMergeCommit;
        r["allow_update_branch"] = false;
        r["use_squash_pr_title_as_default"] = false;
        r["squash_merge_commit_message"] = "COMMIT_MESSAGES";
        r["squash_merge_commit_title"] = "COMMIT_OR_PR_TITLE";
        r["merge_commit_message"] = "PR_TITLE";
        r["merge_commit_title"] = "MERGE_MESSAGE";
        if (repo.pullRequestCreationPolicy)
            r["pull_request_creation_policy"] = *repo.pullRequestCreationPolicy;
    }
    if (full) {
        // An organization's account appears a second time under its own key, after the owner.
        // Repositories of users lack the member.
        if (repo.owner.organization) {
            ojson org = simpleAccount(repo.owner);
            r["organization"] = std::move(org);
        }
        r["network_count"] = 0;
        r["subscribers_count"] = 1 + repo.id % 11;
        // Fixed values. The test server's fullRepository overwrites this member with its stored
        // state, and assigning to an existing key of ordered JSON keeps its position in the body.
        if (repo.admin) {
            r["security_and_analysis"] = ojson{
                    {"secret_scanning", {{"status", "disabled"}}},
                    {"secret_scanning_push_protection", {{"status", "disabled"}}},
                    {"dependabot_security_updates", {{"status", "enabled"}}},
            };
        }
    }
    return r;
}

// Branches are reported as unprotected whatever their name, and the commit carries just its hash
// and address.
ojson branch(const RepositoryView &repo, const std::string &name, const std::string &sha)
{
    return ojson{
            {"name", name},
            {"commit", {{"sha", sha}, {"url", repoAPI(repo) + "/commits/" + sha}}},
            {"protected", false},
    };
}

// `ref` is the full name with its "refs/" start. It goes into the body as it is, while the address
// needs each of its segments encoded.
ojson gitRef(const RepositoryView &repo, const std::string &ref, const std::string &sha)
{
    // Encodes between the slashes and puts the slashes back: "refs/heads/a b" becomes
    // "refs/heads/a%20b". Encoding the whole text at once would turn the separators into %2F.
    std::string encodedRef;
    for (std::size_t start = 0; start <= ref.size();) {
        const std::size_t slash = ref.find('/', start);
        const std::size_t end = slash == std::string::npos ? ref.size() : slash;
        // The separator is written before a segment once there is text to separate, so the result
        // does not begin with a slash.
        if (!encodedRef.empty())
            encodedRef += '/';
        encodedRef += encodeSegment(ref.substr(start, end - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return ojson{
            {"ref", ref},
            {"node_id", base64NodeID("03:Ref" + ref)},
            {"url", repoAPI(repo) + "/git/" + encodedRef},
            {"object", {{"sha", sha}, {"type", "commit"}, {"url", repoAPI(repo) + "/git/commits/" + sha}}},
    };
}

// The low-level Git form: message and tree sit at the top level and the parents' addresses use
// /git/commits/. Compare mergeCommit, which nests them under "commit".
ojson gitCommit(const RepositoryView &repo, const CommitView &commit)
{
    const std::string web = std::string(kWeb) + "/" + fullName(repo) + "/commit/";
    // Created explicitly as an array so that a commit without parents gets [] and not null.
    ojson parents = ojson::array();
    for (const std::string &parent : commit.parents)
        parents.push_back(
                ojson{{"sha", parent}, {"url", repoAPI(repo) + "/git/commits/" + parent}, {"html_url", web + parent}});
    return ojson{
            {"sha", commit.sha},
            {"node_id", base64NodeID("06:Commit" + commit.sha)},
            {"url", repoAPI(repo) + "/git/commits/" + commit.sha},
            {"html_url", web + commit.sha},
            {"author", signature(commit.date)},
            {"committer", signature(commit.date)},
            {"tree", {{"sha", commit.treeSHA}, {"url", repoAPI(repo) + "/git/trees/" + commit.treeSHA}}},
            {"message", commit.message},
            {"parents", std::move(parents)},
            {"verification", verification()},
    };
}

// The form a merge answers with: Git data under "commit", and the accounts of author and committer
// beside it. The parents' addresses use /commits/, unlike those of gitCommit. The change counts
// are zero and the file list is empty for any commit.
ojson mergeCommit(const RepositoryView &repo, const CommitView &commit, const Account &user)
{
    const std::string web = std::string(kWeb) + "/" + fullName(repo) + "/commit/";
    ojson parents = ojson::array();
    for (const std::string &parent : commit.parents)
        parents.push_back(
                ojson{{"sha", parent}, {"url", repoAPI(repo) + "/commits/" + parent}, {"html_url", web + parent}});
    return ojson{
            {"sha", commit.sha},
            {"node_id", base64NodeID("06:Commit" + commit.sha)},
            {"commit",
             {{"author", signature(commit.date)},
              {"committer", signature(commit.date)},
              {"message", commit.message},
              {"tree", {{"sha", commit.treeSHA}, {"url", repoAPI(repo) + "/git/trees/" + commit.treeSHA}}},
              {"url", repoAPI(repo) + "/git/commits/" + commit.sha},
              {"comment_count", 0},
              {"verification", verification()}}},
            {"url", repoAPI(repo) + "/commits/" + commit.sha},
            {"html_url", web + commit.sha},
            {"comments_url", repoAPI(repo) + "/commits/" + commit.sha + "/comments"},
            {"author", simpleAccount(user)},
            {"committer", simpleAccount(user)},
            {"parents", std::move(parents)},
            {"stats", {{"total", 0}, {"additions", 0}, {"deletions", 0}}},
            {"files", ojson::array()},
    };
}

// Without a source branch the "source" member is missing altogether and sourcePath is not used.
// Whether the site is public follows the repository's privacy.
ojson pages(const RepositoryView &repo, const std::string &buildType, const std::optional<std::string> &sourceBranch,
            const std::string &sourcePath, const std::optional<std::string> &cname, const std::string &htmlURL)
{
    ojson p;
    p["url"] = repoAPI(repo) + "/pages";
    p["status"] = "built";
    p["cname"] = cname ? ojson(*cname) : ojson(nullptr);
    p["custom_404"] = false;
    p["html_url"] = htmlURL;
    p["build_type"] = buildType;
    if (sourceBranch)
        p["source"] = ojson{{"branch", *sourceBranch}, {"path", sourcePath}};
    p["public"] = !repo.isPrivate;
    p["protected_domain_state"] = nullptr;
    p["pending_domain_unverified_at"] = nullptr;
    p["https_enforced"] = true;
    return p;
}

// Turns stored settings into the rule list of an answer. A setting adds a rule only when it has an
// effect: a wait timer of 0 or an empty reviewer list adds none.
ojson environment(const RepositoryView &repo, std::int64_t id, const std::string &name, const std::string &createdAt,
                  const std::string &updatedAt, const nlohmann::json &settings)
{
    ojson rules = ojson::array();
    // Rule ids are numbered from ten times the environment id: environment 161088068 gets
    // 1610880681 for its first rule and 1610880682 for its second. A reviewers rule takes the
    // first number when there is no wait timer.
    std::int64_t ruleID = id * 10;
    // The presence test has to come first, because reading a missing key of a const JSON object
    // through [] is undefined.
    if (settings.contains("wait_timer") && settings["wait_timer"].is_number_integer()
        && settings["wait_timer"].get<std::int64_t>() > 0) {
        // Members of a braced list are evaluated from left to right, so the id is raised before
        // the node id below reads it.
        rules.push_back(ojson{{"id", ++ruleID},
                              {"node_id", nodeID("04:Gate", ruleID)},
                              {"type", "wait_timer"},
                              {"wait_timer", settings["wait_timer"].get<std::int64_t>()}});
    }
    // Self-review prevention is part of this rule, so it is not shown without reviewers. The
    // reviewers stay empty here because their names are not known to this builder; the server's
    // environmentJSON fills them in.
    if (settings.contains("reviewers") && settings["reviewers"].is_array() && !settings["reviewers"].empty()) {
        rules.push_back(ojson{{"id", ++ruleID},
                              {"node_id", nodeID("04:Gate", ruleID)},
                              {"prevent_self_review", settings.value("prevent_self_review", false)},
                              {"type", "required_reviewers"},
                              {"reviewers", ojson::array()}});
    }
    // A missing policy and a stored null both end up as null in the answer.
    ojson policy = nullptr;
    if (settings.contains("deployment_branch_policy") && settings["deployment_branch_policy"].is_object())
        policy = ojson(settings["deployment_branch_policy"]);
    return ojson{
            {"id", id},
            {"node_id", nodeID("011:Environment", id)},
            {"name", name},
            {"url", repoAPI(repo) + "/environments/" + encodeSegment(name)},
            {"html_url",
             std::string(kWeb) + "/" + fullName(repo)
                     + "/deployments/activity_log?environments_filter=" + encodeSegment(name)},
            {"created_at", createdAt},
            {"updated_at", updatedAt},
            {"protection_rules", std::move(rules)},
            {"deployment_branch_policy", std::move(policy)},
    };
}

} // namespace talvora::test::githubjson
