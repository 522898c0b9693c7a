#pragma once

// Writing back what a journal line says was there before: a small run of
// its own, without a preset, recorded in the journal as a restore.

#include "app/journal/journal.h"
#include "github/environmentsapi.h"
#include "github/githubclient.h"
#include "github/organizationrecords.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace talvora {

// What restoring `line` changes, for its confirmation: "La variable «X» de
// owner/repo vuelve a «antes» (ahora «después»)." None when the line cannot
// be restored (a secret, a line without a known value before, a failed write).
[[nodiscard]] std::optional<QString> restoreDescription(const JournalLine &line);
// Why `line` cannot be restored, as the screen says it ("Los secretos no se
// pueden restaurar: su valor nunca se guarda."); empty when it can.
[[nodiscard]] QString restoreRefusal(const JournalLine &line);

// Writes the line's value before back through `client`, as a journal run of
// kind restore with one line. Returns that line (its outcome, and the
// failure's text); never throws.
QCoro::Task<JournalLine> restoreLine(GitHubClient client, Journal &journal, JournalLine line);

// ---- The restore blobs the sections record with their lines ----
// {"kind":"variable","repository":…,"environment":…,"name":…,"value":…}
[[nodiscard]] QByteArray variableRestore(const QString &repository, const std::optional<QString> &environment,
                                         const QString &name, const QString &value);
// {"kind":"security","repository":…,"switch":…,"value":…}, the value as GitHub spells it.
[[nodiscard]] QByteArray securityRestore(const QString &repository, const QString &switchKey, const QString &value);
// {"kind":"environment","repository":…,"name":…,"reviewers":[…],"preventSelfReview":…,
// "waitTimer":…,"policy":…,"patterns":[…]}: every rule as GitHub held it.
[[nodiscard]] QByteArray environmentRestore(const QString &repository, const EnvironmentState &state,
                                            const QList<std::pair<QString, bool>> &patterns);
// {"kind":"organizationVariable","organization":…,"name":…,"value":…,"visibility":…,"repositories":[ids]}
[[nodiscard]] QByteArray organizationVariableRestore(const QString &organization, const QString &name,
                                                     const QString &value, SecretVisibility visibility,
                                                     const QList<qint64> &repositories);
// {"kind":"organizationAccess","repository":organization,"secretKind":…(none for a
// variable),"name":…,"repositoryName":…,"repositoryId":…}: the repository that lost access.
[[nodiscard]] QByteArray organizationAccessRestore(const QString &organization,
                                                   const std::optional<OrganizationSecretKind> &secretKind,
                                                   const QString &name, const QString &repository, qint64 repositoryID);
// {"kind":"pullRequestSettings","repository":…,"settings":{…}}: the settings
// writing `written` over `before` changed, with their values in `before`.
[[nodiscard]] QByteArray settingsRestore(const QString &repository, const RepositorySettings &before,
                                         const RepositorySettings &written);

} // namespace talvora
