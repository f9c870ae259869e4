#include "byte_converters.h"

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
// Every map of the program is the identity on 0x00–0x7F, so a byte is looked up by its low
// nibble in the 16-entry row of its high nibble (8 to F), 32 bytes at a time.
__attribute__((target("avx2"))) void MapBytesAvx2(const ByteMap& map, const byte* src, byte* dst,
                                                  std::size_t n) {
    __m256i rows[8];
    for (std::size_t h = 0; h < 8; ++h) {
        const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&map[128 + 16 * h]));
        rows[h] = _mm256_broadcastsi128_si256(row);
    }
    const __m256i low_mask = _mm256_set1_epi8(0x0F);
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        if (_mm256_movemask_epi8(v) == 0) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), v);
            continue;
        }
        const __m256i lo = _mm256_and_si256(v, low_mask);
        const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(v, 4), low_mask);
        __m256i r = v;
        for (std::size_t h = 0; h < 8; ++h) {
            const __m256i hit = _mm256_cmpeq_epi8(hi, _mm256_set1_epi8(static_cast<char>(8 + h)));
            r = _mm256_blendv_epi8(r, _mm256_shuffle_epi8(rows[h], lo), hit);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), r);
    }
    MapBytesScalar(map, src + i, dst + i, n - i);
}

bool MapIsIdentityOnAscii(const ByteMap& map) {
    for (unsigned i = 0; i < 128; ++i)
        if (map[i] != i) return false;
    return true;
}
#endif

}  // namespace

void MapBytes(const ByteMap& map, const byte* src, byte* dst, std::size_t n) {
#ifdef PEREKOD_HAVE_AVX2_KERNEL
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2 && n >= 32 && MapIsIdentityOnAscii(map)) return MapBytesAvx2(map, src, dst, n);
#endif
    MapBytesScalar(map, src, dst, n);
}

void KoiToWinLine(LineString& s, std::uint8_t) { MapBytes(kKoiToWinMap, s.data(), s.data(), s.size()); }
void WinToKoiLine(LineString& s, std::uint8_t) { MapBytes(kWinToKoiMap, s.data(), s.data(), s.size()); }
void WinToDosLine(LineString& s, std::uint8_t) { MapBytes(kWinToDosMap, s.data(), s.data(), s.size()); }
void DosToWinLine(LineString& s, std::uint8_t) { MapBytes(kDosToWinMap, s.data(), s.data(), s.size()); }

}  // namespace perekod
