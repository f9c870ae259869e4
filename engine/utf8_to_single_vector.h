// The vector loop (AVX2) of UTF-8 to a single-byte page, 32 bytes at a time.  It converts
// what it can and leaves the rest to the scalar loop that calls it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/line_string.h"
#include "engine/reverse_table.h"

namespace perekod {

// The bytes of a single-byte page for the two-byte UTF-8 sequences led by C2 (U+0080..U+00BF),
// D0 (U+0400..U+043F) and D1 (U+0440..U+047F): 16 bytes a table, by the bits 4-5 and the low
// nibble of the second byte; 0 where the page has none.
struct TwoByteLookup {
    std::array<std::array<byte, 16>, 12> rows{};
};
TwoByteLookup MakeTwoByteLookup(const std::int16_t* byte_of);

// UTF-8 to a single-byte page, 32 bytes at a time while they are ASCII and sequences that
// `lookup` holds, with a byte in the page; stops before the first other character (at a
// character boundary); a character between blocks that `lookup` lacks goes by `reverse`, one
// at a time.  Writes at `out` (room for n + 32) and moves it on.
std::size_t Utf8ToSingleVector32(const TwoByteLookup& lookup, const ReverseTable& reverse,
                                 const byte* p, std::size_t n, byte*& out);

}  // namespace perekod
