#include "engine/single_to_utf8_vector.h"

#include <bit>
#include <cstring>

#include "engine/codepage_tables.h"
#include "engine/cpu.h"
#include "engine/utf8.h"

#ifdef PEREKOD_X86_KERNELS
#include <immintrin.h>
#endif

namespace perekod {

Utf8Rows MakeUtf8Rows(const std::array<char32_t, 256>& unicode) {
    Utf8Rows rows;
    for (unsigned b = 0x80; b < 256; ++b) {
        const char32_t c = unicode[b];
        byte bytes[4] = {};
        const std::size_t length = c == kNoChar || c == 0 ? 0 : EncodeUtf8(c, bytes);
        if (length == 0 || length == 4) continue;
        rows.lead[b - 0x80] = bytes[0];
        rows.second[b - 0x80] = bytes[1];
        rows.third[b - 0x80] = bytes[2];
        if (length == 3 && rows.lead3 == 0) rows.lead3 = bytes[0];
        if (length == 3 && bytes[0] != rows.lead3) continue;
        const unsigned row = (b >> 4) - 8, column = b & 15;
        rows.first[row][column] = bytes[length == 3 ? 1 : 0];
        rows.last[row][column] = length == 1 ? 0 : bytes[length - 1];
    }
    for (Utf8Rows::Plane* plane : {&rows.first, &rows.last})
        for (unsigned row = 7; row > 0; --row)
            for (unsigned column = 0; column < 16; ++column)
                (*plane)[row][column] ^= (*plane)[row - 1][column];
    return rows;
}

namespace {

// Four bytes' UTF-8 bytes side by side in 16: the first bytes, the second and the third, each
// four in one of the 32-bit quarters (which, `Layout` says).  Mask bit k is set where byte k
// has a second UTF-8 byte, bit 4 + k where it has a third: the shuffle that writes them in
// order, 4 plus the number of bits set long.
struct Layout {
    unsigned first, second, third;  // quarters
};

using Compaction = std::array<std::array<byte, 16>, 256>;

constexpr Compaction MakeCompaction(Layout layout) {
    Compaction c{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        unsigned n = 0;
        for (unsigned k = 0; k < 4; ++k) {
            c[mask][n++] = static_cast<byte>(4 * layout.first + k);
            if ((mask & (1u << k)) != 0) c[mask][n++] = static_cast<byte>(4 * layout.second + k);
            if ((mask & (16u << k)) != 0) c[mask][n++] = static_cast<byte>(4 * layout.third + k);
        }
        for (unsigned k = n; k < 16; ++k) c[mask][k] = 0x80;
    }
    return c;
}

// The two layouts that Kernel::Lookup builds.
constexpr Compaction kLayoutA = MakeCompaction({0, 2, 1});
constexpr Compaction kLayoutB = MakeCompaction({2, 1, 3});

}  // namespace

#ifdef PEREKOD_X86_KERNELS

namespace {

#define PEREKOD_AVX2 __attribute__((target("avx2,popcnt"), always_inline)) inline

// One block of 32 bytes looked up, before it is written: its groups of four bytes and their
// masks (see Lookup), or the block itself where it is all ASCII.
struct alignas(32) Block {
    __m256i g[4];
    std::uint8_t masks[8];  // of groups 0 1 4 5 2 3 6 7
    bool ascii;             // g[0] is the block
};

class Kernel {
  public:
    PEREKOD_AVX2 explicit Kernel(const Utf8Rows& rows) {
        for (unsigned k = 0; k < 8; ++k)
            rows_[k] = _mm256_inserti128_si256(
                _mm256_castsi128_si256(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows.first[k].data()))),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows.last[k].data())), 1);
        lead3_ = _mm256_set1_epi8(static_cast<char>(rows.lead3));
    }

    // False where some byte is for the scalar loop.
    PEREKOD_AVX2 bool Lookup(const byte* p, Block& b) const {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const auto high = static_cast<unsigned>(_mm256_movemask_epi8(v));
        b.ascii = high == 0;
        if (b.ascii) {
            b.g[0] = v;
            return true;
        }
        // Each half of the block in both halves of a vector, looked up in the rows of
        // `first` (low half) and `last` (high half) at once.  Bytes from 0x80 as 0..127,
        // ASCII below 0 (and kept there by the saturating steps): the shuffle of row k sees a
        // byte's index less 16 k, which is below 0 (a zero from the shuffle) for the rows
        // above the byte's own.
        const __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
        __m256i index_a = _mm256_xor_si256(Half(p), flip);
        __m256i index_b = _mm256_xor_si256(Half(p + 16), flip);
        __m256i a = _mm256_shuffle_epi8(rows_[0], index_a);
        __m256i c = _mm256_shuffle_epi8(rows_[0], index_b);
        const __m256i step = _mm256_set1_epi8(16);
        for (unsigned k = 1; k < 8; ++k) {
            index_a = _mm256_subs_epi8(index_a, step);
            index_b = _mm256_subs_epi8(index_b, step);
            a = _mm256_xor_si256(a, _mm256_shuffle_epi8(rows_[k], index_a));
            c = _mm256_xor_si256(c, _mm256_shuffle_epi8(rows_[k], index_b));
        }
        __m256i first = _mm256_permute2x128_si256(a, c, 0x20);
        const __m256i last = _mm256_permute2x128_si256(a, c, 0x31);
        const __m256i ascii = _mm256_xor_si256(v, flip);
        const auto zero = static_cast<unsigned>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(first, _mm256_setzero_si256())));
        if ((zero & high) != 0) return false;
        first = _mm256_blendv_epi8(first, v, ascii);  // ASCII: the byte itself

        // Three bytes where `first` is a continuation byte (0x80..0xBF: below 0xC0 signed).
        const __m256i three = _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(0xC0)), first);
        const __m256i u0 = _mm256_blendv_epi8(first, lead3_, three);
        const __m256i u1 = _mm256_blendv_epi8(last, first, three);
        const __m256i u2 = _mm256_and_si256(last, three);

        // Groups of four bytes, one in each half of the four vectors: 0 and 4 in g[0]
        // (layout A: u0, u2, u1 in quarters 0, 1, 2), 1 and 5 in g[1] (layout B: u1, u0, u2
        // in quarters 1, 2, 3), 2 and 6 in g[2] (A), 3 and 7 in g[3] (B).  A byte has a
        // second UTF-8 byte where u0 has the top bit set, a third where u2 has: a group's
        // mask is those top bits of u0 and u2 side by side.
        const __m256i u02_lo = _mm256_unpacklo_epi32(u0, u2);
        const __m256i u02_hi = _mm256_unpackhi_epi32(u0, u2);
        const __m256i u1_swapped = _mm256_shuffle_epi32(u1, 0x4E);
        const auto masks_lo = static_cast<std::uint32_t>(_mm256_movemask_epi8(u02_lo));
        const auto masks_hi = static_cast<std::uint32_t>(_mm256_movemask_epi8(u02_hi));
        std::memcpy(b.masks, &masks_lo, 4);
        std::memcpy(b.masks + 4, &masks_hi, 4);
        b.g[0] = _mm256_blend_epi32(u02_lo, u1_swapped, 0x44);
        b.g[1] = _mm256_blend_epi32(u02_lo, u1, 0x22);
        b.g[2] = _mm256_blend_epi32(u02_hi, u1, 0x44);
        b.g[3] = _mm256_blend_epi32(u02_hi, u1_swapped, 0x22);
        return true;
    }

    PEREKOD_AVX2 static void Write(const Block& b, byte*& o) {
        if (b.ascii) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), b.g[0]);
            o += 32;
            return;
        }
        // Group k is in half k / 4 of g[k % 4]; its mask at kAt[k] in b.masks.
        constexpr unsigned kAt[8] = {0, 1, 4, 5, 2, 3, 6, 7};
        const byte* groups = reinterpret_cast<const byte*>(b.g);
        for (unsigned k = 0; k < 8; ++k) {
            const unsigned mask = b.masks[kAt[k]];
            const Compaction& table = k % 2 == 0 ? kLayoutA : kLayoutB;
            const __m128i group = _mm_load_si128(
                reinterpret_cast<const __m128i*>(groups + 32 * (k % 4) + 16 * (k / 4)));
            const __m128i shuffle =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(table[mask].data()));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(group, shuffle));
            o += 4 + static_cast<unsigned>(std::popcount(mask));
        }
    }

  private:
    PEREKOD_AVX2 static __m256i Half(const byte* p) {
        return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }

    __m256i rows_[8];  // row k of `first` in the low half, of `last` in the high half
    __m256i lead3_;
};

