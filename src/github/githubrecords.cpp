#include "github/githubrecords.h"

#include "model/jsonread.h"
#include "model/recordsjson.h"

namespace talvora {

using nlohmann::json;
namespace jr = jsonread;

namespace {

std::optional<QUrl> optionalURL(const json &object, const jr::Path &path)
{
    if (const json *value = jr::optional(object, path))
        return urlFromJson(*value, path);
    return std::nullopt;
}

GitHubUser userFromJson(const json &value, const jr::Path &path)
{
    const json &object = jr::object(value, path);
    return GitHubUser{jr::requiredString(object, path.member("login")),
                      jr::optionalString(object, path.member("name"))};
}

RepositoryDetails detailsFromJson(const json &value, const jr::Path &path)
{
    const json &object = jr::object(value, path);
    RepositoryDetails details;
    details.defaultBranch = jr::requiredString(object, path.member("default_branch"));
    const jr::Path permissionsPath = path.member("permissions");
    if (const json *permissions = jr::optional(object, permissionsPath))
        details.permissions = permissionsFromJson(*permissions, permissionsPath);
    details.allowMergeCommit = jr::optionalBool(object, path.member("allow_merge_commit"));
    details.allowSquashMerge = jr::optionalBool(object, path.member("allow_squash_merge"));
    details.allowRebaseMerge = jr::optionalBool(object, path.member("allow_rebase_merge"));
    details.deleteBranchOnMerge = jr::optionalBool(object, path.member("delete_branch_on_merge"));
    details.pullRequestCreationPolicy = jr::optionalString(object, path.member("pull_request_creation_policy"));
    return details;
}

RepositoryPublicKey publicKeyFromJson(const json &value, const jr::Path &path)
{
    const json &object = jr::object(value, path);
    return RepositoryPublicKey{jr::requiredString(object, path.member("key_id")),
                               jr::requiredString(object, path.member("key"))};
}

QDateTime requiredDate(const json &object, const jr::Path &path)
{
    const QDateTime date = QDateTime::fromString(jr::requiredString(object, path), Qt::ISODate);
    if (!date.isValid())
        jr::failValue(path);
    return date.toUTC();
}

SecretListPage secretListFromJson(const json &value, const jr::Path &path)
{
    const json &object = jr::object(value, path);
    SecretListPage page;
    page.totalCount = jr::requiredInteger(object, path.member("total_count"));
    const jr::Path listPath = path.member("secrets");
    const json &list = jr::array(jr::required(object, listPath), listPath);
    page.secrets.reserve(qsizetype(list.size()));
    qsizetype index = 0;
    for (const json &element : list) {
        const jr::Path elementPath = listPath.element(index++);
        const json &entry = jr::object(element, elementPath);
        page.secrets.append(SecretMetadata{jr::requiredString(entry, elementPath.member("name")),
                                           requiredDate(entry, elementPath.member("created_at")),
                                           requiredDate(entry, elementPath.member("updated_at"))});
    }
    return page;
}

PagesSite pagesSiteFromJson(const json &value, const jr::Path &path)
{
    const json &object = jr::object(value, path);
    PagesSite site;
    site.buildType = jr::optionalString(object, path.member("build_type"));
    const jr::Path sourcePath = path.member("source");
    if (const json *source = jr::optional(object, sourcePath)) {
        const json &sourceObject = jr::object(*source, sourcePath);
        site.source = PagesSite::Source{jr::requiredString(sourceObject, sourcePath.member("branch")),
                                        jr::requiredString(sourceObject, sourcePath.member("path"))};
    }
    site.htmlURL = optionalURL(object, path.member("html_url"));
    return site;
}

GitReference referenceFromJson(const json &value, const jr::Path &path)
{
    const json &object = jr::object(value, path);
    const jr::Path objectPath = path.member("object");
    const json &target = jr::object(jr::required(object, objectPath), objectPath);
    return GitReference{GitReference::Object{jr::requiredString(target, objectPath.member("sha"))}};
}

MergedCommit mergedCommitFromJson(const json &value, const jr::Path &path)
{
    const json &object = jr::object(value, path);
    return MergedCommit{jr::requiredString(object, path.member("sha")), optionalURL(object, path.member("html_url"))};
}

GitCommit gitCommitFromJson(const json &value, const jr::Path &path)
{
    const json &object = jr::object(value, path);
    const jr::Path treePath = path.member("tree");
    const json &tree = jr::object(jr::required(object, treePath), treePath);
    return GitCommit{jr::requiredString(object, path.member("sha")),
                     GitCommit::Tree{jr::requiredString(tree, treePath.member("sha"))},
                     optionalURL(object, path.member("html_url"))};
}

QList<BranchSummary> branchesFromJson(const json &value, const jr::Path &path)
{
    const json &array = jr::array(value, path);
    QList<BranchSummary> branches;
    branches.reserve(qsizetype(array.size()));
    qsizetype index = 0;
    for (const json &element : array) {
        const jr::Path elementPath = path.element(index++);
        const json &object = jr::object(element, elementPath);
        branches.append(BranchSummary{jr::requiredString(object, elementPath.member("name"))});
    }
    return branches;
}

template<typename T, typename Read>
T decodeWith(const QByteArray &body, Read read)
{
    const json document = jr::parse(body);
    return read(document, jr::root);
}

} // namespace

template<>
GitHubUser decodeResponse<GitHubUser>(const QByteArray &body)
{
    return decodeWith<GitHubUser>(body, userFromJson);
}

template<>
RepositoryDetails decodeResponse<RepositoryDetails>(const QByteArray &body)
{
    return decodeWith<RepositoryDetails>(body, detailsFromJson);
}

template<>
RepositoryPublicKey decodeResponse<RepositoryPublicKey>(const QByteArray &body)
{
    return decodeWith<RepositoryPublicKey>(body, publicKeyFromJson);
}

template<>
SecretListPage decodeResponse<SecretListPage>(const QByteArray &body)
{
    return decodeWith<SecretListPage>(body, secretListFromJson);
}

template<>
PagesSite decodeResponse<PagesSite>(const QByteArray &body)
{
    return decodeWith<PagesSite>(body, pagesSiteFromJson);
}

template<>
GitReference decodeResponse<GitReference>(const QByteArray &body)
{
    return decodeWith<GitReference>(body, referenceFromJson);
}

template<>
MergedCommit decodeResponse<MergedCommit>(const QByteArray &body)
{
    return decodeWith<MergedCommit>(body, mergedCommitFromJson);
}

template<>
GitCommit decodeResponse<GitCommit>(const QByteArray &body)
{
    return decodeWith<GitCommit>(body, gitCommitFromJson);
}

template<>
QList<BranchSummary> decodeResponse<QList<BranchSummary>>(const QByteArray &body)
{
    return decodeWith<QList<BranchSummary>>(body, branchesFromJson);
}

template<>
QList<Repository> decodeResponse<QList<Repository>>(const QByteArray &body)
{
    // The model's streaming reader skips the hundred unused keys of each object.
    return decodeRepositories(body);
}

} // namespace talvora
