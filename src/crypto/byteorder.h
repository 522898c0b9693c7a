#pragma once

// Little-endian loads and stores for the primitives. memcpy keeps them free of
// alignment and aliasing traps; compilers turn them into single moves.

#include <bit>
#include <cstdint>
#include <cstring>

namespace talvora::byteorder {

[[nodiscard]] inline std::uint32_t load32(const std::uint8_t *p) noexcept
{
    if constexpr (std::endian::native == std::endian::little) {
        std::uint32_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    } else {
        return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
    }
}

[[nodiscard]] inline std::uint64_t load64(const std::uint8_t *p) noexcept
{
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    } else {
        return std::uint64_t(load32(p)) | std::uint64_t(load32(p + 4)) << 32;
    }
}

inline void store32(std::uint8_t *p, std::uint32_t v) noexcept
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &v, sizeof v);
    } else {
        p[0] = std::uint8_t(v);
        p[1] = std::uint8_t(v >> 8);
        p[2] = std::uint8_t(v >> 16);
        p[3] = std::uint8_t(v >> 24);
    }
}

inline void store64(std::uint8_t *p, std::uint64_t v) noexcept
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &v, sizeof v);
    } else {
        store32(p, std::uint32_t(v));
        store32(p + 4, std::uint32_t(v >> 32));
    }
}

} // namespace talvora::byteorder
