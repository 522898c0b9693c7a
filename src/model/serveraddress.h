#pragma once

// The server address and account texts of the connection form, turned into
// what the rest of the application uses. Pure functions; they never throw.

#include <QString>
#include <QStringView>
#include <QUrl>

#include <array>
#include <optional>

namespace talvora {

inline const QString PublicWebAddress = QStringLiteral("https://github.com");
inline const QString PublicAPIAddress = QStringLiteral("https://api.github.com");
// Compared with the lower-cased host of an address.
inline const std::array<QString, 3> PublicHosts = {QStringLiteral("github.com"), QStringLiteral("www.github.com"),
                                                   QStringLiteral("api.github.com")};
inline const QString EnterpriseAPIPath = QStringLiteral("/api/v3");

// What a server text that makes no usable API address is refused with.
inline const QString invalidServerMessage = QStringLiteral("La URL del servidor no es válida.");

[[nodiscard]] bool isPublicHost(QStringView host);

struct AccountInput
{
    QString account;
    // Scheme, "://", host and optional port when the account was typed as an
    // address; no path, no trailing slash.
    std::optional<QString> server;

    friend bool operator==(const AccountInput &, const AccountInput &) = default;
};

// The REST API base of a server text as typed or stored; absent when the text
// is not an address with a host.
[[nodiscard]] std::optional<QUrl> apiBaseURL(QStringView server);

[[nodiscard]] AccountInput parseAccountInput(QStringView text);

// A page of the typed server's web site, e.g. "settings/tokens/new"; falls
// back to the public site when the server text does not make an address.
[[nodiscard]] QUrl tokenPageURL(QStringView server, QStringView pagePath);

// The host of a stored server text for display, or the text itself.
[[nodiscard]] QString serverDisplayHost(QStringView server);

} // namespace talvora
