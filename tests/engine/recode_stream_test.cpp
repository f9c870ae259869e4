/*
 * Checks the recoding of whole inputs from a source to a sink: line ends, Ctrl-Z, table conversion
 * and transliteration. Most tests go through the Recode helper, which runs RecodeStream on a
 * string and returns the output, and repeat it with different buffer sizes, because where a buffer
 * ends must not show in the result. LineReader and FindLoneCR are also tested directly. The last
 * test runs RecodeStream with one RecodeBuffers object for many inputs and compares it with runs
 * that get none.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/byte_converters.h"
#include "engine/recode.h"
#include "engine/translit.h"
#include "tests/support/cp1251.h"
#include "tests/support/desktop_modes.h"

namespace perekod {
namespace {

using testing::kDosToWin;
using testing::kKoiToWin;
using testing::kWinToDos;
using testing::kWinToKoi;
using testing::kWinToLatin;
using testing::ModeConversion;
using testing::Win;

// Runs one input through a new source and sink, so calls share nothing. The default chunk of
// SIZE_MAX leaves read_buffer as the size under test.
std::string Recode(const std::string& in, Conversion conversion, std::size_t read_buffer,
                   std::size_t chunk = SIZE_MAX) {
    MemorySource source(in, chunk);
    StringSink sink;
    RecodeStream(source, sink, conversion, read_buffer);
    return sink.text;
}

// Reader buffers around the interesting sizes; results must not depend on them.
const std::size_t kBuffers[] = {1, 2, 3, 4095, 4096, 4097, kRecodeBlock};

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

struct LineCase {
    const char* what;
    std::string in;
    std::string out;
};

// The rules shown are these: CR or CR LF ends a line, LF alone is an ordinary byte, Ctrl-Z ends
// the input, and each line is written with CR LF, even a last one that had no end. In CR CR LF the
// first CR closes an empty line and CR LF closes a second. Ctrl-Z straight after a line end adds
// no further line. The inputs hold no KOI letters, so the table changes nothing and the line
// handling shows by itself.
TEST(LineRules, EveryCaseGivesItsWorkFileBytesWhateverTheBuffer) {
    const std::string x300(300, 'x');
    const std::string lf_lines = Repeat("line of text\n", 100);
    const LineCase cases[] = {
        {"empty source", "", ""},
        {"last line without end", "abc", "abc\r\n"},
        {"CR LF lines", "a\r\nb\r\n", "a\r\nb\r\n"},
        {"empty last line", "a\r\n\r\n", "a\r\n\r\n"},
        {"lone CR ends lines", "a\rb\r", "a\r\nb\r\n"},
        {"lone LF is ordinary", "a\nb\n", "a\nb\n\r\n"},
        {"CR CR LF", "\r\r\n", "\r\n\r\n"},
        {"LF CR LF", "\n\r\n", "\n\r\n"},
        {"LF CR", "\n\r", "\n\r\n"},
        {"CR alone", "\r", "\r\n"},
        {"long line kept whole", x300 + "\r\nnext", x300 + "\r\nnext\r\n"},
        {"LF-only file kept whole", lf_lines, lf_lines + "\r\n"},
        {"Ctrl-Z inside a line",
         "a\r\nb\x1A"
         "c\r\n",
         "a\r\nb\r\n"},
        {"Ctrl-Z after the last line end", "a\r\n\x1A", "a\r\n"},
        {"Ctrl-Z first",
         "\x1A"
         "abc\r\n",
         ""},
        {"Ctrl-Z after CR", "a\r\x1A\n", "a\r\n"},
        {"Ctrl-Z in a long line",
         x300 + "\x1A"
                "rest",
         x300 + "\r\n"},
        {"blanks are a line", "   ", "   \r\n"},
        {"NUL and TAB are ordinary", std::string("\0\t\r\n", 4), std::string("\0\t\r\n", 4)},
        {"bytes outside the letters pass", "\x80\xBF", "\x80\xBF\r\n"},
    };
    for (const LineCase& c : cases) {
        for (std::size_t buffer : kBuffers) {
            for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, SIZE_MAX}) {
                EXPECT_EQ(Recode(c.in, ModeConversion(kKoiToWin), buffer, chunk), c.out)
                    << c.what << ", buffer " << buffer << ", chunk " << chunk;
            }
        }
    }
}

TEST(LineRules, LineEndsAndCtrlZStraddlingABufferBoundary) {
    for (std::size_t buffer : {std::size_t{4095}, std::size_t{4096}, std::size_t{4097}}) {
        // Slides the two bytes of interest across the boundary. With a buffer of 4096 and at =
        // 4095, CR is the last byte of the first 4096 and LF opens the next. The reader has to
        // remember that CR, or the LF would come out as an extra byte of the following line.
        for (std::size_t at = buffer - 2; at <= buffer + 1; ++at) {
            const std::string head(at, 'q');
            const LineCase cases[] = {
                {"CR LF", head + "\r\nz", head + "\r\nz\r\n"},
                {"lone CR", head + "\rz", head + "\r\nz\r\n"},
                {"CR CR", head + "\r\rz", head + "\r\n\r\nz\r\n"},
                {"CR Ctrl-Z", head + "\r\x1Az", head + "\r\n"},
                {"Ctrl-Z", head + "\x1A\r\n", head + "\r\n"},
                {"LF then CR", head + "\n\rz", head + "\n\r\nz\r\n"},
            };
            for (const LineCase& c : cases) {
                EXPECT_EQ(Recode(c.in, ModeConversion(kWinToKoi), buffer), c.out)
                    << c.what << " at " << at << ", buffer " << buffer;
            }
        }
    }
}

// Input without a line end still gains CR LF here. In the Windows to DOS case л moves to 0xAB
// while the guillemet already there stays, so the two end up as the same byte.
TEST(RecodeStream, TableModesMoveOnlyTheLetters) {
    EXPECT_EQ(Recode(Win("Готово") + "\r\n", ModeConversion(kWinToKoi), kRecodeBlock),
              testing::Koi("Готово") + "\r\n");
    EXPECT_EQ(Recode(testing::Koi("Привет, мир!"), ModeConversion(kKoiToWin), 3),
              Win("Привет, мир!") + "\r\n");
    // Ё, ё and the guillemets are no letters of the tables: they keep their bytes.
    EXPECT_EQ(Recode(Win("Ёлка «ёж»"), ModeConversion(kWinToDos), 4096),
              "\xA8\xAB\xAA\xA0 \xAB\xB8\xA6\xBB\r\n");
    // The 866 box-drawing bytes stay where they are.
    EXPECT_EQ(Recode("\xC4\xB3\xDA" + testing::Dos("Да"), ModeConversion(kDosToWin), 4096),
              "\xC4\xB3\xDA" + Win("Да") + "\r\n");
}

// Unlike the table modes, this one also tidies blanks: those at the ends of a line go and a run
// becomes one. A word made of ь alone spells nothing yet keeps its blank, so "а ь б" gives two
// blanks between a and b, but at the start of a line no blank is written. 200 letters ш give 400
// characters, which shows that no 255-byte limit applies.
TEST(RecodeStream, TransliteratesWholeLines) {
    const std::string sh = Win("ш");
    struct Case {
        const char* what;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"sentence", Win("Привет, мир!\r\n"), "Privet, mir!\r\n"},
        {"blanks tidied", Win("  Щука   и  ёж  \r\n"), "Shuka i eg\r\n"},
        {"a line of blanks becomes empty", "   \r\nx", "\r\nx\r\n"},
        {"empty words keep their blank", Win("а ь б\rь а\r"), "a  b\r\na\r\n"},
        {"long words kept whole", Repeat(sh, 200), Repeat("sh", 200) + "\r\n"},
        {"nothing cut at 255", std::string(252, 'a') + " " + sh, std::string(252, 'a') + " sh\r\n"},
        {"LF inside a word", Win("я\nя"), "ja\nja\r\n"},
        {"Ctrl-Z ends the input", Win("я\x1Aя"), "ja\r\n"},
    };
    for (const Case& c : cases) {
        for (std::size_t buffer : kBuffers) {
            EXPECT_EQ(Recode(c.in, ModeConversion(kWinToLatin), buffer), c.out)
                << c.what << ", buffer " << buffer;
        }
    }
}

// The three inputs differ in bytes but spell one text, so they must give one result. Here ъ
// becomes a backquote, ь disappears, and щ and ш both become sh.
TEST(RecodeStream, LatinFromOtherCodePagesSpellsTheSameLetters) {
    const std::string text = "Съешь же ещё этих мягких булок, Ёж!";
    const std::string expected = "S`esh ge eshe etih mjagkih bulok, Eg!\r\n";
    EXPECT_EQ(Recode(Win(text), LatinConversion(CodePage::Win1251), 4096), expected);
    EXPECT_EQ(Recode(testing::Koi(text), LatinConversion(CodePage::Koi8r), 4096), expected);
    EXPECT_EQ(Recode(testing::Dos(text), LatinConversion(CodePage::Cp866), 4096), expected);
}

// Whole-line transliteration gives what TranslitLine gives wherever TranslitLine cuts nothing.
TEST(RecodeStream, WholeLineTransliterationAgreesWithTheLineFunction) {
    std::mt19937 rng(7);
    const std::string alphabet = " " + Win("аьЯшщ") + "x\t";
    for (int round = 0; round < 3000; ++round) {
        std::string line;
        // At most 79 bytes: at two Latin letters each that is 158, within the 255 given to
        // TranslitLine, so its limit never decides the result.
        const std::size_t length = rng() % 80;
        for (std::size_t i = 0; i < length; ++i) line += alphabet[rng() % alphabet.size()];
        LineString s(line);
        TranslitLine(s, 255);
        // An empty input has no line and gives no output. A line of blanks also transliterates to
        // nothing but still gets its CR LF, so the test is on the input and not on s.
        const std::string expected = line.empty() ? "" : std::string(s.text()) + "\r\n";
        ASSERT_EQ(Recode(line, ModeConversion(kWinToLatin), 1 + rng() % 9), expected) << line;
    }
}

// Random text through every path (whole blocks and byte-sized buffers), for every mode.
TEST(RecodeStream, OutputDoesNotDependOnBufferOrChunkSizes) {
    std::mt19937 rng(3);
    // Repeated characters act as weights: blanks and line ends are drawn more often than single
    // letters, so that empty lines and runs of blanks are common.
    const std::string alphabet = std::string("ab   \r\n\r\n\x1A") + Win("яшьЬ") + "abcdefgh";
    for (int round = 0; round < 400; ++round) {
        std::string in;
        const std::size_t length = rng() % 3000;
        // Mostly without Ctrl-Z, so that long texts get through.
        for (std::size_t i = 0; i < length; ++i) {
            char c = alphabet[rng() % alphabet.size()];
            // Ctrl-Z is one of 22 characters and seven in eight are replaced, which leaves about
            // one in 176.
            if (c == '\x1A' && rng() % 8 != 0) c = 'z';
            in += c;
        }
        for (int mode = 0; mode <= 4; ++mode) {
            const Conversion c = testing::ModeConversion(mode);
            // The reference is this same code with a large buffer, so the test proves agreement
            // between sizes; the tests above pin what the output should be.
            const std::string reference = Recode(in, c, kRecodeBlock);
            for (std::size_t buffer : {std::size_t{1}, std::size_t{2}, std::size_t{5}})
                ASSERT_EQ(Recode(in, c, buffer, 1 + rng() % 11), reference) << mode;
        }
    }
}

// Joins the pieces of a line until LineEnd closes it. Whatever is left in current after reading is
// text whose line was never closed.
class Lines final : public LineSink {
  public:
    void Piece(Bytes bytes) override { current += AsChars(bytes); }
    void LineEnd() override {
        // Stored before the clear, also when empty, so that an empty line counts as a line.
        lines.push_back(current);
        current.clear();
    }
    std::vector<std::string> lines;
    std::string current;
};

TEST(LineReader, HandsOnLinesInPiecesOfAnyLength) {
    const std::string in = std::string(10000, 'l') + "\r\n\r\nshort\rlast";
    for (std::size_t buffer : kBuffers) {
        MemorySource source(in);
        LineReader reader(source, buffer);
        Lines lines;
        reader.ReadLines(lines);
        // The last line has no end in the input, yet LineEnd must still be called for it;
        // otherwise there would be three lines, with "last" left in current.
        ASSERT_EQ(lines.lines.size(), 4u) << buffer;
        EXPECT_EQ(lines.lines[0], std::string(10000, 'l'));
        EXPECT_EQ(lines.lines[1], "");
        EXPECT_EQ(lines.lines[2], "short");
        EXPECT_EQ(lines.lines[3], "last");
        EXPECT_TRUE(lines.current.empty());
    }
}

}  // namespace
}  // namespace perekod

namespace perekod {
namespace {

// The vector scan must find the first lone CR wherever it stands, CR LF pairs before it.
TEST(FindLoneCR, FindsTheFirstLoneCRAtEveryPosition) {
    for (std::size_t n :
         {std::size_t{1}, std::size_t{33}, std::size_t{64}, std::size_t{65}, std::size_t{200}}) {
        for (std::size_t at = 0; at < n; ++at) {
            std::string text(n, 'x');
            // The bound keeps each pair wholly before the lone CR. For at = 7 the pairs stand at 0
            // and 5, the second ending at 6; for at = 6 the pair at 5 is skipped, as its LF would
            // land on the CR's place.
            for (std::size_t i = 0; i + 1 < at; i += 5) {  // CR LF pairs are no lone CRs
                text[i] = '\r';
                text[i + 1] = '\n';
            }
            text[at] = '\r';
            // With at = n - 1 nothing follows, and a CR as the last byte counts as lone.
            if (at + 1 < n) text[at + 1] = 'y';
            const auto* p = reinterpret_cast<const byte*>(text.data());
            ASSERT_EQ(FindLoneCR(p, n), at) << n << " " << at;
        }
        // Without a CR the result is the length itself, which is no valid index, so callers must
        // compare before using it.
        const std::string none(n, 'x');
        EXPECT_EQ(FindLoneCR(reinterpret_cast<const byte*>(none.data()), n), n);
    }
}

}  // namespace
}  // namespace perekod

namespace perekod {
namespace {

// One set of buffers serves input after input: nothing of one recode reaches the next.
TEST(RecodeStream, KeptBuffersCarryNothingFromOneInputToTheNext) {
    RecodeBuffers buffers(7);
    // The order matters. The first input ends in CR and the second starts with LF: a CR remembered
    // from the first would swallow that LF. The empty input would show leftover text, and the one
    // after Ctrl-Z would come out short if the end of input were still noted. The buffers also
    // pass from one mode to the next.
    const std::string inputs[] = {std::string(5000, 'x') + "\r", "\n" + testing::Win("щи да каша"),
                                  "",
                                  "a\x1A"
                                  "b",
                                  std::string(300000, '\xE0')};
    for (int mode = 0; mode <= 4; ++mode) {
        const Conversion c = testing::ModeConversion(mode);
        for (const std::string& in : inputs) {
            // Reading uses up a source, so each run gets its own. Both runs work with size 7,
            // which leaves the reuse of the buffers as the one difference.
            MemorySource fresh_source(in), kept_source(in);
            StringSink fresh, kept;
            RecodeStream(fresh_source, fresh, c, 7);
            RecodeStream(kept_source, kept, c, buffers);
            ASSERT_EQ(kept.text, fresh.text) << mode;
        }
    }
}

}  // namespace
}  // namespace perekod
