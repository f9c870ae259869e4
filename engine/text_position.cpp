/*
 * Keeps a line number and the count of characters on the current line as input arrives in pieces.
 * Count sends UTF-16 pages to a unit-by-unit loop, and other pages to a line-end count plus a
 * character count of the last line alone. Both carry a final CR over in State, so a CR LF split
 * between calls ends one line. CountAhead works on a separate state, which the next Advance can
 * adopt instead of counting those bytes again.
 */
#include "engine/text_position.h"
#include "engine/cpu.h"

#include <string.h>

#include <algorithm>

#ifdef PEREKOD_X86_KERNELS
#include <immintrin.h>
#endif

namespace perekod {

// Units are put together by big_endian alone, even for Utf16le and Utf16be, so the two arguments
// must agree.
PositionCounter::PositionCounter(CodePage page, bool big_endian)
    : page_(page), big_endian_(big_endian) {}

namespace {

// The line ends of `p`: LF and CR bytes less the CR LF pairs (`after_cr`: the byte before p
// was a CR).
std::uint64_t CountLineEndsScalar(const byte* p, std::size_t n, bool after_cr) {
    std::uint64_t ends = 0;
    bool cr = after_cr;
    for (std::size_t i = 0; i < n; ++i) {
        // A CR counts at once, an LF only with no CR before it: CR LF LF gives 2.
        ends += std::uint64_t{p[i] == '\r'} + std::uint64_t{p[i] == '\n' && !cr};
        cr = p[i] == '\r';
    }
    return ends;
}

#ifdef PEREKOD_X86_KERNELS
__attribute__((target("avx2,popcnt"))) std::uint64_t CountLineEndsAvx2(const byte* p, std::size_t n,
                                                                       bool after_cr) {
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i cr = _mm256_set1_epi8('\r');
    std::uint64_t ends = 0;
    std::uint32_t carry = after_cr ? 1u : 0u;  // a CR just before this block
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const auto lfs = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, lf)));
        const auto crs = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, cr)));
        // Bit k stands for byte k, so the shift lays each CR over the byte after it: a CR at byte
        // 4 marks an LF at byte 5 as paired. The carry fills bit 0.
        const std::uint32_t paired = lfs & ((crs << 1) | carry);
        ends += static_cast<std::uint64_t>(__builtin_popcount(crs)) +
                static_cast<std::uint64_t>(__builtin_popcount(lfs & ~paired));
        // The shift drops a CR in byte 31, so it is handed to the next block.
        carry = crs >> 31;
    }
    return ends + CountLineEndsScalar(p + i, n - i, i > 0 ? p[i - 1] == '\r' : after_cr);
}

// As the AVX2 loop, 64 bytes at a time.  It goes with the other AVX-512 loops (the same
// processors, the same switch), though it needs only AVX-512 BW.
__attribute__((target("avx512f,avx512bw,popcnt"))) std::uint64_t CountLineEndsAvx512(
    const byte* p, std::size_t n, bool after_cr) {
    const __m512i lf = _mm512_set1_epi8('\n');
    const __m512i cr = _mm512_set1_epi8('\r');
    std::uint64_t ends = 0;
    std::uint64_t carry = after_cr ? 1u : 0u;
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        const __m512i v = _mm512_loadu_si512(p + i);
        const std::uint64_t lfs = _mm512_cmpeq_epi8_mask(v, lf);
        const std::uint64_t crs = _mm512_cmpeq_epi8_mask(v, cr);
        ends += static_cast<std::uint64_t>(_mm_popcnt_u64(crs)) +
                static_cast<std::uint64_t>(_mm_popcnt_u64(lfs & ~((crs << 1) | carry)));
        carry = crs >> 63;
    }
    // Fewer than 64 bytes remain: at most one AVX2 block, then the scalar loop.
    return ends + CountLineEndsAvx2(p + i, n - i, i > 0 ? p[i - 1] == '\r' : after_cr);
}
#endif

std::uint64_t CountLineEnds(const byte* p, std::size_t n, bool after_cr) {
#ifdef PEREKOD_X86_KERNELS
    if (HasAvx512Vbmi2()) return CountLineEndsAvx512(p, n, after_cr);
    const bool avx2 = HasAvx2();
    if (avx2) return CountLineEndsAvx2(p, n, after_cr);
#endif
    return CountLineEndsScalar(p, n, after_cr);
}

}  // namespace

