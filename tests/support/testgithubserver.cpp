/*
 * Serves a GitHub-like REST API over loopback HTTP from state held in memory, so client code can
 * be tested without the network. HttpServer accepts sockets and runs each through a Connection;
 * Impl::handle records the request, applies injections, latency and rate limits, and passes the
 * rest to route, which picks a handler and gets an Answer back. One mutex, m_mutex, guards the
 * state, and the public methods take it before they read or change what the handlers see. Handlers
 * and state helpers expect it to be held already. Sleeping happens outside it, so a delayed
 * request does not hold up the others.
 */
#include "testgithubserver.h"

#include "githubjson.h"

#include <httplib.h>
#include <sodium.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace talvora::test {

namespace gj = githubjson;
using ojson = nlohmann::ordered_json;
using json = nlohmann::json;

namespace {

constexpr const char *kDocs = "https://docs.github.com/rest";
// A connection occupies one pool thread for as long as it is kept alive, so this bounds how many
// clients are served at once, not how many requests are queued.
constexpr int kPoolThreads = 32;
constexpr int kListenBacklog = 128;
// Seconds an idle connection waits for its next request; kIOTimeoutMs below is in milliseconds and
// bounds a single read or write within a request.
constexpr int kKeepAliveSeconds = 5;
constexpr int kIOTimeoutMs = 5000;
// Used both as httplib's own setting and as the loop bound in process_and_close_socket, so the two
// agree on which request is the last of a connection.
constexpr std::size_t kKeepAliveMaxRequests = 10000;

// Changes ASCII letters only and does not depend on the locale. Repository, login and header
// lookups compare the results, so both sides of a comparison have to go through it.
std::string lower(std::string text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

// The counterpart of lower for secret and variable names, which are stored upper-cased: "Api_Key"
// and "API_KEY" become the same key.
std::string upper(std::string text)
{
    for (char &c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

// Uses the real clock in UTC, not clockNow, so advanceClock moves the rate-limit windows but
// leaves the timestamps of repositories, commits and secrets alone.
std::string isoNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

// sodium_bin2hex writes a terminating zero, so the buffer is one longer than the text and is cut
// back afterwards. A 20-byte digest gives a 41-byte buffer and a 40-character string.
std::string hex(const unsigned char *data, std::size_t size)
{
    std::string out(size * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), data, size);
    out.resize(size * 2);
    return out;
}

std::string reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Error";
    }
}

// The status is repeated inside the body as a string, as GitHub does, so a client reading only the
// JSON still sees "404" beside the message.
std::string errorBody(int status, const std::string &message)
{
    return ojson{{"message", message}, {"documentation_url", kDocs}, {"status", std::to_string(status)}}.dump();
}

// git check-ref-format, the parts GitHub enforces for branch names.
bool validBranchName(const std::string &name)
{
    // Rules on the whole name come first. The front() and back() calls rely on the empty check
    // standing before them in the same condition.
    if (name.empty() || name == "@" || name.front() == '/' || name.back() == '/' || name.back() == '.')
        return false;
    if (name.find("..") != std::string::npos || name.find("//") != std::string::npos
        || name.find("@{") != std::string::npos)
        return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f || c == ' ' || c == '~' || c == '^' || c == ':' || c == '?' || c == '*' || c == '['
            || c == '\\')
            return false;
    // Then each part between slashes is checked by itself. In "feature/.hidden" the second part
    // starts with a dot, so the name is refused although its first character is fine.
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        const std::string part = name.substr(start, end - start);
        // The size test keeps the suffix check to parts of five characters or more: "main.lock" is
        // refused, "lock" is accepted.
        if (part.empty() || part.front() == '.' || (part.size() >= 5 && part.ends_with(".lock")))
            return false;
        start = end + 1;
    }
    return true;
}

// Shared by repository, environment and organization secrets and by variables. The prefix is
// tested on the upper-cased name, so "github_token" is refused just like "GITHUB_TOKEN"; after
// that only ASCII letters, digits and underscores pass.
bool validSecretName(const std::string &name)
{
    if (name.empty() || (name[0] >= '0' && name[0] <= '9') || upper(name).starts_with("GITHUB_"))
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// The sealed-box keys of one secret store. The secret key stays on the server and lets putSecret
// open what a client encrypted; keyID is what the client must send back with the box.
struct KeyPair
{
    std::array<unsigned char, crypto_box_PUBLICKEYBYTES> publicKey{};
    std::array<unsigned char, crypto_box_SECRETKEYBYTES> secretKey{};
    std::string keyID;
};

struct SecretDates
{
    std::string createdAt;
    std::string updatedAt;
};

// One set of secrets with its own key pair. Values are held in plain text so that tests can
// compare what arrived. The key is absent until keyFor creates it on first use.
struct SecretStore
{
    std::optional<KeyPair> key;
    std::map<std::string, std::string> values; // upper-cased name -> plain value
    std::map<std::string, SecretDates> dates; // same keys as values

    // Expects the name already upper-cased. Writing both maps here keeps their keys equal, and
    // try_emplace leaves createdAt of an existing secret alone, so a second put moves only
    // updatedAt.
    void put(const std::string &name, std::string value, const std::string &now)
    {
        values[name] = std::move(value);
        auto [it, inserted] = dates.try_emplace(name, SecretDates{now, now});
        if (!inserted)
            it->second.updatedAt = now;
    }
};

struct VariableState
{
    std::string value;
    std::string createdAt;
    std::string updatedAt;
};

// Actions variables by upper-cased name.
using VariableStore = std::map<std::string, VariableState>;

struct BranchPolicy
{
    std::int64_t id = 0;
    std::string name;
    std::string type; // "branch" or "tag"
};

// A deployment environment with its own secrets, variables and branch policies. Its name is
// compared exactly, unlike repository names, which ignore case.
struct Environment
{
    std::int64_t id = 0;
    std::string name;
    std::string createdAt;
    std::string updatedAt;
    // The rules as the client sent them, keyed as in the request body (wait_timer, reviewers,
    // deployment_branch_policy). environmentJSON turns them into the answer's protection rules.
    json settings = json::object();
    SecretStore secrets;
    VariableStore variables;
    std::vector<BranchPolicy> policies;
};

// A reviewer team. environmentRoute keeps it as a reviewer only when the repository in question is
// in this set.
struct Team
{
    std::int64_t id = 0;
    std::string slug;
    std::set<std::string> repositories; // lower-cased full names it can read
};

struct Commit
{
    CommitState state;
    std::string date;
};

// Everything the server knows about one repository. Settings are kept apart from the view and
// merged by Impl::view, so handlers should build answers from that merged copy and not from this
// member directly.
struct Repo
{
    gj::RepositoryView view;
    RepositorySettingsState settings;
    std::optional<PagesState> pages;
    SecurityState security;
    // Short names without "refs/heads/". Being a std::map it also gives listBranches a stable
    // alphabetical order, which its paging depends on.
    std::map<std::string, std::string> branches; // name -> sha
    std::map<std::string, std::string> otherRefs; // "refs/tags/…" -> sha
    std::map<std::string, Commit> commits;
    // Trees exist only as names: storeCommit adds them, and createCommit accepts a tree only if it
    // is in here.
    std::set<std::string> trees;
    // Pairs exactly as a test gave them to setMergeConflict. merge looks up the base and head
    // texts of the request, so a conflict set for a branch name is not found when the head is sent
    // as a SHA.
    std::set<std::pair<std::string, std::string>> conflicts; // (base, head)
    std::vector<Environment> environments; // creation order
    SecretStore actions, dependabot, codespaces;
    VariableStore variables; // Actions
    // Filled by getUserRepos. Code that changes anything shown in the listing must clear it, or
    // later listings keep serving the old text.
    std::string listingJSON; // cached listing form; cleared whenever the repository object changes

    // Returns a pointer into the vector, or null. It is good only until the next environment is
    // added, because push_back may move the elements.
    Environment *environment(const std::string &name)
    {
        for (Environment &env : environments)
            if (env.name == name)
                return &env;
        return nullptr;
    }
    // The cast lets both overloads share one search; nothing is modified on this path and the
    // result is const again.
    const Environment *environment(const std::string &name) const
    {
        return const_cast<Repo *>(this)->environment(name);
    }
};

// Who may read an organization secret; the value lives in the kind's SecretStore.
struct OrganizationAccess
{
    std::string visibility = "selected";
    // Ids instead of names, as the API sends them. A repository removed later may leave its id
    // here, and selectionPage and the public getters skip ids they cannot find.
    std::set<std::int64_t> selected; // repository ids
};

// An organization's Actions variable: plain text, read back with its access.
struct OrganizationVariableEntry
{
    VariableState state;
    OrganizationAccess access;
};

// An organization and what the token may do in it. member decides whether it is listed for the
// user, allowed opens its secrets and variablesAllowed its variables; the last two are checked
// independently.
struct Organization
{
    std::int64_t id = 0;
    std::string login;
    bool member = true;
    bool allowed = true;
    bool variablesAllowed = true;
    // stores holds the values and access the visibility of the same upper-cased names. Putting or
    // deleting a secret has to touch both.
    std::map<SecretDestination, SecretStore> stores;
    std::map<SecretDestination, std::map<std::string, OrganizationAccess>> access; // upper-cased name
    std::map<std::string, OrganizationVariableEntry> variables; // upper-cased name
};

// What a handler returns in place of writing to httplib's response. handle can then still add an
// ETag, turn it into a 304 or fill in quota headers before anything is sent.
struct Answer
{
    int status = 200;
    std::string body;
    std::string contentType = "application/json; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> headers;
};

Answer jsonAnswer(int status, const ojson &body)
{
    return Answer{status, body.dump(), "application/json; charset=utf-8", {}};
}

Answer errorAnswer(int status, const std::string &message)
{
    return Answer{status, errorBody(status, message), "application/json; charset=utf-8", {}};
}

Answer emptyAnswer(int status)
{
    // An empty content type together with an empty body makes handle skip set_content, so the
    // answer goes out without a Content-Type.
    return Answer{status, {}, {}, {}};
}

// The endpoint a request is counted against: its path with the names in it replaced.
std::string endpointOf(const std::vector<std::string> &s)
{
    // Turns a concrete path into the key the per-endpoint points are counted under.
    // "repos/a/b/environments/prod/secrets/KEY" becomes
    // "/repos/:owner/:repo/environments/:environment/secrets/:name", so two secrets of two
    // repositories share one budget.
    std::string endpoint;
    for (std::size_t i = 0; i < s.size(); ++i) {
        std::string part = s[i];
        if (s[0] == "repos" && (i == 1 || i == 2))
            part = i == 1 ? ":owner" : ":repo";
        else if (i > 0 && s[i - 1] == "environments")
            part = ":environment";
        else if (i > 0 && (s[i - 1] == "secrets" || s[i - 1] == "variables") && part != "public-key")
            part = ":name";
        else if (i > 4 && s[3] == "git") {
            // A ref may contain slashes, so everything after the git resource collapses into one
            // part: "git/refs/heads/feature/x" counts as "/git/refs/:ref". The segment right after
            // "git" is kept, since it tells refs from commits.
            endpoint += "/:ref";
            break;
        }
        endpoint += "/" + part;
    }
    return endpoint;
}

std::int64_t epochSecondsUp(std::chrono::system_clock::time_point time)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    // Rounds up, so a client that sleeps until the announced second never wakes before the window
    // ends: 1500 ms gives 2, and 2000 ms stays 2.
    return (ms + 999) / 1000;
}

// Whether an If-None-Match list ("*" or ETags separated by commas, weak ones included) names `etag`.
bool matchesETag(const std::string &ifNoneMatch, const std::string &etag)
{
    std::size_t start = 0;
    while (start < ifNoneMatch.size()) {
        std::size_t end = ifNoneMatch.find(',', start);
        if (end == std::string::npos)
            end = ifNoneMatch.size();
        std::string item = ifNoneMatch.substr(start, end - start);
        // Trims blanks around the item. For an item made of blanks alone the first erase removes
        // the whole text, and the second one, with npos + 1 being 0, leaves it empty.
        item.erase(0, item.find_first_not_of(" \t"));
        item.erase(item.find_last_not_of(" \t") + 1);
        // Weak and strong tags compare equal here, so W/"abc" matches "abc". If-None-Match calls
        // for that weak comparison.
        if (item.starts_with("W/"))
            item.erase(0, 2);
        if (item == "*" || item == etag)
            return true;
        start = end + 1;
    }
    return false;
}

bool hasHeader(const std::vector<std::pair<std::string, std::string>> &headers, const std::string &name)
{
    return std::any_of(headers.begin(), headers.end(), [&](const auto &h) { return lower(h.first) == lower(name); });
}

} // namespace

// ---------------------------------------------------------------------------------------------
// RecordedRequest

std::string RecordedRequest::header(std::string_view name) const
{
    // Header names are compared without regard to case. With a repeated header the first one
    // recorded is returned, and an absent one gives an empty string; hasHeader tells absent from
    // empty.
    const std::string wanted = lower(std::string(name));
    for (const auto &[key, value] : headers)
        if (lower(key) == wanted)
            return value;
    return {};
}

bool RecordedRequest::hasHeader(std::string_view name) const
{
    const std::string wanted = lower(std::string(name));
    return std::any_of(headers.begin(), headers.end(), [&](const auto &h) { return lower(h.first) == wanted; });
}

// Names and values were already decoded in handle and the name must match exactly. The first of
// several equal names wins.
std::optional<std::string> RecordedRequest::queryValue(std::string_view name) const
{
    for (const auto &[key, value] : query)
        if (key == name)
            return value;
    return std::nullopt;
}

// Throws nlohmann's parse error when the body is not JSON, the empty body included, so a test
// fails at the call.
json RecordedRequest::jsonBody() const
{
    return json::parse(body);
}

// ---------------------------------------------------------------------------------------------
// Impl

class TestGitHubServer::Impl
{
public:
    class Connection;
    class HttpServer;

    Impl();
    ~Impl();

    void start(int port);
    void stop();

    void handle(const httplib::Request &req, httplib::Response &res);
    // Takes the request out of the in-flight gauge, at most once: Connection::counted remembers
    // whether it is still in it.
    void requestFinished(Connection &connection);

    // Sleeps unless the server is stopping.
    void pause(std::chrono::milliseconds duration);

    // Rate limits (the state lock is held).
    [[nodiscard]] std::chrono::system_clock::time_point clockNow() const
    {
        // The real time plus whatever advanceClock has added. The offset is atomic, so the public
        // now() can call this without the state lock.
        return std::chrono::system_clock::now() + std::chrono::milliseconds(m_clockOffsetMs.load());
    }
    // Needs m_limits to be set, since it reads the window length from there. Both callers make
    // sure of it.
    void openPrimaryWindow(std::chrono::system_clock::time_point now);
    // Counts the request against the limits, or the refusal when it is over one.
    std::optional<Answer> admit(const std::string &method, const std::vector<std::string> &segments, int inFlight);
    [[nodiscard]] std::vector<std::pair<std::string, std::string>> quotaHeaders() const;

    Repo *findRepo(const std::string &fullName);
    // The const overloads reuse the non-const search; the result is const again, so callers cannot
    // change a repository through them.
    const Repo *findRepo(const std::string &fullName) const { return const_cast<Impl *>(this)->findRepo(fullName); }
    Repo &repoOrThrow(const std::string &fullName);
    const Repo &repoOrThrow(const std::string &fullName) const
    {
        return const_cast<Impl *>(this)->repoOrThrow(fullName);
    }
    void addRepo(const std::string &fullName, const RepositoryOptions &options);
    const std::vector<Repo *> &sortedRepos();
    gj::RepositoryView view(const Repo &repo) const;
    SecretStore *secretStore(Repo &repo, SecretDestination destination, const std::string &environment);
    KeyPair &keyFor(SecretStore &store);
    std::string newSHA(const std::string &seed);
    std::string storeCommit(Repo &repo, const std::string &message, const std::vector<std::string> &parents,
                            std::string tree);
    bool isAncestor(const Repo &repo, const std::string &ancestor, const std::string &descendant) const;
    std::string linkHeader(const std::string &rawPath, const std::vector<std::pair<std::string, std::string>> &query,
                           int page, int lastPage) const;

    // Routes (the state lock is held).
    Answer route(const std::string &method, const std::vector<std::string> &segments, const RecordedRequest &request);
    Answer getUserRepos(const RecordedRequest &request);
    Answer patchRepo(Repo &repo, const json &body);
    // The repository object of GET /repos/{owner}/{repo}: "security_and_analysis" for admins.
    ojson fullRepository(const Repo &repo);
    // The security_and_analysis member of a PATCH; absent when it is acceptable.
    std::optional<Answer> patchSecurity(Repo &repo, const json &analysis, SecurityState &next);
    // vulnerability-alerts, automated-security-fixes, private-vulnerability-reporting,
    // actions/permissions[/workflow]; absent for other paths.
    std::optional<Answer> securityRoute(Repo &repo, const std::string &method, const std::vector<std::string> &rest,
                                        const RecordedRequest &request);
    Answer pagesRoute(Repo &repo, const std::string &method, const json &body);
    Answer listBranches(Repo &repo, const RecordedRequest &request);
    Answer getRef(Repo &repo, const std::vector<std::string> &refSegments);
    Answer createRef(Repo &repo, const json &body);
    Answer updateRef(Repo &repo, const std::vector<std::string> &refSegments, const json &body);
    Answer getCommit(Repo &repo, const std::string &sha);
    Answer createCommit(Repo &repo, const json &body);
    Answer merge(Repo &repo, const json &body);
    Answer environmentRoute(Repo &repo, const std::string &method, const std::string &name, const std::string &rawBody);
    // The environment as GitHub answers it, its reviewers spelt out.
    ojson environmentJSON(const Repo &repo, const Environment &env);
    Answer listEnvironments(Repo &repo);
    // environments/{name}/deployment-branch-policies[/{id}]
    Answer branchPoliciesRoute(Repo &repo, const std::string &method, const std::vector<std::string> &rest,
                               const RecordedRequest &request);
    Answer publicKey(Repo &repo, SecretStore &store);
    Answer putSecret(Repo &repo, SecretStore &store, const std::string &name, const json &body);
    Answer listSecrets(SecretStore &store, const RecordedRequest &request);
    VariableStore *variableStore(Repo &repo, const std::string &environment);
    // actions/variables[/name] and environments/{name}/variables[/name]; absent for other paths.
    std::optional<Answer> variablesRoute(Repo &repo, const std::string &method, const std::vector<std::string> &rest,
                                         const RecordedRequest &request);
    Answer getUserOrgs(const RecordedRequest &request);
    Answer organizationRoute(const std::string &method, const std::vector<std::string> &s,
                             const RecordedRequest &request);
    Answer putOrganizationSecret(Organization &org, SecretDestination kind, const std::string &name, const json &body);
    // PUT or DELETE of …/{name}/repositories/{repository_id}
    Answer changeSelection(const Organization &org, OrganizationAccess &access, const std::string &method,
                           const std::string &idSegment, const char *what);
    // orgs/{org}/actions/variables[/name[/repositories]]
    Answer organizationVariablesRoute(Organization &org, const std::string &method, const std::vector<std::string> &s,
                                      const RecordedRequest &request);
    // The ids of "selected_repository_ids" into `selected`, each a repository of `org`; absent when
    // they are acceptable, else the refusal.
    std::optional<Answer> readSelection(const Organization &org, const json &ids, bool idsAsText, const char *resource,
                                        std::set<std::int64_t> &selected);
    // One page of …/{name}/repositories.
    Answer selectionPage(const std::set<std::int64_t> &ids, const RecordedRequest &request);
    Organization *findOrganization(const std::string &login);
    Repo *findRepoByID(std::int64_t id);

