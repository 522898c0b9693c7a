// .env text as typed, pasted or read from a file.

#include "fuzzing.h"
#include "model/envimport.h"
#include "model/secretnames.h"

using namespace talvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(fuzzing::bytes(data, size));
    const QList<SecretItem> items = parseEnvText(text);
    // Whatever is imported merges into a preset without losing its secrets.
    SecretSet preset;
    preset.secrets = {SecretItem{QUuid::createUuid(), QStringLiteral("KEEP"), QStringLiteral("v")}};
    mergeImportedSecrets(preset, items);
    fuzzing::require(!preset.secrets.isEmpty(), "merge keeps the preset's secrets");
    return 0;
}
