// Server and account texts as typed in the connection form.

#include "fuzzing.h"
#include "model/serveraddress.h"

using namespace talvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(fuzzing::bytes(data, size));
    if (const std::optional<QUrl> base = apiBaseURL(text)) {
        // The scheme is kept as typed (an unknown one fails as a transport
        // error), but there is always a host to send to.
        fuzzing::require(!base->scheme().isEmpty(), "API address has a scheme");
        fuzzing::require(!base->host().isEmpty(), "API address has a host");
    }
    const AccountInput account = parseAccountInput(text);
    if (account.server)
        (void)apiBaseURL(*account.server);
    (void)tokenPageURL(text, u"settings/tokens/new");
    (void)serverDisplayHost(text);
    return 0;
}
