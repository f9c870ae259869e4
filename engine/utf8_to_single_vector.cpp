#include "engine/utf8_to_single_vector.h"

#include "engine/cpu.h"

#ifdef PEREKOD_X86_KERNELS
#include <immintrin.h>
#endif

namespace perekod {
namespace {

// For 8 bytes, bit k set where byte k stays: the shuffle that packs the bytes that stay, for
// the low and for the high half of 16 bytes.
struct Packing {
    std::array<std::array<byte, 8>, 256> low{};
    std::array<std::array<byte, 8>, 256> high{};
};

constexpr Packing MakePacking() {
    Packing c{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        unsigned n = 0;
        for (unsigned k = 0; k < 8; ++k) {
            if ((mask & (1u << k)) == 0) continue;
            c.low[mask][n] = static_cast<byte>(k);
            c.high[mask][n] = static_cast<byte>(k + 8);
            ++n;
        }
    }
    return c;
}

constexpr Packing kPacking = MakePacking();

// `bytes` as rows of 16.
template <std::size_t Rows>
void Split(const std::array<byte, 16 * Rows>& bytes, std::array<std::array<byte, 16>, Rows>& rows) {
    for (std::size_t k = 0; k < Rows; ++k)
        for (std::size_t lo = 0; lo < 16; ++lo) rows[k][lo] = bytes[16 * k + lo];
}

}  // namespace

Utf8ToSingleLookup MakeUtf8ToSingleLookup(const ReverseTable& reverse) {
    const auto byte_of = [&](char32_t c) {
        const int b = reverse.ByteOf(c);
        return static_cast<byte>(b < 0 ? 0 : b);
    };
    std::array<byte, 128> main{};
    std::array<byte, 64> latin{};
    for (char32_t k = 0; k < 64; ++k) main[k] = byte_of(0x400 + k);
    for (char32_t k = 0; k < 32; ++k) main[0x40 + k] = byte_of(0x2010 + k);
    for (char32_t k = 0; k < 32; ++k) main[0x60 + k] = byte_of(0x440 + k);
    for (char32_t k = 0; k < 64; ++k) latin[k] = byte_of(0x80 + k);
    Utf8ToSingleLookup lookup;
    Split<8>(main, lookup.main);
    Split<4>(latin, lookup.latin);
    return lookup;
}

#ifdef PEREKOD_X86_KERNELS

namespace {

__attribute__((target("avx2"))) inline __m256i Row(const std::array<byte, 16>& row) {
    return _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(row.data())));
}

// A constant the compiler keeps as a value (spilled and loaded where registers run short)
// rather than builds again from an immediate in the loop.
__attribute__((target("avx2"))) inline __m256i Splat(int b) {
    __m256i v = _mm256_set1_epi8(static_cast<char>(b));
    asm("" : "+x"(v));
    return v;
}

// Bit j set where byte j of `m` has its top bit.
__attribute__((target("avx2"))) inline std::uint32_t Bits(__m256i m) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(m));
}

// The bytes before those of `v`: result[j] = v[j - 1], and the last of `before` first.
__attribute__((target("avx2"))) inline __m256i Previous(__m256i v, __m256i before) {
    return _mm256_alignr_epi8(v, _mm256_permute2x128_si256(before, v, 0x21), 15);
}

// Stores the bytes of 8 (of `half`, by `shuffle`) that `mask` keeps at `o`; returns the end.
__attribute__((target("avx2,popcnt"))) inline byte* PackGroup(__m128i half,
                                                              const std::array<byte, 8>& shuffle,
                                                              unsigned mask, byte* o) {
    const __m128i s = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(shuffle.data()));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(half, s));
    return o + __builtin_popcount(mask);
}

