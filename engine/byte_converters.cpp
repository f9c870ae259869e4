#include "engine/byte_converters.h"
#include "engine/cpu.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PEREKOD_HAVE_AVX2_KERNEL 1
#endif

namespace perekod {
namespace {

void MapBytesScalar(const ByteMap& map, const byte* src, byte* dst, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) dst[i] = map[src[i]];
}

#ifdef PEREKOD_HAVE_AVX2_KERNEL
// Every map of the program is the identity on 0x00–0x7F and moves its letters within a few
// rows of 16 bytes (a high nibble of 8 to F): a byte is looked up by its low nibble in the row
// of its high nibble, 32 bytes at a time, and only the rows that move anything are visited.
template <std::size_t kRows>
__attribute__((target("avx2"))) void MapBytesAvx2(const ByteMap& map, const int* row_of,
                                                  const byte* src, byte* dst, std::size_t n) {
    __m256i rows[kRows];
    __m256i nibbles[kRows];
    for (std::size_t k = 0; k < kRows; ++k) {
        const auto* row =
            reinterpret_cast<const __m128i*>(&map[static_cast<std::size_t>(16 * row_of[k])]);
        rows[k] = _mm256_broadcastsi128_si256(_mm_loadu_si128(row));
        nibbles[k] = _mm256_set1_epi8(static_cast<char>(row_of[k]));
    }
    const __m256i low_mask = _mm256_set1_epi8(0x0F);
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i lo = _mm256_and_si256(v, low_mask);
        const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(v, 4), low_mask);
        __m256i r = v;
        for (std::size_t k = 0; k < kRows; ++k) {
            const __m256i hit = _mm256_cmpeq_epi8(hi, nibbles[k]);
            r = _mm256_blendv_epi8(r, _mm256_shuffle_epi8(rows[k], lo), hit);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), r);
    }
    MapBytesScalar(map, src + i, dst + i, n - i);
}

using Kernel = void (*)(const ByteMap&, const int*, const byte*, byte*, std::size_t);
constexpr Kernel kKernels[9] = {nullptr,         MapBytesAvx2<1>, MapBytesAvx2<2>,
                                MapBytesAvx2<3>, MapBytesAvx2<4>, MapBytesAvx2<5>,
                                MapBytesAvx2<6>, MapBytesAvx2<7>, MapBytesAvx2<8>};

// The high nibbles whose rows differ from the identity, or -1 when the map moves a byte
// below 0x80 (the vector kernel does not serve such a map).
int MovingRows(const ByteMap& map, int* row_of) {
    for (unsigned i = 0; i < 128; ++i)
        if (map[i] != i) return -1;
    int rows = 0;
    for (int h = 8; h < 16; ++h) {
        for (unsigned lo = 0; lo < 16; ++lo) {
            const unsigned b = static_cast<unsigned>(h) * 16 + lo;
            if (map[b] != b) {
                row_of[rows++] = h;
                break;
            }
        }
    }
    return rows;
}
#endif

}  // namespace

void MapBytes(const ByteMap& map, const byte* src, byte* dst, std::size_t n) {
#ifdef PEREKOD_HAVE_AVX2_KERNEL
    if (HasAvx2() && n >= 64) {
        int row_of[8];
        const int rows = MovingRows(map, row_of);
        if (rows == 0) {
            if (src != dst) std::memmove(dst, src, n);
            return;
        }
        if (rows > 0) return kKernels[rows](map, row_of, src, dst, n);
    }
#endif
    MapBytesScalar(map, src, dst, n);
}

void KoiToWinLine(LineString& s, std::uint8_t) {
    MapBytes(kKoiToWinMap, s.data(), s.data(), s.size());
}
void WinToKoiLine(LineString& s, std::uint8_t) {
    MapBytes(kWinToKoiMap, s.data(), s.data(), s.size());
}
void WinToDosLine(LineString& s, std::uint8_t) {
    MapBytes(kWinToDosMap, s.data(), s.data(), s.size());
}
void DosToWinLine(LineString& s, std::uint8_t) {
    MapBytes(kDosToWinMap, s.data(), s.data(), s.size());
}

}  // namespace perekod
