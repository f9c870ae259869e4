// Byte and line converters between Windows-1251, KOI8-R and code page 866.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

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

// A set of bytes from 0x80 up as a 16 x 8 bit matrix: row = low nibble, bit = high nibble - 8.
using HighByteSet = std::array<byte, 16>;

inline bool InSet(const HighByteSet& set, byte b) {
    const unsigned u = b;
    return u >= 0x80 && ((unsigned{set[u & 15u]} >> ((u >> 4) - 8u)) & 1u) != 0;
}

// What MapBytesUntil did.
struct MapRun {
    std::size_t mapped = 0;         // the bytes before the first stop (all where there is none)
    std::uint64_t counted = 0;      // how many of them lie in `count`
    std::uint64_t counted_too = 0;  // ... and in `count_too`
};

// Which rows of 16 high bytes a map moves, for the vector loops: worked out once for a map
// that is used again and again.
struct MapShape {
    int rows = -1;  // how many rows move; -1: the map moves ASCII too (the scalar loop)
    int row_of[8] = {};
};
MapShape ShapeOf(const ByteMap& map);

// Maps `src` into `dst` as MapBytes does, up to the first byte in `stops`, and counts the
// mapped bytes of two other sets, in one pass.  `dst` has room for `n` bytes (those after the
// stop may be written too).  `shape`: ShapeOf(map).
MapRun MapBytesUntil(const ByteMap& map, const MapShape& shape, const HighByteSet& stops,
                     const HighByteSet& count, const HighByteSet& count_too, const byte* src,
                     byte* dst, std::size_t n);

// Line converters: every byte of the line is converted once, in place; the length never
// changes, so the capacity plays no part.
void KoiToWinLine(LineString& s, std::uint8_t capacity);
void WinToKoiLine(LineString& s, std::uint8_t capacity);
void WinToDosLine(LineString& s, std::uint8_t capacity);
void DosToWinLine(LineString& s, std::uint8_t capacity);

}  // namespace perekod
