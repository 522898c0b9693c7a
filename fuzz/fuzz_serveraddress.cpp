// Server and account texts as typed in the connection form.

#include "fuzzing.h"
#include "model/serveraddress.h"

using namespace talvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(fuzzing::bytes(data, size));
    if (const std::optional<QUrl> base = apiBaseURL(text)) {
        // Requests only ever go to a web address with a host.
        fuzzing::require(base->scheme() == u"https" || base->scheme() == u"http", "API address is http(s)");
        fuzzing::require(!base->host().isEmpty(), "API address has a host");
    }
    const AccountInput account = parseAccountInput(text);
    if (account.server)
        (void)apiBaseURL(*account.server);
    (void)tokenPageURL(text, u"settings/tokens/new");
    (void)serverDisplayHost(text);
    return 0;
}
