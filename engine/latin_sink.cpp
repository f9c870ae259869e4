#include "engine/latin_sink.h"
#include "engine/cpu.h"

#include <algorithm>
#include <cstring>

#ifdef PEREKOD_X86_KERNELS
#include <immintrin.h>
#endif

namespace perekod {

LatinSink::LatinSink(const LatinMap& map, OutputBuffer& out) : out_(out) {
    int silent = 0;
    for (unsigned b = 0; b < 256; ++b) {
        const LatinText& t = map[b];
        words_[b] = static_cast<std::uint32_t>(static_cast<byte>(t.text[0])) |
                    static_cast<std::uint32_t>(static_cast<byte>(t.text[1])) << 8 |
                    static_cast<std::uint32_t>(t.size) << 24;
        if (t.size == 0 && silent < 2) silent_[silent++] = static_cast<byte>(b);
    }
    if (silent == 1) silent_[1] = silent_[0];
    plain_ = words_;
    words_[kBlank] = kBlankMark;
    words_[kCR] = kLineEndMark;
    // Without silent letters the plain runs are never taken (see PlainRun).
    if (silent == 0) silent_[0] = silent_[1] = kBlank;
}

#ifdef PEREKOD_X86_KERNELS
namespace {
__attribute__((target("avx2"))) inline unsigned Eq(const __m256i& v, byte b) {
    return static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(b)))));
}

__attribute__((target("avx2"))) std::size_t PlainRunAvx2(const byte* p, const byte* silent) {
    const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i prev = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 1));
    const __m256i prev2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 2));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    const unsigned blank = Eq(here, kBlank);
    const unsigned cr = Eq(here, kCR);
    const unsigned line_end_lf = Eq(here, kLF) & Eq(prev, kCR);
    const unsigned after_gap = Eq(prev, kBlank) | (Eq(prev, kLF) & Eq(prev2, kCR));
    const unsigned silent_letter = Eq(here, silent[0]) | Eq(here, silent[1]);
    const unsigned before_end = Eq(next, kCR);
    // Bytes that need the bookkeeping: a blank after a gap or before a line end, a silent
    // letter starting a word.  The run stops before the first of them...
    const unsigned irregular = (blank & (after_gap | before_end)) | (silent_letter & after_gap);
    const unsigned before_irregular =
        irregular == 0 ? 0xFFFFFFFFu : (1u << __builtin_ctz(irregular)) - 1;
    // ...and ends inside a word, so that the state after it is known.
    const unsigned word_ends = ~(blank | cr | line_end_lf) & before_irregular;
    return word_ends == 0 ? 0 : 32 - static_cast<std::size_t>(__builtin_clz(word_ends));
}
}  // namespace
#endif

std::size_t LatinSink::PlainRun(const byte* p) const {
#ifdef PEREKOD_X86_KERNELS
    if (HasAvx2() && silent_[0] != kBlank) return PlainRunAvx2(p, silent_);
#endif
    (void)p;
    return 0;
}

void LatinSink::Text(Bytes block) {
    const byte* p = block.data();
    const byte* const end = p + block.size();
    // Plain runs look two bytes back and one ahead.
    const bool has_runs = block.size() >= kRun + 3;
    const byte* const plain_from = has_runs ? p + 2 : end;
    const byte* const plain_until = has_runs ? end - (kRun + 1) : p;
    while (p < end) {
        // A slice of at most kStep input bytes, plus a plain run past its end, gives at most
        // 2 * (kStep + kRun) + 2 output bytes: no text is longer than 2, a separating blank needs
        // a blank in the input (or in an earlier slice: one more byte), and CR LF may reach one
        // byte past.  Texts are stored 4 bytes at a time: a few more bytes of room.
        const byte* stop = p + std::min<std::size_t>(kStep, static_cast<std::size_t>(end - p));
        out_.Ensure(2 * (kStep + kRun) + 8);
        byte* o = out_.cursor();
        while (p < stop) {
            // Inside a word that has text, or before any word of a line, with no blanks owed,
            // a plain run is spelled byte by byte.
            if (pending_blanks_ == 0 && in_word_ == seen_text_ && p >= plain_from &&
                p <= plain_until) {
                if (const std::size_t run = PlainRun(p)) {
#pragma GCC unroll 8
                    for (std::size_t i = 0; i < run; ++i) {
                        const std::uint32_t v = plain_[p[i]];
                        std::memcpy(o, &v, 4);
                        o += v >> 24;
                    }
                    p += run;
                    in_word_ = seen_text_ = true;  // a run ends inside a word with text
                    continue;
                }
            }
            std::uint32_t v = words_[*p];
            if (v == kBlankMark) {
                in_word_ = false;
                ++p;
                continue;
            }
            if (v == kLineEndMark) {  // canonical text: CR LF ends the line
                *o++ = kCR;
                *o++ = kLF;
                p += 2;
                in_word_ = seen_text_ = false;
                pending_blanks_ = 0;
                continue;
            }
            if (!in_word_) {
                in_word_ = true;
                ++pending_blanks_;
            }
            if ((v >> 24) == 0) {  // a letter with no text: the word may still have none
                ++p;
                continue;
            }
            if (pending_blanks_ != 0) {
                if (seen_text_)
                    o = PutBlanks(o, 2 * (static_cast<std::size_t>(stop - p) + kRun) + 8);
                pending_blanks_ = 0;
            }
            seen_text_ = true;
            // The rest of the word needs no bookkeeping.
            do {
                std::memcpy(o, &v, 4);
                o += v >> 24;
                ++p;
            } while (p < stop && (v = words_[*p]) < kBlankMark);
        }
        out_.set_cursor(o);
    }
}

// Writes the pending blanks at `o`; afterwards there is `room_after` bytes of room.
byte* LatinSink::PutBlanks(byte* o, std::size_t room_after) {
    if (pending_blanks_ == 1) {
        *o++ = kBlank;
        return o;
    }
    out_.set_cursor(o);
    out_.PutRepeated(kBlank, pending_blanks_);
    out_.Ensure(room_after);
    return out_.cursor();
}

}  // namespace perekod
