// Byte and line converters between Windows-1251, KOI8-R and code page 866.
#pragma once

#include <cstddef>

#include "engine/letter_table.h"
#include "engine/line_string.h"

namespace perekod {

inline byte KoiToWinChar(byte b) {
    return kKoiToWinMap[b];
}
inline byte WinToKoiChar(byte b) {
    return kWinToKoiMap[b];
}
inline void WinToDosChar(byte& b) {
    b = kWinToDosMap[b];
}
inline void DosToWinChar(byte& b) {
    b = kDosToWinMap[b];
}

// Maps `n` bytes of `src` into `dst` (which may be `src`): each byte is looked up once.
void MapBytes(const ByteMap& map, const byte* src, byte* dst, std::size_t n);

// Line converters: every byte of the line is converted once, in place; the length never
// changes, so the capacity plays no part.
void KoiToWinLine(LineString& s, std::uint8_t capacity);
void WinToKoiLine(LineString& s, std::uint8_t capacity);
void WinToDosLine(LineString& s, std::uint8_t capacity);
void DosToWinLine(LineString& s, std::uint8_t capacity);

}  // namespace perekod
