#pragma once

#include <QLoggingCategory>

namespace talvora {

// Every request: method, path, status and elapsed time. Never a header value or
// a body, so neither the token nor a sealed secret reaches the log.
// Off by default; QT_LOGGING_RULES="talvora.http.debug=true" switches it on.
Q_DECLARE_LOGGING_CATEGORY(lcHttp)

} // namespace talvora
