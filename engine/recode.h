// The recode pass: a source text, read by the line rules, converted line by line.
#pragma once

#include <span>

#include "engine/letter_table.h"
#include "engine/line_reader.h"
#include "engine/page_buffer.h"
#include "engine/streams.h"
#include "engine/translit.h"

namespace perekod {

// What a recode does to each line: move letters by a byte map, or spell them in Latin.
struct Conversion {
    const ByteMap* map = nullptr;
    const LatinMap* latin = nullptr;
};

// Moves the 64 letters from one code page's places to another's; both pages have the letter
// table (HasLetterTable).
Conversion LetterConversion(CodePage from, CodePage to);
// Spells the 66 letters of a code page with the letter table in Latin.
Conversion LatinConversion(CodePage from);

// The two buffers of a recode: reading and output.  RecodeStream makes its own; a caller that
// recodes many inputs in a row can keep one set.
class RecodeBuffers {
  public:
    explicit RecodeBuffers(std::size_t read_buffer = kRecodeBlock);
    std::span<byte> read() { return {read_.data(), read_.size()}; }
    std::span<byte> output() { return {output_.data(), output_.size()}; }

  private:
    PageBuffer read_;
    PageBuffer output_;
};

// Reads `in` by the line rules and writes each line, converted, followed by CR LF.  Lines of
// any length are kept whole.  Memory is fixed: the read buffer and an output buffer.
void RecodeStream(ByteSource& in, ByteSink& out, Conversion conversion,
                  std::size_t read_buffer = kRecodeBlock);
void RecodeStream(ByteSource& in, ByteSink& out, Conversion conversion, RecodeBuffers& buffers);

}  // namespace perekod