    // Not recursive. Helpers and routes run with it held and must not call the public methods that
    // lock it.
    mutable std::mutex m_mutex; // guards everything below but the atomics
    std::string m_token = kDefaultTestToken;
    std::string m_userLogin = "mona-dev";
    std::optional<std::string> m_userName = std::string("Mona Developer");
    std::optional<json> m_userOverride;
    std::int64_t m_userID = 5821347;
    // Each repository is allocated separately, so the pointers in m_reposByName and m_sorted stay
    // good when this vector grows.
    std::vector<std::unique_ptr<Repo>> m_repos; // insertion order
    std::map<std::string, Repo *> m_reposByName; // lower-cased full name
    // Cache of sortedRepos, rebuilt when m_sortedDirty is set. After a removal it may still hold
    // pointers to freed repositories, so it must be read through sortedRepos and not directly.
    std::vector<Repo *> m_sorted;
    bool m_sortedDirty = true;
    std::int64_t m_nextRepoID = 614238001;
    std::int64_t m_nextEnvironmentID = 161088068;
    std::int64_t m_nextBranchPolicyID = 361471;
    // Known accounts for reviewer checks and GET /users/{login}. The key has lost the login's
    // original case, which is why environmentJSON shows reviewers in lower case.
    std::map<std::string, std::int64_t> m_users; // lower-cased login -> id
    std::map<std::string, Team> m_teams; // "org/slug", lower-cased
    std::set<std::string> m_rulesLimited; // lower-cased full names
    std::set<std::string> m_environmentsNotOffered; // lower-cased full names
    std::set<std::string> m_refusedEnvironmentKeys;
    std::uint64_t m_nextKeyID = 568250167242549743ULL;
    std::uint64_t m_shaCounter = 0;
    std::map<std::string, std::int64_t> m_accountIDs;
    // Held by value, so a pointer from findOrganization is good only while the lock is held and no
    // organization is added.
    std::vector<Organization> m_organizations; // insertion order
    std::int64_t m_nextOrganizationID = 9919001;
    std::chrono::milliseconds m_latency{0};
    std::string m_pathPrefix;
    std::function<void(const AppliedSecret &)> m_secretObserver;
    // Tried in order for each request; the first match is used, and later entries wait until it is
    // used up.
    std::deque<Injection> m_injections;
    std::optional<RateLimits> m_limits;
    std::size_t m_securityWrites = 0;
    // False makes the next admitted request open a fresh window. setRateLimits uses this to start
    // counting anew.
    bool m_primaryOpen = false; // a primary window has started
    std::chrono::system_clock::time_point m_primaryEnd;
    int m_primaryUsed = 0;
    // Windows are opened per endpoint on first use. A new entry has a default time point, which
    // counts as expired, so admit sets it up like any window that ran out.
    std::map<std::string, std::pair<std::chrono::system_clock::time_point, int>>
            m_points; // endpoint -> window end, points
    std::atomic<std::int64_t> m_clockOffsetMs{0};
    // In order of arrival. handle keeps an index into it, not a reference, because the vector
    // grows and can be cleared while a request is being answered.
    std::vector<RecordedRequest> m_requests;
    // Atomics, so that the gauge can be changed and read without the state lock while other
    // requests are inside route.
    std::atomic<int> m_inFlight{0};
    std::atomic<int> m_maxInFlight{0};
    std::atomic<std::uint64_t> m_requestSerial{0};
    std::size_t m_notModified = 0;

    // Separate from m_mutex on purpose: stop() waits for running requests, and those need m_mutex
    // to finish.
    std::mutex m_runMutex; // start/stop
    std::unique_ptr<HttpServer> m_http;
    std::thread m_listenThread;
    std::atomic<bool> m_listenDone{false};
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_port{0};
    // Serves only the wait in pause and its wake-up in stop.
    std::mutex m_sleepMutex;
    std::condition_variable m_sleepCondition;
};

// One accepted socket: reads are buffered, and writes can be cut off to drop the answer.
class TestGitHubServer::Impl::Connection final : public httplib::Stream
{
public:
    explicit Connection(int socket) : m_socket(socket) { }

    // Bytes already buffered count as readable. Polling the socket alone would wait for data that
    // has in fact arrived.
    bool is_readable() const override { return m_begin < m_end || waitFor(POLLIN, kIOTimeoutMs); }
    bool is_writable() const override { return !dropped && waitFor(POLLOUT, kIOTimeoutMs); }

    // Refills the buffer only when it is used up and then hands out at most what it holds, so a
    // call may return fewer bytes than asked for. The result is -1 on a timeout or error and 0
    // when the peer closed.
    ssize_t read(char *ptr, size_t size) override
    {
        if (m_begin == m_end) {
            if (!waitFor(POLLIN, kIOTimeoutMs))
                return -1;
            const ssize_t n = ::recv(m_socket, m_buffer.data(), m_buffer.size(), 0);
            if (n <= 0)
                return n;
            m_begin = 0;
            m_end = std::size_t(n);
        }
        const std::size_t n = std::min(size, m_end - m_begin);
        std::copy_n(m_buffer.data() + m_begin, n, ptr);
        m_begin += n;
        return ssize_t(n);
    }

    // Failing here is what makes httplib give up on an answer. Once dropped is set or the limit is
    // reached, not one more byte goes out.
    ssize_t write(const char *ptr, size_t size) override
    {
        if (dropped || m_written >= writeLimit || !waitFor(POLLOUT, kIOTimeoutMs))
            return -1;
        // Sends at most the rest of the limit: with 25 allowed and none written, a 100-byte header
        // block is cut to 25 bytes and the next call fails. MSG_NOSIGNAL turns a closed peer into
        // an error return and not a SIGPIPE that would end the test process.
        const ssize_t n = ::send(m_socket, ptr, std::min(size, writeLimit - m_written), MSG_NOSIGNAL);
        if (n > 0)
            m_written += std::size_t(n);
        return n;
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override { address(::getpeername, ip, port); }
    void get_local_ip_and_port(std::string &ip, int &port) const override { address(::getsockname, ip, port); }
    socket_t socket() const override { return m_socket; }

    [[nodiscard]] bool hasBufferedData() const { return m_begin < m_end; }

    // Also ends the connection loop, so the client sees the socket close with no answer to its
    // request.
    bool dropped = false; // the handler asked to close without answering
    // Set by handle after it has raised the gauge, cleared by requestFinished. It keeps the two
    // calls to requestFinished for one request from lowering the gauge twice.
    bool counted = false; // the request is in the in-flight gauge
    // Any value but the maximum also tells the connection loop to close the socket after the
    // current request.
    std::size_t writeLimit = std::numeric_limits<std::size_t>::max(); // bytes of answer allowed on this connection

private:
    // True when poll reports any event, an error or hang-up included; the recv or send that
    // follows then reports the failure. A timeout or a failing poll gives false.
    bool waitFor(short events, int timeoutMs) const
    {
        pollfd pfd{m_socket, events, 0};
        return ::poll(&pfd, 1, timeoutMs) > 0;
    }

    // getpeername and getsockname share a signature, so one body serves both. On failure ip and
    // port keep the values the caller had in them.
    template<typename F>
    void address(F getter, std::string &ip, int &port) const
    {
        sockaddr_in addr{};
        socklen_t len = sizeof addr;
        if (getter(m_socket, reinterpret_cast<sockaddr *>(&addr), &len) == 0) {
            char buf[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &addr.sin_addr, buf, sizeof buf);
            ip = buf;
            port = ntohs(addr.sin_port);
        }
    }

    int m_socket;
    std::array<char, 16384> m_buffer{};
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    // Bytes sent over the life of the connection, compared with writeLimit in write.
    std::size_t m_written = 0;
};

namespace {
// httplib's handler receives no stream, so the connection loop leaves the current Connection here
// for handle. The handler runs on the loop's own thread inside process_request, which makes a
// thread-local enough.
thread_local TestGitHubServer::Impl::Connection *t_connection = nullptr;
}

// httplib's server, with our own connection loop so that an answer can be dropped or cut
// short, and so that a request always leaves the in-flight gauge.
class TestGitHubServer::Impl::HttpServer final : public httplib::Server
{
public:
    explicit HttpServer(Impl &impl) : m_impl(impl)
    {
        // httplib takes ownership of the queue this returns.
        new_task_queue = [] { return new httplib::ThreadPool(kPoolThreads); };
        set_keep_alive_max_count(kKeepAliveMaxRequests);
        set_keep_alive_timeout(kKeepAliveSeconds);
        const auto handler = [this](const httplib::Request &req, httplib::Response &res) { m_impl.handle(req, res); };
        // One handler for every path: routing is done in handle on the raw target, where an
        // encoded slash can still be told from a real one.
        Get(".*", handler);
        Post(".*", handler);
        Put(".*", handler);
        Patch(".*", handler);
        Delete(".*", handler);
        Options(".*", handler);
    }

    // Returns the port really bound, which for 0 is one the system chose, or a value not above 0
    // on failure. Binding happens in start's own thread, so the port is known before start
    // returns.
    int bindLoopback(int port)
    {
        int bound = -1;
        if (port == 0)
            bound = bind_to_any_port("127.0.0.1");
        else if (bind_to_port("127.0.0.1", port))
            bound = port;
        if (bound > 0) {
            // httplib's backlog is tiny; several clients connecting at once must not wait for SYN retries.
            ::listen(svr_sock_, kListenBacklog);
        }
        return bound;
    }

private:
    // Replaces httplib's keep-alive loop for one accepted socket and owns that socket to the end:
    // every way out of the loop passes the shutdown and close below.
    bool process_and_close_socket(socket_t sock) override
    {
        // Without this, small answers on a reused connection could be held back by Nagle's
        // algorithm and slow the tests down.
        int one = 1;
        ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        Connection connection(sock);
        bool ok = true;
        for (std::size_t remaining = kKeepAliveMaxRequests; remaining > 0 && !m_impl.m_stopping; --remaining) {
            // Bytes of a following request may already sit in the buffer, where poll on the socket
            // cannot see them; waiting then would stall a client that sent two requests together.
            if (!connection.hasBufferedData() && !waitForNextRequest(sock))
                break;
            bool closed = false;
            t_connection = &connection;
            // remaining == 1 tells httplib that this is the last request, so the answer can
            // announce that the connection closes.
            ok = process_request(connection, remaining == 1, closed, [](httplib::Request &) {});
            t_connection = nullptr;
            // Normally handle has done this already. The call here covers requests whose handler
            // left early, for instance through an exception.
            m_impl.requestFinished(connection);
            // A dropped or truncated answer leaves the client in the middle of a message, so the
            // socket cannot carry another request and has to be closed.
            if (!ok || closed || connection.dropped || connection.writeLimit != std::numeric_limits<std::size_t>::max())
                break;
        }
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return ok;
    }

    // Waits for input in slices of 50 ms instead of one long poll, so a stop is noticed within a
    // slice and does not have to sit out the whole keep-alive time.
    bool waitForNextRequest(int sock) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kKeepAliveSeconds);
        while (!m_impl.m_stopping && std::chrono::steady_clock::now() < deadline) {
            pollfd pfd{sock, POLLIN, 0};
            const int n = ::poll(&pfd, 1, 50);
            if (n < 0)
                return false;
            if (n > 0)
                return true;
        }
        return false;
    }

    Impl &m_impl;
};

// sodium_init returns 1 when the library was already initialised, so only negative values are
// failures and several servers can exist in one process.
TestGitHubServer::Impl::Impl()
{
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not be initialised");
}

TestGitHubServer::Impl::~Impl()
{
    stop();
}

// Binds before starting the thread, so a caller may connect as soon as this returns. Throws when
// already running or when the port cannot be bound; in the second case the new server object is
// discarded and m_http stays empty.
void TestGitHubServer::Impl::start(int port)
{
    std::lock_guard runLock(m_runMutex);
    if (m_http)
        throw std::runtime_error("test GitHub server already running");
    // Reset here so that a server stopped earlier can be started again. The repositories and other
    // state survive a restart.
    m_stopping = false;
    m_listenDone = false;
    auto http = std::make_unique<HttpServer>(*this);
    const int bound = http->bindLoopback(port);
    if (bound <= 0)
        throw std::runtime_error("test GitHub server could not listen on 127.0.0.1:" + std::to_string(port));
    m_port = bound;
    // Has to come before the thread starts, because the thread goes through m_http.
    m_http = std::move(http);
    m_listenThread = std::thread([this] {
        m_http->listen_after_bind();
        m_listenDone = true;
    });
}

// Does nothing when not running, so the destructors may call it after an explicit stop. Flag
// first, then wake the sleepers, then stop listening: requests paused by a latency or delay would
// otherwise keep their pool threads busy until the time was up.
void TestGitHubServer::Impl::stop()
{
    std::lock_guard runLock(m_runMutex);
    if (!m_http)
        return;
    m_stopping = true;
    {
        // Taking the mutex for a moment closes a gap: a thread in pause that has read m_stopping
        // as false but is not yet waiting still holds it, so the notify below cannot come before
        // its wait.
        std::lock_guard sleepLock(m_sleepMutex);
    }
    m_sleepCondition.notify_all();
    // stop() only acts once the listen loop has begun, so repeat it until the loop has ended.
    while (!m_listenDone) {
        m_http->stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    m_listenThread.join();
    m_http.reset();
    m_port = 0;
}

// Zero and negative durations return at once. Must be called without m_mutex, or one delayed
// request would block all the others.
void TestGitHubServer::Impl::pause(std::chrono::milliseconds duration)
{
    if (duration.count() <= 0)
        return;
    std::unique_lock lock(m_sleepMutex);
    // The predicate covers spurious wake-ups and also a stop that happened before the wait began.
    m_sleepCondition.wait_for(lock, duration, [this] { return m_stopping.load(); });
}

// Called from handle when the answer is ready and again from the connection loop; the second call
// finds counted cleared and does nothing.
void TestGitHubServer::Impl::requestFinished(Connection &connection)
{
    if (connection.counted) {
        connection.counted = false;
        --m_inFlight;
    }
}

// Takes one request from parsing to answer: record it, pick an injection, count it in the gauge,
// check the limits, sleep, then build the answer. The state lock is taken several times for short
// stretches and is free during the sleeps, so parallel requests overlap as they would on a real
// server.
void TestGitHubServer::Impl::handle(const httplib::Request &req, httplib::Response &res)
{
    Connection *connection = t_connection;

    RecordedRequest record;
    record.method = req.method;
    record.rawTarget = req.target;
    const std::size_t question = req.target.find('?');
    record.rawPath = req.target.substr(0, question);
    if (question != std::string::npos) {
        const std::string query = req.target.substr(question + 1);
        std::size_t start = 0;
        // Splits on '&' by hand to keep the order and any repeated names. Empty items are skipped,
        // so "a=1&&b" yields a with "1" and b with an empty value.
        while (start <= query.size()) {
            std::size_t end = query.find('&', start);
            if (end == std::string::npos)
                end = query.size();
            const std::string item = query.substr(start, end - start);
            if (!item.empty()) {
                const std::size_t eq = item.find('=');
                // The second argument makes '+' a blank, which holds in a query but not in a path;
                // the path segments below pass false.
                record.query.emplace_back(httplib::detail::decode_url(item.substr(0, eq), true),
                                          eq == std::string::npos
                                                  ? std::string()
                                                  : httplib::detail::decode_url(item.substr(eq + 1), true));
            }
            start = end + 1;
        }
    }
    // Segments are split on the raw path and decoded one by one, so "%2F" stays inside its
    // segment and "." or ".." are plain names, never navigation.
    std::vector<std::string> segments;
    bool outsidePrefix = false;
    {
        std::string path = record.rawPath;
        {
            std::lock_guard lock(m_mutex);
            if (!m_pathPrefix.empty()) {
                // The slash is part of the comparison: with the prefix "/api/v3" the path
                // "/api/v30/user" is outside it. rawPath keeps the prefix, so injection patterns
                // and recorded requests see the full path.
                if (path.starts_with(m_pathPrefix + "/"))
                    path.erase(0, m_pathPrefix.size());
                else
                    outsidePrefix = true;
            }
        }
        // Empty segments are kept. "/repos/a/b/" gives four segments, the last one empty, and so
        // does not pass for "/repos/a/b".
        std::size_t start = path.starts_with('/') ? 1 : 0;
        while (start <= path.size()) {
            std::size_t end = path.find('/', start);
            if (end == std::string::npos)
                end = path.size();
            segments.push_back(httplib::detail::decode_url(path.substr(start, end - start), false));
            start = end + 1;
        }
    }
    record.segments = segments;
    for (const auto &[key, value] : req.headers) {
        // httplib adds the peer's addresses as pseudo headers; they were not sent.
        if (key == "REMOTE_ADDR" || key == "REMOTE_PORT" || key == "LOCAL_ADDR" || key == "LOCAL_PORT")
            continue;
        record.headers.emplace_back(key, value);
    }
    record.body = req.body;

    std::size_t index = 0;
    std::optional<Injection> injection;
    std::chrono::milliseconds latency{0};
    {
        // Recording, choosing the injection and counting down its uses happen under one lock, so
        // two parallel requests cannot both take an injection meant for one.
        std::lock_guard lock(m_mutex);
        index = m_requests.size();
        m_requests.push_back(record);
        latency = m_latency;
        for (auto it = m_injections.begin(); it != m_injections.end(); ++it) {
            // An empty method and "*" both match any method. The pattern is compared with the path
            // without its query.
            const bool methodMatches = it->method.empty() || it->method == "*" || it->method == req.method;
            if (methodMatches && globMatch(it->pathPattern, record.rawPath)) {
                injection = *it;
                // Only positive counts run down; a negative one is never erased and applies until
                // clearInjections. The copy was taken before the erase, and the break keeps the
                // dead iterator from being used.
                if (it->times > 0 && --it->times == 0)
                    m_injections.erase(it);
                break;
            }
        }
    }
    const int now = ++m_inFlight;
    int seen = m_maxInFlight.load();
    // Raises the maximum without a lock. When another thread changed it meanwhile,
    // compare_exchange_weak reloads seen and the loop ends as soon as the stored maximum is no
    // lower than this request's count.
    while (now > seen && !m_maxInFlight.compare_exchange_weak(seen, now)) {
    }
    if (connection)
        connection->counted = true;
    else
        --m_inFlight;

    // The limits stand in front of everything an injection does not replace.
    std::optional<Answer> refused;
    {
        std::lock_guard lock(m_mutex);
        // Status, malformed, drop and truncate injections bypass the limits and cost no quota. A
        // delay only slows a request down, so it is still counted.
        if (m_limits && (!injection || injection->kind == Injection::Kind::Delay) && !outsidePrefix)
            refused = admit(req.method, segments, now);
    }

    // The recording and the limits came first, so the order of arrival decides who is refused, not
    // the order in which the sleeps end. Refused requests wait out the latency too.
    pause(latency);

    Answer answer;
    // The gauge is lowered here because the normal end of this function is not reached.
    if (injection && injection->kind == Injection::Kind::Drop) {
        if (connection) {
            connection->dropped = true;
            requestFinished(*connection);
        }
        // Never reaches the client, as Connection::write refuses to send once dropped is set.
        res.status = 500;
        return; // status stays 0 in the record
    }
    if (injection && injection->kind == Injection::Kind::Delay)
        pause(injection->delay);
    if (injection && injection->kind == Injection::Kind::Truncate && connection) {
        // "HTTP/1.1 200 OK\r\nContent-" and no more: an answer cut off by a broken connection.
        connection->writeLimit = 25;
    }

    // A truncated request without a refusal ends up in the last branch: it is routed and changes
    // the state like any other, and only its answer is lost. That is the case a client's retry
    // logic has to cope with.
    if (refused) {
        answer = *refused;
    } else if (injection && injection->kind == Injection::Kind::Status) {
        answer.status = injection->status;
        answer.headers = injection->headers;
        answer.body =
                injection->body ? *injection->body : errorBody(injection->status, reasonPhrase(injection->status));
        // An explicitly empty injected body goes out with no Content-Type, while an absent one was
        // filled with a GitHub-style error above.
        if (answer.body.empty())
            answer.contentType.clear();
    } else if (injection && injection->kind == Injection::Kind::Malformed) {
        answer.status = injection->status;
        answer.body = "<!DOCTYPE html><html><body><h1>Unicorn!</h1> This page is taking too long";
        answer.contentType = "text/html; charset=utf-8";
    } else {
        // Every route needs the token, GETs of public repositories included. A path outside the
        // prefix is answered 404 before the token is looked at.
        const std::string auth = req.get_header_value("Authorization");
        std::lock_guard lock(m_mutex);
        if (outsidePrefix)
            answer = errorAnswer(404, "Not Found");
        else if (auth.empty())
            answer = errorAnswer(401, "Requires authentication");
        else if (auth != "Bearer " + m_token)
            answer = errorAnswer(401, "Bad credentials");
        else
            answer = route(req.method, segments, record);
        // Applies to routed answers only, so injected ones carry an ETag only if the test supplied
        // it.
        if (req.method == "GET" && answer.status == 200) {
            // A strong validator of the body, as GitHub sends one with every successful GET.
            unsigned char digest[16];
            // The digest depends on nothing but the body, so the same state gives the same tag
            // across requests and restarts. 16 bytes make 32 hex digits, put in quotes as the
            // header's syntax requires.
            crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char *>(answer.body.data()),
                               answer.body.size(), nullptr, 0);
            const std::string etag = "\"" + hex(digest, sizeof digest) + "\"";
            answer.headers.emplace_back("ETag", etag);
            if (matchesETag(req.get_header_value("If-None-Match"), etag)) {
                // The route has run in full by now; only the transfer of the body is saved. The
                // ETag header stays on the 304.
                answer.status = 304;
                answer.body.clear();
                answer.contentType.clear();
                ++m_notModified;
                // An authorised 304 costs nothing against the primary quota.
                if (m_limits && !refused && m_primaryUsed > 0)
                    --m_primaryUsed;
            }
        }
    }

    res.status = answer.status;
    res.set_header("Server", "GitHub.com");
    res.set_header("X-GitHub-Media-Type", "github.v3; format=json");
    res.set_header("X-GitHub-Api-Version-Selected", "2022-11-28");
    {
        // Read after routing, so the numbers include this request. Headers the answer already has
        // are skipped, because set_header adds a second line and does not replace the first.
        std::lock_guard lock(m_mutex);
        for (const auto &[key, value] : quotaHeaders())
            if (!hasHeader(answer.headers, key))
                res.set_header(key, value);
    }
    char requestID[40];
    // The port and a running number make each id distinct within a run, so one answer can be found
    // again in a log.
    std::snprintf(requestID, sizeof requestID, "C0DE:%04llX:%06llX", (unsigned long long)(m_port.load() & 0xffff),
                  (unsigned long long)++m_requestSerial);
    res.set_header("X-GitHub-Request-Id", requestID);
    for (const auto &[key, value] : answer.headers)
        res.set_header(key, value);
    if (!answer.body.empty() || !answer.contentType.empty())
        res.set_content(answer.body, answer.contentType.empty() ? "text/plain" : answer.contentType.c_str());

    const bool truncated = injection && injection->kind == Injection::Kind::Truncate;
    {
        std::lock_guard lock(m_mutex);
        // The test may have called clearRequests in the meantime, so the index is checked before
        // it is used. For a truncated answer the status stays 0, since the client never got a
        // whole one.
        if (index < m_requests.size())
            m_requests[index].status = truncated ? 0 : answer.status;
    }
    // The request leaves the gauge as its answer is handed over for writing: the client cannot
    // see the answer before this, so a client that waits for each answer never counts as two.
    if (connection)
        requestFinished(*connection);
}