// Stores the bytes of `v` whose bit in `keep` is set, packed, at `o`; returns the end.
__attribute__((target("avx2,popcnt"))) inline byte* PackStore(__m256i v, std::uint32_t keep,
                                                              byte* o) {
    const __m128i low = _mm256_castsi256_si128(v), high = _mm256_extracti128_si256(v, 1);
    o = PackGroup(low, kPacking.low[keep & 0xFF], keep & 0xFF, o);
    o = PackGroup(low, kPacking.high[(keep >> 8) & 0xFF], (keep >> 8) & 0xFF, o);
    o = PackGroup(high, kPacking.low[(keep >> 16) & 0xFF], (keep >> 16) & 0xFF, o);
    return PackGroup(high, kPacking.high[keep >> 24], keep >> 24, o);
}

#define PEREKOD_BLOCK_TARGET __attribute__((target("avx2,bmi,lzcnt,popcnt"), always_inline))

// The bytes of a table of 4 or 8 rows at `index` (the row in bits 4..6), 0 where its bit 7
// is set: each row looked up by the low bits, the rows then chosen bit by bit.
PEREKOD_BLOCK_TARGET inline __m256i Lookup4(const __m256i* rows, __m256i index) {
    const __m256i bit4 = _mm256_slli_epi16(index, 3), bit5 = _mm256_slli_epi16(index, 2);
    const __m256i r01 = _mm256_blendv_epi8(_mm256_shuffle_epi8(rows[0], index),
                                           _mm256_shuffle_epi8(rows[1], index), bit4);
    const __m256i r23 = _mm256_blendv_epi8(_mm256_shuffle_epi8(rows[2], index),
                                           _mm256_shuffle_epi8(rows[3], index), bit4);
    return _mm256_blendv_epi8(r01, r23, bit5);
}

PEREKOD_BLOCK_TARGET inline __m256i Lookup8(const __m256i* rows, __m256i index) {
    return _mm256_blendv_epi8(Lookup4(rows, index), Lookup4(rows + 4, index),
                              _mm256_slli_epi16(index, 1));
}

// The tables and constants of the loop, and what a block leaves for the next.
struct Kernel {
    __m256i main[8];
    const Utf8ToSingleLookup* lookup;
    __m256i d0, d1, c2, e2, b80, below_c0, sixteen, a0, x60, x30, x3f;
    // Of the last block: its last byte a lead (bit 0); its last byte a middle of E2 80 xx,
    // whose last byte is this block's first (bit 0).
    std::uint32_t lead_in = 0, middle_in = 0;
};

