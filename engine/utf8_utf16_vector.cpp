#include "engine/utf8_utf16_vector.h"

#include <array>
#include <cstdint>

#include "engine/cpu.h"

#ifdef PEREKOD_X86_KERNELS
#include <immintrin.h>
#endif

namespace perekod {

#ifdef PEREKOD_X86_KERNELS

namespace {

using Shuffle = std::array<byte, 16>;
constexpr byte kZero = 0x80;  // a vpshufb index that gives 0

// By a mask of which of 8 units are kept, the vpshufb that moves them together, each unit's two
// bytes swapped where `swap`: the units at the characters' starts of a block of UTF-8.
constexpr std::array<Shuffle, 256> MakeUnitGathers(bool swap) {
    std::array<Shuffle, 256> table{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        Shuffle& s = table[mask];
        s.fill(kZero);
        unsigned k = 0;
        for (unsigned j = 0; j < 8; ++j) {
            if ((mask >> j & 1u) == 0) continue;
            s[2 * k] = static_cast<byte>(2 * j + (swap ? 1 : 0));
            s[2 * k + 1] = static_cast<byte>(2 * j + (swap ? 0 : 1));
            ++k;
        }
    }
    return table;
}
constexpr std::array<Shuffle, 256> kUnitGathers = MakeUnitGathers(false);
constexpr std::array<Shuffle, 256> kSwappedUnitGathers = MakeUnitGathers(true);

// By a mask of which of 8 units take two bytes in UTF-8, the vpshufb that writes each unit's
// first byte and, where it takes two, its second, one after the other.
constexpr std::array<Shuffle, 256> MakeFormGathers() {
    std::array<Shuffle, 256> table{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        Shuffle& s = table[mask];
        s.fill(kZero);
        unsigned k = 0;
        for (unsigned j = 0; j < 8; ++j) {
            s[k++] = static_cast<byte>(2 * j);
            if ((mask >> j & 1u) != 0) s[k++] = static_cast<byte>(2 * j + 1);
        }
    }
    return table;
}
constexpr std::array<Shuffle, 256> kFormGathers = MakeFormGathers();

__attribute__((target("avx2"))) inline __m128i Load(const byte* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
__attribute__((target("avx2"))) inline void Store(byte* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
__attribute__((target("avx2"))) inline __m128i SwapUnits(__m128i v) {
    return _mm_shuffle_epi8(v, _mm_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14));
}

}  // namespace

__attribute__((target("avx2,popcnt"))) std::size_t Utf8ToUtf16Vector(const byte* p, std::size_t n,
                                                                     bool big_endian, byte*& out) {
    const std::array<Shuffle, 256>& gathers = big_endian ? kSwappedUnitGathers : kUnitGathers;
    byte* o = out;
    std::size_t i = 0;
    while (i + 16 <= n) {
        const __m128i v = Load(p + i);
        const auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
        if (high == 0) {  // sixteen ASCII bytes
            __m128i a = _mm_cvtepu8_epi16(v), b = _mm_cvtepu8_epi16(_mm_srli_si128(v, 8));
            if (big_endian) a = SwapUnits(a), b = SwapUnits(b);
            Store(o, a);
            Store(o + 16, b);
            o += 32;
            i += 16;
            continue;
        }
        // Bytes 0..7 and the one after, which may end a form that starts at 7: no lead of
        // three bytes or more (E0..FF), no overlong C0 or C1, and each continuation after a
        // lead of two.
        const auto mask_of = [&](int keep, int equal) {
            return static_cast<unsigned>(_mm_movemask_epi8(
                       _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(static_cast<char>(keep))),
                                      _mm_set1_epi8(static_cast<char>(equal))))) &
                   0x1FFu;
        };
        const unsigned continuations = mask_of(0xC0, 0x80);
        const unsigned leads = mask_of(0xE0, 0xC0) & 0xFFu;
        const unsigned longer = mask_of(0xE0, 0xE0) & 0xFFu;
        const unsigned overlong = mask_of(0xFE, 0xC0) & 0xFFu;
        if ((longer | overlong) != 0 || continuations != leads << 1) break;
        // Each byte's unit as though a character started there: ASCII itself, a lead with the
        // byte after it; the continuations' are left out.
        const __m128i first = _mm_cvtepu8_epi16(v);
        const __m128i second = _mm_cvtepu8_epi16(_mm_srli_si128(v, 1));
        const __m128i two =
            _mm_or_si128(_mm_slli_epi16(_mm_and_si128(first, _mm_set1_epi16(0x1F)), 6),
                         _mm_and_si128(second, _mm_set1_epi16(0x3F)));
        const __m128i units =
            _mm_blendv_epi8(first, two, _mm_cmpgt_epi16(first, _mm_set1_epi16(0x7F)));
        const unsigned starts = ~continuations & 0xFFu;
        Store(o, _mm_shuffle_epi8(units, Load(gathers[starts].data())));
        o += 2 * static_cast<unsigned>(__builtin_popcount(starts));
        i += 8 + (leads >> 7);  // with the continuation of a form that starts at 7
    }
    out = o;
    return i;
}

__attribute__((target("avx2,popcnt"))) std::size_t Utf16ToUtf8Vector(const byte* p, std::size_t n,
                                                                     bool big_endian, byte*& out) {
    byte* o = out;
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m128i v = Load(p + i);
        if (big_endian) v = SwapUnits(v);
        if (!_mm_testz_si128(v, _mm_set1_epi16(static_cast<short>(0xF800)))) break;
        if (_mm_testz_si128(v, _mm_set1_epi16(static_cast<short>(0xFF80)))) {  // eight ASCII
            _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(v, v));
            o += 8;
            continue;
        }
        // Each unit's two-byte form (110xxxxx 10xxxxxx) where it is 0x80 or more, else itself
        // and a byte that the gather leaves out.
        const __m128i two = _mm_cmpgt_epi16(v, _mm_set1_epi16(0x7F));
        const __m128i lead =
            _mm_blendv_epi8(v, _mm_or_si128(_mm_srli_epi16(v, 6), _mm_set1_epi16(0xC0)), two);
        const __m128i rest =
            _mm_or_si128(_mm_and_si128(v, _mm_set1_epi16(0x3F)), _mm_set1_epi16(0x80));
        const __m128i forms = _mm_or_si128(lead, _mm_slli_epi16(rest, 8));
        const auto mask =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(two, _mm_setzero_si128())));
        Store(o, _mm_shuffle_epi8(forms, Load(kFormGathers[mask].data())));
        o += 8 + static_cast<unsigned>(__builtin_popcount(mask));
    }
    out = o;
    return i;
}

#else

std::size_t Utf8ToUtf16Vector(const byte*, std::size_t, bool, byte*&) {
    return 0;
}
std::size_t Utf16ToUtf8Vector(const byte*, std::size_t, bool, byte*&) {
    return 0;
}

#endif

}  // namespace perekod
