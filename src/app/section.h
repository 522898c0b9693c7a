#pragma once

// A section is one kind of thing a preset sets on a repository: its secrets
// of a destination, its variables, pull-request settings, Pages… Each knows,
// for one repository, how to read what GitHub holds and say what applying
// would do (the lines of "Estado en GitHub"), which progress lines an apply
// run shows for it and how to apply them. The engines only walk the sections
// (sections.h), so adding a kind adds a section and one line there.

#include "app/capture.h"
#include "app/journal/journal.h"
#include "app/plan.h"
#include "github/githubclient.h"
#include "model/records.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <typeindex>
#include <unordered_map>

namespace talvora {

// One repository (or organization element) of a read for "Estado en GitHub".
// The reads sections share are made once.
class ReadScope
{
public:
    ReadScope(GitHubClient &client, const SecretSet &preset, QString repository, RepositoryPreview &result);

    GitHubClient &client;
    const SecretSet &preset; // without its secrets' values
    const QString repository;
    const QString environment; // the preset's, trimmed
    RepositoryPreview &result; // the lines and notice read so far
    // The preset's environment is not there yet: nothing of it can be read.
    bool environmentMissing = false;

    // The repository's details, read on first use.
    QCoro::Task<RepositoryDetails> details();

private:
    std::optional<RepositoryDetails> m_details;
};

// What the repositories of one apply run share: the removals its
// confirmation approved (kept for its retries), and what a section looks up
// once for all of them (one object of each type, made on first use).
class RunShared
{
public:
    ApprovedRemovals approved;

    template<typename T>
    T &memo()
    {
        std::shared_ptr<void> &slot = m_memos[std::type_index(typeid(T))];
        if (!slot)
            slot = std::make_shared<T>();
        return *static_cast<T *>(slot.get());
    }

private:
    std::unordered_map<std::type_index, std::shared_ptr<void>> m_memos;
};

// One repository (or organization element) of an apply run, as a section
// writes to it. Every call is safe once the run's engine is gone: it then
// writes nothing, and `gone` says so.
class ApplyScope
{
public:
    ApplyScope(GitHubClient &client, const SecretSet &preset, QString repository);
    virtual ~ApplyScope() = default;

    GitHubClient &client; // sends through the run's gate
    const SecretSet &preset; // as the run started
    const QString repository;
    const QString environment; // the preset's, trimmed

    // The run's engine went away: write nothing more, return.
    [[nodiscard]] virtual bool gone() const = 0;
    // Nothing more is sent: the engine is gone or the run's gate closed.
    [[nodiscard]] virtual bool stopped() const = 0;
    virtual void setLine(const QUuid &line, const UploadResult::Status &status) = 0;
    // What the line shows under its outcome.
    virtual void setLineDetail(const QUuid &line, const QString &detail) = 0;
    // What GitHub held before the line's write and after it, as shown, and
    // how to write `before` back (restore.h); kept for the journal line the
    // line's final setLine records. Never a secret's value.
    virtual void setLineValues(const QUuid &line, std::optional<QString> before, std::optional<QString> after,
                               QByteArray restore = {}) = 0;
    // Every secret and variable line fails with `message` (the repository as
    // a whole when they are all it has).
    virtual void failItems(const QString &message) = 0;
    // The preset keeps that these secrets were written here now.
    virtual void keepSecretWrites(const QList<QUuid> &secrets) = 0;
    // Shared by every repository of the run.
    [[nodiscard]] virtual RunShared &shared() = 0;
};

class Section
{
public:
    virtual ~Section() = default;

    // The section has something to set on the repositories of `preset`.
    [[nodiscard]] virtual bool isUsed(const SecretSet &preset) const = 0;
    // Its progress lines on each repository, pending, in the order applied.
    [[nodiscard]] virtual QList<UploadResult> lines(const SecretSet &preset) const = 0;
    // About how many requests applying it makes on one repository when
    // what it looks for is there and nothing fails.
    [[nodiscard]] virtual int estimatedRequests(const SecretSet &preset) const = 0;

    // Reads what GitHub holds and appends to scope.result what applying
    // would do. Throws what makes the repository unreadable.
    virtual QCoro::Task<> read(ReadScope &scope) const = 0;
    // Applies to one repository, writing each of its lines' outcomes. False
    // when the repository should go no further (its lines say why).
    virtual QCoro::Task<bool> apply(ApplyScope &scope) const = 0;

    // Reads the source repository of a new preset and returns this section's
    // part of it; nothing when the section takes nothing from a repository.
    // Never throws for a read that fails: the part's failure says why.
    virtual QCoro::Task<std::optional<CapturedPart>> capture(CaptureScope &scope) const;

    // What `line`, one of its lines, writes, as the journal names it: by
    // default a secret or a variable after the line's item.
    [[nodiscard]] virtual JournalLine::What journalWhat(const UploadResult &line) const;
};

// Runs one step that has a line of its own: running, then updated, or
// failed with the text of what it threw.
QCoro::Task<> applyLineStep(ApplyScope &scope, QUuid line, std::function<QCoro::Task<>()> call);
// The user-facing text of the exception being handled.
[[nodiscard]] QString currentErrorText();
// As currentErrorText, or nothing when the request was never sent because
// the run closed its gate: its lines say so already.
[[nodiscard]] std::optional<QString> ownFailureText();

} // namespace talvora