// One block `v` at offset i of the input, `before` the 32 bytes one earlier.  Writes at `o`
// what it takes and returns true, or writes what comes before the character of its first
// stop, sets `stop` to that character's offset (from i, perhaps -1 or -2) and returns false.
PEREKOD_BLOCK_TARGET inline bool Block(Kernel& k, __m256i v, __m256i before, byte*& o, int& stop) {
    const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
    if (__builtin_expect((high | k.lead_in | k.middle_in) == 0, 0)) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), v);
        o += 32;
        return true;
    }
    // What each byte comes after: the lead of a two-byte character (this byte is its last),
    // E2 (a middle), 80 (after E2: the last byte of a three-byte one).
    const __m256i after_d1 = _mm256_cmpeq_epi8(before, k.d1);
    const __m256i after_80 = _mm256_cmpeq_epi8(before, k.b80);
    const __m256i after_c2 = _mm256_cmpeq_epi8(before, k.c2);
    const std::uint32_t last2 =
        Bits(_mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(before, k.d0), after_d1), after_c2));
    const std::uint32_t middles = Bits(_mm256_cmpeq_epi8(before, k.e2));
    const std::uint32_t last3 = (middles << 1) | k.middle_in;
    const std::uint32_t conts = Bits(_mm256_cmpgt_epi8(k.below_c0, v));
    const std::uint32_t expect = last2 | middles | last3;
    // Stops: a continuation where none belongs or none where one does; a lead byte other
    // than D0, D1, C2 and E2 (the last one's checked by the next block); an E2 sequence
    // other than E2 80 90..AF (90..AF less 10 are, signed, below A0).
    const std::uint32_t leads = high ^ conts;
    const std::uint32_t taken = (last2 | middles) >> 1;
    const std::uint32_t thirds = Bits(_mm256_cmpgt_epi8(k.a0, _mm256_sub_epi8(v, k.sixteen)));
    const std::uint32_t lead_refused = k.lead_in & ~(last2 | middles) & 1;
    std::uint32_t stops = (conts ^ expect) | (leads & ~taken & 0x7FFFFFFFu) | lead_refused |
                          (last3 & ~(Bits(after_80) & thirds));

    // The index: the byte less 80 after D0, less 20 after D1 (A0..BF, which no page has,
    // come to 80 up and so to 0), less 50 after 80.
    const __m256i offset = _mm256_xor_si256(
        k.b80,
        _mm256_or_si256(_mm256_and_si256(after_d1, k.x60), _mm256_and_si256(after_80, k.x30)));
    const __m256i index = _mm256_add_epi8(v, offset);
    __m256i mapped = Lookup8(k.main, index);
    if (__builtin_expect(!_mm256_testz_si256(after_c2, after_c2), 0)) {
        __m256i latin[4];
        for (unsigned r = 0; r < 4; ++r) latin[r] = Row(k.lookup->latin[r]);
        mapped = _mm256_blendv_epi8(mapped, Lookup4(latin, _mm256_and_si256(v, k.x3f)), after_c2);
    }
    const std::uint32_t ends = last2 | last3;
    stops |= Bits(_mm256_cmpeq_epi8(mapped, _mm256_setzero_si256())) & ends;
    const std::uint32_t keep = ~high | ends;
    const __m256i bytes = _mm256_blendv_epi8(v, mapped, v);
    if (__builtin_expect(stops != 0, 0)) {
        // The character of the first stop starts at the last byte up to it that no
        // character before expects; else in the last block, one or two bytes back.
        const auto first = static_cast<unsigned>(__builtin_ctz(stops));
        const std::uint32_t starts = ~expect & ((2u << first) - 1);
        int at = starts != 0 ? 31 - __builtin_clz(starts) : k.middle_in != 0 ? -2 : -1;
        if (lead_refused != 0) at = -1;
        if (at > 0) o = PackStore(bytes, keep & ((1u << at) - 1), o);
        stop = at;
        return false;
    }
    o = PackStore(bytes, keep, o);
    k.lead_in = leads >> 31;
    k.middle_in = middles >> 31;
    return true;
}

// How far ahead of the loop its input is fetched into the cache: the hardware prefetcher
// alone leaves it waiting on memory for a long text.
constexpr std::size_t kPrefetch = 4096;

// The input goes in blocks of 32 bytes, at a step of 32; a character that a block cuts is
// finished by the next one, which looks at the bytes before it.  A block:
//  - takes ASCII, D0 xx, D1 xx, C2 xx and E2 80 90..AF; any other lead byte, a continuation
//    where none belongs, a lead without its continuations or an E2 sequence outside 80 90..AF
//    is a stop;
//  - each character becomes one byte, at its last byte, looked up by an index of 7 bits: the
//    last byte less an offset chosen by the byte before it (D0, D1 or 80);
//  - a character without a byte (0 from the table) is a stop too.
// The bytes of the characters that end in the block are packed (leads and middles dropped)
// and written.  At a stop the loop writes what comes before the character it is in, and ends.
__attribute__((target("avx2,bmi,lzcnt,popcnt"))) std::size_t Utf8ToSingleAvx2(
    const Utf8ToSingleLookup& lookup, const byte* p, std::size_t n, byte*& out) {
    if (n < 32) return 0;
    Kernel k;
    for (unsigned r = 0; r < 8; ++r) k.main[r] = Row(lookup.main[r]);
    k.lookup = &lookup;
    k.d0 = Splat(0xD0), k.d1 = Splat(0xD1), k.c2 = Splat(0xC2), k.e2 = Splat(0xE2);
    k.b80 = Splat(0x80), k.below_c0 = Splat(0xC0);  // signed: 80..BF are less
    k.sixteen = Splat(16), k.a0 = Splat(0xA0), k.x60 = Splat(0x60), k.x30 = Splat(0x30);
    k.x3f = Splat(0x3F);
    byte* o = out;
    int stop = 0;
    // The first block has no bytes before it.
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    if (!Block(k, first, Previous(first, _mm256_setzero_si256()), o, stop)) {
        out = o;
        return static_cast<std::size_t>(stop);
    }
    std::size_t i = 32;
    for (; i + 32 <= n; i += 32) {
        _mm_prefetch(reinterpret_cast<const char*>(p + i + kPrefetch), _MM_HINT_T0);
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i - 1));
        if (!Block(k, v, before, o, stop)) {
            out = o;
            return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(i) + stop);
        }
    }
    // A character that the last block began is left to the caller.
    out = o;
    return i - (k.middle_in != 0 ? 2 : k.lead_in);
}

