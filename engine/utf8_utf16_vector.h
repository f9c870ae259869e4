// The vector loops (AVX2's 128-bit forms) between UTF-8 and UTF-16 for the characters of
// Russian text, ASCII and UTF-8's two-byte forms (U+0080..U+07FF), eight at a time.  They
// convert what they can and leave the rest to the scalar loops that call them.
#pragma once

#include <cstddef>

#include "engine/line_string.h"

namespace perekod {

// UTF-8 from `p` to UTF-16 units in the given byte order, while it is ASCII and whole two-byte
// forms; stops before the first block of 8 with anything else (or a form cut by the block's
// end and the next byte), and before the last 16 bytes.  Returns the bytes taken, which end
// at a character's end.  Writes at `out` (room for 2 n + 32) and moves it on.
std::size_t Utf8ToUtf16Vector(const byte* p, std::size_t n, bool big_endian, byte*& out);

// UTF-16 units in the given byte order from `p` to UTF-8, while they are below U+0800; stops
// before the first block of 8 with another and before the last 16 bytes.  Returns the bytes
// taken (a multiple of 16).  Writes at `out` (room for n + 16) and moves it on.
std::size_t Utf16ToUtf8Vector(const byte* p, std::size_t n, bool big_endian, byte*& out);

}  // namespace perekod
