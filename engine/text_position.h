// Where a character lies in its input text: line and column, counted as the input is read.
// CR LF, a lone CR and a lone LF each end a line; a column counts characters from 1.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/code_page.h"
#include "engine/line_string.h"

namespace perekod {

struct TextPosition {
    std::uint64_t line = 1;
    std::uint64_t column = 1;
};

class PositionCounter {
  public:
    // `big_endian`: of a UTF-16 page.
    PositionCounter(CodePage page, bool big_endian);

    // Counts the bytes that follow those counted so far.
    void Advance(const byte* p, std::size_t n);

    // Counts now, while they are in the cache, the first `k` bytes of `p`, which the next
    // Advance is given from their start (with more after them); k may grow call by call.
    // PositionAt still counts from before p.
    void CountAhead(const byte* p, std::size_t k);

    // The position of the character that starts `k` bytes after what was counted (p being
    // the bytes that follow the counted ones, k <= their number).
    TextPosition PositionAt(const byte* p, std::size_t k) const;

    // The position of a character whose first byte was counted last.
    TextPosition PositionOfLastStarted() const;

  private:
    struct State {
        std::uint64_t line = 1;
        std::uint64_t chars = 0;  // characters of the current line so far
        bool after_cr = false;
        int half_unit = -1;  // UTF-16: the first byte of a unit cut by a read
    };
    static void AdvanceBytes(State& s, const byte* p, std::size_t n, bool utf8);
    void AdvanceUtf16(State& s, const byte* p, std::size_t n) const;

    void Count(State& s, const byte* p, std::size_t n) const;

    CodePage page_;
    bool big_endian_;
    State state_;
    // What CountAhead counted: the state after the first ahead_size_ bytes of ahead_base_.
    const byte* ahead_base_ = nullptr;
    std::size_t ahead_size_ = 0;
    State ahead_;
};

}  // namespace perekod
