/*
 * Translates bytes through 256-entry maps, either a whole buffer at once or up to the first byte
 * of a stop set while counting members of two other sets. Where the build and the processor allow,
 * blocks of 32 bytes go through AVX2 kernels and the tail through the scalar loops, which also
 * serve short inputs and maps that move bytes below 0x80. MovingRows finds which rows of 16 a map
 * changes, and that number selects the kernel. MapBytes works this out on each call, while
 * MapBytesUntil takes it ready made from ShapeOf. The line converters at the end run MapBytes in
 * place.
 */
#include "engine/byte_converters.h"
#include "engine/cpu.h"

#include <cstring>

#ifdef PEREKOD_X86_KERNELS
#include <immintrin.h>
#endif

namespace perekod {
namespace {

// Each byte is read before the same position is written, so src and dst may be the same buffer.
void MapBytesScalar(const ByteMap& map, const byte* src, byte* dst, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) dst[i] = map[src[i]];
}

// The reference for the vector version: the stop byte itself is neither written nor counted, and
// mapped equals n when no stop is found. The sets are tested against the source byte, not the
// mapped one, and a byte in both counted sets adds to both counts.
MapRun MapBytesUntilScalar(const ByteMap& map, const HighByteSet& stops, const HighByteSet& count,
                           const HighByteSet& count_too, const byte* src, byte* dst,
                           std::size_t n) {
    MapRun run;
    for (; run.mapped < n; ++run.mapped) {
        const byte b = src[run.mapped];
        if (InSet(stops, b)) break;
        dst[run.mapped] = map[b];
        run.counted += InSet(count, b);
        run.counted_too += InSet(count_too, b);
    }
    return run;
}

#ifdef PEREKOD_X86_KERNELS
// Every map of the program is the identity on 0x00–0x7F and moves its letters within a few
// rows of 16 bytes (a high nibble of 8 to F): a byte is looked up by its low nibble in the row
// of its high nibble, 32 bytes at a time, and only the rows that move anything are visited.
template <std::size_t kRows>
__attribute__((target("avx2"))) void MapBytesAvx2(const ByteMap& map, const int* row_of,
                                                  const byte* src, byte* dst, std::size_t n) {
    __m256i rows[kRows];
    __m256i nibbles[kRows];
    for (std::size_t k = 0; k < kRows; ++k) {
        // row_of holds values from 8 to 15, so the last possible load covers map entries 240 to
        // 255 and stays inside the map.
        const auto* row =
            reinterpret_cast<const __m128i*>(&map[static_cast<std::size_t>(16 * row_of[k])]);
        // The byte shuffle looks up within each 128-bit half separately, so both halves need a
        // copy of the row.
        rows[k] = _mm256_broadcastsi128_si256(_mm_loadu_si128(row));
        nibbles[k] = _mm256_set1_epi8(static_cast<char>(row_of[k]));
    }
    const __m256i low_mask = _mm256_set1_epi8(0x0F);
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i lo = _mm256_and_si256(v, low_mask);
        // There is no shift for 8-bit lanes. The 16-bit shift drags in bits of the neighbouring
        // byte, and the mask removes them.
        const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(v, 4), low_mask);
        // Bytes whose row is not visited keep this value, which is right because those rows are
        // the identity.
        __m256i r = v;
        for (std::size_t k = 0; k < kRows; ++k) {
            // The test uses the nibble of the source byte, not of r, so a byte moved into another
            // listed row is not mapped a second time. For 0xC1 the row with nibble 0xC supplies
            // its element 1, which is map[0xC1].
            const __m256i hit = _mm256_cmpeq_epi8(hi, nibbles[k]);
            r = _mm256_blendv_epi8(r, _mm256_shuffle_epi8(rows[k], lo), hit);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), r);
    }
    MapBytesScalar(map, src + i, dst + i, n - i);
}

