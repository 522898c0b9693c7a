#pragma once

// An in-process stand-in for the GitHub REST API, served over plain HTTP on 127.0.0.1.
// It keeps real state (repositories, settings, Pages, branches, commits, environments,
// secrets), holds a real X25519 key pair per secrets destination and opens every sealed
// box it receives, so a test can read the plain value that arrived. It can slow down,
// fail or drop chosen requests, and it records everything it was sent.
//
// Every public member is thread-safe. Include as "support/testgithubserver.h".

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace talvora::test {

// The token accepted unless setToken() chose another one.
inline constexpr const char *kDefaultTestToken = "ghp_TalvoraTestToken0000000000000000000001";

// The four places a repository keeps secrets.
enum class SecretDestination { Actions, Dependabot, Codespaces, Environment };

// One request as it arrived. Requests that are not valid HTTP are answered 400 by the
// HTTP layer and not recorded.
struct RecordedRequest
{
    std::string method; // "GET", "PUT", …
    std::string rawPath; // path as received, still percent-encoded, no query
    std::string rawTarget; // path and query exactly as on the request line
    std::vector<std::string> segments; // decoded path segments
    std::vector<std::pair<std::string, std::string>> query; // decoded query items, in order
    std::vector<std::pair<std::string, std::string>> headers; // sorted by name (case-insensitive), names as sent
    std::string body;
    int status = 0; // status answered; 0 while in flight or when the answer was dropped or truncated

    // Case-insensitive header lookup; empty when absent.
    [[nodiscard]] std::string header(std::string_view name) const;
    [[nodiscard]] bool hasHeader(std::string_view name) const;
    [[nodiscard]] std::optional<std::string> queryValue(std::string_view name) const;
    // Parses the body; throws nlohmann::json::parse_error when it is not JSON.
    [[nodiscard]] nlohmann::json jsonBody() const;
};

// Pull-request settings of a repository. An absent field is left out of the
// repository's JSON answer.
struct RepositorySettingsState
{
    std::optional<bool> allowMergeCommit = true;
    std::optional<bool> allowSquashMerge = true;
    std::optional<bool> allowRebaseMerge = true;
    std::optional<bool> deleteBranchOnMerge = false;
    std::optional<std::string> pullRequestCreationPolicy; // "all" / "collaborators_only"

    friend bool operator==(const RepositorySettingsState &, const RepositorySettingsState &) = default;
};

// A repository's Pages site.
struct PagesState
{
    std::string buildType = "legacy"; // "legacy" or "workflow"
    std::optional<std::string> sourceBranch; // absent: the answer has no "source"
    std::string sourcePath = "/";
    std::optional<std::string> cname;
    std::string htmlURL; // filled in by the server when empty

    friend bool operator==(const PagesState &, const PagesState &) = default;
};

// A repository's security features and Actions permissions, as the security
// routes answer and change them. addRepository() starts a public repository with
// secret scanning and push protection kept on (GitHub refuses, 422, to turn them
// off), a private one without advanced security (turning secret scanning or push
// protection on is refused, 422) and without private vulnerability reporting
// (404 on its routes, as where GitHub does not offer it).
struct SecurityState
{
    bool dependabotAlerts = false; // vulnerability-alerts: GET 204 on, 404 off
    bool securityUpdates = false; // automated-security-fixes: 404 while the alerts are off; PUT then 422
    bool securityUpdatesPaused = false;
    bool analysisOffered = true; // false: "security_and_analysis" is null and PATCHes of it are refused (422)
    bool advancedSecurity = true; // false: turning secret scanning or push protection on is refused (422)
    bool scanningAlwaysOn = false; // true: both kept on, turning them off is refused (422)
    bool secretScanning = false;
    bool pushProtection = false; // needs secret scanning on (422 otherwise)
    bool privateReportingOffered = true; // false: 404 on private-vulnerability-reporting
    bool privateReporting = false;
    bool actionsEnabled = true;
    std::string allowedActions = "all"; // "all", "local_only", "selected"
    std::string defaultWorkflowPermissions = "write"; // "read" or "write"
    bool canApprovePullRequestReviews = true;
    // Set: PUTs of the Actions permissions answer 409 with this message, as when
    // the organization's policy holds them.
    std::optional<std::string> actionsPolicyConflict;

    friend bool operator==(const SecurityState &, const SecurityState &) = default;
};

// A git commit kept by the server.
struct CommitState
{
    std::string sha;
    std::string treeSHA;
    std::string message;
    std::vector<std::string> parents;

    friend bool operator==(const CommitState &, const CommitState &) = default;
};

// Options of addRepository().
struct RepositoryOptions
{
    bool isPrivate = false;
    bool admin = true; // the token's admin right; without it the merge settings are hidden and changes get 403
    bool organization = false; // owner is an organisation
    std::string defaultBranch = "main";
    bool empty = false; // no commits and no branches; git reads answer 409 "Git Repository is empty." as GitHub does
    std::optional<std::string> description;
};

// One secret the server stored after opening its sealed box; the value is left out on purpose.
struct AppliedSecret
{
    std::string repository; // full name as the server keeps it
    SecretDestination destination = SecretDestination::Actions;
    std::string environment; // Environment only
    std::string name; // upper-cased, as stored
    bool created = false; // false: an existing secret was replaced
};

// An organization secret (or variable): the opened value, who may read it,
// and for "selected" the full names of the repositories it is visible to.
struct OrganizationSecretState
{
    std::string value;
    std::string visibility = "selected"; // "all", "private" or "selected"
    std::vector<std::string> selectedRepositories; // full names, in id order

    friend bool operator==(const OrganizationSecretState &, const OrganizationSecretState &) = default;
};

// How a chosen request is answered instead of the normal way.
struct Injection
{
    enum class Kind {
        Status, // answer `status` with `body` (or GitHub's error body for that status)
        Malformed, // answer `status` with a body that is not JSON
        Drop, // close the connection without writing anything (see the note below)
        Delay, // wait `delay`, then answer normally
        Truncate, // start the answer ("HTTP/1.1 …" and part of the headers), then close the connection
    };
    // Note: Qt's network stack resends a request once by itself when a reused connection is
    // closed before any byte of the answer arrived, so a Drop with times = 1 may be invisible
    // to a Qt client. Use Truncate (always reported as an error, never resent) or times = -1.
    Kind kind = Kind::Status;
    std::string method; // "" or "*": any method
    std::string pathPattern; // matched against the raw (percent-encoded) path; '*' matches any run of characters
    int status = 500;
    std::optional<std::string> body; // Status only; absent: {"message": reason phrase, "documentation_url": …}
    std::chrono::milliseconds delay{0};
    int times = -1; // how many matching requests it takes; -1: all of them
    std::vector<std::pair<std::string, std::string>> headers; // Status only: added to the answer
};

// GitHub's rate limits, enforced only after setRateLimits(). The windows are settable so a
// test can fit an hour or a minute into seconds. Answers that go through carry the primary
// quota's "x-ratelimit-*" headers; a refused request is answered `status` (GitHub uses 403 and
// 429) with GitHub's message, and counts against nothing.
struct RateLimits
{
    int primaryLimit = 5000; // requests per primary window
    std::chrono::milliseconds primaryWindow{3600000}; // from the window's first request
    int endpointPoints = 900; // points per endpoint per window: GET 1, others 5
    std::chrono::milliseconds pointsWindow{60000}; // from the window's first request
    int maxConcurrent = 100; // requests in flight at once
    int status = 403;
};

class TestGitHubServer
{
public:
    TestGitHubServer();
    ~TestGitHubServer(); // stops the server

    TestGitHubServer(const TestGitHubServer &) = delete;
    TestGitHubServer &operator=(const TestGitHubServer &) = delete;

    // Listens on 127.0.0.1, on `port` or an ephemeral port when 0; throws std::runtime_error on failure.
    void start(int port = 0);
    void stop();
    [[nodiscard]] bool isRunning() const;
    [[nodiscard]] int port() const;
    [[nodiscard]] std::string baseURL() const; // "http://127.0.0.1:PORT", no trailing slash
    // Serves the API under `prefix` (e.g. "/api/v3", where an Enterprise Server answers) instead
    // of the root; other paths answer 404. Recorded requests keep the path as received.
    void setPathPrefix(std::string prefix);

    // --- Account -------------------------------------------------------------------------
    void setToken(std::string token); // the Authorization header must be "Bearer " + token
    [[nodiscard]] std::string token() const;
    void setUser(std::string login, std::optional<std::string> name); // default "mona-dev", "Mona Developer"
    [[nodiscard]] std::string userLogin() const;
    // Replaces the whole answer of GET /user (to test missing or odd fields).
    void setUserJSON(nlohmann::json user);

    // --- Repositories ----------------------------------------------------------------------
    // Adds a repository "owner/name". Unless options.empty, the default branch gets one commit.
    void addRepository(const std::string &fullName, const RepositoryOptions &options = {});
    // Adds `count` repositories with realistic distinct names, owned by the user and by a few
    // organisations (some without admin rights, some private). Returns their full names.
    std::vector<std::string> addRepositories(int count);
    void removeRepository(const std::string &fullName);
    void clearRepositories();
    [[nodiscard]] bool hasRepository(const std::string &fullName) const;
    [[nodiscard]] std::vector<std::string> repositoryNames() const; // in listing order
    [[nodiscard]] std::size_t repositoryCount() const;
    // The object GET /repos/{owner}/{repo} answers; null when unknown.
    [[nodiscard]] nlohmann::json repositoryJSON(const std::string &fullName) const;

    [[nodiscard]] RepositorySettingsState settings(const std::string &fullName) const;
    void setSettings(const std::string &fullName, const RepositorySettingsState &settings);
    void setAdmin(const std::string &fullName, bool admin);
    void setDefaultBranch(const std::string &fullName, const std::string &branch);

    [[nodiscard]] SecurityState security(const std::string &fullName) const;
    void setSecurity(const std::string &fullName, const SecurityState &security);
    // Requests other than GET to the security routes (vulnerability-alerts,
    // automated-security-fixes, private-vulnerability-reporting, actions/permissions…,
    // and PATCHes of the repository carrying "security_and_analysis"), answered or
    // refused, since the last clearRequests().
    [[nodiscard]] std::size_t securityWriteCount() const;

    [[nodiscard]] std::optional<PagesState> pages(const std::string &fullName) const;
    void setPages(const std::string &fullName, std::optional<PagesState> pages);

    // --- Branches and commits ------------------------------------------------------------
    [[nodiscard]] std::map<std::string, std::string> branches(const std::string &fullName) const; // name -> head sha
    [[nodiscard]] std::optional<std::string> branchHead(const std::string &fullName, const std::string &branch) const;
    // Creates (or moves) `branch` to a new commit on top of its current head (a root commit
    // for a new branch). Returns the new commit's sha.
    std::string addBranch(const std::string &fullName, const std::string &branch);
    // Adds `count` branches named "feature/branch-0001", … each with its own commit.
    void addBranches(const std::string &fullName, int count);
    void setBranchHead(const std::string &fullName, const std::string &branch, const std::string &sha);
    void removeBranch(const std::string &fullName, const std::string &branch);
    // Stores a commit; `tree` empty: a new tree. Returns its sha.
    std::string addCommit(const std::string &fullName, const std::string &message,
                          const std::vector<std::string> &parents, std::string tree = {});
    [[nodiscard]] std::optional<CommitState> commit(const std::string &fullName, const std::string &sha) const;
    [[nodiscard]] std::size_t commitCount(const std::string &fullName) const;
    // POST /merges of `head` into `base` answers 409 while marked.
    void setMergeConflict(const std::string &fullName, const std::string &base, const std::string &head,
                          bool conflict = true);

    // --- Environments and secrets ----------------------------------------------------------
    [[nodiscard]] std::vector<std::string> environments(const std::string &fullName) const;
    void addEnvironment(const std::string &fullName, const std::string &name);
    [[nodiscard]] bool hasEnvironment(const std::string &fullName, const std::string &name) const;

    // Environment protection rules, as GitHub answers them: a PUT names reviewers by
    // {type, id}; a team without access to the repository is left out of what is kept,
    // without an error, as GitHub does. `rules` holds wait_timer, prevent_self_review,
    // reviewers ([{type, id}]) and deployment_branch_policy, as a PUT sends them.
    void addUser(const std::string &login, std::int64_t id);
    // A team of `organization`; `repositories` are the full names it can read.
    void addTeam(const std::string &organization, const std::string &slug, std::int64_t id,
                 std::vector<std::string> repositories);
    void setEnvironmentRules(const std::string &fullName, const std::string &environment, const nlohmann::json &rules);
    [[nodiscard]] nlohmann::json environmentRules(const std::string &fullName, const std::string &environment) const;
    // The plan of the repository refuses reviewers and wait timers (422), as for a
    // private repository without the plan that offers them.
    void setEnvironmentRulesLimited(const std::string &fullName, bool limited = true);
    // false: the repository's plan has no deployment environments; every route under
    // …/environments answers 404, the listing included.
    void setEnvironmentsOffered(const std::string &fullName, bool offered);
    // An older server: a PUT of an environment that holds `key` is refused (422 "… is
    // not a permitted key.").
    void refuseEnvironmentKey(const std::string &key);
    // Custom deployment branch policies: (name, "branch" or "tag"), in creation order.
    [[nodiscard]] std::vector<std::pair<std::string, std::string>> branchPolicies(const std::string &fullName,
                                                                                  const std::string &environment) const;
    void addBranchPolicy(const std::string &fullName, const std::string &environment, const std::string &name,
                         const std::string &type = "branch");

    // DELETE of a secret answers 204, or 404 when the destination does not hold it; a
    // repository without admin rights (setAdmin) answers 403 to every secret route.
    // `environment` is used only for SecretDestination::Environment. Secret names are
    // kept upper-cased, as GitHub does; lookups upper-case the name too.
    [[nodiscard]] std::optional<std::string> secretValue(const std::string &fullName, SecretDestination destination,
                                                         const std::string &name,
                                                         const std::string &environment = {}) const;
    [[nodiscard]] std::map<std::string, std::string> secrets(const std::string &fullName, SecretDestination destination,
                                                             const std::string &environment = {}) const;
    // Pre-stores a plain value (so the next PUT of that name answers 204).
    void setSecret(const std::string &fullName, SecretDestination destination, const std::string &name,
                   const std::string &value, const std::string &environment = {});
    // Pre-stores a secret with chosen dates ("2024-05-01T10:00:00Z"); the value is "planted".
    // The listings of the destination show it with those dates.
    void plantSecret(const std::string &fullName, SecretDestination destination, const std::string &name,
                     const std::string &createdAt, const std::string &updatedAt, const std::string &environment = {});
    // Called for every secret stored through the API, on a server thread with the server's state
    // locked: it must be quick and must not call back into the server. Empty: none.
    void setSecretObserver(std::function<void(const AppliedSecret &)> observer);
    // Actions variables: `environment` empty for the repository's own, else that
    // environment's (which must exist). Names are kept upper-cased, as GitHub does.
    [[nodiscard]] std::map<std::string, std::string> variables(const std::string &fullName,
                                                               const std::string &environment = {}) const;
    // Pre-stores a variable, dated `updatedAt` ("2024-05-01T10:00:00Z") or now when empty.
    void setVariable(const std::string &fullName, const std::string &name, const std::string &value,
                     const std::string &environment = {}, const std::string &updatedAt = {});
    // The destination's public key as GET …/secrets/public-key answers it (created on first use).
    [[nodiscard]] std::string publicKeyBase64(const std::string &fullName, SecretDestination destination,
                                              const std::string &environment = {});
    [[nodiscard]] std::string publicKeyID(const std::string &fullName, SecretDestination destination,
                                          const std::string &environment = {});

    // --- Organizations ---------------------------------------------------------------------
    // An organization; `member`: listed by GET /user/orgs. Its repositories are added as usual
    // ("login/name" with RepositoryOptions::organization). Organization secrets live under
    // /orgs/{org}/{actions|dependabot|codespaces}/secrets (SecretDestination::Environment is
    // not one of them). DELETE of a secret or variable answers 204, or 404 when there is none;
    // PUT or DELETE of …/{name}/repositories/{repository_id} adds or takes out one repository
    // (204; 404 for an unknown item or a repository id not of the organization; 409 when the
    // visibility is not "selected"), as GitHub documents.
    void addOrganization(const std::string &login, bool member = true);
    // false: every organization secret route answers 403, as for a token without the permission.
    void setOrganizationSecretsAllowed(const std::string &login, bool allowed);
    // Pre-stores a secret (selection by full names, each a repository of the server).
    void setOrganizationSecret(const std::string &login, SecretDestination kind, const std::string &name,
                               const OrganizationSecretState &secret);
    [[nodiscard]] std::optional<OrganizationSecretState>
    organizationSecret(const std::string &login, SecretDestination kind, const std::string &name) const;
    // Organization Actions variables under /orgs/{org}/actions/variables (value, visibility and
    // selection as for a secret, read back by GET). false: every such route answers 403.
    void setOrganizationVariablesAllowed(const std::string &login, bool allowed);
    void setOrganizationVariable(const std::string &login, const std::string &name,
                                 const OrganizationSecretState &variable);
    [[nodiscard]] std::optional<OrganizationSecretState> organizationVariable(const std::string &login,
                                                                              const std::string &name) const;

    // --- Test controls ---------------------------------------------------------------------
    void setLatency(std::chrono::milliseconds latency); // added to every request
    void inject(Injection injection); // injections are tried in the order added; the first match wins
    void injectStatus(const std::string &method, const std::string &pathPattern, int status,
                      std::optional<std::string> body = std::nullopt, int times = -1);
    void injectMalformed(const std::string &method, const std::string &pathPattern, int status = 200, int times = -1);
    void injectDrop(const std::string &method, const std::string &pathPattern, int times = -1);
    void injectDelay(const std::string &method, const std::string &pathPattern, std::chrono::milliseconds delay,
                     int times = -1);
    void injectTruncated(const std::string &method, const std::string &pathPattern, int times = -1);
    void clearInjections();

    // Rate limits (see RateLimits); absent: none, the default.
    void setRateLimits(std::optional<RateLimits> limits);
    // Starts a primary window now with `remaining` requests left, ending `resetIn` from now.
    void setPrimaryQuota(int remaining, std::chrono::milliseconds resetIn);
    // The clock the limits run on: the system clock, moved forward by advanceClock().
    [[nodiscard]] std::chrono::system_clock::time_point now() const;
    void advanceClock(std::chrono::milliseconds by);

    // --- Recording -------------------------------------------------------------------------
    [[nodiscard]] std::vector<RecordedRequest> requests() const;
    // Only those whose method matches ("" or "*": any) and whose raw path matches the pattern.
    [[nodiscard]] std::vector<RecordedRequest> requests(const std::string &method,
                                                        const std::string &pathPattern) const;
    [[nodiscard]] std::size_t requestCount() const;
    // Successful GETs carry an ETag; one sent back in If-None-Match while the answer is
    // unchanged gets 304 Not Modified with no body, which counts against no primary quota.
    // How many 304s were answered since the last clearRequests().
    [[nodiscard]] std::size_t notModifiedCount() const;
    // Requests counted against the current primary window (with rate limits set).
    [[nodiscard]] int primaryQuotaUsed() const;
    void clearRequests(); // also resets the in-flight maximum and the 304 count
    // A request is in flight from its arrival (all of it read) until its answer is handed over
    // for writing, latency and injected delays included. A client that waits for each answer
    // before sending the next request therefore never shows more than one.
    [[nodiscard]] int inFlight() const;
    [[nodiscard]] int maxInFlight() const;
    void resetMaxInFlight();

    // '*' glob match as used by injections and requests(method, pattern).
    [[nodiscard]] static bool globMatch(std::string_view pattern, std::string_view text);

    class Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace talvora::test
