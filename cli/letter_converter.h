// --letters-only without the desktop program's line rules: the 64 letters move (or the 66
// are spelt in Latin) and every other byte stays, line ends kept or made one kind.
#pragma once

#include <memory>
#include <optional>

#include "engine/byte_converters.h"
#include "engine/line_end_sink.h"
#include "engine/output_buffer.h"
#include "engine/page_buffer.h"
#include "engine/translit.h"

namespace perekod::cli {

class LetterConverter final : public ByteSink {
  public:
    // `to`: none for Latin.
    LetterConverter(CodePage from, std::optional<CodePage> to, LineEnds line_ends, ByteSink& out);
    void Write(const byte* data, std::size_t n) override;
    void EndOfText();
    void Flush();

  private:
    std::unique_ptr<LineEndSink> line_ends_;
    PageBuffer buffer_;
    OutputBuffer out_;
    ByteMap map_{};
    std::optional<LatinMap> latin_;
};

}  // namespace perekod::cli
