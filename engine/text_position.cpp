#include "engine/text_position.h"

namespace perekod {

PositionCounter::PositionCounter(CodePage page, bool big_endian)
    : page_(page), big_endian_(big_endian) {}

void PositionCounter::AdvanceBytes(State& s, const byte* p, std::size_t n, bool utf8) {
    if (n == 0) return;
    // Line ends in bulk (simple loops the compiler vectorises), then the tail of the last line.
    std::uint64_t ends = 0;
    for (std::size_t i = 0; i < n; ++i)
        ends += std::uint64_t{p[i] == '\n'} + std::uint64_t{p[i] == '\r'};
    std::uint64_t pairs = s.after_cr && p[0] == '\n';
    for (std::size_t i = 0; i + 1 < n; ++i)
        pairs += std::uint64_t{p[i] == '\r' && p[i + 1] == '\n'};
    s.line += ends - pairs;
    std::size_t tail = n;
    while (tail > 0 && p[tail - 1] != '\n' && p[tail - 1] != '\r') --tail;
    std::uint64_t chars = 0;
    for (std::size_t i = tail; i < n; ++i) chars += utf8 ? (p[i] & 0xC0) != 0x80 : 1;
    s.chars = tail > 0 ? chars : s.chars + chars;
    s.after_cr = p[n - 1] == '\r';
}

void PositionCounter::AdvanceUtf16(State& s, const byte* p, std::size_t n) const {
    const bool big = big_endian_;
    for (std::size_t i = 0; i < n; ++i) {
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

void PositionCounter::Advance(const byte* p, std::size_t n) {
    if (page_ == CodePage::Utf16le || page_ == CodePage::Utf16be || page_ == CodePage::Utf16) {
        AdvanceUtf16(state_, p, n);
    } else {
        AdvanceBytes(state_, p, n, page_ == CodePage::Utf8);
    }
}

TextPosition PositionCounter::PositionAt(const byte* p, std::size_t k) const {
    State s = state_;
    if (page_ == CodePage::Utf16le || page_ == CodePage::Utf16be || page_ == CodePage::Utf16) {
        AdvanceUtf16(s, p, k);
    } else {
        AdvanceBytes(s, p, k, page_ == CodePage::Utf8);
    }
    return {s.line, s.chars + 1};
}

TextPosition PositionCounter::PositionOfLastStarted() const {
    // UTF-16: a unit not yet complete has not been counted.
    if (state_.half_unit >= 0) return {state_.line, state_.chars + 1};
    return {state_.line, state_.chars};
}

}  // namespace perekod
