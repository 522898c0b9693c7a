// A page of the repository listing. The fast page reader and the document
// reader must agree on every input: both refuse it, or both read the same.

#include "fuzzing.h"
#include "model/error.h"
#include "model/jsonread.h"
#include "model/records.h"
#include "model/recordsjson.h"

using namespace talvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray page = fuzzing::bytes(data, size);
    std::optional<QList<Repository>> fast;
    std::optional<QList<Repository>> document;
    try {
        fast = decodeRepositories(page);
    } catch (const DecodingError &) {
    }
    try {
        document = repositoriesFromJson(jsonread::parse(page));
    } catch (const DecodingError &) {
    }
    fuzzing::require(fast.has_value() == document.has_value(), "both readers accept or both refuse");
    if (fast)
        fuzzing::require(*fast == *document, "both readers read the same");
    return 0;
}
