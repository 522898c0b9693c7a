#pragma once

#include "model/credentialstore.h"
#include "model/error.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace talvora {

// Status codes of KeychainError, named and numbered as the platform keychain
// numbers them. QtKeychain reports its own small set of codes; this is the one
// table that maps them (applied in keychainstore.cpp):
//
//   QtKeychain error      status   platform name
//   NoError                    0   errSecSuccess
//   EntryNotFound         -25300   errSecItemNotFound (read: absent; delete: ignored)
//   CouldNotDeleteEntry      -61   errSecWrPerm
//   AccessDeniedByUser      -128   errSecUserCanceled
//   AccessDenied          -25293   errSecAuthFailed (also a locked collection)
//   NoBackendAvailable    -25291   errSecNotAvailable
//   NotImplemented            -4   errSecUnimplemented
//   EntryNotFound for an  -25308   errSecInteractionNotAllowed: the item exists in a
//   item that is locked            locked collection (Secret Service only)
//   OtherError, any other  -2070   errSecInternalComponent (D-Bus and Secret Service
//                                  failures; QtKeychain's message names the cause)
//
// A call that the store's thread could not take at all also reports -2070.
namespace KeychainStatus {
inline constexpr qint32 success = 0;
inline constexpr qint32 itemNotFound = -25300;
inline constexpr qint32 writePermission = -61;
inline constexpr qint32 userCanceled = -128;
inline constexpr qint32 authFailed = -25293;
inline constexpr qint32 notAvailable = -25291;
inline constexpr qint32 unimplemented = -4;
inline constexpr qint32 interactionNotAllowed = -25308;
inline constexpr qint32 internalComponent = -2070;
} // namespace KeychainStatus

// The only error the credential store raises. `status` is a platform keychain
// status code (the table in keychainstore.cpp maps the backend's codes to it).
class KeychainError : public Error
{
public:
    // `message` is the store's own human-readable text for the failure; without
    // one the description names the code. `advice`, when given, follows it as
    // one more sentence: what the user can do about it.
    explicit KeychainError(qint32 status, const QString &message = QString(), const QString &advice = QString());

    [[nodiscard]] qint32 status() const noexcept { return m_status; }

private:
    qint32 m_status;
};

// The three attributes every store call is addressed by.
struct KeychainQuery
{
    QString itemClass; // always genericPasswordClass
    QString service;
    QString account;

    friend bool operator==(const KeychainQuery &, const KeychainQuery &) = default;
};

// Generic password items in the platform's secure store, reached through
// QtKeychain (the Secret Service on Linux desktops). Stateless apart from the
// service value; every call is synchronous to its caller and never spins an
// event loop on the calling thread: the backend runs on one dedicated thread
// with its own event loop while the caller waits.
class KeychainStore
{
public:
    KeychainStore() = delete;

    static inline const QString genericPasswordClass = QStringLiteral("genericPassword");
    // Service used when the platform reports no application identifier.
    static inline const QString fallbackService = QStringLiteral("app.talvora.Talvora");

    // Where TALVORA_KEYRING_BUS names a bus, the Secret Service is reached there
    // and the session bus stays for everything else. Call first thing in main,
    // before any thread or D-Bus connection exists; a no-op without the variable.
    static void useKeyringBus();

    // The application's desktop identifier when the platform reports one,
    // else fallbackService. Computed on first use, then reused.
    [[nodiscard]] static QString service();
    [[nodiscard]] static KeychainQuery baseQuery(const QString &account);

    // The stored bytes, or absent when there is no such item; throws KeychainError.
    [[nodiscard]] static std::optional<QByteArray> read(const QString &account);
    // Adds the item or replaces its data (one item per account); throws KeychainError.
    static void save(const QByteArray &data, const QString &account);
    // The platform's "delete"; renamed because delete is a C++ keyword. A missing
    // item is fine and no failure is raised.
    static void remove(const QString &account) noexcept;
};

// CredentialStore over KeychainStore, the one AppState uses in the application.
class KeychainCredentialStore final : public CredentialStore
{
public:
    [[nodiscard]] std::optional<QByteArray> read(const QString &account) override;
    void save(const QByteArray &data, const QString &account) override;
    void remove(const QString &account) noexcept override;
};

} // namespace talvora
