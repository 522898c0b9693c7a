#include "app/sections/secrets/secretssection.h"

namespace talvora {

using namespace Qt::StringLiterals;

QCoro::Task<std::optional<CapturedPart>> SecretsSection::capture(CaptureScope &scope) const
{
    // The repository's own Actions secrets; GitHub never gives a value back,
    // so each is taken by name, its value left to be typed.
    CapturedPart part = CapturedPart::named(u"secrets"_s, u"Secretos"_s);
    part.countNote = u"solo los nombres"_s;
    try {
        const QList<SecretMetadata> listed =
                co_await scope.client.listSecrets(scope.repository, SecretTarget::actions, QString());
        for (const SecretMetadata &secret : listed)
            part.taken.secrets.append(SecretItem{QUuid::createUuid(), secret.name, QString()});
        part.count = int(listed.size());
    } catch (...) {
        part.failure = captureFailureText();
    }
    co_return part;
}

} // namespace talvora
