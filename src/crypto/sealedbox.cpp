#include "sealedbox.h"

#include "blake2b.h"
#include "platformcrypto.h"
#include "salsa20.h"
#include "secretbox.h"

#include <algorithm>
#include <array>

namespace talvora {

namespace {

const char *describe(SealedBoxError::Code code)
{
    // The one case so far; a new one gets its own text here.
    switch (code) {
    case SealedBoxError::Code::invalidPublicKey: break;
    }
    return "La clave pública del repositorio no es válida.";
}

} // namespace

SealedBoxError::SealedBoxError(Code code) : std::runtime_error(describe(code)), m_code(code)
{ }

std::vector<std::uint8_t> SealedBox::seal(std::span<const std::uint8_t> message,
                                          std::span<const std::uint8_t> publicKey)
{
    // Checked before any randomness is drawn.
    if (publicKey.size() != PublicKeySize)
        throw SealedBoxError(SealedBoxError::Code::invalidPublicKey);
    const auto pk = publicKey.first<PublicKeySize>();

    std::vector<std::uint8_t> box(Overhead + message.size());
    const auto epk = std::span(box).first<x25519::KeySize>();

    SecretBuffer<32> boxKey;
    {
        SecretBuffer<x25519::KeySize> esk;
        x25519::generateKeyPair(esk.span(), epk);
        SecretBuffer<x25519::KeySize> shared;
        x25519::sharedSecret(shared.span(), esk.span(), pk);
        // crypto_box_beforenm: HSalsa20 of the shared secret with a zero input.
        constexpr std::array<std::uint8_t, 16> zero{};
        hsalsa20(boxKey.span(), shared.span(), zero);
    }

    std::array<std::uint8_t, 64> keys;
    std::copy(epk.begin(), epk.end(), keys.begin());
    std::copy(pk.begin(), pk.end(), keys.begin() + 32);
    std::array<std::uint8_t, SecretboxNonceSize> nonce;
    blake2b(nonce, keys);

    const auto tag = std::span(box).subspan<32, SecretboxTagSize>();
    const auto body = std::span(box).subspan(Overhead);
    std::copy(message.begin(), message.end(), body.begin());
    secretboxSealInPlace(tag, body, boxKey.span(), nonce);
    return box;
}

} // namespace talvora
