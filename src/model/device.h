#pragma once

#include <QByteArray>
#include <QString>

// What the application says about the device it runs on: where the token and
// the values are kept, and how requests name it. Phone builds keep the
// platform keychain's wording; every other build is a desktop with a system
// keyring.

namespace talvora::device {

enum class Kind { phone, desktop };

#if defined(Q_OS_IOS)
inline constexpr Kind current = Kind::phone;
#else
inline constexpr Kind current = Kind::desktop;
#endif

struct Texts
{
    // Under the token field.
    QString tokenStorageNote;
    // Under the secrets of the preset editor; an organization preset seals
    // with the organization's key.
    QString valuesStorageNote;
    QString organizationValuesStorageNote;
    // The confirmations of deleting a preset and of disconnecting.
    QString deletePresetMessage;
    QString deleteTokenMessage;
    // Added to a credential-store failure that leaves nothing storable (no
    // collection, locked, prompt refused); empty where the system keeps the
    // keychain usable on its own.
    QString unusableStoreAdvice;
};

[[nodiscard]] Texts textsFor(Kind kind);
// The texts of this build.
[[nodiscard]] const Texts &texts();

// The User-Agent of every GitHub request: "Talvora-" + the platform, and the
// version where one is given ("Talvora-Linux/0.1.0").
[[nodiscard]] QByteArray userAgentFor(const QByteArray &platform, const QByteArray &version);
// The one of this build.
[[nodiscard]] const QByteArray &userAgent();

} // namespace talvora::device
