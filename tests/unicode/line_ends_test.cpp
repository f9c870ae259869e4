// --line-ends: CR LF, a lone CR and a lone LF each end a line; each becomes the chosen end.
#include <gtest/gtest.h>

#include <string>

#include "engine/line_end_sink.h"
#include "tests/support/iconv_ref.h"
#include "tests/unicode/transcode_fixture.h"

namespace perekod {
namespace {

// One input and what it must become in each mode. Keep needs no field, since its expected text is
// the input.
struct LineCase {
    const char* name;
    std::string input;
    std::string lf, crlf, cr;
};

// In "empty lines" the seven bytes split as LF, LF, CR, CR LF, CR: five ends, so five in each
// output. Only CR followed by LF is a pair, never LF followed by CR.
const LineCase kCases[] = {
    {"each kind of end", "a\r\nb\rc\nd", "a\nb\nc\nd", "a\r\nb\r\nc\r\nd", "a\rb\rc\rd"},
    {"empty lines", "\n\n\r\r\n\r", "\n\n\n\n\n", "\r\n\r\n\r\n\r\n\r\n", "\r\r\r\r\r"},
    {"LF CR is two ends", "x\n\ry", "x\n\ny", "x\r\n\r\ny", "x\r\ry"},
    {"no final end", "one\ntwo", "one\ntwo", "one\r\ntwo", "one\rtwo"},
    {"a final lone CR", "one\r", "one\n", "one\r\n", "one\r"},
    {"nothing but text", "abc", "abc", "abc", "abc"},
    {"CR then text then LF", "p\rq\nr", "p\nq\nr", "p\r\nq\r\nr", "p\rq\rr"},
};

TEST(LineEnds, EveryEndBecomesTheChosenOneAtEveryReadBoundary) {
    for (const LineCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // Every read size up to the whole text is tried, so that a read ends between CR and LF:
        // with size 2 the first case arrives as "a\r", "\nb", "\rc", "\nd".
        for (std::size_t chunk = 1; chunk <= c.input.size(); ++chunk) {
            SCOPED_TRACE(chunk);
            for (auto [mode, want] :
                 {std::pair{LineEnds::Lf, c.lf}, std::pair{LineEnds::Crlf, c.crlf},
                  std::pair{LineEnds::Cr, c.cr}, std::pair{LineEnds::Keep, c.input}}) {
                // The cases are plain ASCII, which has the same bytes in KOI8-R and UTF-8, so the
                // output can be compared with `want` directly.
                TranscodeOptions options = testing::Pair(CodePage::Koi8r, CodePage::Utf8);
                options.line_ends = mode;
                EXPECT_EQ(testing::Transcode(c.input, options, chunk).output, want);
                // The same in UTF-16 on both sides, where a line end is two bytes.
                options = testing::Pair(CodePage::Utf16be, CodePage::Utf16le);
                options.line_ends = mode;
                // An odd chunk also cuts a two-byte unit in half here.
                const std::string in16 = *testing::Iconv(c.input, "ASCII", "UTF-16BE");
                EXPECT_EQ(testing::Transcode(in16, options, chunk).output,
                          testing::Iconv(want, "ASCII", "UTF-16LE"));
            }
        }
    }
}

// The sink itself, given UTF-16 in pieces of any size, a unit cut between two of them.
TEST(LineEnds, TheSinkTakesUtf16CutAnywhere) {
    for (const LineCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string in16 = *testing::Iconv(c.input, "ASCII", "UTF-16BE");
        for (std::size_t chunk = 1; chunk <= in16.size(); ++chunk) {
            SCOPED_TRACE(chunk);
            StringSink out;
            LineEndSink sink(out, LineEnds::Crlf, 2, /*big_endian=*/true);
            // The last piece may be shorter than chunk; min keeps it inside the text.
            for (std::size_t at = 0; at < in16.size(); at += chunk)
                sink.Write(AsBytes(in16).data() + at, std::min(chunk, in16.size() - at));
            // A text such as "one\r" ends in a CR that might still have an LF after it; Flush says
            // that nothing more comes.
            sink.Flush();
            EXPECT_EQ(out.text, testing::Iconv(c.crlf, "ASCII", "UTF-16BE"));
        }
    }
}

TEST(LineEnds, ACrAtTheEndOfOneTextDoesNotJoinALfAtTheStartOfTheNext) {
    TranscodeOptions options = testing::Pair(CodePage::Utf8, CodePage::Utf8);
    options.line_ends = LineEnds::Crlf;
    StringSink sink;
    Transcoder transcoder(options, sink);
    // As a single text these bytes would hold one CR LF; with EndOfText between them they are two
    // ends, so the result has two.
    for (std::string_view text : {"a\r", "\nb"}) {
        transcoder.Write(AsBytes(text).data(), text.size());
        transcoder.EndOfText();
    }
    transcoder.Flush();
    EXPECT_EQ(sink.text, "a\r\n\r\nb");
}

}  // namespace
}  // namespace perekod
