#include "app/sections/secrets/secretssection.h"

#include "app/sections/organization/organizationplan.h"

#include "model/secretnames.h"

#include <QDateTime>

#include <algorithm>

namespace talvora {

using Status = UploadResult::Status;
using State = PreviewLine::State;

bool SecretsSection::isUsed(const SecretSet &preset) const
{
    // An organization preset keeps its secrets in the organization.
    return !preset.secrets.isEmpty() && !isOrganizationPreset(preset);
}

QList<UploadResult> SecretsSection::lines(const SecretSet &preset) const
{
    QList<UploadResult> lines;
    for (const SecretItem &secret : preset.secrets)
        lines.append(UploadResult{secret.id, normalizedName(secret), Status::pending(), UploadResult::Item::secret});
    return lines;
}

int SecretsSection::estimatedRequests(const SecretSet &preset) const
{
    return 1 + int(preset.secrets.size()); // key, then one per secret
}

QCoro::Task<> SecretsSection::read(ReadScope &scope) const
{
    QList<SecretMetadata> existing;
    if (!scope.environmentMissing)
        existing = co_await scope.client.listSecrets(scope.repository, scope.preset.target, scope.environment);
    scope.result.lines.append(previewLines(scope.preset, scope.repository, existing));
}

QCoro::Task<bool> SecretsSection::apply(ApplyScope &scope) const
{
    const SecretSet &preset = scope.preset;
    std::optional<QString> failure;

    // One key for all the secrets of this repository.
    std::optional<RepositoryPublicKey> key;
    try {
        key = co_await scope.client.fetchPublicKey(scope.repository, preset.target, scope.environment);
    } catch (...) {
        failure = ownFailureText();
    }
    if (failure)
        scope.failItems(*failure);
    if (!key || scope.stopped())
        co_return false;

    // What this repository got, kept in the preset as one change when its
    // secrets are done (or the run stopped): its preview then knows these
    // writes were ours.
    QList<QUuid> written;
    for (const SecretItem &secret : preset.secrets) {
        scope.setLine(secret.id, Status::running());
        std::optional<bool> replaced;
        try {
            replaced = co_await scope.client.putSecret(scope.repository, preset.target, scope.environment,
                                                       normalizedName(secret), secret.value, *key);
        } catch (...) {
            failure = currentErrorText(); // a request not sent fails its own line
        }
        // The answer to a request already sent is written even when the run
        // stopped meanwhile.
        if (scope.gone())
            co_return false;
        scope.setLine(secret.id,
                      replaced ? (*replaced ? Status::updated() : Status::created()) : Status::failed(*failure));
        if (replaced)
            written.append(secret.id);
        if (scope.stopped()) {
            scope.keepSecretWrites(written);
            co_return false;
        }
    }
    scope.keepSecretWrites(written);
    co_return true;
}

QCoro::Task<bool> SecretsSection::remove(GitHubClient client, QString repository, SecretTarget target,
                                         QString environment, QString name)
{
    co_return co_await client.deleteSecret(std::move(repository), target, std::move(environment), std::move(name));
}

QList<PreviewLine> SecretsSection::previewLines(const SecretSet &preset, const QString &repository,
                                                const QList<SecretMetadata> &existing)
{
    QList<PreviewLine> lines;
    QStringList presetNames;
    const auto named = [&](const QString &name) {
        return std::any_of(presetNames.cbegin(), presetNames.cend(),
                           [&](const QString &other) { return sameSecretName(other, name); });
    };
    for (const SecretItem &secret : preset.secrets) {
        const QString name = normalizedName(secret);
        if (name.isEmpty() || named(name))
            continue;
        presetNames.append(name);
        const auto found = std::find_if(existing.cbegin(), existing.cend(), [&](const SecretMetadata &entry) {
            return sameSecretName(entry.name.toUpper(), name);
        });
        if (found == existing.cend()) {
            lines.append(PreviewLine{PreviewLine::Kind::secret, name, State::willCreate, std::nullopt, {}, {}});
            continue;
        }
        // Changed more than the margin after Talvora last wrote it (to this
        // repository, else in the preset's last complete run): by someone else.
        std::optional<QDateTime> ours = secretWrittenAt(preset, secret.id, repository);
        if (!ours)
            ours = preset.lastSentAt;
        const State state = ours && found->updatedAt > ours->addSecs(clockMargin.count()) ? State::changedOutside
                                                                                          : State::willUpdate;
        lines.append(PreviewLine{PreviewLine::Kind::secret, name, state, found->updatedAt, {}, {}});
    }
    for (const SecretMetadata &entry : existing) {
        if (!named(entry.name.toUpper()))
            lines.append(
                    PreviewLine{PreviewLine::Kind::secret, entry.name, State::notInPreset, entry.updatedAt, {}, {}});
    }
    return lines;
}

} // namespace talvora