// How far ahead of the loops their input is fetched into the cache: the hardware prefetcher
// alone leaves them waiting on memory for a long text.
constexpr std::size_t kPrefetch = 4096;

// A block is looked up before the one ahead of it is written: the long way from a block's
// bytes through its masks to its stores overlaps the next block's lookups.
__attribute__((target("avx2,popcnt"))) std::size_t SingleToUtf8Avx2(const Utf8Rows& rows,
                                                                    const byte* p, std::size_t n,
                                                                    byte*& out) {
    if (n < 32) return 0;
    const Kernel kernel(rows);
    Block blocks[2];
    if (!kernel.Lookup(p, blocks[0])) return 0;
    byte* o = out;
    std::size_t i = 0;
    unsigned current = 0;
    while (true) {
        _mm_prefetch(reinterpret_cast<const char*>(p + i + kPrefetch), _MM_HINT_T0);
        const bool next = i + 64 <= n && kernel.Lookup(p + i + 32, blocks[current ^ 1]);
        Kernel::Write(blocks[current], o);
        i += 32;
        if (!next) break;
        current ^= 1;
    }
    out = o;
    return i;
}

#undef PEREKOD_AVX2

#define PEREKOD_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,popcnt")))

// The permutes that spread quarter q of a block to four bytes a byte: `pair` puts the lead and
// second UTF-8 byte of the quarter's byte k in bytes 4k and 4k + 1, `third` adds the third in
// 4k + 2 (4k + 3 is left out by the compress).
struct Spread {
    alignas(64) byte pair[4][64];
    alignas(64) byte third[4][64];
};

