// Vector loops (AVX2) for the busiest pairs: a single-byte page to UTF-8, 32 bytes at a
// time.  Each converts what it can and leaves the rest to the scalar loop that calls it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/line_string.h"
#include "engine/reverse_table.h"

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

// Whether the vector loops run on this machine.
bool HaveVectorLoops();

// Converts bytes from `p` in blocks of 32 (a block of ASCII and two-byte characters at once,
// any other block byte by byte) up to the first undefined byte or the last whole block;
// writes at `out` (room for 3 bytes a byte plus 32) and moves it on.  Returns the bytes taken.
std::size_t SingleToUtf8Vector(const TwoByteUtf8Table& table, const byte* p, std::size_t n,
                               byte*& out);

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

// UTF-8 to a single-byte page, 16 bytes at a time while they are ASCII and two-byte
// sequences: `byte_of` maps U+0000..U+07FF to the page's byte, -1 where it has none.  Stops
// at the first block with anything else (a longer or broken sequence, a character without a
// byte), always at a character boundary; writes at `out` (room for n + 16) and moves it on.
std::size_t Utf8ToSingleVector(const std::int16_t* byte_of, const byte* p, std::size_t n,
                               byte*& out);

}  // namespace perekod