#undef PEREKOD_BLOCK_TARGET

#define PEREKOD_AVX512 \
    __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi,lzcnt,popcnt")))

// The loop of 64 as the one of 32, with the lookups in all 128 (or 64) table bytes at once and
// the bytes that stay compressed in one step.
struct Kernel64 {
    __m512i main_low, main_high, latin;
    __m512i d0, d1, c2, e2, b80, below_c0, sixteen, a0, xe0, xb0;
    std::uint64_t lead_in = 0, middle_in = 0;  // as Kernel's
};

static_assert(sizeof(Utf8ToSingleLookup::main) == 128 && sizeof(Utf8ToSingleLookup::latin) == 64,
              "the rows of a table lie one after another");

PEREKOD_AVX512 inline void Compress(__m512i v, std::uint64_t keep, byte*& o) {
    _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(keep, v));
    o += _mm_popcnt_u64(keep);
}

// As Block, for 64 bytes.
PEREKOD_AVX512 inline bool Block64(Kernel64& k, __m512i v, __m512i before, byte*& o, int& stop) {
    const std::uint64_t high = _mm512_movepi8_mask(v);
    if (__builtin_expect((high | k.lead_in | k.middle_in) == 0, 0)) {
        _mm512_storeu_si512(o, v);
        o += 64;
        return true;
    }
    const std::uint64_t after_d1 = _mm512_cmpeq_epi8_mask(before, k.d1);
    const std::uint64_t after_80 = _mm512_cmpeq_epi8_mask(before, k.b80);
    const std::uint64_t after_c2 = _mm512_cmpeq_epi8_mask(before, k.c2);
    const std::uint64_t last2 = _mm512_cmpeq_epi8_mask(before, k.d0) | after_d1 | after_c2;
    const std::uint64_t middles = _mm512_cmpeq_epi8_mask(before, k.e2);
    const std::uint64_t last3 = (middles << 1) | k.middle_in;
    const std::uint64_t conts = _mm512_cmplt_epi8_mask(v, k.below_c0);
    const std::uint64_t expect = last2 | middles | last3;
    const std::uint64_t leads = high ^ conts;
    const std::uint64_t taken = (last2 | middles) >> 1;
    const std::uint64_t thirds = _mm512_cmplt_epi8_mask(_mm512_sub_epi8(v, k.sixteen), k.a0);
    const std::uint64_t lead_refused = k.lead_in & ~(last2 | middles) & 1;
    std::uint64_t stops = (conts ^ expect) | (leads & ~taken & 0x7FFFFFFFFFFFFFFFu) | lead_refused |
                          (last3 & ~(after_80 & thirds));

    const __m512i offset =
        _mm512_mask_mov_epi8(_mm512_mask_mov_epi8(k.b80, after_d1, k.xe0), after_80, k.xb0);
    const __m512i index = _mm512_add_epi8(v, offset);
    __m512i mapped =
        _mm512_maskz_permutex2var_epi8(~_mm512_movepi8_mask(index), k.main_low, index, k.main_high);
    if (__builtin_expect(after_c2 != 0, 0))
        mapped = _mm512_mask_permutexvar_epi8(mapped, after_c2, v, k.latin);
    const std::uint64_t ends = last2 | last3;
    stops |= _mm512_testn_epi8_mask(mapped, mapped) & ends;
    const std::uint64_t keep = ~high | ends;
    const __m512i bytes = _mm512_mask_blend_epi8(high, v, mapped);
    if (__builtin_expect(stops != 0, 0)) {
        const auto first = static_cast<unsigned>(__builtin_ctzll(stops));
        const std::uint64_t starts = ~expect & ((std::uint64_t{2} << first) - 1);
        int at = starts != 0 ? 63 - __builtin_clzll(starts) : k.middle_in != 0 ? -2 : -1;
        if (lead_refused != 0) at = -1;
        if (at > 0) Compress(bytes, keep & ((std::uint64_t{1} << at) - 1), o);
        stop = at;
        return false;
    }
    Compress(bytes, keep, o);
    k.lead_in = leads >> 63;
    k.middle_in = middles >> 63;
    return true;
}

