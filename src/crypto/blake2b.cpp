#include "blake2b.h"

#include "byteorder.h"

#include <array>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace talvora {

namespace {

constexpr std::size_t BlockSize = 128;

constexpr std::array<std::uint64_t, 8> IV = {
        0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL, 0x3c6ef372fe94f82bULL, 0xa54ff53a5f1d36f1ULL,
        0x510e527fade682d1ULL, 0x9b05688c2b3e6c1fULL, 0x1f83d9abfb41bd6bULL, 0x5be0cd19137e2179ULL,
};

constexpr std::uint8_t Sigma[12][16] = {
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
        {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
        {11, 8, 12, 0, 5, 2, 15, 13, 10, 14, 3, 6, 7, 1, 9, 4},
        {7, 9, 3, 1, 13, 12, 11, 14, 2, 6, 5, 10, 4, 0, 15, 8},
        {9, 0, 5, 7, 2, 4, 10, 15, 14, 1, 11, 12, 6, 8, 3, 13},
        {2, 12, 6, 10, 0, 11, 8, 3, 4, 13, 7, 5, 15, 14, 1, 9},
        {12, 5, 1, 15, 14, 13, 4, 10, 0, 7, 6, 3, 9, 2, 8, 11},
        {13, 11, 7, 14, 12, 1, 3, 9, 5, 0, 15, 4, 8, 6, 2, 10},
        {6, 15, 14, 9, 11, 3, 0, 8, 12, 2, 13, 7, 1, 4, 10, 5},
        {10, 2, 8, 4, 7, 6, 1, 5, 15, 11, 9, 14, 3, 12, 13, 0},
        // Rounds 10 and 11 reuse rows 0 and 1.
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
        {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
};

// One compression of a full 128-byte block. `counter` is the number of message
// bytes hashed up to and including this block; `last` sets the final flag.
void compress(std::uint64_t h[8], const std::uint8_t *block, std::uint64_t counter, bool last) noexcept
{
    std::uint64_t m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = byteorder::load64(block + 8 * i);

    std::uint64_t v0 = h[0], v1 = h[1], v2 = h[2], v3 = h[3];
    std::uint64_t v4 = h[4], v5 = h[5], v6 = h[6], v7 = h[7];
    std::uint64_t v8 = IV[0], v9 = IV[1], v10 = IV[2], v11 = IV[3];
    std::uint64_t v12 = IV[4] ^ counter, v13 = IV[5], v14 = last ? ~IV[6] : IV[6], v15 = IV[7];

    // Rotation distances are constants so each G compiles to plain rotates.
    auto g = [](std::uint64_t &a, std::uint64_t &b, std::uint64_t &c, std::uint64_t &d, std::uint64_t x,
                std::uint64_t y) {
        a = a + b + x;
        d = std::rotr(d ^ a, 32);
        c = c + d;
        b = std::rotr(b ^ c, 24);
        a = a + b + y;
        d = std::rotr(d ^ a, 16);
        c = c + d;
        b = std::rotr(b ^ c, 63);
    };

    for (const auto &s : Sigma) {
        g(v0, v4, v8, v12, m[s[0]], m[s[1]]);
        g(v1, v5, v9, v13, m[s[2]], m[s[3]]);
        g(v2, v6, v10, v14, m[s[4]], m[s[5]]);
        g(v3, v7, v11, v15, m[s[6]], m[s[7]]);
        g(v0, v5, v10, v15, m[s[8]], m[s[9]]);
        g(v1, v6, v11, v12, m[s[10]], m[s[11]]);
        g(v2, v7, v8, v13, m[s[12]], m[s[13]]);
        g(v3, v4, v9, v14, m[s[14]], m[s[15]]);
    }

    h[0] ^= v0 ^ v8;
    h[1] ^= v1 ^ v9;
    h[2] ^= v2 ^ v10;
    h[3] ^= v3 ^ v11;
    h[4] ^= v4 ^ v12;
    h[5] ^= v5 ^ v13;
    h[6] ^= v6 ^ v14;
    h[7] ^= v7 ^ v15;
}

} // namespace

void blake2b(std::span<std::uint8_t> digest, std::span<const std::uint8_t> message)
{
    const std::size_t outLength = digest.size();
    if (outLength == 0 || outLength > Blake2bMaxDigestSize)
        throw std::invalid_argument("BLAKE2b digest length must be 1 to 64 bytes");

    std::uint64_t h[8];
    for (int i = 0; i < 8; ++i)
        h[i] = IV[i];
    // Parameter block: digest length, no key, fanout 1, depth 1.
    h[0] ^= 0x01010000ULL ^ std::uint64_t(outLength);

    const std::uint8_t *data = message.data();
    std::size_t remaining = message.size();
    std::uint64_t counter = 0;

    // Every full block but the last is compressed straight from the input.
    while (remaining > BlockSize) {
        counter += BlockSize;
        compress(h, data, counter, false);
        data += BlockSize;
        remaining -= BlockSize;
    }

    std::uint8_t last[BlockSize] = {};
    if (remaining > 0)
        std::memcpy(last, data, remaining);
    counter += remaining;
    compress(h, last, counter, true);

    std::uint8_t out[Blake2bMaxDigestSize];
    for (int i = 0; i < 8; ++i)
        byteorder::store64(out + 8 * i, h[i]);
    std::memcpy(digest.data(), out, outLength);
}

} // namespace talvora
