// The line rules, as a streaming reader over a fixed buffer.
//
//  * A line ends at CR, and nowhere else; an LF right after that CR belongs to the line end.
//  * Any other LF is an ordinary byte of the line.
//  * The input ends at the end of the file or at the first Ctrl-Z, wherever it stands.
//  * The end is tested before each line: input that ends with a line end has no further,
//    empty line; a last line without a line end is a line like any other.
//  * No other byte is special.
//
// The reader hands the input on as canonical text: the bytes of each line followed by CR LF,
// so that CR occurs in it only as the first byte of a CR LF pair.  Lines of any length pass
// through in pieces; memory stays that of the buffer.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "engine/line_string.h"
#include "engine/page_buffer.h"
#include "engine/streams.h"

namespace perekod {

inline constexpr byte kCR = 0x0D;
inline constexpr byte kLF = 0x0A;
inline constexpr byte kCtrlZ = 0x1A;

// Receives canonical text in blocks.  A block may end inside a line, but never between the
// CR and the LF of a line end.
class CanonicalSink {
  public:
    virtual ~CanonicalSink() = default;
    virtual void Text(Bytes block) = 0;
};

// Receives lines: the bytes of a line in one or more pieces (none for an empty line), then
// the end of that line.
class LineSink {
  public:
    virtual ~LineSink() = default;
    virtual void Piece(Bytes bytes) = 0;
    virtual void LineEnd() = 0;
};

class LineReader {
  public:
    explicit LineReader(ByteSource& source, std::size_t buffer_size = kRecodeBlock);
    // Reads through the caller's buffer, for callers that read many inputs in a row.
    LineReader(ByteSource& source, std::span<byte> buffer);

    // Reads the whole input and hands it on as canonical text.
    void ReadCanonical(CanonicalSink& sink);
    // Reads the whole input and hands it on line by line.
    void ReadLines(LineSink& sink);

  private:
    ByteSource& source_;
    std::optional<PageBuffer> owned_;
    std::span<byte> buffer_;
};

// Splits canonical text into lines.
class LineSplitter final : public CanonicalSink {
  public:
    explicit LineSplitter(LineSink& lines) : lines_(lines) {}
    void Text(Bytes block) override;

  private:
    LineSink& lines_;
};

// The offset of the first CR in [p, p + n) that is not followed by LF within the range (a CR
// in the last place counts), or n.
std::size_t FindLoneCR(const byte* p, std::size_t n);

}  // namespace perekod
