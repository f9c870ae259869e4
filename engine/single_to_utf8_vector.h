// The vector loop (AVX2) of a single-byte page to UTF-8, 32 bytes at a time.  It converts
// what it can and leaves the rest to the scalar loop that calls it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/line_string.h"

namespace perekod {

// A single-byte page's bytes 0x80..0xFF in UTF-8 as two planes, each in 8 rows of 16 by the
// high nibble: `last` is the last UTF-8 byte (0 for a one-byte character), `first` the one
// before it (for three bytes the middle one; their common first byte is `lead3`).  Row k holds
// the plane's row k XOR row k - 1: the loop adds up (by XOR) the rows at and below a byte's
// own, one shuffle a row and no select.  An undefined byte, one of four UTF-8 bytes, or one of
// three with another first byte has `first` 0: its block is left to the scalar loop.
//
// The 64-byte loop (AVX-512) looks the bytes up in all 128 at once, so it keeps each UTF-8
// byte as is: `lead`, `second` and `third` by byte - 0x80, 0 where there is none (`lead` 0 for
// a byte of four UTF-8 bytes or none).
struct Utf8Rows {
    using Plane = std::array<std::array<byte, 16>, 8>;
    Plane first{}, last{};
    byte lead3 = 0;
    std::array<byte, 128> lead{}, second{}, third{};
};

Utf8Rows MakeUtf8Rows(const std::array<char32_t, 256>& unicode);

// Converts bytes from `p` in blocks of 32 (64 where the processor has AVX-512) up to the first
// block with a byte that Utf8Rows leaves out, or the last whole block; writes at `out` (room for 3
// bytes a byte plus 32) and moves it on.  Returns the bytes taken (a multiple of 32).
std::size_t SingleToUtf8Vector(const Utf8Rows& rows, const byte* p, std::size_t n, byte*& out);

}  // namespace perekod
