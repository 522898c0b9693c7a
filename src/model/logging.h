#pragma once

#include <QLoggingCategory>

namespace talvora {

// Credential store and preferences: which item, and the outcome. Never the bytes.
// Off by default; QT_LOGGING_RULES="talvora.store.debug=true" switches it on.
Q_DECLARE_LOGGING_CATEGORY(lcStore)

} // namespace talvora