constexpr Spread MakeSpread() {
    Spread s{};
    for (unsigned q = 0; q < 4; ++q)
        for (unsigned j = 0; j < 64; ++j) {
            const auto k = static_cast<byte>(16 * q + j / 4);
            s.pair[q][j] = j % 4 == 0 ? k : j % 4 == 1 ? static_cast<byte>(64 + k) : 0;
            s.third[q][j] = j % 4 == 2 ? static_cast<byte>(64 + k) : static_cast<byte>(j);
        }
    return s;
}

constexpr Spread kSpread = MakeSpread();

PEREKOD_AVX512 inline __m512i Load(const void* at) {
    return _mm512_loadu_si512(at);
}

// Blocks of 64: each byte's UTF-8 bytes looked up in all 128 at once, one permute a plane, each
// quarter spread to four bytes a byte and compressed to the bytes that are there.  The stores
// are whole vectors, 16 bytes past the most a quarter writes.

PEREKOD_AVX512 std::size_t SingleToUtf8Avx512(const Utf8Rows& rows, const byte* p, std::size_t n,
                                              byte*& out) {
    const __m512i lead_a = Load(rows.lead.data()), lead_b = Load(rows.lead.data() + 64);
    const __m512i second_a = Load(rows.second.data()), second_b = Load(rows.second.data() + 64);
    const __m512i third_a = Load(rows.third.data()), third_b = Load(rows.third.data() + 64);
    __m512i pair[4], third[4];
    for (unsigned q = 0; q < 4; ++q) {
        pair[q] = Load(kSpread.pair[q]);
        third[q] = Load(kSpread.third[q]);
    }
    // The lead byte of each character always, its others where they are not 0.
    constexpr __mmask64 kLead = 0x1111111111111111ULL, kThree = 0x7777777777777777ULL;
    byte* o = out;
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        _mm_prefetch(reinterpret_cast<const char*>(p + i + kPrefetch), _MM_HINT_T0);
        const __m512i v = Load(p + i);
        const __mmask64 high = _mm512_movepi8_mask(v);
        if (high == 0) {
            _mm512_storeu_si512(o, v);
            o += 64;
            continue;
        }
        const __m512i u0 =
            _mm512_mask_blend_epi8(high, v, _mm512_permutex2var_epi8(lead_a, v, lead_b));
        if (_mm512_mask_testn_epi8_mask(high, u0, u0) != 0) break;
        const __m512i u1 = _mm512_maskz_permutex2var_epi8(high, second_a, v, second_b);
        const __m512i u2 = _mm512_maskz_permutex2var_epi8(high, third_a, v, third_b);
        for (unsigned q = 0; q < 4; ++q) {
            const __m512i w =
                _mm512_permutex2var_epi8(_mm512_permutex2var_epi8(u0, pair[q], u1), third[q], u2);
            const __mmask64 keep = (_mm512_test_epi8_mask(w, w) | kLead) & kThree;
            _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(keep, w));
            o += _mm_popcnt_u64(keep);
        }
    }
    out = o;
    return i;
}

#undef PEREKOD_AVX512

}  // namespace

std::size_t SingleToUtf8Vector(const Utf8Rows& rows, const byte* p, std::size_t n, byte*& out) {
    std::size_t i = HasAvx512Vbmi2() ? SingleToUtf8Avx512(rows, p, n, out) : 0;
    return i + SingleToUtf8Avx2(rows, p + i, n - i, out);
}

#else

std::size_t SingleToUtf8Vector(const Utf8Rows&, const byte*, std::size_t, byte*&) {
    return 0;
}

#endif

}  // namespace perekod