// The byte test of a HighByteSet, 32 bytes at a time: a lane is set where its byte is in the
// set.  `bit`: the bit of each byte's high nibble (0 below 0x80).
__attribute__((target("avx2"))) inline unsigned InSetMask(__m256i set, __m256i lo, __m256i bit) {
    // The set has one byte per low nibble, with one bit in it per high nibble from 8 to F. Byte
    // 0xA3 looks at element 3 and bit 4, and is a member when the AND is not zero. Below 0x80 the
    // bit is 0, so such a byte always counts as a miss.
    const __m256i miss = _mm256_cmpeq_epi8(_mm256_and_si256(_mm256_shuffle_epi8(set, lo), bit),
                                           _mm256_setzero_si256());
    return ~static_cast<unsigned>(_mm256_movemask_epi8(miss));
}

__attribute__((target("avx2"))) inline __m256i SetVector(const HighByteSet& set) {
    return _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(set.data())));
}

// MapBytesAvx2 with the stop test and the two counts in the same loop; `kCount`: whether the
// counted sets have any byte.
template <std::size_t kRows, bool kCount>
__attribute__((target("avx2,popcnt"))) MapRun MapBytesUntilAvx2(
    const ByteMap& map, const int* row_of, const HighByteSet& stops, const HighByteSet& count,
    const HighByteSet& count_too, const byte* src, byte* dst, std::size_t n) {
    // With kRows 0 the map is the identity, but the loop still has to copy, look for stops and
    // count. An array cannot have zero elements, hence the minimum of 1.
    __m256i rows[kRows > 0 ? kRows : 1];
    __m256i nibbles[kRows > 0 ? kRows : 1];
    for (std::size_t k = 0; k < kRows; ++k) {
        const auto* row =
            reinterpret_cast<const __m128i*>(&map[static_cast<std::size_t>(16 * row_of[k])]);
        rows[k] = _mm256_broadcastsi128_si256(_mm_loadu_si128(row));
        nibbles[k] = _mm256_set1_epi8(static_cast<char>(row_of[k]));
    }
    // Indexed by the high nibble: 8 gives 1, A gives 4, F gives 128. The aligned load below needs
    // the alignas.
    alignas(16) static constexpr byte kBits[16] = {0, 0, 0, 0, 0,  0,  0,  0,
                                                   1, 2, 4, 8, 16, 32, 64, 128};
    const __m256i bits =
        _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(kBits)));
    const __m256i stop_set = SetVector(stops);
    const __m256i count_set = SetVector(count);
    const __m256i count_too_set = SetVector(count_too);
    const __m256i low_mask = _mm256_set1_epi8(0x0F);
    MapRun run;
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i lo = _mm256_and_si256(v, low_mask);
        const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(v, 4), low_mask);
        const __m256i bit = _mm256_shuffle_epi8(bits, hi);
        __m256i r = v;
        for (std::size_t k = 0; k < kRows; ++k) {
            const __m256i hit = _mm256_cmpeq_epi8(hi, nibbles[k]);
            r = _mm256_blendv_epi8(r, _mm256_shuffle_epi8(rows[k], lo), hit);
        }
        // The full block is stored before the stop is known, so dst may be overwritten past
        // run.mapped, though not past n. Only the first run.mapped bytes are the result, and with
        // src equal to dst the source bytes after the stop may already be changed.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), r);
        const unsigned stop = InSetMask(stop_set, lo, bit);
        // The lanes before the first stop (all of them where there is none).
        const unsigned before = stop == 0 ? ~0u : (1u << __builtin_ctz(stop)) - 1;
        if constexpr (kCount) {
            run.counted +=
                static_cast<unsigned>(__builtin_popcount(InSetMask(count_set, lo, bit) & before));
            run.counted_too += static_cast<unsigned>(
                __builtin_popcount(InSetMask(count_too_set, lo, bit) & before));
        }
        // __builtin_ctz is undefined for 0, so it is reached only with a stop present. A first
        // stop in lane 5 makes before 31, lanes 0 to 4, and mapped i + 5.
        if (stop != 0) {
            run.mapped = i + static_cast<std::size_t>(__builtin_ctz(stop));
            return run;
        }
    }
    // Fewer than 32 bytes are left here and no stop has been seen. The scalar result is relative
    // to i, so mapped is offset and the counts are added.
    const MapRun rest = MapBytesUntilScalar(map, stops, count, count_too, src + i, dst + i, n - i);
    run.mapped = i + rest.mapped;
    run.counted += rest.counted;
    run.counted_too += rest.counted_too;
    return run;
}

