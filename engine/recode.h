// The recode pass: a source text, read by the line rules, converted line by line.
#pragma once

#include <span>
#include <string>

#include "letter_table.h"
#include "line_reader.h"
#include "page_buffer.h"
#include "streams.h"
#include "translit.h"

namespace perekod {

// The index of the mode selector's item.
enum ConversionMode : int {
    KoiToWin = 0,
    WinToKoi = 1,
    WinToDos = 2,
    DosToWin = 3,
    WinToLatin = 4,
};

// What a recode does to each line: move letters by a byte map, or spell them in Latin.
struct Conversion {
    const ByteMap* map = nullptr;
    const LatinMap* latin = nullptr;
};

Conversion ConversionOf(ConversionMode mode);
// Moves the 64 letters from one code page's places to another's.
Conversion LetterConversion(CodePage from, CodePage to);
// Spells the 66 letters of a code page in Latin.
Conversion LatinConversion(CodePage from);

// The two buffers of a recode: reading and output.  RecodeStream makes its own; a caller that
// recodes many inputs in a row can keep one set.
class RecodeBuffers {
  public:
    explicit RecodeBuffers(std::size_t read_buffer = kDefaultReadBuffer);
    std::span<byte> read() { return {read_.data(), read_.size()}; }
    std::span<byte> output() { return {output_.data(), output_.size()}; }

  private:
    PageBuffer read_;
    PageBuffer output_;
};

// Reads `in` by the line rules and writes each line, converted, followed by CR LF.  Lines of
// any length are kept whole.  Memory is fixed: the read buffer and an output buffer.
void RecodeStream(ByteSource& in, ByteSink& out, Conversion conversion,
                  std::size_t read_buffer = kDefaultReadBuffer);
void RecodeStream(ByteSource& in, ByteSink& out, Conversion conversion, RecodeBuffers& buffers);

// Recodes the named source into the work file.  Returns false, having touched nothing, when
// the source cannot be opened for reading; later failures throw IoError, with the files
// closed and the cursor restored.
bool RecodeFile(const std::string& source_name, ConversionMode mode);

}  // namespace perekod
