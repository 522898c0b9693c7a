// Every answer body the REST client decodes; the first byte picks the record.

#include "fuzzing.h"
#include "github/githubrecords.h"
#include "model/error.h"

using namespace talvora;

namespace {

// A DecodingError counts as a normal refusal; any other exception escapes to the fuzzer and stops
// the run.
template<typename T>
void decode(const QByteArray &body)
{
    try {
        (void)decodeResponse<T>(body);
    } catch (const DecodingError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Without a first byte, data[0] would read out of bounds and size - 1 would wrap.
    if (size == 0)
        return 0;
    const QByteArray body = fuzzing::bytes(data + 1, size - 1);
    // Byte 16 gives 16 % 9 = 7, the branch list; a new case needs a larger divisor, which remaps
    // existing inputs.
    switch (data[0] % 9) {
    case 0: decode<GitHubUser>(body); break;
    case 1: decode<RepositoryDetails>(body); break;
    case 2: decode<RepositoryPublicKey>(body); break;
    case 3: decode<PagesSite>(body); break;
    case 4: decode<GitReference>(body); break;
    case 5: decode<MergedCommit>(body); break;
    case 6: decode<GitCommit>(body); break;
    case 7: decode<QList<BranchSummary>>(body); break;
    default: decode<QList<Repository>>(body); break;
    }
    return 0;
}
