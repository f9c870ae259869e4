#include "engine/single_to_utf8_vector.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define PEREKOD_HAVE_X86_KERNELS 1
#endif

namespace perekod {
namespace {

// For 8 bytes, bit k set where byte k is ASCII: the shuffle that takes the lead of every byte
// and the trail of every other from the interleaved pairs l0 t0 l1 t1 ..., and its length.
struct Compaction {
    std::array<std::array<byte, 16>, 256> shuffle{};
    std::array<std::uint8_t, 256> length{};
};

constexpr Compaction MakeCompaction() {
    Compaction c{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        unsigned n = 0;
        for (unsigned k = 0; k < 8; ++k) {
            c.shuffle[mask][n++] = static_cast<byte>(2 * k);
            if ((mask & (1u << k)) == 0) c.shuffle[mask][n++] = static_cast<byte>(2 * k + 1);
        }
        c.length[mask] = static_cast<std::uint8_t>(n);
        for (unsigned k = n; k < 16; ++k) c.shuffle[mask][k] = 0x80;
    }
    return c;
}

constexpr Compaction kCompaction = MakeCompaction();

}  // namespace

#ifdef PEREKOD_HAVE_X86_KERNELS

__attribute__((target("avx2"))) std::size_t SingleToUtf8Vector(const TwoByteUtf8Table& table,
                                                               const byte* p, std::size_t n,
                                                               byte*& out) {
    __m256i lead_rows[8], trail_rows[8], row_ids[8];
    for (unsigned k = 0; k < 8; ++k) {
        lead_rows[k] = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(table.lead.data() + 16 * (8 + k))));
        trail_rows[k] = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(table.trail.data() + 16 * (8 + k))));
        row_ids[k] = _mm256_set1_epi8(static_cast<char>(8 + k));
    }
    alignas(16) const byte bits[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 4, 8, 16, 32, 64, 128};
    const __m256i other_table = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(table.other_rows.data())));
    const __m256i bit_table =
        _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(bits)));
    const __m256i low = _mm256_set1_epi8(0x0F);

    byte* o = out;
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const auto high_bits = static_cast<unsigned>(_mm256_movemask_epi8(v));
        if (high_bits == 0) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), v);
            o += 32;
            continue;
        }
        const __m256i lo = _mm256_and_si256(v, low);
        const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(v, 4), low);
        const __m256i other = _mm256_and_si256(_mm256_shuffle_epi8(other_table, lo),
                                               _mm256_shuffle_epi8(bit_table, hi));
        // Groups of 8 before the first `other` byte go as vectors, its group byte by byte.
        const unsigned others = ~static_cast<unsigned>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(other, _mm256_setzero_si256())));
        const unsigned vector_groups =
            others == 0 ? 4 : static_cast<unsigned>(__builtin_ctz(others)) / 8;
        __m256i lead = v, trail = _mm256_setzero_si256();
        for (unsigned k = 0; k < 8; ++k) {
            const __m256i hit = _mm256_cmpeq_epi8(hi, row_ids[k]);
            lead = _mm256_blendv_epi8(lead, _mm256_shuffle_epi8(lead_rows[k], lo), hit);
            trail = _mm256_blendv_epi8(trail, _mm256_shuffle_epi8(trail_rows[k], lo), hit);
        }
        const __m256i pairs_lo = _mm256_unpacklo_epi8(lead, trail);  // bytes 0-7, 16-23
        const __m256i pairs_hi = _mm256_unpackhi_epi8(lead, trail);  // bytes 8-15, 24-31
        const __m128i groups[4] = {
            _mm256_castsi256_si128(pairs_lo), _mm256_castsi256_si128(pairs_hi),
            _mm256_extracti128_si256(pairs_lo, 1), _mm256_extracti128_si256(pairs_hi, 1)};
        const unsigned ascii = ~high_bits;
        for (unsigned g = 0; g < vector_groups; ++g) {
            const unsigned mask = (ascii >> (8 * g)) & 0xFF;
            const __m128i shuffle =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(kCompaction.shuffle[mask].data()));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(groups[g], shuffle));
            o += kCompaction.length[mask];
        }
        if (vector_groups < 4) {
            const std::size_t from = i + 8 * vector_groups;
            for (std::size_t k = from; k < from + 8; ++k) {
                const std::uint64_t e = table.entries[p[k]];
                if ((e >> 32) == 0) {
                    out = o;
                    return k;
                }
                std::memcpy(o, &e, 4);
                o += e >> 32;
            }
            i = from + 8 - 32;  // the loop adds 32
        }
    }
    out = o;
    return i;
}

#else

std::size_t SingleToUtf8Vector(const TwoByteUtf8Table&, const byte*, std::size_t, byte*&) {
    return 0;
}

#endif

}  // namespace perekod
