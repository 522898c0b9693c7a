#pragma once

// Answers of the REST API that the client reads, with their strict decoders.
// Only the keys listed here are read; every other key of GitHub's objects is
// ignored. A missing or null key is allowed only for optional fields.

#include "model/records.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace talvora {

// GET /user
struct GitHubUser
{
    QString login;
    std::optional<QString> name;

    friend bool operator==(const GitHubUser &, const GitHubUser &) = default;
};

// GET /repos/{owner}/{repo}. The merge options are left out by GitHub when
// the token may not see them, hence optional.
struct RepositoryDetails
{
    QString defaultBranch;
    std::optional<Repository::Permissions> permissions;
    std::optional<bool> allowMergeCommit;
    std::optional<bool> allowSquashMerge;
    std::optional<bool> allowRebaseMerge;
    std::optional<bool> deleteBranchOnMerge;
    std::optional<QString> pullRequestCreationPolicy; // as the service spells it

    friend bool operator==(const RepositoryDetails &, const RepositoryDetails &) = default;
};

// GET …/secrets/public-key
struct RepositoryPublicKey
{
    QString keyID;
    QString key; // base64 of the 32-byte X25519 public key

    friend bool operator==(const RepositoryPublicKey &, const RepositoryPublicKey &) = default;
};

// One entry of GET …/secrets: a name and its dates, never a value.
struct SecretMetadata
{
    QString name;
    QDateTime createdAt; // UTC
    QDateTime updatedAt; // UTC

    friend bool operator==(const SecretMetadata &, const SecretMetadata &) = default;
};

// One page of GET …/secrets
struct SecretListPage
{
    qint64 totalCount = 0;
    QList<SecretMetadata> secrets;

    friend bool operator==(const SecretListPage &, const SecretListPage &) = default;
};

// One Actions variable as GitHub lists it.
struct VariableEntry
{
    QString name;
    QString value;
    QDateTime createdAt; // UTC
    QDateTime updatedAt; // UTC

    friend bool operator==(const VariableEntry &, const VariableEntry &) = default;
};

// One page of GET …/variables
struct VariableListPage
{
    qint64 totalCount = 0;
    QList<VariableEntry> variables;

    friend bool operator==(const VariableListPage &, const VariableListPage &) = default;
};

// GET …/pages
struct PagesSite
{
    struct Source
    {
        QString branch;
        QString path;
        friend bool operator==(const Source &, const Source &) = default;
    };

    std::optional<QString> buildType;
    std::optional<Source> source;
    std::optional<QUrl> htmlURL;

    friend bool operator==(const PagesSite &, const PagesSite &) = default;
};

// GET …/git/ref/heads/…
struct GitReference
{
    struct Object
    {
        QString sha;
        friend bool operator==(const Object &, const Object &) = default;
    };

    Object object;

    friend bool operator==(const GitReference &, const GitReference &) = default;
};

// One entry of GET …/branches
struct BranchSummary
{
    QString name;

    friend bool operator==(const BranchSummary &, const BranchSummary &) = default;
};

// 201 answer of POST …/merges
struct MergedCommit
{
    QString sha;
    std::optional<QUrl> htmlURL;

    friend bool operator==(const MergedCommit &, const MergedCommit &) = default;
};

// A git commit object (GET and POST …/git/commits)
struct GitCommit
{
    struct Tree
    {
        QString sha;
        friend bool operator==(const Tree &, const Tree &) = default;
    };

    QString sha;
    Tree tree;
    std::optional<QUrl> htmlURL;

    friend bool operator==(const GitCommit &, const GitCommit &) = default;
};

// What the screens show after a merge or an empty commit; made by the client.
struct CreatedCommit
{
    QString sha;
    std::optional<QUrl> htmlURL;

    friend bool operator==(const CreatedCommit &, const CreatedCommit &) = default;
};

// Either a merge commit was created, or the base already held everything.
struct BranchMergeResult
{
    enum class Kind { merged, upToDate };

    Kind kind = Kind::upToDate;
    std::optional<CreatedCommit> commit; // present exactly when merged

    [[nodiscard]] static BranchMergeResult merged(CreatedCommit commit) { return {Kind::merged, std::move(commit)}; }
    [[nodiscard]] static BranchMergeResult upToDate() { return {Kind::upToDate, std::nullopt}; }

    friend bool operator==(const BranchMergeResult &, const BranchMergeResult &) = default;
};

// Decodes an answer body as the record T; throws DecodingError.
// Specialised for every record above, for QList<BranchSummary> and for
// QList<Repository> (one page of a repository listing).
template<typename T>
[[nodiscard]] T decodeResponse(const QByteArray &body);

template<>
[[nodiscard]] GitHubUser decodeResponse<GitHubUser>(const QByteArray &body);
template<>
[[nodiscard]] RepositoryDetails decodeResponse<RepositoryDetails>(const QByteArray &body);
template<>
[[nodiscard]] RepositoryPublicKey decodeResponse<RepositoryPublicKey>(const QByteArray &body);
template<>
[[nodiscard]] SecretListPage decodeResponse<SecretListPage>(const QByteArray &body);
template<>
[[nodiscard]] PagesSite decodeResponse<PagesSite>(const QByteArray &body);
template<>
[[nodiscard]] VariableListPage decodeResponse<VariableListPage>(const QByteArray &body);
template<>
[[nodiscard]] GitReference decodeResponse<GitReference>(const QByteArray &body);
template<>
[[nodiscard]] MergedCommit decodeResponse<MergedCommit>(const QByteArray &body);
template<>
[[nodiscard]] GitCommit decodeResponse<GitCommit>(const QByteArray &body);
template<>
[[nodiscard]] QList<BranchSummary> decodeResponse<QList<BranchSummary>>(const QByteArray &body);
template<>
[[nodiscard]] QList<Repository> decodeResponse<QList<Repository>>(const QByteArray &body);

} // namespace talvora
