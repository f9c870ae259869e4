// --line-ends: every line of the output ends with one chosen sequence.  CR LF, a lone CR and
// a lone LF each end a line; a CR LF cut by a write is still one line end.
#pragma once

#include <array>
#include <cstdint>

#include "engine/output_buffer.h"
#include "engine/page_buffer.h"
#include "engine/streams.h"

namespace perekod {

enum class LineEnds : std::uint8_t { Keep, Lf, Crlf, Cr };

class LineEndSink final : public ByteSink {
  public:
    // `unit` is the width of a character unit in the output: 1 (single-byte pages and
    // UTF-8) or 2 (UTF-16, `big_endian` or not).  `mode` is not Keep.
    LineEndSink(ByteSink& inner, LineEnds mode, int unit, bool big_endian);

    void Write(const byte* data, std::size_t n) override;
    // The text ends: a CR at its end was a whole line end.
    void EndOfText() { after_cr_ = false; }
    void Flush() { out_.Flush(); }

  private:
    void PutEnd();
    void WriteUnits(const byte* data, std::size_t n);
    void PutUnit(const byte* pair);

    PageBuffer buffer_;
    OutputBuffer out_;
    LineEnds mode_;
    int unit_;
    bool big_endian_;
    std::array<byte, 4> end_{};  // the line end written
    std::size_t end_size_ = 0;
    bool after_cr_ = false;
    int half_unit_ = -1;  // UTF-16: the first byte of a unit cut by a write
};

}  // namespace perekod
