/*
 * Decodes one UTF-8 or UTF-16 character at a time and measures runs of ASCII. The decoders keep no
 * state: they return a status with a length, and the caller steps on by that length or waits for
 * more bytes. The ASCII scan tests wide blocks first and finds the exact end in smaller steps.
 */
#include "engine/utf8.h"
#include "engine/cpu.h"

#include <cstring>

#ifdef PEREKOD_X86_KERNELS
#include <immintrin.h>
#endif

namespace perekod {

Sequence DecodeUtf8(const byte* p, std::size_t n) {
    const byte b0 = p[0];
    if (b0 < 0x80) return {SequenceStatus::Ok, 1, b0};
    // The length of the sequence and the range its second byte must lie in (Table 3-7).
    std::uint8_t length;
    byte lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
        if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        if (b0 == 0xF0) lo = 0x90;  // no overlong forms
        if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        return {SequenceStatus::Invalid, 1, 0};
    }
    // Keeps the payload bits of the lead: 5, 4 or 3 for lengths 2, 3 and 4. D0 9F gives 0x10, then
    // 0x10 << 6 | 0x1F = U+041F.
    char32_t c = b0 & (0x7F >> length);
    for (std::uint8_t i = 1; i < length; ++i) {
        if (i == n) return {SequenceStatus::Incomplete, i, 0};
        const byte b = p[i];
        // The length leaves out the offending byte, which may start a character of its own: E2 80
        // 41 is invalid with length 2.
        if (b < lo || b > hi) return {SequenceStatus::Invalid, i, 0};
        // The narrowed range holds for the second byte only.
        lo = 0x80;
        hi = 0xBF;
        c = (c << 6) | (b & 0x3F);
    }
    return {SequenceStatus::Ok, length, c};
}

Sequence DecodeUtf16(const byte* p, std::size_t n, bool big_endian) {
    const auto unit = [&](const byte* at) -> std::uint32_t {
        return big_endian ? (std::uint32_t{at[0]} << 8) | at[1]
                          : (std::uint32_t{at[1]} << 8) | at[0];
    };
    if (n < 2) return {SequenceStatus::Incomplete, static_cast<std::uint8_t>(n), 0};
    const std::uint32_t u = unit(p);
    if (u < 0xD800 || u > 0xDFFF) return {SequenceStatus::Ok, 2, u};
    if (u >= 0xDC00) return {SequenceStatus::Invalid, 2, 0};  // a low surrogate alone
    if (n < 4) return {SequenceStatus::Incomplete, static_cast<std::uint8_t>(n), 0};
    const std::uint32_t low = unit(p + 2);
    // Only the high surrogate is given up; the unit after it is decoded again on its own.
    if (low < 0xDC00 || low > 0xDFFF) return {SequenceStatus::Invalid, 2, 0};
    // For D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
    return {SequenceStatus::Ok, 4, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00)};
}

#ifdef PEREKOD_X86_KERNELS
__attribute__((target("avx2"))) static std::size_t AsciiPrefixAvx2(const byte* p, std::size_t n) {
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
        // Leaves i at the start of this block, so that the next loop locates the byte within it.
        if (_mm256_movemask_epi8(_mm256_or_si256(a, b)) != 0) break;
    }
    for (; i + 32 <= n; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(a));
        // Bit k stands for byte k, so the lowest set bit is the first byte that is not ASCII: mask
        // 0x10 gives i + 4.
        if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
    }
    while (i < n && p[i] < 0x80) ++i;
    return i;
}
#endif

std::size_t AsciiPrefixLength(const byte* p, std::size_t n) {
#ifdef PEREKOD_X86_KERNELS
    const bool avx2 = HasAvx2();
    if (avx2) return AsciiPrefixAvx2(p, n);
#endif
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        // The test is the same in either byte order; the byte loop below then finds which byte it
        // was.
        if (word & 0x8080808080808080ULL) break;
    }
    while (i < n && p[i] < 0x80) ++i;
    return i;
}

}  // namespace perekod