// ---------------------------------------------------------------------------------------------
// Rate limits (the state lock is held)

void TestGitHubServer::Impl::openPrimaryWindow(std::chrono::system_clock::time_point now)
{
    // Resets the count and the end together. Windows start with the first request after the last
    // one ended, not on a fixed grid.
    m_primaryOpen = true;
    m_primaryEnd = now + m_limits->primaryWindow;
    m_primaryUsed = 0;
}

// Checks from the widest limit to the narrowest: requests at the same time, the primary quota,
// then the points of the endpoint. Nothing is charged unless all three pass, so a refused request
// costs neither quota nor points.
std::optional<Answer> TestGitHubServer::Impl::admit(const std::string &method, const std::vector<std::string> &segments,
                                                    int inFlight)
{
    const RateLimits &limits = *m_limits;
    const auto now = clockNow();
    // Checked on each request, so an expired window is renewed lazily and no timer is needed.
    if (!m_primaryOpen || now >= m_primaryEnd)
        openPrimaryWindow(now);

    // The wait is optional because a concurrency refusal has no point in time at which it ends;
    // only the points window can name one.
    const auto secondary = [&](std::optional<std::int64_t> retryAfter) {
        Answer answer = errorAnswer(limits.status,
                                    "You have exceeded a secondary rate limit. Please wait a few minutes before you "
                                    "try again. If you reach out to GitHub Support for help, please include the "
                                    "request ID C0DE:0000:000000.");
        if (retryAfter)
            answer.headers.emplace_back("Retry-After", std::to_string(*retryAfter));
        return answer;
    };
    // inFlight counts this request as well, so with a maximum of 10 the eleventh one at the same
    // time is refused.
    if (inFlight > limits.maxConcurrent)
        return secondary(std::nullopt);
    if (m_primaryUsed >= limits.primaryLimit)
        return errorAnswer(limits.status, "API rate limit exceeded for user ID " + std::to_string(m_userID) + ".");

    // GitHub's documented endpoints are a method on a path ("Get a repository", "Update a repository").
    const std::string endpoint = method + " " + endpointOf(segments);
    // A write costs as much as five reads: with 900 points per window an endpoint takes 900 GETs
    // or 180 PATCHes.
    const int cost = method == "GET" || method == "HEAD" || method == "OPTIONS" ? 1 : 5;
    // operator[] creates the entry on the first request to an endpoint, and the test below then
    // gives it its first window.
    auto &[windowEnd, points] = m_points[endpoint];
    if (now >= windowEnd) {
        windowEnd = now + limits.pointsWindow;
        points = 0;
    }
    // Compares the total after this request. With a budget of 10 and 8 points used, a GET still
    // passes and a PUT does not.
    if (points + cost > limits.endpointPoints) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(windowEnd - now).count();
        // Whole seconds rounded up and never 0: 1500 ms left gives 2, so a client that obeys the
        // header does not come back too early.
        return secondary(std::max<std::int64_t>(1, (left + 999) / 1000));
    }
    points += cost;
    ++m_primaryUsed;
    return std::nullopt;
}

// Without limits the values are constant but consistent, 5000 less 44 being 4956, with a reset
// always an hour away, so a client that reads them sees ample quota.
std::vector<std::pair<std::string, std::string>> TestGitHubServer::Impl::quotaHeaders() const
{
    if (!m_limits) {
        return {{"X-RateLimit-Limit", "5000"},
                {"X-RateLimit-Remaining", "4956"},
                {"X-RateLimit-Reset", std::to_string(std::time(nullptr) + 3600)},
                {"X-RateLimit-Used", "44"},
                {"X-RateLimit-Resource", "core"}};
    }
    // Kept from going negative, as a quota can be set lower than what was already used.
    const int remaining = std::max(0, m_limits->primaryLimit - m_primaryUsed);
    return {{"X-RateLimit-Limit", std::to_string(m_limits->primaryLimit)},
            {"X-RateLimit-Remaining", std::to_string(remaining)},
            {"X-RateLimit-Reset", std::to_string(epochSecondsUp(m_primaryEnd))},
            {"X-RateLimit-Used", std::to_string(m_primaryUsed)},
            {"X-RateLimit-Resource", "core"}};
}

// ---------------------------------------------------------------------------------------------
// State helpers (the state lock is held)

Repo *TestGitHubServer::Impl::findRepo(const std::string &fullName)
{
    // Names are looked up in lower case, so "Owner/Repo" and "owner/repo" are the same repository,
    // as on GitHub.
    const auto it = m_reposByName.find(lower(fullName));
    return it == m_reposByName.end() ? nullptr : it->second;
}

// For the public methods, where a name that does not exist is a mistake in the test. Routes use
// findRepo and answer 404.
Repo &TestGitHubServer::Impl::repoOrThrow(const std::string &fullName)
{
    Repo *repo = findRepo(fullName);
    if (!repo)
        throw std::invalid_argument("no repository " + fullName + " on the test GitHub server");
    return *repo;
}

// Creates the repository with its ids, owner and starting security state, and unless it is to be
// empty a first commit on the default branch. Throws std::invalid_argument for a name without an
// owner or a name, or one that already exists in any case.
void TestGitHubServer::Impl::addRepo(const std::string &fullName, const RepositoryOptions &options)
{
    const std::size_t slash = fullName.find('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == fullName.size())
        throw std::invalid_argument("repository name must be owner/name: " + fullName);
    if (findRepo(fullName))
        throw std::invalid_argument("repository already exists: " + fullName);
    auto repo = std::make_unique<Repo>();
    gj::RepositoryView &v = repo->view;
    v.id = m_nextRepoID;
    // Ids grow by uneven steps, 7 to 19, so they are unique and later repositories have higher
    // ones: 614238001 is followed by 614238008 and then 614238022.
    m_nextRepoID += 7 + (m_nextRepoID % 13);
    v.owner.login = fullName.substr(0, slash);
    v.owner.organization = options.organization;
    const std::string ownerKey = lower(v.owner.login);
    // A repository of the signed-in user carries the user's own id, and the organization option is
    // ignored for it.
    if (ownerKey == lower(m_userLogin)) {
        v.owner.id = m_userID;
        v.owner.organization = false;
    } else {
        auto [it, inserted] = m_accountIDs.emplace(ownerKey, 0);
        // One id per owner, shared by all its repositories. The size already includes the new
        // entry, so the first owner gets 9007920 and the second 9015839.
        if (inserted)
            it->second = 9000001 + std::int64_t(m_accountIDs.size()) * 7919;
        v.owner.id = it->second;
    }
    v.name = fullName.substr(slash + 1);
    v.isPrivate = options.isPrivate;
    v.admin = options.admin;
    v.description = options.description;
    v.defaultBranch = options.defaultBranch;
    v.createdAt = "2021-06-14T08:12:45Z";
    v.updatedAt = isoNow();
    // Private repositories start without advanced security, so patchSecurity refuses to turn
    // scanning on. Public ones start with scanning and push protection on, and scanningAlwaysOn
    // keeps them from being switched off.
    if (options.isPrivate) {
        repo->security.advancedSecurity = false;
        repo->security.privateReportingOffered = false;
    } else {
        repo->security.scanningAlwaysOn = true;
        repo->security.secretScanning = true;
        repo->security.pushProtection = true;
    }
    // The raw pointer is taken before the move, as repo is null afterwards.
    Repo *raw = repo.get();
    m_repos.push_back(std::move(repo));
    m_reposByName[lower(fullName)] = raw;
    m_sortedDirty = true;
    // Has to come after the view is filled in, because the commit's SHA is derived from the full
    // name. An empty repository has no commits at all, which the git routes answer with 409.
    if (!options.empty)
        raw->branches[options.defaultBranch] = storeCommit(*raw, "Initial commit", {}, {});
}

// Sorts once and reuses the result until m_sortedDirty is set, so paging through thousands of
// repositories does not sort on each page. Adding, removing and clearing repositories must set the
// flag.
const std::vector<Repo *> &TestGitHubServer::Impl::sortedRepos()
{
    if (m_sortedDirty) {
        m_sorted.clear();
        for (const auto &repo : m_repos)
            m_sorted.push_back(repo.get());
        std::stable_sort(m_sorted.begin(), m_sorted.end(), [](const Repo *a, const Repo *b) {
            return lower(gj::fullName(a->view)) < lower(gj::fullName(b->view));
        });
        m_sortedDirty = false;
    }
    return m_sorted;
}

// Settings and Pages are stored outside the view, so this copy is what an answer should show.
// Using repo.view directly would report outdated merge settings and hasPages.
gj::RepositoryView TestGitHubServer::Impl::view(const Repo &repo) const
{
    gj::RepositoryView v = repo.view;
    v.allowMergeCommit = repo.settings.allowMergeCommit;
    v.allowSquashMerge = repo.settings.allowSquashMerge;
    v.allowRebaseMerge = repo.settings.allowRebaseMerge;
    v.deleteBranchOnMerge = repo.settings.deleteBranchOnMerge;
    v.pullRequestCreationPolicy = repo.settings.pullRequestCreationPolicy;
    v.hasPages = repo.pages.has_value();
    return v;
}

// Null only for an environment that does not exist; the environment name is ignored for the other
// destinations.
SecretStore *TestGitHubServer::Impl::secretStore(Repo &repo, SecretDestination destination,
                                                 const std::string &environment)
{
    switch (destination) {
    case SecretDestination::Actions: return &repo.actions;
    case SecretDestination::Dependabot: return &repo.dependabot;
    case SecretDestination::Codespaces: return &repo.codespaces;
    case SecretDestination::Environment: {
        Environment *env = repo.environment(environment);
        return env ? &env->secrets : nullptr;
    }
    }
    return nullptr;
}

// Creates the key pair on first use and keeps it from then on. Each store has its own, so a secret
// encrypted for Actions cannot be put into Dependabot's store.
KeyPair &TestGitHubServer::Impl::keyFor(SecretStore &store)
{
    if (!store.key) {
        KeyPair pair;
        crypto_box_keypair(pair.publicKey.data(), pair.secretKey.data());
        pair.keyID = std::to_string(m_nextKeyID);
        m_nextKeyID += 104729;
        store.key = pair;
    }
    return *store.key;
}

// Not git's hash of any content, only a unique 40-digit name. The running counter makes two
// commits with the same message differ.
std::string TestGitHubServer::Impl::newSHA(const std::string &seed)
{
    const std::string input = seed + "#" + std::to_string(++m_shaCounter);
    unsigned char digest[20];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char *>(input.data()), input.size(),
                       nullptr, 0);
    return hex(digest, sizeof digest);
}

// Stores a commit without touching any branch; the caller moves the branch afterwards. Parents are
// not checked here, the routes do that before calling.
std::string TestGitHubServer::Impl::storeCommit(Repo &repo, const std::string &message,
                                                const std::vector<std::string> &parents, std::string tree)
{
    // Without a tree a new one is made up, so each such commit looks like a change of content.
    if (tree.empty())
        tree = newSHA("tree:" + gj::fullName(repo.view));
    repo.trees.insert(tree);
    const std::string sha = newSHA("commit:" + gj::fullName(repo.view) + ":" + message);
    repo.commits[sha] = Commit{CommitState{sha, tree, message, parents}, isoNow()};
    return sha;
}

// Walks the parents from descendant with a work list. A commit is its own ancestor, so a branch
// "updated" to the commit it already has is a fast forward.
bool TestGitHubServer::Impl::isAncestor(const Repo &repo, const std::string &ancestor,
                                        const std::string &descendant) const
{
    std::vector<std::string> todo{descendant};
    std::set<std::string> seen;
    while (!todo.empty()) {
        const std::string sha = todo.back();
        todo.pop_back();
        if (sha == ancestor)
            return true;
        // Merge commits make some ancestors reachable by several ways; each is expanded once,
        // which also ends the walk if the parents ever formed a circle. SHAs without a stored
        // commit are dead ends.
        if (!seen.insert(sha).second)
            continue;
        const auto it = repo.commits.find(sha);
        if (it != repo.commits.end())
            for (const std::string &parent : it->second.state.parents)
                todo.push_back(parent);
    }
    return false;
}

// Builds GitHub's Link header from the request's own path and query, so filters and per_page carry
// over to the next page. On page 2 of 3 it holds prev, next, last and first; on page 1 of 3 only
// next and last.
std::string TestGitHubServer::Impl::linkHeader(const std::string &rawPath,
                                               const std::vector<std::pair<std::string, std::string>> &query, int page,
                                               int lastPage) const
{
    const auto link = [&](int target, const char *rel) {
        // Uses rawPath, which still has the path prefix, so the links lead back to where the
        // client came from.
        std::string url = "http://127.0.0.1:" + std::to_string(m_port.load()) + rawPath + "?";
        bool first = true;
        bool hasPage = false;
        // The recorded query was decoded, so its parts are encoded again, except for page, whose
        // value is replaced in place.
        for (const auto &[key, value] : query) {
            if (!first)
                url += "&";
            first = false;
            if (key == "page") {
                url += "page=" + std::to_string(target);
                hasPage = true;
            } else {
                url += httplib::detail::encode_query_param(key) + "=" + httplib::detail::encode_query_param(value);
            }
        }
        // A first request often has no page parameter, so one is appended. The '&' is left out
        // when the query was empty.
        if (!hasPage)
            url += std::string(first ? "" : "&") + "page=" + std::to_string(target);
        return "<" + url + ">; rel=\"" + rel + "\"";
    };
    std::vector<std::string> parts;
    if (page > 1)
        parts.push_back(link(page - 1, "prev"));
    if (page < lastPage) {
        parts.push_back(link(page + 1, "next"));
        parts.push_back(link(lastPage, "last"));
    }
    if (page > 1)
        parts.push_back(link(1, "first"));
    std::string out;
    for (const std::string &part : parts)
        out += (out.empty() ? "" : ", ") + part;
    return out;
}

