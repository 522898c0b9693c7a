#pragma once

// The names the platform knows the application by. The preferences file and the
// credential store's service are derived from them, so every program that writes
// the application's profile (the demo set-up included) must use these.

namespace talvora::identity {

inline constexpr const char *organizationName = "Talvora";
inline constexpr const char *applicationName = "Talvora";
// Desktop entry and icon name; also the credential store's service.
inline constexpr const char *desktopFileName = "app.talvora.Talvora";

} // namespace talvora::identity