// Blocks of 64 while there are; sets `stopped` where a stop ended them.
PEREKOD_AVX512 std::size_t Utf8ToSingleAvx512(const Utf8ToSingleLookup& lookup, const byte* p,
                                              std::size_t n, byte*& out, bool& stopped) {
    stopped = false;
    if (n < 64) return 0;
    Kernel64 k;
    k.main_low = _mm512_loadu_si512(lookup.main.data());
    k.main_high = _mm512_loadu_si512(lookup.main.data() + 4);
    k.latin = _mm512_loadu_si512(lookup.latin.data());
    k.d0 = _mm512_set1_epi8(static_cast<char>(0xD0)),
    k.d1 = _mm512_set1_epi8(static_cast<char>(0xD1));
    k.c2 = _mm512_set1_epi8(static_cast<char>(0xC2)),
    k.e2 = _mm512_set1_epi8(static_cast<char>(0xE2));
    k.b80 = _mm512_set1_epi8(static_cast<char>(0x80));
    k.below_c0 = _mm512_set1_epi8(static_cast<char>(0xC0));  // signed: 80..BF are less
    k.sixteen = _mm512_set1_epi8(16), k.a0 = _mm512_set1_epi8(static_cast<char>(0xA0));
    k.xe0 = _mm512_set1_epi8(static_cast<char>(0xE0)),
    k.xb0 = _mm512_set1_epi8(static_cast<char>(0xB0));
    byte* o = out;
    int stop = 0;
    // The first block has no bytes before it: its own, one place on.
    const __m512i first = _mm512_loadu_si512(p);
    if (!Block64(k, first, _mm512_maskz_expand_epi8(~std::uint64_t{1}, first), o, stop)) {
        out = o;
        stopped = true;
        return static_cast<std::size_t>(stop);
    }
    std::size_t i = 64;
    for (; i + 64 <= n; i += 64) {
        _mm_prefetch(reinterpret_cast<const char*>(p + i + kPrefetch), _MM_HINT_T0);
        const __m512i v = _mm512_loadu_si512(p + i);
        const __m512i before = _mm512_loadu_si512(p + i - 1);
        if (!Block64(k, v, before, o, stop)) {
            out = o;
            stopped = true;
            return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(i) + stop);
        }
    }
    out = o;
    return i - (k.middle_in != 0 ? 2 : k.lead_in);
}

#undef PEREKOD_AVX512

}  // namespace

std::size_t Utf8ToSingleVector(const Utf8ToSingleLookup& lookup, const byte* p, std::size_t n,
                               byte*& out) {
    bool stopped = false;
    const std::size_t i = HasAvx512Vbmi2() ? Utf8ToSingleAvx512(lookup, p, n, out, stopped) : 0;
    return stopped ? i : i + Utf8ToSingleAvx2(lookup, p + i, n - i, out);
}

#else

std::size_t Utf8ToSingleVector(const Utf8ToSingleLookup&, const byte*, std::size_t, byte*&) {
    return 0;
}

#endif

}  // namespace perekod
