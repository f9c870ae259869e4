// The vector loop (AVX2) of a single-byte page to UTF-8, 32 bytes at a time.  It converts
// what it can and leaves the rest to the scalar loop that calls it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/line_string.h"

namespace perekod {

// A single-byte page's bytes in UTF-8, for bytes of one or two UTF-8 bytes.
struct TwoByteUtf8Table {
    std::array<byte, 256> lead{};   // the first byte (the byte itself below 0x80)
    std::array<byte, 256> trail{};  // the second
    // Every byte: its UTF-8 bytes in the low 32 bits, their number above (0: undefined).
    std::array<std::uint64_t, 256> entries{};
    // The bytes of three UTF-8 bytes or none, as a 16 x 8 bit matrix: row = low nibble,
    // bit = high nibble - 8.  A block with one of them goes byte by byte.
    std::array<byte, 16> other_rows{};
};

// Converts bytes from `p` in blocks of 32 (a block of ASCII and two-byte characters at once,
// any other block byte by byte) up to the first undefined byte or the last whole block;
// writes at `out` (room for 3 bytes a byte plus 32) and moves it on.  Returns the bytes taken.
std::size_t SingleToUtf8Vector(const TwoByteUtf8Table& table, const byte* p, std::size_t n,
                               byte*& out);

}  // namespace perekod
