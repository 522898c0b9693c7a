// The stored connection settings, as the preferences hand them back.

#include "fuzzing.h"
#include "model/error.h"
#include "model/records.h"

using namespace talvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    AppSettings settings;
    try {
        settings = decodeSettings(fuzzing::bytes(data, size));
    } catch (const DecodingError &) {
        return 0;
    }
    fuzzing::require(decodeSettings(encodeSettings(settings)) == settings, "settings round trip");
    return 0;
}