void PositionCounter::AdvanceBytes(State& s, const byte* p, std::size_t n, bool utf8) {
    // An empty piece has no last byte to read below, and leaves the state as it was.
    if (n == 0) return;
    s.line += CountLineEnds(p, n, s.after_cr);
    // The characters of the last line, after its last line end in `p` (found from the end by
    // the library's search: a line may be the whole of `p`).
    const auto after = [&](int c) -> std::size_t {
        const void* at = ::memrchr(p, c, n);
        return at == nullptr ? 0 : static_cast<std::size_t>(static_cast<const byte*>(at) - p) + 1;
    };
    const std::size_t tail = std::max(after('\n'), after('\r'));
    std::uint64_t chars = n - tail;
    if (utf8) {
        chars = 0;
        // Continuation bytes (10xxxxxx) are passed over, so a character cut between two calls
        // counts once, at its lead byte.
        for (std::size_t i = tail; i < n; ++i) chars += (p[i] & 0xC0) != 0x80;
    }
    // A line end in the piece drops the old count: "ab", LF, "cd" has tail 3 and chars 2. Without
    // one the piece extends the line.
    s.chars = tail > 0 ? chars : s.chars + chars;
    s.after_cr = p[n - 1] == '\r';
}

void PositionCounter::AdvanceUtf16(State& s, const byte* p, std::size_t n) const {
    const bool big = big_endian_;
    for (std::size_t i = 0; i < n; ++i) {
        // A negative value means no byte is waiting, since 0 is a valid first byte.
        if (s.half_unit < 0) {
            s.half_unit = p[i];
            continue;
        }
        const unsigned first = static_cast<unsigned>(s.half_unit);
        const unsigned unit = big ? (first << 8) | p[i] : (unsigned{p[i]} << 8) | first;
        s.half_unit = -1;
        if (unit == '\n') {
            if (!s.after_cr) ++s.line;
            s.chars = 0;
            s.after_cr = false;
        } else if (unit == '\r') {
            ++s.line;
            s.chars = 0;
            s.after_cr = true;
        } else {
            s.after_cr = false;
            if (unit < 0xDC00 || unit > 0xDFFF) ++s.chars;  // a low surrogate ends a pair
        }
    }
}

void PositionCounter::Count(State& s, const byte* p, std::size_t n) const {
    if (page_ == CodePage::Utf16le || page_ == CodePage::Utf16be || page_ == CodePage::Utf16) {
        AdvanceUtf16(s, p, n);
    } else {
        AdvanceBytes(s, p, n, page_ == CodePage::Utf8);
    }
}

void PositionCounter::Advance(const byte* p, std::size_t n) {
    std::size_t counted = 0;
    if (ahead_base_ == p && ahead_size_ <= n) {
        state_ = ahead_;
        counted = ahead_size_;
    }
    // The match is by address, so later bytes read into the same buffer must not find the old
    // state.
    ahead_base_ = nullptr;
    ahead_size_ = 0;
    Count(state_, p + counted, n - counted);
}

void PositionCounter::CountAhead(const byte* p, std::size_t k) {
    if (ahead_base_ != p) {
        ahead_base_ = p;
        ahead_size_ = 0;
        ahead_ = state_;
    }
    if (k <= ahead_size_) return;
    // Only the new bytes are counted: k of 100 and then 250 counts 150 more.
    Count(ahead_, p + ahead_size_, k - ahead_size_);
    ahead_size_ = k;
}

TextPosition PositionCounter::PositionAt(const byte* p, std::size_t k) const {
    State s = state_;
    Count(s, p, k);
    return {s.line, s.chars + 1};
}

TextPosition PositionCounter::PositionOfLastStarted() const {
    // UTF-16: a unit not yet complete has not been counted.
    if (state_.half_unit >= 0) return {state_.line, state_.chars + 1};
    // The character was counted at its first byte, so chars already includes it and is its column.
    return {state_.line, state_.chars};
}

}  // namespace perekod
