#pragma once

#include <QLoggingCategory>

namespace talvora {

// Apply runs: start and end, pauses, stops, and each line's outcome (the
// repository, the line's name and its status or error text). Never a value,
// a token or a request. Off by default; QT_LOGGING_RULES="talvora.apply.debug=true"
// switches it on.
Q_DECLARE_LOGGING_CATEGORY(lcApply)

} // namespace talvora
