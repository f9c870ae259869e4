/*
 * Turns single-byte text into UTF-16 in blocks of 32 bytes with AVX2, using lookup rows prepared
 * once per page. The kernel stops before a block it cannot finish, moves `out` past what it wrote
 * and returns the bytes consumed; the rest is left to the caller.
 */
#include "engine/single_to_utf16_vector.h"

#include "engine/codepage_tables.h"
#include "engine/cpu.h"

#ifdef PEREKOD_X86_KERNELS
#include <immintrin.h>
#endif

namespace perekod {

Utf16Rows MakeUtf16Rows(const std::array<char32_t, 256>& unicode) {
    Utf16Rows rows;
    for (unsigned b = 0x80; b < 256; ++b) {
        const char32_t c = unicode[b];
        // Only characters that fit one UTF-16 unit get an entry; the kernel takes 0 in both planes
        // as no character.
        if (c == kNoChar || c > 0xFFFF || (c >= 0xD800 && c <= 0xDFFF)) continue;
        const unsigned row = (b >> 4) - 8, column = b & 15;
        rows.low[row][column] = static_cast<byte>(c & 0xFF);
        rows.high[row][column] = static_cast<byte>(c >> 8);
    }
    // Each row becomes its XOR with the row before, so XORing rows 0 to k gives back the original
    // row k. Going down from 7 keeps row - 1 unmodified until it has been used.
    for (Utf16Rows::Plane* plane : {&rows.low, &rows.high})
        for (unsigned row = 7; row > 0; --row)
            for (unsigned column = 0; column < 16; ++column)
                (*plane)[row][column] ^= (*plane)[row - 1][column];
    return rows;
}

#ifdef PEREKOD_X86_KERNELS

namespace {

__attribute__((target("avx2"))) inline __m256i Half(const byte* p) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

}  // namespace

// Needs a CPU with AVX2 and room at `out` for 64 bytes per whole block.
__attribute__((target("avx2"))) std::size_t SingleToUtf16Vector(const Utf16Rows& rows,
                                                                bool big_endian, const byte* p,
                                                                std::size_t n, byte*& out) {
    // Row k of `low` in the low half, of `high` in the high half: half a block in both halves
    // of a vector is looked up in both planes at once.
    __m256i row_pairs[8];
    for (unsigned k = 0; k < 8; ++k)
        row_pairs[k] = _mm256_inserti128_si256(
            _mm256_castsi128_si256(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows.low[k].data()))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows.high[k].data())), 1);
    const __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i step = _mm256_set1_epi8(16);

    byte* o = out;
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const auto upper = static_cast<unsigned>(_mm256_movemask_epi8(v));
        __m256i low = v, high = _mm256_setzero_si256();
        if (upper != 0) {
            // As in SingleToUtf8Vector: bytes from 0x80 as 0..127, ASCII below 0 (a zero
            // from every shuffle); the XOR of the rows at and below a byte's own is its row.
            __m256i index_a = _mm256_xor_si256(Half(p + i), flip);
            __m256i index_b = _mm256_xor_si256(Half(p + i + 16), flip);
            __m256i a = _mm256_shuffle_epi8(row_pairs[0], index_a);
            __m256i b = _mm256_shuffle_epi8(row_pairs[0], index_b);
            // Byte 0xA5 becomes 0x25: it hits column 5 of rows 0, 1 and 2, then goes negative and
            // adds zeros, leaving original row 2. The subtraction must saturate, or ASCII indexes
            // would wrap round to positive ones.
            for (unsigned k = 1; k < 8; ++k) {
                index_a = _mm256_subs_epi8(index_a, step);
                index_b = _mm256_subs_epi8(index_b, step);
                a = _mm256_xor_si256(a, _mm256_shuffle_epi8(row_pairs[k], index_a));
                b = _mm256_xor_si256(b, _mm256_shuffle_epi8(row_pairs[k], index_b));
            }
            low = _mm256_permute2x128_si256(a, b, 0x20);
            high = _mm256_permute2x128_si256(a, b, 0x31);
            const auto zero = static_cast<unsigned>(_mm256_movemask_epi8(
                _mm256_cmpeq_epi8(_mm256_or_si256(low, high), _mm256_setzero_si256())));
            // ASCII bytes are zero here too, hence the mask. Leaving before the store keeps `i`
            // and `o` at the start of this block.
            if ((zero & upper) != 0) break;
            low = _mm256_blendv_epi8(low, v, _mm256_xor_si256(v, flip));  // ASCII: itself
        }
        // `first` goes to the lower address: U+041F is 1F 04 in little-endian, 04 1F in
        // big-endian.
        const __m256i first = big_endian ? high : low, second = big_endian ? low : high;
        const __m256i units_lo = _mm256_unpacklo_epi8(first, second);  // units 0-7, 16-23
        const __m256i units_hi = _mm256_unpackhi_epi8(first, second);  // 8-15, 24-31
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o),
                            _mm256_permute2x128_si256(units_lo, units_hi, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 32),
                            _mm256_permute2x128_si256(units_lo, units_hi, 0x31));
        o += 64;
    }
    out = o;
    return i;
}

#else

// Without the kernel nothing is consumed or written, so the caller converts it all.
std::size_t SingleToUtf16Vector(const Utf16Rows&, bool, const byte*, std::size_t, byte*&) {
    return 0;
}

#endif

}  // namespace perekod
