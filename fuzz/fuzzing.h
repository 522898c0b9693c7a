#pragma once

// Shared pieces of the fuzz targets: the input as bytes, and a check that
// aborts (so libFuzzer keeps the input) when a property does not hold.

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace talvora::fuzzing {

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

inline void require(bool holds, const char *what)
{
    if (!holds) {
        std::fprintf(stderr, "property broken: %s\n", what);
        std::abort();
    }
}

} // namespace talvora::fuzzing