using RunKernel = MapRun (*)(const ByteMap&, const int*, const HighByteSet&, const HighByteSet&,
                             const HighByteSet&, const byte*, byte*, std::size_t);
// The index is the number of moving rows, 0 to 8.
template <bool kCount>
constexpr RunKernel kRunKernels[9] = {
    MapBytesUntilAvx2<0, kCount>, MapBytesUntilAvx2<1, kCount>, MapBytesUntilAvx2<2, kCount>,
    MapBytesUntilAvx2<3, kCount>, MapBytesUntilAvx2<4, kCount>, MapBytesUntilAvx2<5, kCount>,
    MapBytesUntilAvx2<6, kCount>, MapBytesUntilAvx2<7, kCount>, MapBytesUntilAvx2<8, kCount>};

using Kernel = void (*)(const ByteMap&, const int*, const byte*, byte*, std::size_t);
// Slot 0 is null because MapBytes handles an identity map itself before it indexes this table.
constexpr Kernel kKernels[9] = {nullptr,         MapBytesAvx2<1>, MapBytesAvx2<2>,
                                MapBytesAvx2<3>, MapBytesAvx2<4>, MapBytesAvx2<5>,
                                MapBytesAvx2<6>, MapBytesAvx2<7>, MapBytesAvx2<8>};

// The high nibbles whose rows differ from the identity, or -1 when the map moves a byte
// below 0x80 (the vector kernel does not serve such a map).
int MovingRows(const ByteMap& map, int* row_of) {
    // Checked before anything is written to row_of, so a result of -1 leaves the array untouched.
    for (unsigned i = 0; i < 128; ++i)
        if (map[i] != i) return -1;
    int rows = 0;
    for (int h = 8; h < 16; ++h) {
        for (unsigned lo = 0; lo < 16; ++lo) {
            const unsigned b = static_cast<unsigned>(h) * 16 + lo;
            // One moved byte is enough to list the row. A map that changes only 0xA8 and 0xB8
            // gives row_of 10, 11 and returns 2. Only rows 8 to 15 are examined, so eight slots
            // suffice.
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
#ifdef PEREKOD_X86_KERNELS
    // Short inputs skip the scan of the map, which MovingRows would repeat on every call.
    if (HasAvx2() && n >= 64) {
        int row_of[8];
        const int rows = MovingRows(map, row_of);
        // An identity map only needs a copy, and none at all in place; memmove also allows the
        // buffers to overlap.
        if (rows == 0) {
            if (src != dst) std::memmove(dst, src, n);
            return;
        }
        // A result of -1 falls through to the scalar loop, which takes any map.
        if (rows > 0) return kKernels[rows](map, row_of, src, dst, n);
    }
#endif
    MapBytesScalar(map, src, dst, n);
}

// Lets a caller scan the map once and reuse the result for many runs. Without the kernels the
// shape keeps its default values, and MapBytesUntil ignores it.
MapShape ShapeOf(const ByteMap& map) {
    MapShape shape;
#ifdef PEREKOD_X86_KERNELS
    shape.rows = MovingRows(map, shape.row_of);
#else
    (void)map;
#endif
    return shape;
}

MapRun MapBytesUntil(const ByteMap& map, const MapShape& shape, const HighByteSet& stops,
                     const HighByteSet& count, const HighByteSet& count_too, const byte* src,
                     byte* dst, std::size_t n) {
#ifdef PEREKOD_X86_KERNELS
    // The shape must come from this same map: a moving row missing from row_of would be passed
    // through unmapped. A negative row count must not reach the kernel table as an index.
    if (HasAvx2Popcnt() && n >= 64 && shape.rows >= 0) {
        const HighByteSet none{};
        // With both counted sets empty the counts stay 0 anyway, so the kernel without the
        // popcounts gives the same result.
        const bool counting = count != none || count_too != none;
        return (counting ? kRunKernels<true> : kRunKernels<false>)[shape.rows](
            map, shape.row_of, stops, count, count_too, src, dst, n);
    }
#else
    (void)shape;
#endif
    return MapBytesUntilScalar(map, stops, count, count_too, src, dst, n);
}

// Like the three converters below, this rewrites the line in place, one byte for one, so its
// length does not change. The second argument is ignored.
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
