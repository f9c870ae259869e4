#include "engine/utf8_to_single_vector.h"

#include "engine/utf8.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define PEREKOD_HAVE_X86_KERNELS 1
#endif

namespace perekod {
namespace {

// For 8 bytes, bit k set where byte k stays: the shuffle that packs the bytes that stay.
struct Packing {
    std::array<std::array<byte, 16>, 256> shuffle{};
};

constexpr Packing MakePacking() {
    Packing c{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        unsigned n = 0;
        for (unsigned k = 0; k < 8; ++k)
            if (mask & (1u << k)) c.shuffle[mask][n++] = static_cast<byte>(k);
        for (unsigned k = n; k < 16; ++k) c.shuffle[mask][k] = 0x80;
    }
    return c;
}

constexpr Packing kPacking = MakePacking();

}  // namespace

TwoByteLookup MakeTwoByteLookup(const std::int16_t* byte_of) {
    TwoByteLookup lookup;
    const unsigned bases[3] = {0x80, 0x400, 0x440};  // C2, D0, D1
    for (unsigned lead = 0; lead < 3; ++lead)
        for (unsigned row = 0; row < 4; ++row)
            for (unsigned lo = 0; lo < 16; ++lo) {
                const int b = byte_of[bases[lead] + 16 * row + lo];
                lookup.rows[4 * lead + row][lo] = static_cast<byte>(b < 0 ? 0 : b);
            }
    return lookup;
}

#ifdef PEREKOD_HAVE_X86_KERNELS

__attribute__((target("avx2,bmi,popcnt"))) std::size_t Utf8ToSingleVector32(
    const TwoByteLookup& lookup, const ReverseTable& reverse, const byte* p, std::size_t n,
    byte*& out) {
    __m256i rows[12];
    for (unsigned k = 0; k < 12; ++k)
        rows[k] = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(lookup.rows[k].data())));
    const __m256i c2 = _mm256_set1_epi8(static_cast<char>(0xC2));
    const __m256i d0 = _mm256_set1_epi8(static_cast<char>(0xD0));
    const __m256i d1 = _mm256_set1_epi8(static_cast<char>(0xD1));
    const __m256i span = _mm256_set1_epi8(0x1D);  // C2..DF
    const __m256i top2 = _mm256_set1_epi8(static_cast<char>(0xC0));
    const __m256i cont_bits = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i low = _mm256_set1_epi8(0x0F);
    const __m256i three = _mm256_set1_epi8(3);
    const __m256i zero = _mm256_setzero_si256();
    byte* o = out;
    std::size_t i = 0;
    while (i + 32 <= n) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const auto high = static_cast<unsigned>(_mm256_movemask_epi8(v));
        if (high == 0) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), v);
            o += 32;
            i += 32;
            continue;
        }
        // prev[j] = v[j - 1], 0 before the first byte.
        const __m256i prev = _mm256_alignr_epi8(v, _mm256_permute2x128_si256(v, v, 0x08), 15);
        const __m256i from_c2 = _mm256_sub_epi8(v, c2);
        const auto leads = static_cast<unsigned>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(from_c2, span), from_c2)));
        const auto conts = static_cast<unsigned>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(v, top2), cont_bits)));
        const __m256i is_c2 = _mm256_cmpeq_epi8(prev, c2);
        const __m256i is_d0 = _mm256_cmpeq_epi8(prev, d0);
        const __m256i is_d1 = _mm256_cmpeq_epi8(prev, d1);
        const auto known = static_cast<unsigned>(
            _mm256_movemask_epi8(_mm256_or_si256(is_c2, _mm256_or_si256(is_d0, is_d1))));
        const unsigned ascii = ~high;
        // Every byte ASCII, a lead or a continuation; each lead followed by one continuation,
        // each continuation after a lead the table holds; the block cut after a character.
        unsigned bad = ~(ascii | leads | conts) | (conts ^ (leads << 1)) | (conts & ~known);
        if (leads & 0x80000000u) bad |= 0x80000000u;
        unsigned size = 32;
        if (bad != 0) {
            size = static_cast<unsigned>(__builtin_ctz(bad));
            if (size > 0 && ((leads >> (size - 1)) & 1)) --size;
        }
        if (size > 0) {
            // The row of each continuation: 4 x the lead (C2 0, D0 1, D1 2) + its bits 4-5.
            const __m256i lead_row = _mm256_or_si256(_mm256_and_si256(is_d0, _mm256_set1_epi8(4)),
                                                     _mm256_and_si256(is_d1, _mm256_set1_epi8(8)));
            const __m256i row =
                _mm256_add_epi8(lead_row, _mm256_and_si256(_mm256_srli_epi16(v, 4), three));
            const __m256i lo = _mm256_and_si256(v, low);
            // Each continuation takes its byte from its row.  Russian letters need the rows of
            // D0 and the first two of D1; the others are looked at only where they occur.
            const auto rare = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_or_si256(
                                  is_c2, _mm256_cmpgt_epi8(row, _mm256_set1_epi8(9))))) &
                              conts;
            __m256i mapped = zero;
            for (unsigned k = 4; k < 10; ++k)
                mapped = _mm256_blendv_epi8(
                    mapped, _mm256_shuffle_epi8(rows[k], lo),
                    _mm256_cmpeq_epi8(row, _mm256_set1_epi8(static_cast<char>(k))));
            if (rare != 0) {
                for (unsigned k : {0u, 1u, 2u, 3u, 10u, 11u})
                    mapped = _mm256_blendv_epi8(
                        mapped, _mm256_shuffle_epi8(rows[k], lo),
                        _mm256_cmpeq_epi8(row, _mm256_set1_epi8(static_cast<char>(k))));
            }
            const unsigned in_block = size == 32 ? ~0u : (1u << size) - 1;
            const auto missing =
                static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(mapped, zero))) &
                conts & in_block;
            if (missing != 0) {
                // A character without a byte: take what comes before it, the scalar loop decides.
                size = static_cast<unsigned>(__builtin_ctz(missing)) - 1;  // at its lead
            }
            const __m256i bytes = _mm256_blendv_epi8(
                mapped, v, _mm256_cmpgt_epi8(zero, _mm256_xor_si256(v, cont_bits)));
            const unsigned keep = (ascii | conts) & (size == 32 ? ~0u : (1u << size) - 1);
            const __m128i halves[2] = {_mm256_castsi256_si128(bytes),
                                       _mm256_extracti128_si256(bytes, 1)};
            for (unsigned g = 0; g < 4; ++g) {
                const unsigned mask = (keep >> (8 * g)) & 0xFF;
                __m128i shuffle = _mm_loadu_si128(
                    reinterpret_cast<const __m128i*>(kPacking.shuffle[mask].data()));
                if (g & 1) shuffle = _mm_add_epi8(shuffle, _mm_set1_epi8(8));
                _mm_storel_epi64(reinterpret_cast<__m128i*>(o),
                                 _mm_shuffle_epi8(halves[g / 2], shuffle));
                o += __builtin_popcount(mask);
            }
        }
        i += size;
        if (size == 32) continue;
        // One character the block could not take (a longer sequence, say), then on.
        const Sequence seq = DecodeUtf8(p + i, n - i);
        const int b = seq.status == SequenceStatus::Ok ? reverse.ByteOf(seq.code_point) : -1;
        if (b < 0) break;
        *o++ = static_cast<byte>(b);
        i += seq.length;
    }
    out = o;
    return i;
}

#else

std::size_t Utf8ToSingleVector32(const TwoByteLookup&, const ReverseTable&, const byte*,
                                 std::size_t, byte*&) {
    return 0;
}

#endif

}  // namespace perekod
