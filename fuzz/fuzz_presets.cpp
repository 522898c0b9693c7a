// The stored preset list, as the credential store hands it back.

#include "fuzzing.h"
#include "model/error.h"
#include "model/records.h"

using namespace talvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QList<SecretSet> presets;
    try {
        presets = decodePresets(fuzzing::bytes(data, size));
    } catch (const DecodingError &) {
        return 0;
    }
    // What was read is written and read back unchanged.
    fuzzing::require(decodePresets(encodePresets(presets)) == presets, "presets round trip");
    return 0;
}
