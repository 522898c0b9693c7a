#include "platformcrypto.h"

#include <sodium.h>

#include <atomic>

namespace talvora {

namespace {

std::atomic<std::uint64_t> s_randomDraws{0};

void ensureSodium()
{
    // sodium_init is idempotent and thread-safe; the static runs it once.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("No se pudo iniciar la biblioteca criptográfica del sistema.");
}

} // namespace

KeyAgreementError::KeyAgreementError()
    : std::runtime_error("La clave pública del repositorio fue rechazada en el acuerdo de claves X25519.")
{ }

namespace x25519 {

static_assert(KeySize == crypto_scalarmult_curve25519_BYTES);
static_assert(KeySize == crypto_scalarmult_curve25519_SCALARBYTES);

void generateKeyPair(std::span<std::uint8_t, KeySize> secretKey, std::span<std::uint8_t, KeySize> publicKey)
{
    ensureSodium();
    s_randomDraws.fetch_add(1, std::memory_order_relaxed);
    randombytes_buf(secretKey.data(), secretKey.size());
    if (crypto_scalarmult_curve25519_base(publicKey.data(), secretKey.data()) != 0) {
        sodium_memzero(secretKey.data(), secretKey.size());
        throw KeyAgreementError();
    }
}

void sharedSecret(std::span<std::uint8_t, KeySize> out, std::span<const std::uint8_t, KeySize> secretKey,
                  std::span<const std::uint8_t, KeySize> publicKey)
{
    ensureSodium();
    if (crypto_scalarmult_curve25519(out.data(), secretKey.data(), publicKey.data()) != 0) {
        sodium_memzero(out.data(), out.size());
        throw KeyAgreementError();
    }
}

std::uint64_t randomDrawCount() noexcept
{
    return s_randomDraws.load(std::memory_order_relaxed);
}

} // namespace x25519

void secureWipe(std::span<std::uint8_t> bytes) noexcept
{
    sodium_memzero(bytes.data(), bytes.size());
}

} // namespace talvora