namespace {

// Reads per_page (default 30, at most 100) and page (default 1) as GitHub does.
std::pair<int, int> pagination(const RecordedRequest &request)
{
    int perPage = 30;
    int page = 1;
    // stoi throws on text such as "abc" and on numbers too large for an int, and the default then
    // stays. per_page=200 is cut to 100 and 0 is raised to 1.
    try {
        if (auto v = request.queryValue("per_page"))
            perPage = std::clamp(std::stoi(*v), 1, 100);
    } catch (const std::exception &) {
    }
    try {
        if (auto v = request.queryValue("page"))
            page = std::max(1, std::stoi(*v));
    } catch (const std::exception &) {
    }
    return {perPage, page};
}

// The body as a JSON object; an empty body counts as {}.
std::optional<json> objectBody(const std::string &body, Answer &error)
{
    // An empty text is no valid JSON, so this has to come before the parser. The error argument is
    // written only when the result is empty, and callers return it in that case.
    if (body.empty())
        return json::object();
    json parsed = json::parse(body, nullptr, false);
    if (parsed.is_discarded()) {
        error = errorAnswer(400, "Problems parsing JSON");
        return std::nullopt;
    }
    if (!parsed.is_object()) {
        error = errorAnswer(400, "Body should be a JSON object");
        return std::nullopt;
    }
    return parsed;
}

// For bodies that do not fit the schema, with a plain message. validationFailed is for well-formed
// values the server rejects and adds an errors list.
Answer invalid(const std::string &detail)
{
    return errorAnswer(422, "Invalid request.\n\n" + detail);
}

Answer missing(const std::string &key)
{
    return invalid("\"" + key + "\" wasn't supplied.");
}

Answer notOfType(const std::string &key, const json &value, const char *type)
{
    return invalid("For 'properties/" + key + "', " + value.dump() + " is not " + type + ".");
}

// The errors array lets a client find the offending field without reading the text; the default
// code is "invalid".
Answer validationFailed(const std::string &message, const std::string &resource, const std::string &field,
                        const char *code = "invalid")
{
    ojson body{{"message", "Validation Failed"},
               {"errors",
                ojson::array({ojson{{"resource", resource}, {"code", code}, {"field", field}, {"message", message}}})},
               {"documentation_url", kDocs},
               {"status", "422"}};
    return jsonAnswer(422, body);
}

Answer adminRequired()
{
    return errorAnswer(403, "Must have admin rights to Repository.");
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Routes

Answer TestGitHubServer::Impl::route(const std::string &method, const std::vector<std::string> &s,
                                     const RecordedRequest &request)
{
    const Answer notFound = errorAnswer(404, "Not Found");
    Answer bodyError;
    // Parsed only when a route needs it, so a bad body sent to an unknown path is still a 404 and
    // not a 400. bodyError is filled in by a failing call.
    const auto body = [&]() { return objectBody(request.body, bodyError); };

    if (s.size() == 1 && s[0] == "user" && method == "GET") {
        // Returned just as the test set it, so answers with missing or odd members can be tried on
        // the client.
        if (m_userOverride)
            return Answer{200, m_userOverride->dump(), "application/json; charset=utf-8", {}};
        return jsonAnswer(200, gj::user(m_userLogin, m_userID, m_userName));
    }
    if (s.size() == 2 && s[0] == "user" && s[1] == "repos" && method == "GET")
        return getUserRepos(request);
    if (s.size() == 2 && s[0] == "user" && s[1] == "orgs" && method == "GET")
        return getUserOrgs(request);
    // Gives back the login as it was written in the request, since m_users knows only the
    // lower-case form.
    if (s.size() == 2 && s[0] == "users" && method == "GET") {
        const auto user = m_users.find(lower(s[1]));
        if (user == m_users.end())
            return notFound;
        return jsonAnswer(200, ojson{{"login", s[1]}, {"id", user->second}, {"type", "User"}});
    }
    if (s.size() == 4 && s[0] == "orgs" && s[2] == "teams" && method == "GET") {
        // Teams are keyed "org/slug" and do not need the organization itself to have been added.
        const auto team = m_teams.find(lower(s[1] + "/" + s[3]));
        if (team == m_teams.end())
            return notFound;
        return jsonAnswer(200,
                          ojson{{"id", team->second.id}, {"slug", team->second.slug}, {"name", team->second.slug}});
    }
    // Comes after the teams route, which also starts with "orgs" and would otherwise never be
    // reached.
    if (!s.empty() && s[0] == "orgs")
        return organizationRoute(method, s, request);
    if (s.size() < 3 || s[0] != "repos")
        return notFound;

    Repo *repo = findRepo(s[1] + "/" + s[2]);
    if (!repo || s[1].empty() || s[2].empty())
        return notFound;
    // From here on the handlers work on the path below /repos/{owner}/{repo}, so index 0 is the
    // resource, such as "pages" or "git".
    const std::vector<std::string> rest(s.begin() + 3, s.end());
    const std::size_t n = rest.size();

    if (n == 0 && method == "GET")
        return jsonAnswer(200, fullRepository(*repo));
    if (n == 0 && method == "PATCH") {
        auto b = body();
        return b ? patchRepo(*repo, *b) : bodyError;
    }
    if (n == 1 && rest[0] == "pages" && (method == "GET" || method == "POST" || method == "PUT")) {
        // A GET gets an empty object, so whatever body it carries is neither parsed nor able to
        // fail it.
        auto b = method == "GET" ? std::optional<json>(json::object()) : body();
        return b ? pagesRoute(*repo, method, *b) : bodyError;
    }
    if (n == 1 && rest[0] == "branches" && method == "GET")
        return listBranches(*repo, request);
    if (n >= 2 && rest[0] == "git") {
        if (rest[1] == "ref" && n >= 3 && method == "GET")
            return getRef(*repo, std::vector<std::string>(rest.begin() + 2, rest.end()));
        if (rest[1] == "refs" && n == 2 && method == "POST") {
            auto b = body();
            return b ? createRef(*repo, *b) : bodyError;
        }
        if (rest[1] == "refs" && n >= 3 && method == "PATCH") {
            auto b = body();
            return b ? updateRef(*repo, std::vector<std::string>(rest.begin() + 2, rest.end()), *b) : bodyError;
        }
        if (rest[1] == "commits" && n == 3 && method == "GET")
            return getCommit(*repo, rest[2]);
        if (rest[1] == "commits" && n == 2 && method == "POST") {
            auto b = body();
            return b ? createCommit(*repo, *b) : bodyError;
        }
        // Ends the git paths here, so an unsupported one is not tried against the routes below.
        return notFound;
    }
    if (n == 1 && rest[0] == "merges" && method == "POST") {
        auto b = body();
        return b ? merge(*repo, *b) : bodyError;
    }
    // A plan without deployment environments answers every environment route 404.
    if (n >= 1 && rest[0] == "environments" && m_environmentsNotOffered.count(lower(s[1] + "/" + s[2])))
        return notFound;
    // The exact length matters: longer environment paths are branch policies, variables or secrets
    // and are handled further down.
    if (n == 2 && rest[0] == "environments" && (method == "GET" || method == "PUT"))
        return environmentRoute(*repo, method, rest[1], request.body);
    if (n == 1 && rest[0] == "environments" && method == "GET")
        return listEnvironments(*repo);
    if (n >= 3 && rest[0] == "environments" && rest[2] == "deployment-branch-policies")
        return branchPoliciesRoute(*repo, method, rest, request);

    // These two answer nullopt for paths that are not theirs. Both also see "actions/…" paths, so
    // the secrets below are reached only after they have passed.
    if (auto answer = variablesRoute(*repo, method, rest, request))
        return *answer;
    if (auto answer = securityRoute(*repo, method, rest, request))
        return *answer;

    // Secrets: {actions|dependabot|codespaces}/secrets/… or environments/{name}/secrets/…
    SecretStore *store = nullptr;
    // Filled in as the path is read and handed to the observer only if a secret is really stored.
    AppliedSecret applied{repo->view.owner.login + "/" + repo->view.name, SecretDestination::Actions, {}, {}, false};
    std::size_t at = 0;
    if (n >= 2 && rest[1] == "secrets"
        && (rest[0] == "actions" || rest[0] == "dependabot" || rest[0] == "codespaces")) {
        applied.destination = rest[0] == "actions" ? SecretDestination::Actions
                : rest[0] == "dependabot"          ? SecretDestination::Dependabot
                                                   : SecretDestination::Codespaces;
        store = secretStore(*repo, applied.destination, {});
        at = 2;
    } else if (n >= 3 && rest[0] == "environments" && rest[2] == "secrets") {
        applied.destination = SecretDestination::Environment;
        applied.environment = rest[1];
        store = secretStore(*repo, SecretDestination::Environment, rest[1]);
        if (!store)
            return notFound;
        at = 3;
    }
    // at is the index of the segment after "secrets": a path that ends there asks for the list,
    // one more segment names a secret.
    if (store && n == at && method == "GET") {
        if (!repo->view.admin)
            return errorAnswer(403, "Resource not accessible by personal access token");
        return listSecrets(*store, request);
    }
    if (store && n == at + 1 && !rest[at].empty()) {
        if (!repo->view.admin)
            return errorAnswer(403, "Resource not accessible by personal access token");
        // Checked before the name is used as a secret's. "public-key" cannot be a secret in any
        // case, as validSecretName refuses the hyphen.
        if (rest[at] == "public-key" && method == "GET")
            return publicKey(*repo, *store);
        if (method == "PUT") {
            auto b = body();
            if (!b)
                return bodyError;
            Answer answer = putSecret(*repo, *store, rest[at], *b);
            // Called after the secret is in the store and with the state lock held, so an observer
            // must not call methods of the server that take the lock. 201 means created and 204
            // replaced.
            if (m_secretObserver && (answer.status == 201 || answer.status == 204)) {
                applied.name = upper(rest[at]);
                applied.created = answer.status == 201;
                m_secretObserver(applied);
            }
            return answer;
        }
        if (method == "DELETE" && rest[at] != "public-key") {
            // Deleting ignores case as storing does. The dates go with the value, so that both
            // maps keep the same names.
            const std::string key = upper(rest[at]);
            if (store->values.erase(key) == 0)
                return notFound;
            store->dates.erase(key);
            return emptyAnswer(204);
        }
    }
    return notFound;
}

Answer TestGitHubServer::Impl::getUserRepos(const RecordedRequest &request)
{
    const auto type = request.queryValue("type");
    const auto visibility = request.queryValue("visibility");
    const auto affiliation = request.queryValue("affiliation");
    if (type && (visibility || affiliation))
        return errorAnswer(422, "If you specify visibility or affiliation, you cannot specify type.");

    // The list is split at commas without trimming, so a value has to match one of the three names
    // exactly.
    std::set<std::string> affiliations;
    {
        const std::string list = affiliation.value_or("owner,collaborator,organization_member");
        std::size_t start = 0;
        while (start <= list.size()) {
            std::size_t end = list.find(',', start);
            if (end == std::string::npos)
                end = list.size();
            affiliations.insert(list.substr(start, end - start));
            start = end + 1;
        }
    }
    const std::string vis = visibility.value_or("all");
    const std::string userKey = lower(m_userLogin);
    std::vector<Repo *> selected;
    for (Repo *repo : sortedRepos()) {
        // Exactly one of these three is true for each repository, so it belongs to one
        // affiliation: the user's own, an organization's, or another person's.
        const bool owned = lower(repo->view.owner.login) == userKey;
        const bool viaOrg = !owned && repo->view.owner.organization;
        const bool collaborator = !owned && !viaOrg;
        if ((owned && !affiliations.count("owner")) || (viaOrg && !affiliations.count("organization_member"))
            || (collaborator && !affiliations.count("collaborator")))
            continue;
        if ((vis == "public" && repo->view.isPrivate) || (vis == "private" && !repo->view.isPrivate))
            continue;
        // Of the type values only "owner" filters anything; a missing or different type lets every
        // repository through.
        if (type == "owner" && !owned)
            continue;
        selected.push_back(repo);
    }
    const std::string sort = request.queryValue("sort").value_or("full_name");
    // Other sort keys are all served by id, highest first. Ids grow in the order of adding, so
    // this puts the newest first.
    if (sort != "full_name") {
        std::stable_sort(selected.begin(), selected.end(),
                         [](const Repo *a, const Repo *b) { return a->view.id > b->view.id; });
    }
    if (request.queryValue("direction") == "desc")
        std::reverse(selected.begin(), selected.end());

    const auto [perPage, page] = pagination(request);
    const int total = int(selected.size());
    // Rounds up and never gives less than 1: 61 repositories at 30 a page make 3 pages, none make
    // 1.
    const int lastPage = std::max(1, (total + perPage - 1) / perPage);
    // The listing of thousands of ~6 KB objects is built from cached texts.
    std::string items = "[";
    // A page past the end starts beyond total, so the loop does not run and the answer is an empty
    // array with status 200.
    for (int i = (page - 1) * perPage; i < std::min(total, page * perPage); ++i) {
        Repo &repo = *selected[std::size_t(i)];
        // Built on first use and kept until something clears it. The JSON array is put together as
        // text, which avoids parsing or dumping the cached parts again.
        if (repo.listingJSON.empty())
            repo.listingJSON = gj::repository(view(repo), false).dump();
        if (items.size() > 1)
            items += ',';
        items += repo.listingJSON;
    }
    items += ']';
    Answer answer{200, std::move(items), "application/json; charset=utf-8", {}};
    if (lastPage > 1)
        answer.headers.emplace_back("Link", linkHeader(request.rawPath, request.query, page, lastPage));
    return answer;
}

// Works on copies of settings, view and security and stores them together at the end. A body with
// one bad member is refused as a whole and changes nothing.
Answer TestGitHubServer::Impl::patchRepo(Repo &repo, const json &body)
{
    // Counts attempts, so a write that is then refused for missing admin rights or a bad value is
    // counted too.
    if (body.contains("security_and_analysis"))
        ++m_securityWrites;
    if (!repo.view.admin)
        return adminRequired();
    RepositorySettingsState settings = repo.settings;
    gj::RepositoryView v = repo.view;
    SecurityState security = repo.security;
    if (body.contains("security_and_analysis")) {
        if (auto refused = patchSecurity(repo, body["security_and_analysis"], security))
            return *refused;
    }
    // The members are sorted by name, not in the order sent. Each one is checked before it is
    // taken over, and the first bad one decides the answer.
    for (const auto &[key, value] : body.items()) {
        if (key == "allow_merge_commit" || key == "allow_squash_merge" || key == "allow_rebase_merge"
            || key == "delete_branch_on_merge" || key == "allow_auto_merge" || key == "private" || key == "has_issues"
            || key == "has_projects" || key == "has_wiki") {
            if (!value.is_boolean())
                return notOfType(key, value, "a boolean");
            const bool b = value.get<bool>();
            if (key == "allow_merge_commit")
                settings.allowMergeCommit = b;
            else if (key == "allow_squash_merge")
                settings.allowSquashMerge = b;
            else if (key == "allow_rebase_merge")
                settings.allowRebaseMerge = b;
            else if (key == "delete_branch_on_merge")
                settings.deleteBranchOnMerge = b;
            else if (key == "allow_auto_merge")
                v.allowAutoMerge = b;
            else if (key == "private")
                v.isPrivate = b;
            else if (key == "has_issues")
                v.hasIssues = b;
            else if (key == "has_projects")
                v.hasProjects = b;
            else
                v.hasWiki = b;
        } else if (key == "pull_request_creation_policy") {
            if (!value.is_string())
                return notOfType(key, value, "a string");
            const std::string policy = value.get<std::string>();
            if (policy != "all" && policy != "collaborators_only")
                return invalid("For 'properties/pull_request_creation_policy', \"" + policy
                               + "\" is not a member of enum.");
            settings.pullRequestCreationPolicy = policy;
        } else if (key == "description" || key == "homepage") {
            if (!value.is_string() && !value.is_null())
                return notOfType(key, value, "a string");
            if (key == "description")
                v.description = value.is_null() ? std::nullopt : std::optional(value.get<std::string>());
            else
                v.homepage = value.is_null() ? "" : value.get<std::string>();
        } else if (key == "default_branch") {
            if (!value.is_string())
                return notOfType(key, value, "a string");
            // The new default branch has to exist already. The message and field follow GitHub's
            // form for this refusal.
            if (!repo.branches.count(value.get<std::string>()))
                return validationFailed("Cannot update default branch for this repository", "Repository",
                                        "default_branch");
            v.defaultBranch = value.get<std::string>();
        }
        // Other members (name, visibility, …) are accepted and ignored.
    }
    // Merging needs at least one merge method.
    if (settings.allowMergeCommit == false && settings.allowSquashMerge == false && settings.allowRebaseMerge == false)
        return validationFailed("Sorry, you need to allow at least one merge strategy. (no_merge_method)", "Repository",
                                "merge_commit_allowed");
    // From here nothing can be refused any more, so the three parts change together.
    repo.settings = settings;
    repo.security = security;
    v.updatedAt = isoNow();
    repo.view = v;
    // The view or the settings have changed, so the cached listing text no longer fits.
    repo.listingJSON.clear();
    return jsonAnswer(200, fullRepository(repo));
}

// Shows the security member to admins only. It is missing for others and null when the repository
// offers no such features, so a client can tell the two apart.
ojson TestGitHubServer::Impl::fullRepository(const Repo &repo)
{
    ojson r = gj::repository(view(repo), true);
    if (!repo.view.admin)
        return r;
    const SecurityState &s = repo.security;
    if (!s.analysisOffered) {
        r["security_and_analysis"] = nullptr;
        return r;
    }
    const auto status = [](bool on) { return ojson{{"status", on ? "enabled" : "disabled"}}; };
    ojson analysis = ojson::object();
    // Public repositories leave advanced_security out, so a client must not count on it being
    // there.
    if (repo.view.isPrivate)
        analysis["advanced_security"] = status(s.advancedSecurity);
    analysis["dependabot_security_updates"] = status(s.securityUpdates);
    analysis["secret_scanning"] = status(s.secretScanning);
    analysis["secret_scanning_push_protection"] = status(s.pushProtection);
    r["security_and_analysis"] = std::move(analysis);
    return r;
}

// Changes only next, the caller's copy, and returns the refusal, if any. The caller throws the
// copy away in that case, so a half-applied body never reaches the repository.
std::optional<Answer> TestGitHubServer::Impl::patchSecurity(Repo &repo, const json &analysis, SecurityState &next)
{
    if (!analysis.is_object())
        return notOfType("security_and_analysis", analysis, "an object");
    if (!repo.security.analysisOffered)
        return errorAnswer(422, "Security and analysis features are not available for this repository.");
    // The order matters for push protection, which needs scanning to be on. Members are visited by
    // name and "secret_scanning" sorts before "secret_scanning_push_protection", so one body can
    // turn on both.
    for (const auto &[feature, setting] : analysis.items()) {
        if (!setting.is_object() || !setting.contains("status") || !setting["status"].is_string())
            return invalid("For 'properties/" + feature + "', " + setting.dump() + " is not an object with a status.");
        const std::string status = setting["status"].get<std::string>();
        if (status != "enabled" && status != "disabled")
            return invalid("For 'properties/status', \"" + status + "\" is not a member of enum.");
        const bool on = status == "enabled";
        if (feature == "secret_scanning" || feature == "secret_scanning_push_protection") {
            // Switching off is refused for both features alike while scanningAlwaysOn is set,
            // which addRepo does for public repositories.
            if (!on && next.scanningAlwaysOn)
                return errorAnswer(422, "Secret scanning cannot be disabled for public repositories.");
            if (on && !next.advancedSecurity)
                return errorAnswer(422, "Advanced security is not enabled for this repository");
            if (feature == "secret_scanning") {
                next.secretScanning = on;
                // Push protection cannot stand without scanning, so turning scanning off takes it
                // along.
                if (!on)
                    next.pushProtection = false;
            } else {
                if (on && !next.secretScanning)
                    return errorAnswer(422, "Secret scanning must be enabled to enable push protection.");
                next.pushProtection = on;
            }
        }
        // Other features (advanced_security, …) are accepted and ignored.
    }
    return std::nullopt;
}

// Handles the five paths named at its declaration and returns nullopt for everything else, which
// tells route to go on looking.
std::optional<Answer> TestGitHubServer::Impl::securityRoute(Repo &repo, const std::string &method,
                                                            const std::vector<std::string> &rest,
                                                            const RecordedRequest &request)
{
    const std::size_t n = rest.size();
    const bool alerts = n == 1 && rest[0] == "vulnerability-alerts";
    const bool updates = n == 1 && rest[0] == "automated-security-fixes";
    const bool reporting = n == 1 && rest[0] == "private-vulnerability-reporting";
    const bool actions = n == 2 && rest[0] == "actions" && rest[1] == "permissions";
    const bool workflow = n == 3 && rest[0] == "actions" && rest[1] == "permissions" && rest[2] == "workflow";
    if (!alerts && !updates && !reporting && !actions && !workflow)
        return std::nullopt;
    const bool write = method != "GET";
    // Counted before the admin and value checks, so tests can tell that a client tried to write
    // even where it was refused.
    if (write)
        ++m_securityWrites;
    if (!repo.view.admin)
        return adminRequired();
    SecurityState &s = repo.security;
    if (alerts || updates || reporting) {
        if (method != "GET" && method != "PUT" && method != "DELETE")
            return errorAnswer(404, "Not Found");
        if (reporting && !s.privateReportingOffered)
            return errorAnswer(404, "Not Found");
        if (alerts) {
            // This endpoint answers by status alone: 204 for on, 404 for off. A client must not
            // take that 404 for a missing repository.
            if (!write)
                return s.dependabotAlerts ? emptyAnswer(204) : errorAnswer(404, "Not Found");
            s.dependabotAlerts = method == "PUT";
            if (!s.dependabotAlerts)
                s.securityUpdates = false; // they need the alerts
        } else if (updates) {
            if (!write) {
                // Without the alerts there is nothing to report on, so this is a 404 and not an
                // answer with enabled false.
                if (!s.dependabotAlerts)
                    return errorAnswer(404, "Not Found");
                return jsonAnswer(200, ojson{{"enabled", s.securityUpdates}, {"paused", s.securityUpdatesPaused}});
            }
            // Turning updates on needs the alerts; turning them off is always accepted.
            if (method == "PUT" && !s.dependabotAlerts)
                return errorAnswer(422, "Dependabot alerts must be enabled to enable Dependabot security updates.");
            s.securityUpdates = method == "PUT";
        } else {
            if (!write)
                return jsonAnswer(200, ojson{{"enabled", s.privateReporting}});
            s.privateReporting = method == "PUT";
        }
        // Reached only after a PUT or DELETE, as the GET branches above have all returned.
        repo.listingJSON.clear();
        return emptyAnswer(204);
    }
    if (method == "GET") {
        if (actions) {
            ojson body{{"enabled", s.actionsEnabled}};
            // A repository with Actions off shows no allowed_actions, so clients have to treat the
            // member as optional.
            if (s.actionsEnabled) {
                body["allowed_actions"] = s.allowedActions;
                if (s.allowedActions == "selected")
                    body["selected_actions_url"] = gj::repoAPI(repo.view) + "/actions/permissions/selected-actions";
            }
            return jsonAnswer(200, body);
        }
        return jsonAnswer(200,
                          ojson{{"default_workflow_permissions", s.defaultWorkflowPermissions},
                                {"can_approve_pull_request_reviews", s.canApprovePullRequestReviews}});
    }
    if (method != "PUT")
        return errorAnswer(404, "Not Found");
    Answer bodyError;
    const std::optional<json> body = objectBody(request.body, bodyError);
    if (!body)
        return bodyError;
    // A policy set from above, for instance by an organization, refuses every write with the text
    // the test gave. A body that is not a JSON object still fails first, with 400.
    if (s.actionsPolicyConflict)
        return errorAnswer(409, *s.actionsPolicyConflict);
    // A copy again, so that a bad second member does not leave the first one applied.
    SecurityState next = s;
    if (actions) {
        if (!body->contains("enabled"))
            return missing("enabled");
        if (!(*body)["enabled"].is_boolean())
            return notOfType("enabled", (*body)["enabled"], "a boolean");
        next.actionsEnabled = (*body)["enabled"].get<bool>();
        if (body->contains("allowed_actions")) {
            const json &allowed = (*body)["allowed_actions"];
            if (!allowed.is_string())
                return notOfType("allowed_actions", allowed, "a string");
            const std::string value = allowed.get<std::string>();
            if (value != "all" && value != "local_only" && value != "selected")
                return invalid("For 'properties/allowed_actions', \"" + value + "\" is not a member of enum.");
            next.allowedActions = value;
        }
    } else {
        if (body->contains("default_workflow_permissions")) {
            const json &value = (*body)["default_workflow_permissions"];
            if (!value.is_string() || (value != "read" && value != "write"))
                return invalid("For 'properties/default_workflow_permissions', " + value.dump()
                               + " is not a member of enum.");
            next.defaultWorkflowPermissions = value.get<std::string>();
        }
        if (body->contains("can_approve_pull_request_reviews")) {
            const json &value = (*body)["can_approve_pull_request_reviews"];
            if (!value.is_boolean())
                return notOfType("can_approve_pull_request_reviews", value, "a boolean");
            next.canApprovePullRequestReviews = value.get<bool>();
        }
    }
    s = next;
    return emptyAnswer(204);
}

// GET is open to all; writing needs admin rights. POST creates and is a 409 when a site exists,
// PUT changes and is a 404 when there is none, so the client has to know which case it is in.
Answer TestGitHubServer::Impl::pagesRoute(Repo &repo, const std::string &method, const json &body)
{
    const gj::RepositoryView v = view(repo);
    const auto pageJSON = [&](const PagesState &p) {
        return gj::pages(v, p.buildType, p.sourceBranch, p.sourcePath, p.cname, p.htmlURL);
    };
    if (method == "GET") {
        if (!repo.pages)
            return errorAnswer(404, "Not Found");
        return jsonAnswer(200, pageJSON(*repo.pages));
    }
    if (!repo.view.admin)
        return adminRequired();
    if (method == "POST" && repo.pages)
        return errorAnswer(409, "GitHub Pages is already enabled.");
    if (method == "PUT" && !repo.pages)
        return errorAnswer(404, "Not Found");

    // Starts from the present state, so members missing from the body keep their values; a POST
    // starts from the defaults.
    PagesState next = repo.pages.value_or(PagesState{});
    bool any = false;
    if (body.contains("build_type")) {
        const json &value = body["build_type"];
        if (!value.is_string() || (value != "legacy" && value != "workflow"))
            return invalid("For 'properties/build_type', " + value.dump() + " is not a member of enum.");
        next.buildType = value.get<std::string>();
        any = true;
    }
    if (body.contains("source")) {
        const json &source = body["source"];
        if (!source.is_object())
            return notOfType("source", source, "an object");
        if (!source.contains("branch"))
            return missing("branch");
        if (!source["branch"].is_string())
            return notOfType("branch", source["branch"], "a string");
        std::string path = "/";
        // A source without a path means the root, even if the site used "/docs" before, because
        // branch and path are replaced as a pair.
        if (source.contains("path")) {
            if (!source["path"].is_string() || (source["path"] != "/" && source["path"] != "/docs"))
                return invalid("For 'properties/path', " + source["path"].dump() + " is not a member of enum.");
            path = source["path"].get<std::string>();
        }
        next.sourceBranch = source["branch"].get<std::string>();
        next.sourcePath = path;
        any = true;
    }
    if (body.contains("cname")) {
        if (!body["cname"].is_string() && !body["cname"].is_null())
            return notOfType("cname", body["cname"], "a string");
        // null removes the custom domain; leaving the member out keeps it.
        next.cname = body["cname"].is_null() ? std::nullopt : std::optional(body["cname"].get<std::string>());
        any = true;
    }
    // Accepted as a reason for the request but not stored, so a following GET does not reflect
    // them.
    if (body.contains("https_enforced") || body.contains("public"))
        any = true;
    if (!any)
        return invalid("No subschema in \"anyOf\" matched.");
    // Checked on the result and not on the body: switching an existing site to "legacy" passes if
    // it already has a source branch that exists.
    if (next.buildType == "legacy") {
        if (!next.sourceBranch)
            return validationFailed("The source branch must be given for a legacy build", "Page", "source");
        if (!repo.branches.count(*next.sourceBranch))
            return validationFailed("The selected branch " + *next.sourceBranch + " does not exist", "Page", "source");
    }
    // Set once and kept, so an address given by setPages survives later changes.
    if (next.htmlURL.empty())
        next.htmlURL = "https://" + lower(repo.view.owner.login) + ".github.io/" + repo.view.name + "/";
    // Has to be read before the assignment below, after which pages is always set.
    const bool created = !repo.pages;
    repo.pages = next;
    repo.listingJSON.clear();
    if (created)
        return jsonAnswer(201, pageJSON(next));
    return emptyAnswer(204);
}

Answer TestGitHubServer::Impl::listBranches(Repo &repo, const RecordedRequest &request)
{
    const auto [perPage, page] = pagination(request);
    const gj::RepositoryView v = view(repo);
    const int total = int(repo.branches.size());
    const int lastPage = std::max(1, (total + perPage - 1) / perPage);
    ojson items = ojson::array();
    int i = 0;
    // Walks all branches and keeps those of the page: on page 2 with 30 a page these are the
    // positions 30 to 59.
    for (const auto &[name, sha] : repo.branches) {
        if (i >= (page - 1) * perPage && i < page * perPage)
            items.push_back(gj::branch(v, name, sha));
        ++i;
    }
    Answer answer = jsonAnswer(200, items);
    if (lastPage > 1)
        answer.headers.emplace_back("Link", linkHeader(request.rawPath, request.query, page, lastPage));
    return answer;
}

namespace {
// Undoes the split of a ref at its slashes. {"heads", "feature", "x"} from index 1 gives
// "feature/x"; a start past the end gives an empty text.
std::string joinSegments(const std::vector<std::string> &segments, std::size_t from)
{
    std::string out;
    for (std::size_t i = from; i < segments.size(); ++i)
        out += (i == from ? "" : "/") + segments[i];
    return out;
}
} // namespace

// An empty repository is a 409 for every ref, which lets a client tell it from a branch that is
// missing in a repository with history. Branches are kept apart from tags and other refs, which
// are looked up by their full name.
Answer TestGitHubServer::Impl::getRef(Repo &repo, const std::vector<std::string> &ref)
{
    if (repo.commits.empty())
        return errorAnswer(409, "Git Repository is empty.");
    if (ref.size() < 2 || ref[0] != "heads") {
        if (ref.size() >= 2) {
            const auto it = repo.otherRefs.find("refs/" + joinSegments(ref, 0));
            if (it != repo.otherRefs.end())
                return jsonAnswer(200, gj::gitRef(view(repo), it->first, it->second));
        }
        return errorAnswer(404, "Not Found");
    }
    const std::string branch = joinSegments(ref, 1);
    const auto it = repo.branches.find(branch);
    if (it == repo.branches.end())
        return errorAnswer(404, "Not Found");
    return jsonAnswer(200, gj::gitRef(view(repo), "refs/heads/" + branch, it->second));
}

// The body is checked member by member before the repository is, so a malformed request gets the
// same answer whether or not the repository is empty.
Answer TestGitHubServer::Impl::createRef(Repo &repo, const json &body)
{
    if (!body.contains("ref"))
        return missing("ref");
    if (!body.contains("sha"))
        return missing("sha");
    if (!body["ref"].is_string())
        return notOfType("ref", body["ref"], "a string");
    if (!body["sha"].is_string())
        return notOfType("sha", body["sha"], "a string");
    if (repo.commits.empty())
        return errorAnswer(409, "Git Repository is empty.");
    const std::string ref = body["ref"].get<std::string>();
    const std::string sha = body["sha"].get<std::string>();
    // A full ref is needed: "refs/heads/main" has two slashes and passes, "refs/heads" has one and
    // is refused. The name rules then apply to what follows "refs/".
    if (!ref.starts_with("refs/") || std::count(ref.begin(), ref.end(), '/') < 2 || !validBranchName(ref.substr(5)))
        return errorAnswer(422, "Reference name is not valid");
    if (!repo.commits.count(sha))
        return errorAnswer(422, "Object does not exist");
    const gj::RepositoryView v = view(repo);
    if (ref.starts_with("refs/heads/")) {
        // 11 is the length of "refs/heads/", which leaves the short name that branches is keyed
        // by.
        const std::string branch = ref.substr(11);
        if (repo.branches.count(branch))
            return errorAnswer(422, "Reference already exists");
        repo.branches[branch] = sha;
    } else {
        if (repo.otherRefs.count(ref))
            return errorAnswer(422, "Reference already exists");
        repo.otherRefs[ref] = sha;
    }
    ojson answerBody = gj::gitRef(v, ref, sha);
    Answer answer = jsonAnswer(201, answerBody);
    answer.headers.emplace_back("Location", answerBody["url"].get<std::string>());
    return answer;
}

// Moves an existing branch and never creates one. Other refs, such as tags, are answered as if
// they did not exist.
Answer TestGitHubServer::Impl::updateRef(Repo &repo, const std::vector<std::string> &ref, const json &body)
{
    if (!body.contains("sha"))
        return missing("sha");
    if (!body["sha"].is_string())
        return notOfType("sha", body["sha"], "a string");
    bool force = false;
    if (body.contains("force")) {
        if (!body["force"].is_boolean())
            return notOfType("force", body["force"], "a boolean");
        force = body["force"].get<bool>();
    }
    if (repo.commits.empty())
        return errorAnswer(409, "Git Repository is empty.");
    const std::string sha = body["sha"].get<std::string>();
    if (ref.size() < 2 || ref[0] != "heads")
        return errorAnswer(422, "Reference does not exist");
    const std::string branch = joinSegments(ref, 1);
    const auto it = repo.branches.find(branch);
    if (it == repo.branches.end())
        return errorAnswer(422, "Reference does not exist");
    if (!repo.commits.count(sha))
        return errorAnswer(422, "Object does not exist");
    // The present head must be among the ancestors of the new commit, or the move would lose
    // commits. force skips the check, but the commit must exist in any case.
    if (!force && !isAncestor(repo, it->second, sha))
        return errorAnswer(422, "Update is not a fast forward");
    it->second = sha;
    return jsonAnswer(200, gj::gitRef(view(repo), "refs/heads/" + branch, sha));
}

Answer TestGitHubServer::Impl::getCommit(Repo &repo, const std::string &sha)
{
    if (repo.commits.empty())
        return errorAnswer(409, "Git Repository is empty.");
    const auto it = repo.commits.find(sha);
    if (it == repo.commits.end())
        return errorAnswer(404, "Not Found");
    const Commit &c = it->second;
    return jsonAnswer(
            200,
            gj::gitCommit(view(repo),
                          gj::CommitView{c.state.sha, c.state.treeSHA, c.state.message, c.state.parents, c.date}));
}

// Stores a commit that no branch points to yet; the client follows it with updateRef or createRef.
// Tree and parents must exist, so a client cannot build on a SHA it made up.
Answer TestGitHubServer::Impl::createCommit(Repo &repo, const json &body)
{
    if (!body.contains("message"))
        return missing("message");
    if (!body.contains("tree"))
        return missing("tree");
    if (!body["message"].is_string())
        return notOfType("message", body["message"], "a string");
    if (!body["tree"].is_string())
        return notOfType("tree", body["tree"], "a string");
    // Without parents the commit is a root, which is not an ancestor of anything already there.
    std::vector<std::string> parents;
    if (body.contains("parents")) {
        if (!body["parents"].is_array())
            return notOfType("parents", body["parents"], "an array");
        for (const json &parent : body["parents"]) {
            if (!parent.is_string())
                return notOfType("parents", parent, "a string");
            parents.push_back(parent.get<std::string>());
        }
    }
    const std::string tree = body["tree"].get<std::string>();
    if (!repo.trees.count(tree))
        return errorAnswer(422, "Tree SHA does not exist");
    for (const std::string &parent : parents)
        if (!repo.commits.count(parent))
            return errorAnswer(422, "Parent SHA does not exist or is not a commit object");
    const std::string sha = storeCommit(repo, body["message"].get<std::string>(), parents, tree);
    const Commit &c = repo.commits.at(sha);
    ojson answerBody = gj::gitCommit(view(repo), gj::CommitView{sha, tree, c.state.message, parents, c.date});
    Answer answer = jsonAnswer(201, answerBody);
    answer.headers.emplace_back("Location", answerBody["url"].get<std::string>());
    return answer;
}

// Merges head into the branch base. 201 means a merge commit was made, 204 that base already
// contains head, 409 a conflict set by the test and 404 a missing side.
Answer TestGitHubServer::Impl::merge(Repo &repo, const json &body)
{
    for (const char *key : {"base", "head"}) {
        if (!body.contains(key))
            return missing(key);
        if (!body[key].is_string())
            return notOfType(key, body[key], "a string");
    }
    if (body.contains("commit_message") && !body["commit_message"].is_string())
        return notOfType("commit_message", body["commit_message"], "a string");
    const std::string base = body["base"].get<std::string>();
    const std::string head = body["head"].get<std::string>();
    const auto baseIt = repo.branches.find(base);
    if (baseIt == repo.branches.end())
        return errorAnswer(404, "Base does not exist");
    std::string headSHA;
    // head may be a branch or a commit SHA, the branch being tried first; base has to be a branch,
    // because it is moved.
    if (const auto it = repo.branches.find(head); it != repo.branches.end())
        headSHA = it->second;
    else if (repo.commits.count(head))
        headSHA = head;
    else
        return errorAnswer(404, "Head does not exist");
    // Comes before the ancestry check, so a planned conflict is reported even where there would be
    // nothing to merge.
    if (repo.conflicts.count({base, head}))
        return errorAnswer(409, "Merge conflict");
    if (isAncestor(repo, headSHA, baseIt->second))
        return emptyAnswer(204);
    const std::string message = body.contains("commit_message") ? body["commit_message"].get<std::string>()
                                                                : "Merge " + head + " into " + base;
    // Contents are not merged, as trees are only names: the merge commit takes over the tree of
    // head.
    const std::string tree = repo.commits.at(headSHA).state.treeSHA;
    // The base's old head is the first parent, as git has it. storeCommit does not touch branches,
    // so baseIt is still good when the branch is moved below.
    const std::string sha = storeCommit(repo, message, {baseIt->second, headSHA}, tree);
    baseIt->second = sha;
    const Commit &c = repo.commits.at(sha);
    return jsonAnswer(201,
                      gj::mergeCommit(view(repo), gj::CommitView{sha, tree, message, c.state.parents, c.date},
                                      gj::Account{m_userLogin, m_userID, false}));
}

// GET shows an environment; PUT creates it or changes the rules it names. All checks of a PUT come
// before the first change, so a refused request neither creates an environment nor alters one.
Answer TestGitHubServer::Impl::environmentRoute(Repo &repo, const std::string &method, const std::string &name,
                                                const std::string &rawBody)
{
    const gj::RepositoryView v = view(repo);
    if (method == "GET") {
        const Environment *env = repo.environment(name);
        if (!env)
            return errorAnswer(404, "Not Found");
        return jsonAnswer(200, environmentJSON(repo, *env));
    }
    if (!repo.view.admin)
        return adminRequired();
    // The body is optional here: a PUT without one, or with null, creates the environment with no
    // rules.
    json body = json::object();
    if (!rawBody.empty()) {
        body = json::parse(rawBody, nullptr, false);
        if (body.is_discarded())
            return errorAnswer(400, "Problems parsing JSON");
        if (body.is_null())
            body = json::object();
        if (!body.is_object())
            return errorAnswer(400, "Body should be a JSON object");
    }
    // Unknown members are refused and not ignored as in patchRepo, so a misspelt rule shows up in
    // a test.
    for (const auto &[key, value] : body.items()) {
        if (key == "wait_timer") {
            if (!value.is_number_integer() || value.get<std::int64_t>() < 0 || value.get<std::int64_t>() > 43200)
                return notOfType(key, value, "an integer between 0 and 43200");
        } else if (key == "prevent_self_review") {
            if (!value.is_boolean())
                return notOfType(key, value, "a boolean");
        } else if (key == "reviewers") {
            if (!value.is_array() && !value.is_null())
                return notOfType(key, value, "an array");
        } else if (key == "deployment_branch_policy") {
            if (!value.is_object() && !value.is_null())
                return notOfType(key, value, "an object");
        } else {
            return invalid("\"" + key + "\" is not a permitted key.");
        }
    }
    // Keys a test has blocked through refuseEnvironmentKey get the same answer as unknown ones,
    // which imitates a server that does not support a rule yet.
    for (const auto &[key, value] : body.items()) {
        if (m_refusedEnvironmentKeys.count(key))
            return invalid("\"" + key + "\" is not a permitted key.");
    }
    if (name.empty() || name.size() > 255)
        return validationFailed("Name is invalid", "Environment", "name");
    // Reviewers by id: a user or a team that exists; a team that cannot read
    // the repository is dropped without a word.
    json kept = json::array();
    if (body.contains("reviewers") && body["reviewers"].is_array()) {
        if (body["reviewers"].size() > 6)
            return validationFailed("Reviewers can have at most 6 entries", "Environment", "reviewers");
        // Ids are checked against the known users and teams. One unknown reviewer refuses the
        // whole request, while a known team without access to the repository is left out and the
        // request still succeeds.
        for (const json &reviewer : body["reviewers"]) {
            if (!reviewer.is_object() || !reviewer.contains("type") || !reviewer.contains("id")
                || !reviewer["id"].is_number_integer())
                return invalid("For 'items', " + reviewer.dump() + " is not an object with type and id.");
            const std::int64_t id = reviewer["id"].get<std::int64_t>();
            if (reviewer["type"] == "User") {
                const bool known = std::any_of(m_users.begin(), m_users.end(),
                                               [&](const auto &user) { return user.second == id; });
                if (!known)
                    return validationFailed("Reviewer not found", "Environment", "reviewers");
                kept.push_back(json{{"type", "User"}, {"id", id}});
            } else if (reviewer["type"] == "Team") {
                const auto team = std::find_if(m_teams.begin(), m_teams.end(),
                                               [&](const auto &entry) { return entry.second.id == id; });
                if (team == m_teams.end())
                    return validationFailed("Reviewer not found", "Environment", "reviewers");
                if (team->second.repositories.count(lower(gj::fullName(v))))
                    kept.push_back(json{{"type", "Team"}, {"id", id}});
            } else {
                return notOfType("type", reviewer["type"], "one of User, Team");
            }
        }
    }
    // Models a plan without these rules. An empty reviewers list and a wait_timer of 0 ask for no
    // protection, so they pass even here.
    if (m_rulesLimited.count(lower(gj::fullName(v)))
        && ((body.contains("reviewers") && body["reviewers"].is_array() && !body["reviewers"].empty())
            || (body.contains("wait_timer") && body["wait_timer"] != 0)))
        return errorAnswer(422,
                           "Failed to create the environment protection rule. Please ensure the billing plan "
                           "include the required reviewers protection rule.");
    Environment *env = repo.environment(name);
    if (!env) {
        repo.environments.push_back(
                Environment{m_nextEnvironmentID++, name, isoNow(), isoNow(), json::object(), {}, {}, {}});
        // The pointer must be taken after push_back, which may have moved the elements.
        env = &repo.environments.back();
    }
    // Members of the body replace the stored ones and the others stay as they were. For reviewers
    // the filtered list is stored, which is empty when the body had null.
    for (const auto &[key, value] : body.items())
        env->settings[key] = key == "reviewers" ? kept : value;
    // Only a custom policy keeps its patterns.
    const json &policy = env->settings.contains("deployment_branch_policy") ? env->settings["deployment_branch_policy"]
                                                                            : json(nullptr);
    // Switching to protected branches or to no policy drops the patterns for good; switching back
    // to a custom policy starts with none.
    if (!policy.is_object() || !policy.value("custom_branch_policies", false))
        env->policies.clear();
    env->updatedAt = isoNow();
    return jsonAnswer(200, environmentJSON(repo, *env));
}

// The stored reviewers have only a type and an id. This replaces them in the required_reviewers
// rule with objects that carry a login or a slug, which is what clients display.
ojson TestGitHubServer::Impl::environmentJSON(const Repo &repo, const Environment &env)
{
    ojson answer = gj::environment(view(repo), env.id, env.name, env.createdAt, env.updatedAt, env.settings);
    for (ojson &rule : answer["protection_rules"]) {
        if (rule["type"] != "required_reviewers")
            continue;
        ojson reviewers = ojson::array();
        // Ids no user or team is registered under add nothing to the list, which can happen with
        // rules set through setEnvironmentRules.
        for (const json &entry : env.settings.value("reviewers", json::array())) {
            const std::int64_t id = entry["id"].get<std::int64_t>();
            if (entry["type"] == "User") {
                for (const auto &[login, userID] : m_users) {
                    if (userID == id)
                        reviewers.push_back(ojson{{"type", "User"}, {"reviewer", ojson{{"login", login}, {"id", id}}}});
                }
            } else {
                for (const auto &[key, team] : m_teams) {
                    if (team.id == id)
                        reviewers.push_back(
                                ojson{{"type", "Team"},
                                      {"reviewer", ojson{{"id", id}, {"slug", team.slug}, {"name", team.slug}}}});
                }
            }
        }
        rule["reviewers"] = std::move(reviewers);
    }
    return answer;
}

Answer TestGitHubServer::Impl::listEnvironments(Repo &repo)
{
    ojson list = ojson::array();
    for (const Environment &env : repo.environments)
        list.push_back(environmentJSON(repo, env));
    // The members of a braced list are evaluated from left to right, so the size is read before
    // the list is moved away. Swapping the two would report 0.
    return jsonAnswer(200, ojson{{"total_count", list.size()}, {"environments", std::move(list)}});
}

// The patterns exist only while the environment has a custom branch policy; without it all methods
// here answer 404, even for an environment that exists.
Answer TestGitHubServer::Impl::branchPoliciesRoute(Repo &repo, const std::string &method,
                                                   const std::vector<std::string> &rest, const RecordedRequest &request)
{
    Environment *env = repo.environment(rest[1]);
    if (!env)
        return errorAnswer(404, "Not Found");
    const json &policy = env->settings.contains("deployment_branch_policy") ? env->settings["deployment_branch_policy"]
                                                                            : json(nullptr);
    if (!policy.is_object() || !policy.value("custom_branch_policies", false))
        return errorAnswer(404, "Not Found");
    const auto policyJSON = [](const BranchPolicy &p) {
        return ojson{{"id", p.id},
                     {"node_id", "MDE2OkdhdGVCcmFuY2hQb2xpY3k" + std::to_string(p.id)},
                     {"name", p.name},
                     {"type", p.type}};
    };
    // Reading comes before the admin check, so anyone with the token may list the patterns.
    if (rest.size() == 3 && method == "GET") {
        ojson list = ojson::array();
        for (const BranchPolicy &p : env->policies)
            list.push_back(policyJSON(p));
        return jsonAnswer(200, ojson{{"total_count", list.size()}, {"branch_policies", std::move(list)}});
    }
    if (!repo.view.admin)
        return adminRequired();
    if (rest.size() == 3 && method == "POST") {
        const json body = json::parse(request.body, nullptr, false);
        if (!body.is_object() || !body.contains("name") || !body["name"].is_string())
            return missing("name");
        const std::string type = body.value("type", "branch");
        if (type != "branch" && type != "tag")
            return notOfType("type", body["type"], "one of branch, tag");
        // The same name may exist once as a branch pattern and once as a tag pattern; only an
        // equal pair is a duplicate.
        for (const BranchPolicy &p : env->policies) {
            if (p.name == body["name"].get<std::string>() && p.type == type)
                return validationFailed("Name has already been taken", "GateBranchPolicy", "name", "already_exists");
        }
        env->policies.push_back(BranchPolicy{m_nextBranchPolicyID++, body["name"].get<std::string>(), type});
        return jsonAnswer(200, policyJSON(env->policies.back()));
    }
    if (rest.size() == 4 && method == "DELETE") {
        // Comparing texts avoids parsing the id from the path: one that is not a number matches
        // nothing and ends in a 404.
        const auto found = std::find_if(env->policies.begin(), env->policies.end(),
                                        [&](const BranchPolicy &p) { return std::to_string(p.id) == rest[3]; });
        if (found == env->policies.end())
            return errorAnswer(404, "Not Found");
        env->policies.erase(found);
        return emptyAnswer(204);
    }
    return errorAnswer(404, "Not Found");
}

// Creates the store's key if it has none yet. Fetching it is therefore a required first step for a
// client, because putSecret refuses any box while no key exists.
Answer TestGitHubServer::Impl::publicKey(Repo &, SecretStore &store)
{
    const KeyPair &pair = keyFor(store);
    // sodium's length includes the terminating zero, which the resize below removes: 32 key bytes
    // take 45 characters here and leave 44.
    std::string key(sodium_base64_ENCODED_LEN(pair.publicKey.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(key.data(), key.size(), pair.publicKey.data(), pair.publicKey.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    key.resize(key.size() - 1);
    return jsonAnswer(200, ojson{{"key_id", pair.keyID}, {"key", key}});
}

// Opens the sealed box for real, so a client that encrypts wrongly fails here and does not just
// store nonsense. Answers 201 for a new name and 204 for one that is replaced.
Answer TestGitHubServer::Impl::putSecret(Repo &, SecretStore &store, const std::string &name, const json &body)
{
    if (!validSecretName(name))
        return validationFailed("Secret names can only contain alphanumeric characters ([a-z], [A-Z], [0-9]) or "
                                "underscores (_), must not start with a number and must not start with GITHUB_.",
                                "Secret", "name");
    if (!body.contains("encrypted_value"))
        return missing("encrypted_value");
    if (!body.contains("key_id"))
        return missing("key_id");
    if (!body["encrypted_value"].is_string())
        return notOfType("encrypted_value", body["encrypted_value"], "a string");
    if (!body["key_id"].is_string())
        return notOfType("key_id", body["key_id"], "a string");
    // Refuses boxes made for another store, as each has its own key and id.
    if (!store.key || body["key_id"].get<std::string>() != store.key->keyID)
        return errorAnswer(422, "Bad request - key_id does not match the current public key.");

    const std::string encoded = body["encrypted_value"].get<std::string>();
    // Decoded data is shorter than its base64 text, so a buffer of the text's length is always
    // enough; boxSize receives the real length.
    std::vector<unsigned char> box(encoded.size());
    std::size_t boxSize = 0;
    if (sodium_base642bin(box.data(), box.size(), encoded.data(), encoded.size(), nullptr, &boxSize, nullptr,
                          sodium_base64_VARIANT_ORIGINAL)
        != 0)
        return invalid("For 'properties/encrypted_value', \"" + encoded + "\" is not a valid base64 string.");
    // A sealed box is longer than its content by this fixed number of bytes. The check keeps the
    // subtraction below from wrapping around for shorter input; exactly that size is a secret with
    // an empty value.
    if (boxSize < crypto_box_SEALBYTES)
        return errorAnswer(422, "Bad request - could not decrypt encrypted_value.");
    std::string plain(boxSize - crypto_box_SEALBYTES, '\0');
    if (crypto_box_seal_open(reinterpret_cast<unsigned char *>(plain.data()), box.data(), boxSize,
                             store.key->publicKey.data(), store.key->secretKey.data())
        != 0)
        return errorAnswer(422, "Bad request - could not decrypt encrypted_value.");

    const std::string key = upper(name);
    // Must be read before put, which adds the name.
    const bool existed = store.values.count(key) > 0;
    store.put(key, std::move(plain), isoNow());
    if (existed)
        return emptyAnswer(204);
    return Answer{201, "{}", "application/json; charset=utf-8", {}};
}

// Gives names and dates but never a value, as with GitHub: a written secret cannot be read back
// through the API. Names come in their stored upper case.
Answer TestGitHubServer::Impl::listSecrets(SecretStore &store, const RecordedRequest &request)
{
    const auto [perPage, page] = pagination(request);
    const int total = int(store.values.size());
    const int lastPage = std::max(1, (total + perPage - 1) / perPage);
    ojson items = ojson::array();
    int i = 0;
    for (const auto &[name, value] : store.values) {
        if (i >= (page - 1) * perPage && i < page * perPage) {
            // Found without creating an entry as long as both maps hold the same names, which the
            // code that stores and deletes secrets sees to.
            const SecretDates &dates = store.dates[name];
            items.push_back(ojson{{"name", name}, {"created_at", dates.createdAt}, {"updated_at", dates.updatedAt}});
        }
        ++i;
    }
    Answer answer = jsonAnswer(200, ojson{{"total_count", total}, {"secrets", items}});
    if (lastPage > 1)
        answer.headers.emplace_back("Link", linkHeader(request.rawPath, request.query, page, lastPage));
    return answer;
}

// An empty name means the repository's own variables, so an environment can only be asked for by a
// name that is not empty. Null means that it does not exist.
VariableStore *TestGitHubServer::Impl::variableStore(Repo &repo, const std::string &environment)
{
    if (environment.empty())
        return &repo.variables;
    Environment *env = repo.environment(environment);
    return env ? &env->variables : nullptr;
}

// Serves the variables of a repository and of its environments with the same code; only the store
// and the index of the name differ. Unlike secrets, their values are returned.
std::optional<Answer> TestGitHubServer::Impl::variablesRoute(Repo &repo, const std::string &method,
                                                             const std::vector<std::string> &rest,
                                                             const RecordedRequest &request)
{
    std::size_t at = 0;
    std::string environment;
    // at is the index of the variable's name: 2 in "actions/variables/NAME", 3 in
    // "environments/prod/variables/NAME".
    if (rest.size() >= 2 && rest[0] == "actions" && rest[1] == "variables") {
        at = 2;
    } else if (rest.size() >= 3 && rest[0] == "environments" && rest[2] == "variables") {
        environment = rest[1];
        at = 3;
    } else {
        return std::nullopt;
    }
    const Answer notFound = errorAnswer(404, "Not Found");
    VariableStore *store = variableStore(repo, environment);
    if (!store || rest.size() > at + 1 || (rest.size() == at + 1 && rest[at].empty()))
        return notFound;
    const auto entry = [](const std::string &name, const VariableState &v) {
        return ojson{{"name", name}, {"value", v.value}, {"created_at", v.createdAt}, {"updated_at", v.updatedAt}};
    };
    const auto nameRefused = [] {
        return validationFailed("Variable names can only contain alphanumeric characters ([a-z], [A-Z], [0-9]) or "
                                "underscores (_), must not start with a number and must not start with GITHUB_.",
                                "Variable", "name");
    };
    Answer bodyError;

    if (rest.size() == at) {
        if (method == "GET") {
            // Variables come 10 to a page by default and at most 30.
            auto [perPage, page] = pagination(request);
            // pagination's defaults are those of the other lists, 30 and at most 100. Here a
            // missing per_page means 10, and per_page=100 is cut to 30.
            if (!request.queryValue("per_page"))
                perPage = 10;
            perPage = std::min(perPage, 30);
            const int total = int(store->size());
            const int lastPage = std::max(1, (total + perPage - 1) / perPage);
            ojson items = ojson::array();
            int i = 0;
            for (const auto &[name, variable] : *store) {
                if (i >= (page - 1) * perPage && i < page * perPage)
                    items.push_back(entry(name, variable));
                ++i;
            }
            Answer answer = jsonAnswer(200, ojson{{"total_count", total}, {"variables", items}});
            if (lastPage > 1)
                answer.headers.emplace_back("Link", linkHeader(request.rawPath, request.query, page, lastPage));
            return answer;
        }
        if (method == "POST") {
            const auto body = objectBody(request.body, bodyError);
            if (!body)
                return bodyError;
            for (const char *key : {"name", "value"}) {
                if (!body->contains(key))
                    return missing(key);
                if (!(*body)[key].is_string())
                    return notOfType(key, (*body)[key], "a string");
            }
            const std::string name = (*body)["name"].get<std::string>();
            if (!validSecretName(name))
                return nameRefused();
            const std::string key = upper(name);
            // POST never overwrites. A client that wants to change a variable has to use PATCH on
            // its name.
            if (store->count(key))
                return errorAnswer(409, "Already exists - Variable already exists");
            const std::string now = isoNow();
            (*store)[key] = VariableState{(*body)["value"].get<std::string>(), now, now};
            return Answer{201, "{}", "application/json; charset=utf-8", {}};
        }
        return notFound;
    }

    const std::string key = upper(rest[at]);
    const auto found = store->find(key);
    if (method == "GET")
        return found == store->end() ? notFound : jsonAnswer(200, entry(found->first, found->second));
    if (method == "DELETE") {
        if (found == store->end())
            return notFound;
        store->erase(found);
        return emptyAnswer(204);
    }
    if (method == "PATCH") {
        if (found == store->end())
            return notFound;
        const auto body = objectBody(request.body, bodyError);
        if (!body)
            return bodyError;
        for (const char *field : {"name", "value"}) {
            if (body->contains(field) && !(*body)[field].is_string())
                return notOfType(field, (*body)[field], "a string");
        }
        // Changes a copy, which keeps createdAt when the variable moves to a new name, and leaves
        // the stored one as it is if the new name is refused.
        VariableState variable = found->second;
        if (body->contains("value"))
            variable.value = (*body)["value"].get<std::string>();
        variable.updatedAt = isoNow();
        std::string newKey = key;
        if (body->contains("name")) {
            const std::string name = (*body)["name"].get<std::string>();
            if (!validSecretName(name))
                return nameRefused();
            newKey = upper(name);
            // Keeping the name, or changing only its case, is no conflict. Without the first test
            // a PATCH that repeats the current name would always be a 409.
            if (newKey != key && store->count(newKey))
                return errorAnswer(409, "Already exists - Variable already exists");
        }
        // Erasing first and inserting after works for both cases, a new key and the same one; the
        // other way round would delete a variable that kept its name.
        store->erase(found);
        (*store)[newKey] = std::move(variable);
        return emptyAnswer(204);
    }
    return notFound;
}

// ---------------------------------------------------------------------------------------------
// Organizations

namespace {

// Environment has no counterpart among organizations, so it is not accepted here.
std::optional<SecretDestination> organizationKind(const std::string &segment)
{
    if (segment == "actions")
        return SecretDestination::Actions;
    if (segment == "dependabot")
        return SecretDestination::Dependabot;
    if (segment == "codespaces")
        return SecretDestination::Codespaces;
    return std::nullopt;
}

} // namespace

// A linear search by login without regard to case. The pointer is good until an organization is
// added, which the state lock prevents during a request.
Organization *TestGitHubServer::Impl::findOrganization(const std::string &login)
{
    for (Organization &org : m_organizations)
        if (lower(org.login) == lower(login))
            return &org;
    return nullptr;
}

// Needed where the API names repositories by id. Null for an id that never existed or whose
// repository was removed.
Repo *TestGitHubServer::Impl::findRepoByID(std::int64_t id)
{
    for (const auto &repo : m_repos)
        if (repo->view.id == id)
            return repo.get();
    return nullptr;
}

// Lists the organizations the user is a member of, in the order they were added. Others still
// answer under /orgs/{org}, so a client can be tested with one it was not told about.
Answer TestGitHubServer::Impl::getUserOrgs(const RecordedRequest &request)
{
    const auto [perPage, page] = pagination(request);
    std::vector<const Organization *> members;
    for (const Organization &org : m_organizations)
        if (org.member)
            members.push_back(&org);
    const int total = int(members.size());
    const int lastPage = std::max(1, (total + perPage - 1) / perPage);
    ojson items = ojson::array();
    for (int i = (page - 1) * perPage; i < std::min(total, page * perPage); ++i)
        items.push_back(ojson{{"login", members[std::size_t(i)]->login},
                              {"id", members[std::size_t(i)]->id},
                              {"url", "https://api.github.com/orgs/" + members[std::size_t(i)]->login},
                              {"description", nullptr}});
    Answer answer = jsonAnswer(200, items);
    if (lastPage > 1)
        answer.headers.emplace_back("Link", linkHeader(request.rawPath, request.query, page, lastPage));
    return answer;
}

// Secrets of an organization, one store and one key pair for each of the three kinds. Variables
// branch off first, because their path has no kind to choose and they have a permission flag of
// their own.
Answer TestGitHubServer::Impl::organizationRoute(const std::string &method, const std::vector<std::string> &s,
                                                 const RecordedRequest &request)
{
    const Answer notFound = errorAnswer(404, "Not Found");
    if (s.size() >= 4 && s[2] == "actions" && s[3] == "variables") {
        Organization *org = findOrganization(s[1]);
        return org ? organizationVariablesRoute(*org, method, s, request) : notFound;
    }
    // orgs/{org}/{kind}/secrets/…
    if (s.size() < 5 || s[3] != "secrets")
        return notFound;
    Organization *org = findOrganization(s[1]);
    const auto kind = organizationKind(s[2]);
    if (!org || !kind)
        return notFound;
    // An organization that exists but is closed to the token is a 403, one that does not exist a
    // 404.
    if (!org->allowed)
        return errorAnswer(403, "Resource not accessible by personal access token");
    // operator[] creates an empty store on first use, so an organization needs no setup before a
    // client asks for its public key.
    SecretStore &store = org->stores[*kind];
    auto &access = org->access[*kind];
    // Computed for every path, including "public-key"; it is used only after that case has been
    // ruled out.
    const std::string name = upper(s[4]);

    if (s.size() == 5 && s[4] == "public-key" && method == "GET") {
        static Repo unused; // publicKey does not look at the repository
        return publicKey(unused, store);
    }
    if (s.size() == 5 && method == "GET") {
        if (!store.values.count(name))
            return notFound;
        const SecretDates &dates = store.dates[name];
        ojson answer{{"name", name},
                     {"created_at", dates.createdAt},
                     {"updated_at", dates.updatedAt},
                     {"visibility", access[name].visibility}};
        if (access[name].visibility == "selected")
            answer["selected_repositories_url"] =
                    "https://api.github.com/orgs/" + org->login + "/" + s[2] + "/secrets/" + name + "/repositories";
        return jsonAnswer(200, answer);
    }
    if (s.size() == 5 && method == "PUT") {
        Answer bodyError;
        const auto body = objectBody(request.body, bodyError);
        return body ? putOrganizationSecret(*org, *kind, s[4], *body) : bodyError;
    }
    if (s.size() == 5 && method == "DELETE") {
        if (!store.values.count(name))
            return notFound;
        // The value, its dates and its access go together. A leftover access entry would outlive
        // the secret it belongs to.
        store.values.erase(name);
        store.dates.erase(name);
        access.erase(name);
        return emptyAnswer(204);
    }
    if (s.size() == 6 && s[5] == "repositories" && method == "GET") {
        if (!store.values.count(name))
            return notFound;
        // Only a secret limited to chosen repositories has a list of them; for "all" and "private"
        // the question itself is the error.
        if (access[name].visibility != "selected")
            return errorAnswer(409, "The secret's visibility is not set to selected.");
        return selectionPage(access[name].selected, request);
    }
    if (s.size() == 7 && s[5] == "repositories" && (method == "PUT" || method == "DELETE")) {
        if (!store.values.count(name))
            return notFound;
        return changeSelection(*org, access[name], method, s[6], "secret");
    }
    return notFound;
}

Answer TestGitHubServer::Impl::changeSelection(const Organization &org, OrganizationAccess &access,
                                               const std::string &method, const std::string &idSegment,
                                               const char *what)
{
    // As GitHub: one repository in or out of a `selected` item; 409 for any other visibility.
    std::int64_t id = 0;
    const auto [end, error] = std::from_chars(idSegment.data(), idSegment.data() + idSegment.size(), id);
    // The whole segment has to be a number: "12x" stops early and an empty segment is an error,
    // and both end as an unknown repository.
    const Repo *repo = error == std::errc() && end == idSegment.data() + idSegment.size() ? findRepoByID(id) : nullptr;
    // A repository of another owner is treated as missing, so a selection holds only repositories
    // of the organization. This comes before the visibility check, so a bad id is a 404 for any
    // visibility.
    if (!repo || lower(repo->view.owner.login) != lower(org.login))
        return errorAnswer(404, "Not Found");
    if (access.visibility != "selected")
        return errorAnswer(409, std::string("The ") + what + "'s visibility is not set to selected.");
    // Both directions may be repeated: adding a repository that is in, or removing one that is
    // not, changes nothing and is a 204 too.
    if (method == "PUT")
        access.selected.insert(id);
    else
        access.selected.erase(id);
    return emptyAnswer(204);
}

// Ids whose repository was removed are dropped before counting, so total_count and the pages agree
// with what is returned. The order is by id, as the set keeps it.
Answer TestGitHubServer::Impl::selectionPage(const std::set<std::int64_t> &ids, const RecordedRequest &request)
{
    std::vector<Repo *> selected;
    for (const std::int64_t id : ids)
        if (Repo *repo = findRepoByID(id))
            selected.push_back(repo);
    const auto [perPage, page] = pagination(request);
    const int total = int(selected.size());
    const int lastPage = std::max(1, (total + perPage - 1) / perPage);
    ojson items = ojson::array();
    for (int i = (page - 1) * perPage; i < std::min(total, page * perPage); ++i)
        items.push_back(gj::repository(view(*selected[std::size_t(i)]), false));
    Answer answer = jsonAnswer(200, ojson{{"total_count", total}, {"repositories", items}});
    if (lastPage > 1)
        answer.headers.emplace_back("Link", linkHeader(request.rawPath, request.query, page, lastPage));
    return answer;
}

// Adds to selected while checking, so after a refusal it may hold part of the list. Callers pass a
// local copy and throw it away in that case.
std::optional<Answer> TestGitHubServer::Impl::readSelection(const Organization &org, const json &ids, bool idsAsText,
                                                            const char *resource, std::set<std::int64_t> &selected)
{
    if (!ids.is_array())
        return notOfType("selected_repository_ids", ids, "an array");
    for (const json &id : ids) {
        std::int64_t value = 0;
        if (id.is_number_integer())
            value = id.get<std::int64_t>();
        else if (idsAsText && id.is_string())
            value = std::stoll(id.get<std::string>());
        else
            return notOfType("selected_repository_ids", id, "an integer");
        // Each id must belong to the organization. The first one that does not refuses the whole
        // list and is named in the message.
        const Repo *repo = findRepoByID(value);
        if (!repo || lower(repo->view.owner.login) != lower(org.login))
            return validationFailed("Repository " + std::to_string(value) + " is not in the organization.", resource,
                                    "selected_repository_ids");
        selected.insert(value);
    }
    return std::nullopt;
}

// Creates, reads, changes and deletes variables of an organization together with their visibility.
// A POST has to name the visibility, a PATCH may leave it out.
Answer TestGitHubServer::Impl::organizationVariablesRoute(Organization &org, const std::string &method,
                                                          const std::vector<std::string> &s,
                                                          const RecordedRequest &request)
{
    const Answer notFound = errorAnswer(404, "Not Found");
    if (!org.variablesAllowed)
        return errorAnswer(403, "Resource not accessible by personal access token");
    const auto isVisibility = [](const json &v) {
        return v.is_string() && (v == "all" || v == "private" || v == "selected");
    };
    Answer bodyError;

    if (s.size() == 4 && method == "POST") {
        const auto body = objectBody(request.body, bodyError);
        if (!body)
            return bodyError;
        for (const char *key : {"name", "value", "visibility"}) {
            if (!body->contains(key))
                return missing(key);
            if (!(*body)[key].is_string())
                return notOfType(key, (*body)[key], "a string");
        }
        if (!isVisibility((*body)["visibility"]))
            return notOfType("visibility", (*body)["visibility"], "one of all, private, selected");
        const std::string name = (*body)["name"].get<std::string>();
        if (!validSecretName(name))
            return validationFailed("Variable names can only contain alphanumeric characters ([a-z], [A-Z], [0-9]) "
                                    "or underscores (_), must not start with a number and must not start with "
                                    "GITHUB_.",
                                    "Variable", "name");
        const std::string key = upper(name);
        if (org.variables.count(key))
            return errorAnswer(409, "Already exists - Variable already exists");
        OrganizationAccess access{(*body)["visibility"].get<std::string>(), {}};
        if (body->contains("selected_repository_ids")) {
            // Refusing ids beside another visibility catches clients that would think their list
            // had an effect.
            if (access.visibility != "selected")
                return invalid("selected_repository_ids can only be given when visibility is selected.");
            if (auto refused =
                        readSelection(org, (*body)["selected_repository_ids"], false, "Variable", access.selected))
                return *refused;
        }
        const std::string now = isoNow();
        org.variables[key] = OrganizationVariableEntry{VariableState{(*body)["value"].get<std::string>(), now, now},
                                                       std::move(access)};
        return Answer{201, "{}", "application/json; charset=utf-8", {}};
    }
    // What is left names one variable: five segments for itself, six for its repositories, seven
    // for one of those.
    if (s.size() < 5 || s.size() > 7)
        return notFound;
    const auto found = org.variables.find(upper(s[4]));
    if (found == org.variables.end())
        return notFound;
    OrganizationVariableEntry &variable = found->second;

    if (s.size() == 7 && s[5] == "repositories" && (method == "PUT" || method == "DELETE"))
        return changeSelection(org, variable.access, method, s[6], "variable");
    if (s.size() == 6) {
        if (s[5] != "repositories" || method != "GET")
            return notFound;
        if (variable.access.visibility != "selected")
            return errorAnswer(409, "The variable's visibility is not set to selected.");
        return selectionPage(variable.access.selected, request);
    }
    if (method == "GET") {
        ojson answer{{"name", found->first},
                     {"value", variable.state.value},
                     {"created_at", variable.state.createdAt},
                     {"updated_at", variable.state.updatedAt},
                     {"visibility", variable.access.visibility}};
        if (variable.access.visibility == "selected")
            answer["selected_repositories_url"] =
                    "https://api.github.com/orgs/" + org.login + "/actions/variables/" + found->first + "/repositories";
        return jsonAnswer(200, answer);
    }
    if (method == "DELETE") {
        org.variables.erase(found);
        return emptyAnswer(204);
    }
    if (method != "PATCH")
        return notFound;
    const auto body = objectBody(request.body, bodyError);
    if (!body)
        return bodyError;
    for (const char *key : {"name", "value", "visibility"}) {
        if (body->contains(key) && !(*body)[key].is_string())
            return notOfType(key, (*body)[key], "a string");
    }
    // Sending the present name again is accepted, in any case, since the names are compared
    // upper-cased.
    if (body->contains("name") && upper((*body)["name"].get<std::string>()) != found->first)
        return invalid("this server does not rename organization variables");
    // The changes are made on a copy that replaces the variable at the end, so a bad repository id
    // leaves value and visibility as they were.
    OrganizationVariableEntry changed = variable;
    if (body->contains("visibility")) {
        if (!isVisibility((*body)["visibility"]))
            return notOfType("visibility", (*body)["visibility"], "one of all, private, selected");
        changed.access.visibility = (*body)["visibility"].get<std::string>();
        // A visibility without a selection must not keep an old one, or it would come back when
        // the variable is set to "selected" later.
        if (changed.access.visibility != "selected")
            changed.access.selected.clear();
    }
    if (body->contains("selected_repository_ids")) {
        if (changed.access.visibility != "selected")
            return invalid("selected_repository_ids can only be given when visibility is selected.");
        // The ids given replace the selection and are not added to it; without them the existing
        // selection stays.
        changed.access.selected.clear();
        if (auto refused =
                    readSelection(org, (*body)["selected_repository_ids"], false, "Variable", changed.access.selected))
            return *refused;
    }
    if (body->contains("value"))
        changed.state.value = (*body)["value"].get<std::string>();
    changed.state.updatedAt = isoNow();
    variable = std::move(changed);
    return emptyAnswer(204);
}

// Checks visibility and selection first, then leaves name, key and decryption to putSecret, and
// records the access only if that stored the secret. A refused request thus leaves the former
// value and access unchanged.
Answer TestGitHubServer::Impl::putOrganizationSecret(Organization &org, SecretDestination kind, const std::string &name,
                                                     const json &body)
{
    if (!body.contains("visibility"))
        return missing("visibility");
    const json &visibility = body["visibility"];
    if (!visibility.is_string() || (visibility != "all" && visibility != "private" && visibility != "selected"))
        return notOfType("visibility", visibility, "one of all, private, selected");
    std::set<std::int64_t> selected;
    if (body.contains("selected_repository_ids")) {
        if (visibility != "selected")
            return invalid("selected_repository_ids can only be given when visibility is selected.");
        // Dependabot's endpoint documents the ids as strings, the others as integers.
        if (auto refused = readSelection(org, body["selected_repository_ids"], kind == SecretDestination::Dependabot,
                                         "Secret", selected))
            return *refused;
    }
    SecretStore &store = org.stores[kind];
    static Repo unused; // putSecret does not look at the repository
    Answer answer = putSecret(unused, store, name, body);
    if (answer.status == 201 || answer.status == 204) {
        // Without ids a selected secret is visible to no repository, as on GitHub.
        org.access[kind][upper(name)] = OrganizationAccess{visibility.get<std::string>(), std::move(selected)};
        if (m_secretObserver) {
            // The organization's login stands where a repository's full name would, and the
            // environment is empty. As in route, the observer runs with the state lock held.
            AppliedSecret applied{org.login, kind, {}, upper(name), answer.status == 201};
            m_secretObserver(applied);
        }
    }
    return answer;
}

// ---------------------------------------------------------------------------------------------
// Public API

TestGitHubServer::TestGitHubServer() : m_impl(std::make_unique<Impl>())
{ }

// Ends the listening thread and the running requests while Impl still exists, as both use it.
TestGitHubServer::~TestGitHubServer()
{
    m_impl->stop();
}

void TestGitHubServer::start(int port)
{
    m_impl->start(port);
}

void TestGitHubServer::stop()
{
    m_impl->stop();
}

// The port doubles as the running flag: start sets it after binding and stop puts it back to 0.
bool TestGitHubServer::isRunning() const
{
    return m_impl->m_port.load() != 0;
}

int TestGitHubServer::port() const
{
    return m_impl->m_port.load();
}

// Does not include the path prefix, so a test that set one has to append it itself. Before start
// the port in it is 0.
std::string TestGitHubServer::baseURL() const
{
    return "http://127.0.0.1:" + std::to_string(m_impl->m_port.load());
}

void TestGitHubServer::setPathPrefix(std::string prefix)
{
    // Trailing slashes go, because handle adds one when comparing: "/api/v3/" and "/api/v3" mean
    // the same, and "/" turns the prefix off.
    while (prefix.ends_with('/'))
        prefix.pop_back();
    std::lock_guard lock(m_impl->m_mutex);
    m_impl->m_pathPrefix = std::move(prefix);
}

// The observer is called from a server thread with the state lock held. It must return quickly and
// must not call methods of this object that lock the state.
void TestGitHubServer::setSecretObserver(std::function<void(const AppliedSecret &)> observer)
{
    std::lock_guard lock(m_impl->m_mutex);
    m_impl->m_secretObserver = std::move(observer);
}

void TestGitHubServer::setToken(std::string token)
{
    std::lock_guard lock(m_impl->m_mutex);
    m_impl->m_token = std::move(token);
}

std::string TestGitHubServer::token() const
{
    std::lock_guard lock(m_impl->m_mutex);
    return m_impl->m_token;
}

// Also drops a body set by setUserJSON, so the last of the two calls counts. Repositories added
// before keep the owner they were given.
void TestGitHubServer::setUser(std::string login, std::optional<std::string> name)
{
    std::lock_guard lock(m_impl->m_mutex);
    m_impl->m_userLogin = std::move(login);
    m_impl->m_userName = std::move(name);
    m_impl->m_userOverride.reset();
}

std::string TestGitHubServer::userLogin() const
{
    std::lock_guard lock(m_impl->m_mutex);
    return m_impl->m_userLogin;
}

// Affects only what GET /user answers. Ownership and affiliation still go by the login from
// setUser.
void TestGitHubServer::setUserJSON(nlohmann::json user)
{
    std::lock_guard lock(m_impl->m_mutex);
    m_impl->m_userOverride = std::move(user);
}

// Throws std::invalid_argument for a malformed name or one that exists; see Impl::addRepo for what
// is set up.
void TestGitHubServer::addRepository(const std::string &fullName, const RepositoryOptions &options)
{
    std::lock_guard lock(m_impl->m_mutex);
    m_impl->addRepo(fullName, options);
}

// Creates a varied but repeatable set: everything follows from the running index, so the same
// calls on a fresh server give the same repositories. Returns the names in the order they were
// added.
std::vector<std::string> TestGitHubServer::addRepositories(int count)
{
    static const char *stems[] = {"api",           "web",    "mobile",    "infra",    "docs",
                                  "billing",       "auth",   "search",    "payments", "analytics",
                                  "design-system", "cli",    "sdk",       "gateway",  "notifications",
                                  "scheduler",     "ingest", "dashboard", "config",   "deploy"};
    static const char *suffixes[] = {"",        "-service", "-app",  "-core",  "-tools",
                                     "-client", "-worker",  "-site", "-proxy", "-bot"};
    struct OwnerSpec
    {
        // Null stands for whoever is signed in, which lets the set adapt to setUser.
        const char *login; // nullptr: the user
        bool organization;
        bool admin;
    };
    static const OwnerSpec owners[] = {{nullptr, false, true},          {"acme-labs", true, true},
                                       {"northwind-tools", true, true}, {"bluefin-studio", true, true},
                                       {"open-harbor", true, false},    {"jlopez", false, false},
                                       {"Sara-K", false, true}};
    // "main" is repeated to make it the most frequent default branch.
    static const char *defaultBranches[] = {"main", "main", "main", "master", "main", "develop", "trunk"};
    constexpr int ownerCount = int(std::size(owners));
    constexpr int stemCount = int(std::size(stems));
    constexpr int suffixCount = int(std::size(suffixes));

    std::lock_guard lock(m_impl->m_mutex);
    std::vector<std::string> added;
    // Counts what was added and not the index, so names that already exist are skipped and
    // replaced by later ones until count is reached.
    for (int i = 0; int(added.size()) < count; ++i) {
        const OwnerSpec &owner = owners[i % ownerCount];
        // The owners take turns and each gets the same sequence of names: indexes 0 to 6 are the
        // first name under seven owners, 7 to 13 the second.
        const int combo = i / ownerCount;
        // The stem changes fastest. Combination 0 is "api", 1 is "web", and after the 20 stems
        // combination 20 is "api-service".
        std::string name = std::string(stems[combo % stemCount]) + suffixes[(combo / stemCount) % suffixCount];
        const int round = combo / (stemCount * suffixCount);
        // After 20 stems times 10 suffixes the names would repeat, so a number is added from there
        // on: combination 200 is "api-2".
        if (round > 0)
            name += "-" + std::to_string(round + 1);
        // Turning the letter this way relies on every stem starting with a lower-case letter. The
        // mixed case tests that clients sort and compare names as GitHub does.
        if (i % 13 == 5)
            name[0] = char(name[0] - 'a' + 'A'); // some names start upper-case, as people name them
        const std::string fullName = std::string(owner.login ? owner.login : m_impl->m_userLogin) + "/" + name;
        // The lookup ignores case. Without it addRepo would throw on a second call, whose indexes
        // start at 0 again.
        if (m_impl->findRepo(fullName))
            continue;
        RepositoryOptions options;
        options.organization = owner.organization;
        options.admin = owner.admin;
        options.isPrivate = i % 3 == 1;
        options.defaultBranch = defaultBranches[combo % std::size(defaultBranches)];
        options.description = "The " + name + " project of " + (owner.login ? owner.login : m_impl->m_userLogin);
        m_impl->addRepo(fullName, options);
        // The settings are not part of RepositoryOptions, so they are changed on the stored
        // repository after adding. No listing text has been cached yet, so none has to be cleared.
        Repo &repo = *m_impl->findRepo(fullName);
        repo.settings.deleteBranchOnMerge = i % 4 == 0;
        if (i % 5 == 2)
            repo.settings.allowRebaseMerge = false;
        // Of these, every other one gets each policy: index 3 has "collaborators_only" and index 9
        // has "all".
        if (i % 6 == 3)
            repo.settings.pullRequestCreationPolicy = i % 12 == 3 ? "collaborators_only" : "all";
        added.push_back(fullName);
    }
    return added;
}

// An unknown name is ignored. Ids in organization selections stay behind and are skipped when they
// are read.
void TestGitHubServer::removeRepository(const std::string &fullName)
{
    std::lock_guard lock(m_impl->m_mutex);
    Repo *repo = m_impl->findRepo(fullName);
    if (!repo)
        return;
    m_impl->m_reposByName.erase(lower(fullName));
    // This frees the repository, so the entry in m_reposByName has to go as well, and
    // m_sortedDirty keeps the old pointer in m_sorted from being used.
    std::erase_if(m_impl->m_repos, [repo](const auto &r) { return r.get() == repo; });
    m_impl->m_sortedDirty = true;
}

void TestGitHubServer::clearRepositories()
{
    std::lock_guard lock(m_impl->m_mutex);
    m_impl->m_repos.clear();
    m_impl->m_reposByName.clear();
    m_impl->m_sorted.clear();
    // Marks the cache as outdated, so the next listing rebuilds it from whatever is added later.
    m_impl->m_sortedDirty = true;
}

bool TestGitHubServer::hasRepository(const std::string &fullName) const
{
    std::lock_guard lock(m_impl->m_mutex);
    return m_impl->findRepo(fullName) != nullptr;
}

std::vector<std::string> TestGitHubServer::repositoryNames() const
{
    std::lock_guard lock(m_impl->m_mutex);
    std::vector<std::string> names;
    for (const Repo *repo : m_impl->sortedRepos())
        names.push_back(gj::fullName(repo->view));
    return names;
}

std::size_t TestGitHubServer::repositoryCount() const
{
    std::lock_guard lock(m_impl->m_mutex);
    return m_impl->m_repos.size();
}

// The full object without security_and_analysis, which only the route adds; null for an unknown
// repository. Dumping and parsing turns the ordered JSON into the plain type of the interface.
nlohmann::json TestGitHubServer::repositoryJSON(const std::string &fullName) const
{
    std::lock_guard lock(m_impl->m_mutex);
    const Repo *repo = m_impl->findRepo(fullName);
    if (!repo)
        return nullptr;
    return nlohmann::json::parse(gj::repository(m_impl->view(*repo), true).dump());
}

// Throws std::invalid_argument for an unknown repository, as do the other methods that go through
// repoOrThrow.
RepositorySettingsState TestGitHubServer::settings(const std::string &fullName) const
{
    std::lock_guard lock(m_impl->m_mutex);
    return m_impl->repoOrThrow(fullName).settings;
}

// Replaces the settings without the checks of patchRepo, so a test can also set up combinations
// the API would refuse, such as no merge method at all.
void TestGitHubServer::setSettings(const std::string &fullName, const RepositorySettingsState &settings)
{
    std::lock_guard lock(m_impl->m_mutex);
    Repo &repo = m_impl->repoOrThrow(fullName);
    repo.settings = settings;
    repo.listingJSON.clear();
}

// Takes effect with the next request: writes are then refused with 403 and the security member
// disappears from the repository object.
void TestGitHubServer::setAdmin(const std::string &fullName, bool admin)
{
    std::lock_guard lock(m_impl->m_mutex);
    Repo &repo = m_impl->repoOrThrow(fullName);
    repo.view.admin = admin;
    repo.listingJSON.clear();
}

// Does not require the branch to exist, unlike the PATCH route, which allows a repository whose
// default branch is missing.
void TestGitHubServer::setDefaultBranch(const std::string &fullName, const std::string &branch)
{
    std::lock_guard lock(m_impl->m_mutex);
    Repo &repo = m_impl->repoOrThrow(fullName);
    repo.view.defaultBranch = branch;
    repo.listingJSON.clear();
}

SecurityState TestGitHubServer::security(const std::string &fullName) const
{
    std::lock_guard lock(m_impl->m_mutex);
    return m_impl->repoOrThrow(fullName).security;
}

// Replaces the whole state, flags such as analysisOffered and actionsPolicyConflict included. Read
// it with security(), change what is needed and set it again to keep the rest.
void TestGitHubServer::setSecurity(const std::string &fullName, const SecurityState &security)
{
    std::lock_guard lock(m_impl->m_mutex);
    Repo &repo = m_impl->repoOrThrow(fullName);
    repo.security = security;
    repo.listingJSON.clear();
}

// Counts attempts since the start or the last clearRequests, refused ones included.
std::size_t TestGitHubServer::securityWriteCount() const
{
    std::lock_guard lock(m_impl->m_mutex);
    return m_impl->m_securityWrites;
}

std::optional<PagesState> TestGitHubServer::pages(const std::string &fullName) const
{
    std::lock_guard lock(m_impl->m_mutex);
    return m_impl->repoOrThrow(fullName).pages;
}

// nullopt removes the site. A site without an address gets the same default one as in pagesRoute,
// so answers never show an empty one.
void TestGitHubServer::setPages(const std::string &fullName, std::optional<PagesState> pages)
{
    std::lock_guard lock(m_impl->m_mutex);
    Repo &repo = m_impl->repoOrThrow(fullName);
    if (pages && pages->htmlURL.empty())
        pages->htmlURL = "https://" + lower(repo.view.owner.login) + ".github.io/" + repo.view.name + "/";
    repo.pages = std::move(pages);
    repo.listingJSON.clear();
}

std::map<std::string, std::string> TestGitHubServer::branches(const std::string &fullName) const
{
    std::lock_guard lock(m_impl->m_mutex);
    return m_impl->repoOrThrow(fullName).branches;
}

std::optional<std::string> TestGitHubServer::branchHead(const std::string &fullName, const std::string &branch) const
{
    std::lock_guard lock(m_impl->m_mutex);
    const Repo &repo = m_impl->repoOrThrow(fullName);
    const auto it = repo.branches.find(branch);
    return it == repo.branches.end() ? std::nullopt : std::optional(it->second);
}

// Adds one commit on top of the branch, or creates the branch with a commit that has no parents.
// Such a new branch shares no history with the others, so moving one of them to it is not a fast
// forward.
std::string TestGitHubServer::addBranch(const std::string &fullName, const std::string &branch)
{
    std::lock_guard lock(m_impl->m_mutex);
    Repo &repo = m_impl->repoOrThrow(fullName);
    std::vector<std::string> parents;
    if (const auto it = repo.branches.find(branch); it != repo.branches.end())
        parents.push_back(it->second);
    const std::string sha = m_impl->storeCommit(repo, "Work on " + branch, parents, {});
    repo.branches[branch] = sha;
    return sha;
}

// Calling it again gives the same names new commits and so does not add branches.
void TestGitHubServer::addBranches(const std::string &fullName, int count)
{
    std::lock_guard lock(m_impl->m_mutex);
    Repo &repo = m_impl->repoOrThrow(fullName);
    for (int i = 1; i <= count; ++i) {
        char name[32];
        // The zeros make the alphabetical order of the map equal to the numeric one up to 9999, so
        // tests can predict what each page holds.
        std::snprintf(name, sizeof name, "feature/branch-%04d", i);
        repo.branches[name] = m_impl->storeCommit(repo, std::string("Work on ") + name, {}, {});
    }
}

// Moves or creates the branch without a fast-forward check. An unknown commit is refused, since
// the git routes expect a branch head to be a stored commit.
void TestGitHubServer::setBranchHead(const std::string &fullName, const std::string &branch, const std::string &sha)
{
    std::lock_guard lock(m_impl->m_mutex);
    Repo &repo = m_impl->repoOrThrow(fullName);
    if (!repo.commits.count(sha))
        throw std::invalid_argument("unknown commit " + sha);
    repo.branches[branch] = sha;
}

void TestGitHubServer::removeBranch(const std::string &fullName, const std::string &branch)
{
    std::lock_guard lock(m_impl->m_mutex);
    m_impl->repoOrThrow(fullName).branches.erase(branch);
}

// The commit belongs to no branch until setBranchHead or a request puts one on it. The parents are
// taken as given, and an empty tree gets a new name.
std::string TestGitHubServer::addCommit(const std::string &fullName, const std::string &message,
                                        const std::vector<std::string> &parents, std::string tree)
{
    std::lock_guard lock(m_impl->m_mutex);
    return m_impl->storeCommit(m_impl->repoOrThrow(fullName), message, parents, std::move(tree));
}

std::optional<CommitState> TestGitHubServer::commit(const std::string &fullName, const std::string &sha) const
{
    std::lock_guard lock(m_impl->m_mutex);
    const Repo &repo = m_impl->repoOrThrow(fullName);
    const auto it = repo.commits.find(sha);
    return it == repo.commits.end() ? std::nullopt : std::optional(it->second.state);
}

std::size_t TestGitHubServer::commitCount(const std::string &fullName) const
{
    std::lock_guard lock(m_impl->m_mutex);
    return m_impl->repoOrThrow(fullName).commits.size();
}

// The pair has a direction and is matched by the texts sent in the request, so the opposite merge
// is not affected.
void TestGitHubServer::setMergeConflict(const std::string &fullName, const std::string &base, const std::string &head,
                                        bool conflict)
{
    std::lock_guard lock(m_impl->m_mutex);
    Repo &repo = m_impl->repoOrThrow(fullName);
    if (conflict)
        repo.conflicts.insert({base, head});
    else
        repo.conflicts.erase({base, head});
}

std::vector<std::string> TestGitHubServer::environments(const std::string &fullName) const
{
    std::lock_guard lock(m_impl->m_mutex);
    std::vector<std::string> names;
    for (const Environment &env : m_impl->repoOrThrow(fullName).environments)
        names.push_back(env.name);
    return names;
}

// Does nothing when the environment exists, so its rules, secrets and id stay.
void TestGitHubServer::addEnvironment(const std::string &fullName, const std::string &name)
{
    std::lock_guard lock(m_impl->m_mutex);
    Repo &repo = m_impl->repoOrThrow(fullName);
    if (!repo.environment(name))
        repo.environments.push_back(
                Environment{m_impl->m_nextEnvironmentID++, name, isoNow(), isoNow(), json::object(), {}, {}, {}});
}

// Makes the id acceptable as a reviewer and the login known to GET /users/{login}. Adding a login
// again replaces its id.
void TestGitHubServer::addUser(const std::string &login, std::int64_t id)
{
    std::lock_guard lock(m_impl->m_mutex);
    m_impl->m_users[lower(login)] = id;
}

// Replaces a team with the same organization and slug. The repositories listed, by full name in
// any case, are those for which it is accepted as a reviewer.
void TestGitHubServer::addTeam(const std::string &organization, const std::string &slug, std::int64_t id,
                               std::vector<std::string> repositories)
{
    std::lock_guard lock(m_impl->m_mutex);
    Team team{id, slug, {}};
    for (const std::string &repository : repositories)
        team.repositories.insert(lower(repository));
    m_impl->m_teams[lower(organization + "/" + slug)] = std::move(team);
}

// Creates the environment if needed and replaces all its rules, without the checks of the PUT
// route. Branch patterns are kept whatever the new policy says.
void TestGitHubServer::setEnvironmentRules(const std::string &fullName, const std::string &environment,
                                           const nlohmann::json &rules)
{
    std::lock_guard lock(m_impl->m_mutex);
    Repo &repo = m_impl->repoOrThrow(fullName);
    if (!repo.environment(environment))
        repo.environments.push_back(Environment{
                m_impl->m_nextEnvironmentID++, environment, isoNow(), isoNow(), json::object(), {}, {}, {}});
    repo.environment(environment)->settings = rules;
}

// The rules as stored, after dropped reviewers, and not the answer's form. Null when the
// environment is missing, an empty object when it has no rules.
nlohmann::json TestGitHubServer::environmentRules(const std::string &fullName, const std::string &environment) const
{
    std::lock_guard lock(m_impl->m_mutex);
    const Environment *env = m_impl->repoOrThrow(fullName).environment(environment);
    return env ? env->settings : json(nullptr);
}

// While set, PUTs that ask for reviewers or a wait time get a 422 about the billing plan. The name
// is not checked against the repositories.
void TestGitHubServer::setEnvironmentRulesLimited(const std::string &fullName, bool limited)
{
    std::lock_guard lock(m_impl->m_mutex);
    if (limited)
        m_impl->m_rulesLimited.insert(lower(fullName));
    else
        m_impl->m_rulesLimited.erase(lower(fullName));
}

// When not offered, every environment path answers 404, secrets and variables of environments
// included. The environments stay stored and return when offered again.
void TestGitHubServer::setEnvironmentsOffered(const std::string &fullName, bool offered)
{
    std::lock_guard lock(m_impl->m_mutex);
    if (offered)
        m_impl->m_environmentsNotOffered.erase(lower(fullName));
    else
        m_impl->m_environmentsNotOffered.insert(lower(fullName));
}

// Applies to all repositories; there is no call here to take a key back.
void TestGitHubServer::refuseEnvironmentKey(const std::string &key)
{
    std::lock_guard lock(m_impl->m_mutex);
    m_impl->m_refusedEnvironmentKeys.insert(key);
}

std::vector<std::pair<std::string, std::string>> TestGitHubServer::branchPolicies(const std::string &fullName,
                                                                                  const std::string &environment) const
{
    std::lock_guard lock(m_impl->m_mutex);
    std::vector<std::pair<std::string, std::string>> list;
    if (const Environment *env = m_impl->repoOrThrow(fullName).environment(environment)) {
        for (const BranchPolicy &p : env->policies)
            list.emplace_back(p.name, p.type);
    }
    return list;
}

// Does nothing when the environment is missing. The pattern is visible through the API only while
// the environment's policy is a custom one.
void TestGitHubServer::addBranchPolicy(const std::string &fullName, const std::string &environment,
                                       const std::string &name, const std::string &type)
{
    std::lock_guard lock(m_impl->m_mutex);
    Environment *env = m_impl->repoOrThrow(fullName).environment(environment);
    if (env)
        env->policies.push_back(BranchPolicy{m_impl->m_nextBranchPolicyID++, name, type});
}

bool TestGitHubServer::hasEnvironment(const std::string &fullName, const std::string &name) const
{
    std::lock_guard lock(m_impl->m_mutex);
    return m_impl->repoOrThrow(fullName).environment(name) != nullptr;
}

// Gives the decrypted value, so a test can compare it with what the client was told to send. Both
// an unknown secret and an unknown environment give nullopt, an unknown repository throws.
std::optional<std::string> TestGitHubServer::secretValue(const std::string &fullName, SecretDestination destination,
                                                         const std::string &name, const std::string &environment) const
{
    std::lock_guard lock(m_impl->m_mutex);
    SecretStore *store = m_impl->secretStore(m_impl->repoOrThrow(fullName), destination, environment);
    if (!store)
        return std::nullopt;
    const auto it = store->values.find(upper(name));
    return it == store->values.end() ? std::nullopt : std::optional(it->second);
}

std::map<std::string, std::string> TestGitHubServer::secrets(const std::string &fullName, SecretDestination destination,
                                                             const std::string &environment) const
{
    std::lock_guard lock(m_impl->m_mutex);
    SecretStore *store = m_impl->secretStore(m_impl->repoOrThrow(fullName), destination, environment);
    return store ? store->values : std::map<std::string, std::string>{};
}

// Stores the plain value directly, with no key pair and no encryption involved, and does not call
// the observer.
void TestGitHubServer::setSecret(const std::string &fullName, SecretDestination destination, const std::string &name,
                                 const std::string &value, const std::string &environment)
{
    std::lock_guard lock(m_impl->m_mutex);
    SecretStore *store = m_impl->secretStore(m_impl->repoOrThrow(fullName), destination, environment);
    if (!store)
        throw std::invalid_argument("no environment " + environment + " in " + fullName);
    store->put(upper(name), value, isoNow());
}

// For a login that exists, in any case, only the membership changes; secrets, variables and
// permissions stay.
void TestGitHubServer::addOrganization(const std::string &login, bool member)
{
    std::lock_guard lock(m_impl->m_mutex);
    if (Organization *org = m_impl->findOrganization(login)) {
        org->member = member;
        return;
    }
    Organization org;
    org.id = m_impl->m_nextOrganizationID++;
    org.login = login;
    org.member = member;
    m_impl->m_organizations.push_back(std::move(org));
}

void TestGitHubServer::setOrganizationSecretsAllowed(const std::string &login, bool allowed)
{
    std::lock_guard lock(m_impl->m_mutex);
    Organization *org = m_impl->findOrganization(login);
    if (!org)
        throw std::invalid_argument("no organization " + login);
    org->allowed = allowed;
}

void TestGitHubServer::setOrganizationSecret(const std::string &login, SecretDestination kind, const std::string &name,
                                             const OrganizationSecretState &secret)
{
    std::lock_guard lock(m_impl->m_mutex);
    Organization *org = m_impl->findOrganization(login);
    if (!org || kind == SecretDestination::Environment)
        throw std::invalid_argument("no organization secrets " + login);
    // The repositories are resolved before anything is stored, so an unknown name throws and
    // leaves the secret as it was. Names are turned into ids here, as the API works with those.
    OrganizationAccess access{secret.visibility, {}};
    for (const std::string &fullName : secret.selectedRepositories)
        access.selected.insert(m_impl->repoOrThrow(fullName).view.id);
    org->stores[kind].put(upper(name), secret.value, isoNow());
    org->access[kind][upper(name)] = std::move(access);
}

void TestGitHubServer::setOrganizationVariablesAllowed(const std::string &login, bool allowed)
{
    std::lock_guard lock(m_impl->m_mutex);
    Organization *org = m_impl->findOrganization(login);
    if (!org)
        throw std::invalid_argument("no organization " + login);
    org->variablesAllowed = allowed;
}

// Replaces an existing variable together with its creation time. The selection may name
// repositories of any owner, as only the routes check that.
void TestGitHubServer::setOrganizationVariable(const std::string &login, const std::string &name,
                                               const OrganizationSecretState &variable)
{
    std::lock_guard lock(m_impl->m_mutex);
    Organization *org = m_impl->findOrganization(login);
    if (!org)
        throw std::invalid_argument("no organization " + login);
    OrganizationAccess access{variable.visibility, {}};
    for (const std::string &fullName : variable.selectedRepositories)
        access.selected.insert(m_impl->repoOrThrow(fullName).view.id);
    const std::string now = isoNow();
    org->variables[upper(name)] = OrganizationVariableEntry{VariableState{variable.value, now, now}, std::move(access)};
}

// Turns the stored ids back into full names. Repositories removed since then are missing from the
// list.
std::optional<OrganizationSecretState> TestGitHubServer::organizationVariable(const std::string &login,
                                                                              const std::string &name) const
{
    std::lock_guard lock(m_impl->m_mutex);
    Organization *org = m_impl->findOrganization(login);
    if (!org)
        return std::nullopt;
    const auto found = org->variables.find(upper(name));
    if (found == org->variables.end())
        return std::nullopt;
    OrganizationSecretState state{found->second.state.value, found->second.access.visibility, {}};
    for (const std::int64_t id : found->second.access.selected)
        if (const Repo *repo = m_impl->findRepoByID(id))
            state.selectedRepositories.push_back(gj::fullName(repo->view));
    return state;
}

std::optional<OrganizationSecretState>
TestGitHubServer::organizationSecret(const std::string &login, SecretDestination kind, const std::string &name) const
{
    std::lock_guard lock(m_impl->m_mutex);
    Organization *org = m_impl->findOrganization(login);
    if (!org)
        return std::nullopt;
    // Looks the store up with find, so asking for a kind never used does not create one. The
    // access entry is then taken by the same key.
    const std::string key = upper(name);
    const auto store = org->stores.find(kind);
    if (store == org->stores.end() || !store->second.values.count(key))
        return std::nullopt;
    const OrganizationAccess &access = org->access[kind][key];
    OrganizationSecretState state{store->second.values.at(key), access.visibility, {}};
    for (const std::int64_t id : access.selected)
        if (const Repo *repo = m_impl->findRepoByID(id))
            state.selectedRepositories.push_back(gj::fullName(repo->view));
    return state;
}

// For secrets with chosen dates, for example old ones. The value is fixed because such tests look
// at the dates; an existing secret of the name is replaced.
void TestGitHubServer::plantSecret(const std::string &fullName, SecretDestination destination, const std::string &name,
                                   const std::string &createdAt, const std::string &updatedAt,
                                   const std::string &environment)
{
    std::lock_guard lock(m_impl->m_mutex);
    SecretStore *store = m_impl->secretStore(m_impl->repoOrThrow(fullName), destination, environment);
    if (!store)
        throw std::invalid_argument("no environment " + environment + " in " + fullName);
    const std::string key = upper(name);
    store->values[key] = "planted";
    store->dates[key] = SecretDates{createdAt, updatedAt};
}

std::map<std::string, std::string> TestGitHubServer::variables(const std::string &fullName,
                                                               const std::string &environment) const
{
    std::lock_guard lock(m_impl->m_mutex);
    std::map<std::string, std::string> values;
    if (const VariableStore *store = m_impl->variableStore(m_impl->repoOrThrow(fullName), environment)) {
        for (const auto &[name, variable] : *store)
            values[name] = variable.value;
    }
    return values;
}

// A given time is used for both dates, an empty one means now. Writing over a variable resets its
// creation time too, unlike a PATCH.
void TestGitHubServer::setVariable(const std::string &fullName, const std::string &name, const std::string &value,
                                   const std::string &environment, const std::string &updatedAt)
{
    std::lock_guard lock(m_impl->m_mutex);
    VariableStore *store = m_impl->variableStore(m_impl->repoOrThrow(fullName), environment);
    if (!store)
        throw std::invalid_argument("no environment " + environment + " in " + fullName);
    const std::string when = updatedAt.empty() ? isoNow() : updatedAt;
    (*store)[upper(name)] = VariableState{value, when, when};
}

// Goes through the same code as the route, so it returns exactly what a client would get and
// creates the key if there is none yet.
std::string TestGitHubServer::publicKeyBase64(const std::string &fullName, SecretDestination destination,
                                              const std::string &environment)
{
    std::lock_guard lock(m_impl->m_mutex);
    Repo &repo = m_impl->repoOrThrow(fullName);
    SecretStore *store = m_impl->secretStore(repo, destination, environment);
    if (!store)
        throw std::invalid_argument("no environment " + environment + " in " + fullName);
    const Answer answer = m_impl->publicKey(repo, *store);
    return json::parse(answer.body)["key"].get<std::string>();
}

// Creates the key pair as well, so the id returned is the one putSecret will accept from then on.
std::string TestGitHubServer::publicKeyID(const std::string &fullName, SecretDestination destination,
                                          const std::string &environment)
{
    std::lock_guard lock(m_impl->m_mutex);
    SecretStore *store = m_impl->secretStore(m_impl->repoOrThrow(fullName), destination, environment);
    if (!store)
        throw std::invalid_argument("no environment " + environment + " in " + fullName);
    return m_impl->keyFor(*store).keyID;
}

// Read once per request on arrival, so requests already waiting keep the delay they started with.
void TestGitHubServer::setLatency(std::chrono::milliseconds latency)
{
    std::lock_guard lock(m_impl->m_mutex);
    m_impl->m_latency = latency;
}

void TestGitHubServer::inject(Injection injection)
{
    std::lock_guard lock(m_impl->m_mutex);
    // A count of 0 would otherwise never run down and act like an endless one, so it is not
    // queued. A negative count is the way to ask for endless.
    if (injection.times != 0)
        m_impl->m_injections.push_back(std::move(injection));
}

// Locks nothing itself, since inject takes the lock and the mutex is not recursive. Without a body
// the answer is a GitHub-style error for the status.
void TestGitHubServer::injectStatus(const std::string &method, const std::string &pathPattern, int status,
                                    std::optional<std::string> body, int times)
{
    Injection injection;
    injection.kind = Injection::Kind::Status;
    injection.method = method;
    injection.pathPattern = pathPattern;
    injection.status = status;
    injection.body = std::move(body);
    injection.times = times;
    inject(std::move(injection));
}

// An HTML page where JSON is expected, under any status including 200, as a proxy in front of a
// service might send.
void TestGitHubServer::injectMalformed(const std::string &method, const std::string &pathPattern, int status, int times)
{
    Injection injection;
    injection.kind = Injection::Kind::Malformed;
    injection.method = method;
    injection.pathPattern = pathPattern;
    injection.status = status;
    injection.times = times;
    inject(std::move(injection));
}

// The connection is closed without an answer and the request is not routed, so the state does not
// change.
void TestGitHubServer::injectDrop(const std::string &method, const std::string &pathPattern, int times)
{
    Injection injection;
    injection.kind = Injection::Kind::Drop;
    injection.method = method;
    injection.pathPattern = pathPattern;
    injection.times = times;
    inject(std::move(injection));
}

// Only adds time: the request is then answered as usual and still counts against the limits.
// stop() cuts the wait short.
void TestGitHubServer::injectDelay(const std::string &method, const std::string &pathPattern,
                                   std::chrono::milliseconds delay, int times)
{
    Injection injection;
    injection.kind = Injection::Kind::Delay;
    injection.method = method;
    injection.pathPattern = pathPattern;
    injection.delay = delay;
    injection.times = times;
    inject(std::move(injection));
}

// Unlike a drop, the request has its full effect before the answer is cut off, so a client cannot
// tell from the failure whether a write happened.
void TestGitHubServer::injectTruncated(const std::string &method, const std::string &pathPattern, int times)
{
    Injection injection;
    injection.kind = Injection::Kind::Truncate;
    injection.method = method;
    injection.pathPattern = pathPattern;
    injection.times = times;
    inject(std::move(injection));
}

// Starts counting from zero, with a new primary window on the next request. nullopt turns the
// limits off and brings back the fixed quota headers.
void TestGitHubServer::setRateLimits(std::optional<RateLimits> limits)
{
    std::lock_guard lock(m_impl->m_mutex);
    m_impl->m_limits = std::move(limits);
    m_impl->m_primaryOpen = false;
    m_impl->m_points.clear();
}

void TestGitHubServer::setPrimaryQuota(int remaining, std::chrono::milliseconds resetIn)
{
    std::lock_guard lock(m_impl->m_mutex);
    // Turns limits on with their defaults when there are none, because a quota means nothing
    // without them; the other limits then apply as well.
    if (!m_impl->m_limits)
        m_impl->m_limits = RateLimits{};
    const auto now = m_impl->clockNow();
    m_impl->openPrimaryWindow(now);
    m_impl->m_primaryEnd = now + resetIn;
    // Overrides the window just opened. The quota is kept as what was used: with a limit of 100
    // and 3 remaining, 97 counts as used, and the fourth request is refused.
    m_impl->m_primaryUsed = std::max(0, m_impl->m_limits->primaryLimit - remaining);
}

std::chrono::system_clock::time_point TestGitHubServer::now() const
{
    return m_impl->clockNow();
}

// Moves only the clock of the rate limits, so a window can expire without waiting. Latencies,
// delays and timestamps follow the real time.
void TestGitHubServer::advanceClock(std::chrono::milliseconds by)
{
    m_impl->m_clockOffsetMs += by.count();
}

void TestGitHubServer::clearInjections()
{
    std::lock_guard lock(m_impl->m_mutex);
    m_impl->m_injections.clear();
}

// A copy, so it can be read while further requests arrive. A request still being answered is in it
// with status 0, as are dropped and truncated ones.
std::vector<RecordedRequest> TestGitHubServer::requests() const
{
    std::lock_guard lock(m_impl->m_mutex);
    return m_impl->m_requests;
}

std::vector<RecordedRequest> TestGitHubServer::requests(const std::string &method, const std::string &pathPattern) const
{
    std::lock_guard lock(m_impl->m_mutex);
    std::vector<RecordedRequest> out;
    for (const RecordedRequest &request : m_impl->m_requests)
        if ((method.empty() || method == "*" || method == request.method) && globMatch(pathPattern, request.rawPath))
            out.push_back(request);
    return out;
}

std::size_t TestGitHubServer::requestCount() const
{
    std::lock_guard lock(m_impl->m_mutex);
    return m_impl->m_requests.size();
}

std::size_t TestGitHubServer::notModifiedCount() const
{
    std::lock_guard lock(m_impl->m_mutex);
    return m_impl->m_notModified;
}

// Requests answered 304 are taken back out, so this can be lower than the number admitted.
int TestGitHubServer::primaryQuotaUsed() const
{
    std::lock_guard lock(m_impl->m_mutex);
    return m_impl->m_primaryUsed;
}

// Leaves injections and rate limits alone. Requests being answered at this moment keep running but
// no longer have a record to write their status to.
void TestGitHubServer::clearRequests()
{
    std::lock_guard lock(m_impl->m_mutex);
    m_impl->m_requests.clear();
    m_impl->m_notModified = 0;
    m_impl->m_securityWrites = 0;
    // Starts from the requests still in flight and not from 0, as the maximum must not be lower
    // than the present count.
    m_impl->m_maxInFlight = m_impl->m_inFlight.load();
}

int TestGitHubServer::inFlight() const
{
    return m_impl->m_inFlight.load();
}

int TestGitHubServer::maxInFlight() const
{
    return m_impl->m_maxInFlight.load();
}

void TestGitHubServer::resetMaxInFlight()
{
    m_impl->m_maxInFlight = m_impl->m_inFlight.load();
}

bool TestGitHubServer::globMatch(std::string_view pattern, std::string_view text)
{
    // Iterative '*' matching with backtracking to the last star.
    std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            // Remembers the star and first lets it match nothing; mark is the text position up to
            // which it has matched so far.
            star = p++;
            mark = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            // A mismatch after a star gives the star one more character and tries again. For "*ab"
            // on "aab" the first try fails at the second 'a', the star then takes the first one,
            // and "ab" fits. Earlier stars never need to be revisited.
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    // Stars left over at the end match the empty rest; any other character left over means that
    // the text was too short.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace talvora::test
