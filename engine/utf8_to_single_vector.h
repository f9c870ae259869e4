// The vector loops of UTF-8 to a single-byte page, 64 bytes at a time with AVX-512 (VBMI2),
// else 32 with AVX2.  They convert what they can and leave the rest to the scalar loop that
// calls them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/line_string.h"
#include "engine/reverse_table.h"

namespace perekod {

// The bytes of a single-byte page for the characters of Russian text, as vpshufb rows of 16
// (0 where the page has none).
struct Utf8ToSingleLookup {
    // By index: 0x00..0x3F U+0400..U+043F (after D0), 0x40..0x5F U+2010..U+202F (the dashes,
    // quotes, bullet and ellipsis: E2 80 90..AF), 0x60..0x7F U+0440..U+045F (after D1).
    std::array<std::array<byte, 16>, 8> main{};
    // U+0080..U+00BF (after C2: no-break space, guillemets, degree, ...).
    std::array<std::array<byte, 16>, 4> latin{};
};
Utf8ToSingleLookup MakeUtf8ToSingleLookup(const ReverseTable& reverse);

// UTF-8 to a single-byte page, in blocks of 64 where the processor has AVX-512 and of 32 after
// them (and else), while the text is ASCII and characters that `lookup` holds with a byte in
// the page.  Stops at the first other character (at its
// first byte), at a character cut by the end of the input, and before the last 32 bytes;
// returns how many bytes it took.  Writes at `out` (room for n + 32) and moves it on.
std::size_t Utf8ToSingleVector(const Utf8ToSingleLookup& lookup, const byte* p, std::size_t n,
                               byte*& out);

}  // namespace perekod
