// UTF-8 and UTF-16 one character at a time, by the rules of the Unicode standard (chapter 3):
// no overlong forms, no surrogates, nothing above U+10FFFF.  A bad sequence is reported with
// its maximal subpart, so that a replacement stands for exactly the bytes the standard says.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/line_string.h"

namespace perekod {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;
inline constexpr char32_t kByteOrderMark = 0xFEFF;

enum class SequenceStatus : std::uint8_t {
    Ok,          // `length` bytes make the character `code_point`
    Invalid,     // the first `length` bytes are a broken sequence (or a lone surrogate)
    Incomplete,  // all `length` bytes that are there begin a character, but it is cut short
};

struct Sequence {
    SequenceStatus status;
    std::uint8_t length;
    char32_t code_point;
};

// Decodes the character at `p` (n >= 1 bytes available).
Sequence DecodeUtf8(const byte* p, std::size_t n);

// Decodes the UTF-16 character at `p` (n >= 1 bytes available), little- or big-endian.
Sequence DecodeUtf16(const byte* p, std::size_t n, bool big_endian);

// Writes `c` (a valid scalar value) as 1 to 4 bytes; returns how many.
inline std::size_t EncodeUtf8(char32_t c, byte* out) {
    if (c < 0x80) {
        out[0] = static_cast<byte>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<byte>(0xC0 | (c >> 6));
        out[1] = static_cast<byte>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<byte>(0xE0 | (c >> 12));
        out[1] = static_cast<byte>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<byte>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<byte>(0xF0 | (c >> 18));
    out[1] = static_cast<byte>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<byte>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<byte>(0x80 | (c & 0x3F));
    return 4;
}

// Writes `c` (a valid scalar value) as one or two UTF-16 units; returns the bytes written.
inline std::size_t EncodeUtf16(char32_t c, byte* out, bool big_endian) {
    const auto unit = [&](std::uint32_t u, byte* at) {
        at[big_endian ? 0 : 1] = static_cast<byte>(u >> 8);
        at[big_endian ? 1 : 0] = static_cast<byte>(u & 0xFF);
    };
    if (c < 0x10000) {
        unit(c, out);
        return 2;
    }
    const std::uint32_t v = c - 0x10000;
    unit(0xD800 | (v >> 10), out);
    unit(0xDC00 | (v & 0x3FF), out + 2);
    return 4;
}

// The length of the run of ASCII bytes (below 0x80) at the start of `p`.
std::size_t AsciiPrefixLength(const byte* p, std::size_t n);

}  // namespace perekod
