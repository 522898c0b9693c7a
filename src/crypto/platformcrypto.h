#pragma once

// The only door to the platform's cryptography: X25519 key generation and
// agreement, the secure random source behind them, and wiping secrets.
// Everything else in this folder is our own code on plain byte arrays.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

namespace talvora {

// The platform refused a key agreement (for example a public key of small
// order, whose shared secret would be all zero). what() is the Spanish text.
class KeyAgreementError : public std::runtime_error
{
public:
    KeyAgreementError();
};

namespace x25519 {

inline constexpr std::size_t KeySize = 32;

// Draws a fresh secret key from the platform's secure random source and
// computes its public key.
void generateKeyPair(std::span<std::uint8_t, KeySize> secretKey, std::span<std::uint8_t, KeySize> publicKey);

// The raw X25519 output of secretKey and publicKey. Throws KeyAgreementError
// when the platform refuses the public key.
void sharedSecret(std::span<std::uint8_t, KeySize> out, std::span<const std::uint8_t, KeySize> secretKey,
                  std::span<const std::uint8_t, KeySize> publicKey);

// How many times a secret key was drawn in this process, so tests can tell
// whether an operation touched the random source.
[[nodiscard]] std::uint64_t randomDrawCount() noexcept;

} // namespace x25519

// Overwrites secret bytes with zeros in a way the optimiser cannot drop.
void secureWipe(std::span<std::uint8_t> bytes) noexcept;

template<typename T>
void secureWipeObject(T &object) noexcept
{
    secureWipe(std::span(reinterpret_cast<std::uint8_t *>(&object), sizeof object));
}

// A fixed-size buffer for key material that is wiped when it goes out of
// scope, also when an exception unwinds through it.
template<std::size_t N>
class SecretBuffer
{
public:
    SecretBuffer() = default;
    SecretBuffer(const SecretBuffer &) = delete;
    SecretBuffer &operator=(const SecretBuffer &) = delete;
    ~SecretBuffer() { secureWipe(m_bytes); }

    [[nodiscard]] std::span<std::uint8_t, N> span() noexcept { return m_bytes; }
    [[nodiscard]] std::span<const std::uint8_t, N> span() const noexcept { return m_bytes; }
    [[nodiscard]] std::uint8_t *data() noexcept { return m_bytes.data(); }

private:
    std::array<std::uint8_t, N> m_bytes{};
};

} // namespace talvora
