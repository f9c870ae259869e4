// The vector loop (AVX2) of a single-byte page to UTF-16, 32 bytes at a time.  It converts
// what it can and leaves the rest to the scalar loop that calls it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/line_string.h"

namespace perekod {

// A single-byte page's bytes 0x80..0xFF as UTF-16 code units, their low and high bytes as two
// planes in 8 rows of 16 by the high nibble, each row the XOR of its own and the one below (as
// in Utf8Rows).  An undefined byte, or one outside the BMP, is 0 in both: its block is left to
// the scalar loop.
struct Utf16Rows {
    using Plane = std::array<std::array<byte, 16>, 8>;
    Plane low{}, high{};
};

Utf16Rows MakeUtf16Rows(const std::array<char32_t, 256>& unicode);

// Converts bytes from `p` in blocks of 32 up to the first block with a byte that Utf16Rows
// leaves out, or the last whole block; writes 2 bytes a byte at `out` (little- or big-endian)
// and moves it on.  Returns the bytes taken (a multiple of 32).
std::size_t SingleToUtf16Vector(const Utf16Rows& rows, bool big_endian, const byte* p,
                                std::size_t n, byte*& out);

}  // namespace perekod
