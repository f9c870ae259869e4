#include "engine/mixed_utf8.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "engine/cpu.h"
#include "engine/utf8.h"

#ifdef PEREKOD_X86_KERNELS
#include <emmintrin.h>
#endif

namespace perekod {
namespace {

// Bytes of another page enough to tell which: a line or two of text.
constexpr std::size_t kMinBroken = 16;

struct Utf8Count {
    std::size_t characters = 0;  // UTF-8 characters outside ASCII
    std::size_t broken = 0;      // bytes of broken sequences
    std::size_t not_lost = 0;    // broken sequences that no "?" cuts short
};

// Reads whole blocks of ASCII and two-byte characters (Russian's letters) from `i` on while
// they last; returns where they end, at the start of a character.  A lead byte is due its
// continuation in the next byte, and a continuation byte follows a lead byte and nothing else.
// Characters are counted by their continuation bytes.
#ifdef PEREKOD_X86_KERNELS
// Sixteen bytes a block (SSE2 is in every x86-64 processor).
std::size_t SkipAsciiAndTwoByteBlocks(const byte* p, std::size_t i, std::size_t n,
                                      Utf8Count& count) {
    unsigned due = 0;  // a lead byte ended the last block
    while (i + 16 <= n) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        // As signed bytes, continuations 80..BF are -128..-65 and leads C2..DF are -62..-33.
        const auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
        const auto continuation =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(v, _mm_set1_epi8(-64))));
        const auto lead = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(
            _mm_cmpgt_epi8(v, _mm_set1_epi8(-63)), _mm_cmplt_epi8(v, _mm_set1_epi8(-32)))));
        if ((high & ~continuation & ~lead) != 0 || continuation != (((lead << 1) | due) & 0xFFFF))
            break;
        count.characters += static_cast<std::size_t>(std::popcount(continuation));
        due = lead >> 15;
        i += 16;
    }
    if (due != 0) --i;  // the last lead is read again, with its continuation
    return i;
}
#else
// Eight bytes a block.
std::size_t SkipAsciiAndTwoByteBlocks(const byte* p, std::size_t i, std::size_t n,
                                      Utf8Count& count) {
    if constexpr (std::endian::native != std::endian::little) return i;
    constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
    std::uint64_t due = 0;  // a lead byte ended the last block
    while (i + 8 <= n) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        // Bit 7 of each byte holds, in turn, the byte's bits 7, 6, 5 and 4..1.
        const std::uint64_t b7 = w & kHighBits, b6 = (w << 1) & kHighBits,
                            b5 = (w << 2) & kHighBits;
        const std::uint64_t b4to1 = ((w << 3) | (w << 4) | (w << 5) | (w << 6)) & kHighBits;
        const std::uint64_t continuation = b7 & ~b6;
        const std::uint64_t lead = b7 & b6 & ~b5 & b4to1;  // C2..DF
        // Little-endian: the byte after a lead is 8 bits up.
        if ((b7 & b6 & ~lead) != 0 || continuation != ((lead << 8) | due)) break;
        count.characters += ((continuation >> 7) * 0x0101010101010101ull) >> 56;
        due = lead >> 56;
        i += 8;
    }
    if (due != 0) --i;
    return i;
}
#endif

// `cut_start`: `bytes` may start inside a character; `cut_end`: may end inside one.
Utf8Count CountUtf8(std::string_view bytes, bool cut_start, bool cut_end) {
    Utf8Count count;
    const auto* p = reinterpret_cast<const byte*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    if (cut_start)
        while (i < n && i < 3 && (p[i] & 0xC0) == 0x80) ++i;
    while (i < n) {
        i = SkipAsciiAndTwoByteBlocks(p, i, n, count);
        if (i == n) break;
        // Whatever else, and the last few bytes, a character at a time.
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const Sequence seq = DecodeUtf8(p + i, n - i);
        if (seq.status == SequenceStatus::Incomplete && cut_end) break;
        if (seq.status == SequenceStatus::Ok) {
            ++count.characters;
        } else {
            count.broken += seq.length;
            if (i + seq.length == n || p[i + seq.length] != '?') ++count.not_lost;
        }
        i += seq.length;
    }
    return count;
}

// Appends `line` without its UTF-8 characters outside ASCII: a line may start in UTF-8 and go
// on in the page, and only the page's bytes tell which page it is.
void AppendAllButUtf8(std::string_view line, std::string& out) {
    const auto* p = reinterpret_cast<const byte*>(line.data());
    for (std::size_t i = 0; i < line.size();) {
        if (p[i] < 0x80) {
            out += line[i++];
            continue;
        }
        const Sequence seq = DecodeUtf8(p + i, line.size() - i);
        if (seq.status != SequenceStatus::Ok) out.append(line.substr(i, seq.length));
        i += seq.length;
    }
}

}  // namespace

bool AnyBrokenUtf8(std::span<const std::string_view> samples, std::size_t first,
                   std::size_t offset) {
    for (std::size_t s = first; s < samples.size(); ++s) {
        const std::size_t from = s == first ? offset : 0;
        if (CountUtf8(samples[s].substr(from), s != 0 && from == 0, true).broken != 0) return true;
    }
    return false;
}

bool OnlyLostBytes(std::span<const std::string_view> samples) {
    std::size_t broken = 0;
    for (std::size_t s = 0; s < samples.size(); ++s) {
        const Utf8Count count = CountUtf8(samples[s], s != 0, s + 1 != samples.size());
        if (count.not_lost != 0) return false;
        broken += count.broken;
    }
    return broken != 0;
}

std::string LinesOfAnotherPage(std::span<const std::string_view> samples) {
    std::string lines;
    std::size_t broken = 0;
    for (std::size_t s = 0; s < samples.size(); ++s) {
        const std::string_view sample = samples[s];
        for (std::size_t start = 0; start < sample.size();) {
            std::size_t end = sample.find('\n', start);
            end = end == std::string_view::npos ? sample.size() : end + 1;
            const std::string_view line = sample.substr(start, end - start);
            const Utf8Count count = CountUtf8(line, s != 0 && start == 0,
                                              s + 1 != samples.size() && end == sample.size());
            if (count.broken > count.characters) {
                broken += count.broken;
                AppendAllButUtf8(line, lines);
                if (lines.back() != '\n') lines += '\n';
            }
            start = end;
        }
    }
    if (broken < kMinBroken) lines.clear();
    return lines;
}

}  // namespace perekod
