/*
 * Runs each input byte through a table, either to one other byte or to a short Latin text, and
 * gathers the result in a buffer before the sink. Where line ends are to change, the line-end
 * filter stands between buffer and sink, so ending a text or flushing empties the buffer first and
 * the filter second.
 */
#include "cli/letter_converter.h"

#include <algorithm>

namespace perekod::cli {
namespace {

std::unique_ptr<LineEndSink> MakeLineEnds(LineEnds line_ends, ByteSink& out) {
    if (line_ends == LineEnds::Keep) return nullptr;
    return std::make_unique<LineEndSink>(out, line_ends, 1, false);
}

}  // namespace

LetterConverter::LetterConverter(CodePage from, std::optional<CodePage> to, LineEnds line_ends,
                                 ByteSink& out)
    : line_ends_(MakeLineEnds(line_ends, out)),
      buffer_(128 * 1024),
      out_(line_ends_ ? *line_ends_ : out, {buffer_.data(), buffer_.size()}) {
    if (to.has_value()) {
        map_ = MakeLetterMap(from, *to);
    } else {
        latin_ = MakeLatinMap(from);
    }
}

void LetterConverter::Write(const byte* data, std::size_t n) {
    if (latin_) {
        for (std::size_t i = 0; i < n; ++i) {
            // Two bytes are reserved for each input byte, so no entry of the table may be longer.
            out_.Ensure(2);
            const LatinText& t = (*latin_)[data[i]];
            std::copy_n(t.text.data(), t.size, out_.cursor());
            out_.set_cursor(out_.cursor() + t.size);
        }
        return;
    }
    while (n > 0) {
        const std::size_t m = std::min(n, out_.capacity());
        out_.Ensure(m);
        MapBytes(map_, data, out_.cursor(), m);
        out_.set_cursor(out_.cursor() + m);
        data += m;
        n -= m;
    }
}

void LetterConverter::EndOfText() {
    if (!line_ends_) return;
    out_.Flush();
    line_ends_->EndOfText();
}

void LetterConverter::Flush() {
    out_.Flush();
    if (line_ends_) line_ends_->Flush();
}

}  // namespace perekod::cli
