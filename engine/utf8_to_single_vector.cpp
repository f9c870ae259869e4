#include "engine/utf8_to_single_vector.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define PEREKOD_HAVE_X86_KERNELS 1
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

// `bytes` as the chained rows of a vpshufb table (see the header).
template <std::size_t Rows>
void Chain(const std::array<byte, 16 * Rows>& bytes, std::array<std::array<byte, 16>, Rows>& rows) {
    for (std::size_t k = 0; k < Rows; ++k) {
        const std::size_t row = Rows - 1 - k;
        for (std::size_t lo = 0; lo < 16; ++lo)
            rows[k][lo] =
                static_cast<byte>(bytes[16 * row + lo] ^ (k > 0 ? bytes[16 * (row + 1) + lo] : 0));
    }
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
    Chain<8>(main, lookup.main);
    Chain<4>(latin, lookup.latin);
    return lookup;
}

#ifdef PEREKOD_HAVE_X86_KERNELS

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

}  // namespace

// The input goes in blocks of 32 bytes, at a step of 32; a character that a block cuts is
// finished by the next one (what the bytes before a block expect is carried over).  A block:
//  - takes ASCII, D0 xx, D1 xx, C2 xx and E2 80 90..AF; any other lead byte, a continuation
//    where none belongs, a lead without its continuations or an E2 sequence outside 80 90..AF
//    is a stop;
//  - each character becomes one byte, at its last byte, looked up by an index of 7 bits: the
//    last byte less an offset chosen by the byte before it (D0, D1 or 80);
//  - a character without a byte (0 from the table) is a stop too.
// The bytes of the characters that end in the block are packed (leads and middles dropped)
// and written.  At a stop the loop writes what comes before the character it is in, and ends.
__attribute__((target("avx2,bmi,lzcnt,popcnt"))) std::size_t Utf8ToSingleVector32(
    const Utf8ToSingleLookup& lookup, const byte* p, std::size_t n, byte*& out) {
    __m256i main[8];
    for (unsigned k = 0; k < 8; ++k) main[k] = Row(lookup.main[k]);
    const __m256i d0 = Splat(0xD0), d1 = Splat(0xD1), c2 = Splat(0xC2), e2 = Splat(0xE2),
                  b80 = Splat(0x80);
    const __m256i below_c0 = Splat(0xC0);  // signed: 80..BF are less
    const __m256i sixteen = Splat(16), a0 = Splat(0xA0), x60 = Splat(0x60), x30 = Splat(0x30);
    const __m256i zero = _mm256_setzero_si256();
    // What the last block leaves for this one, by the bits of this block's first bytes:
    // the last byte of a two-byte character (bit 0), the last of a three-byte one begun two
    // bytes (bit 0) or one byte (bit 1) before; whether that two-byte one is led by C2; and
    // the continuations the last block expected.
    std::uint32_t last2_in = 0, last3_in = 0, c2_in = 0;
    __m256i last_offset = zero, last_c2 = zero;
    byte* o = out;
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
        if (__builtin_expect((high | last2_in | last3_in) == 0, 0)) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), v);
            o += 32;
            c2_in = 0;
            continue;
        }
        const __m256i is_d1 = _mm256_cmpeq_epi8(v, d1);
        const __m256i is_80 = _mm256_cmpeq_epi8(v, b80);
        const __m256i is_c2 = _mm256_cmpeq_epi8(v, c2);
        const std::uint32_t conts = Bits(_mm256_cmpgt_epi8(below_c0, v));
        const std::uint32_t c2s = Bits(is_c2);
        const std::uint32_t e2s = Bits(_mm256_cmpeq_epi8(v, e2));
        const std::uint32_t leads2 =
            Bits(_mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, d0), is_d1), is_c2));
        const std::uint32_t last2 = (leads2 << 1) | last2_in;
        const std::uint32_t middles = (e2s << 1) | (last3_in >> 1);
        const std::uint32_t last3 = (e2s << 2) | last3_in;
        const std::uint32_t expect = last2 | middles | last3;
        // Stops: a continuation where none belongs or none where one does, a lead byte the
        // loop does not take, an E2 sequence other than E2 80 90..AF (90..AF less 10 are,
        // signed, below A0).
        const std::uint32_t thirds = Bits(_mm256_cmpgt_epi8(a0, _mm256_sub_epi8(v, sixteen)));
        std::uint32_t stops = (conts ^ expect) | ((high ^ conts) & ~(leads2 | e2s)) |
                              (middles & ~Bits(is_80)) | (last3 & ~thirds);

        // The index: the byte less 80 after D0, less 20 after D1 (A0..BF, which no page has,
        // come to 80 up and so to 0), less 50 after 80.
        const __m256i offset = _mm256_xor_si256(
            b80, _mm256_or_si256(_mm256_and_si256(is_d1, x60), _mm256_and_si256(is_80, x30)));
        __m256i index = _mm256_add_epi8(v, Previous(offset, last_offset));
        last_offset = offset;
        __m256i mapped = _mm256_shuffle_epi8(main[0], index);
        for (unsigned k = 1; k < 8; ++k) {
            index = _mm256_adds_epu8(index, sixteen);
            mapped = _mm256_xor_si256(mapped, _mm256_shuffle_epi8(main[k], index));
        }
        if (__builtin_expect((c2s | c2_in) != 0, 0)) {
            __m256i at = _mm256_xor_si256(v, below_c0);  // 80..BF to 40..7F
            __m256i latin = _mm256_shuffle_epi8(Row(lookup.latin[0]), at);
            for (unsigned k = 1; k < 4; ++k) {
                at = _mm256_adds_epu8(at, sixteen);
                latin = _mm256_xor_si256(latin, _mm256_shuffle_epi8(Row(lookup.latin[k]), at));
            }
            mapped = _mm256_blendv_epi8(mapped, latin, Previous(is_c2, last_c2));
        }
        last_c2 = is_c2;
        const std::uint32_t ends = last2 | last3;
        stops |= Bits(_mm256_cmpeq_epi8(mapped, zero)) & ends;
        const std::uint32_t keep = ~high | ends;
        const __m256i bytes = _mm256_blendv_epi8(v, mapped, v);
        if (__builtin_expect(stops != 0, 0)) {
            // The character of the first stop starts at the last byte up to it that no
            // character before expects; else in the last block, one or two bytes back.
            const auto first = static_cast<unsigned>(__builtin_ctz(stops));
            const std::uint32_t starts = ~expect & ((2u << first) - 1);
            const int at = starts != 0 ? 31 - __builtin_clz(starts) : (last3_in & 1) ? -2 : -1;
            if (at > 0) o = PackStore(bytes, keep & ((1u << at) - 1), o);
            out = o;
            return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(i) + at);
        }
        o = PackStore(bytes, keep, o);
        last2_in = leads2 >> 31;
        last3_in = e2s >> 30;
        c2_in = c2s >> 31;
    }
    // A character that the last block began is left to the caller.
    const std::size_t open_bytes = (last3_in & 1) ? 2 : (last2_in | last3_in) != 0 ? 1 : 0;
    out = o;
    return i - open_bytes;
}

#else

std::size_t Utf8ToSingleVector32(const Utf8ToSingleLookup&, const byte*, std::size_t, byte*&) {
    return 0;
}

#endif

}  // namespace perekod
