#pragma once

// What applying a preset would do to one repository, as read from GitHub:
// the lines "Estado en GitHub" shows and the confirmation counts.

#include "model/records.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace talvora {

// One line of a repository in a preview: what applying the preset would do
// to one thing GitHub holds. Names, dates, settings and variables (readable
// by design), never a secret's value.
struct PreviewLine
{
    // organizationSecret: `current` and `wanted` say who may read it now and after.
    // organizationPrecedence: the repository has its own secret of that name.
    // organizationVariable: `current` and `wanted` are its value, as a
    // variable's; `currentAccess` and `wantedAccess` who may read it.
    enum class Kind {
        secret,
        pullRequestSetting,
        pagesSetting,
        variable,
        organizationSecret,
        organizationPrecedence,
        organizationVariable,
        environment, // a deployment environment, or one of its rules: `current` → `wanted`
        securitySetting, // one switch of the security section
    };
    enum class State {
        willCreate, // absent on GitHub
        willUpdate, // present, last changed before the preset's last run
        changedOutside, // present, changed after the preset's last run
        notInPreset, // on GitHub only; never touched
        unchanged, // a setting that already has the preset's value
        willChange, // a setting whose value differs: current → wanted
        alwaysOn, // GitHub keeps it on for this repository: nothing to write
        unavailable, // the repository's plan or server does not offer it; `reason` says why
        unreadable, // could not be read; `reason` is the failure's text
    };

    Kind kind = Kind::secret;
    QString name;
    State state = State::willCreate;
    std::optional<QDateTime> updatedAt; // GitHub's updated_at, for secrets
    QString current; // settings and variables: the value on GitHub, as shown
    QString wanted; // settings and variables: the preset's value, as shown
    QString currentAccess = {}; // organizationVariable: who reads it now, only when that changes
    QString wantedAccess = {}; // organizationVariable: who reads it after, "visible para N repositorios (+A, −Q)"
    QString reason = {}; // unavailable and unreadable: why, as GitHub (or the failure) put it

    friend bool operator==(const PreviewLine &, const PreviewLine &) = default;
};

// What a confirmation named as to be removed or narrowed, by the key of what
// it concerns: for an organization item, the repositories that lose access to
// it; for the others, keys alone (see each section).
using ApprovedRemovals = QHash<QString, QSet<qint64>>;

struct RepositoryPreview
{
    enum class Status { pending, reading, done };

    QString repository;
    Status status = Status::pending;
    std::optional<QString> error; // could not be read: the user-facing text
    std::optional<QString> notice; // read, with something to know first (a missing environment)
    QList<PreviewLine> lines;

    friend bool operator==(const RepositoryPreview &, const RepositoryPreview &) = default;
};

} // namespace talvora
