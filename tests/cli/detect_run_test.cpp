// perekod-cli --detect, -f auto and --repair: whole runs in-process and through the real
// binary, on texts made with iconv(3) in each code page, and garbled with it.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>

#include <array>
#include <string>
#include <variant>
#include <vector>

#include "cli/options.h"
#include "cli/repair_sink.h"
#include "cli/run.h"
#include "engine/code_page.h"
#include "engine/detect.h"
#include "tests/cli/run_tool.h"
#include "tests/support/garble.h"
#include "tests/support/iconv_ref.h"
#include "tests/support/process.h"
#include "tests/support/test_dirs.h"

namespace perekod::cli {
namespace {

using perekod::testing::FingerprintOf;
using perekod::testing::Iconv;
using perekod::testing::IconvName;
using perekod::testing::In;
using perekod::testing::Misread;
using perekod::testing::MisreadChain;
using perekod::testing::ReadFileBytes;
using perekod::testing::ScratchDir;
using perekod::testing::WriteFileBytes;
using Args = std::vector<std::string>;

constexpr const char* kWord = "Письмо";
constexpr const char* kSentence = "Съешь же ещё этих мягких французских булок, да выпей чаю.\n";
constexpr const char* kParagraph =
    "Вчера вечером мы долго сидели на кухне и говорили о том, как быстро меняется город.\n"
    "Старый рынок снесли, на его месте строят большой торговый центр с подземной стоянкой.\n"
    "Соседка сказала, что весной откроют новую школу, а летом починят мост через реку.\n";

using perekod::testing::RunResult;

// Small reads by default: the head is gathered piece by piece.
RunResult RunTool(const Args& args, std::string_view standard_input = "", std::size_t chunk = 7) {
    return perekod::testing::RunTool(args, standard_input, chunk);
}

// "koi8-r (99%)" -> the page and the confidence; false where the text is not of that form.
bool ParseVerdict(const std::string& verdict, std::string& page, int& confidence) {
    const std::size_t open = verdict.find(" (");
    if (open == std::string::npos || !verdict.ends_with("%)")) return false;
    page = verdict.substr(0, open);
    const std::string digits = verdict.substr(open + 2, verdict.size() - open - 4);
    if (digits.empty() || digits.size() > 3 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    confidence = std::stoi(digits);
    return confidence <= 100;
}

// Whether `page` (a name the tool printed) reads `bytes` as `utf8`, by iconv.
bool ReadsAs(const std::string& page, const std::string& bytes, const std::string& utf8) {
    const std::optional<CodePage> p = CodePageByName(page);
    if (!p) return false;
    return Iconv(bytes, IconvName(*p), "UTF-8") == utf8;
}

struct PageText {
    const char* name;  // for the trace
    CodePage page;
    std::string utf8;
};

// Each page, a word, a capitalised word in capitals, a sentence and a paragraph.
std::vector<PageText> PageTexts() {
    std::vector<PageText> texts;
    for (CodePage page : {CodePage::Win1251, CodePage::Koi8r, CodePage::Cp866, CodePage::Koi8u,
                          CodePage::Iso8859_5, CodePage::MacCyrillic, CodePage::Utf8,
                          CodePage::Utf16le, CodePage::Utf16be, CodePage::Utf16}) {
        for (const char* text : {kWord, "ПОЧТА", kSentence, kParagraph})
            texts.push_back({IconvName(page), page, text});
    }
    return texts;
}

class DetectRunTest : public ::testing::Test {
  protected:
    std::string File(const std::string& name, const std::string& bytes) {
        WriteFileBytes(dir_ / name, bytes);
        return dir_ / name;
    }
    ScratchDir dir_;
};

TEST_F(DetectRunTest, EachPageIsNamedSoThatItReadsTheTextRight) {
    for (const PageText& t : PageTexts()) {
        SCOPED_TRACE(std::string(t.name) + ": " + t.utf8);
        const std::string bytes = Iconv(t.utf8, "UTF-8", IconvName(t.page)).value();
        const std::string path = File("in.txt", bytes);
        for (bool from_stdin : {false, true}) {
            const RunResult r =
                from_stdin ? RunTool({"--detect"}, bytes) : RunTool({"--detect", path});
            const std::string name = from_stdin ? "standard input" : path;
            ASSERT_TRUE(r.out.starts_with(name + ": ") && r.out.ends_with("\n")) << r.out;
            std::string page;
            int confidence = -1;
            ASSERT_TRUE(ParseVerdict(r.out.substr(name.size() + 2, r.out.size() - name.size() - 3),
                                     page, confidence))
                << r.out;
            EXPECT_TRUE(ReadsAs(page, bytes, t.utf8)) << r.out;
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.status, kExitSuccess);
        }
    }
}

TEST_F(DetectRunTest, EachKindOfVerdictAndTheExitStatus) {
    const std::string koi = File("koi.txt", In(kParagraph, "KOI8-R"));
    const std::string ascii = File("ascii.txt", "Plain text, line one.\nLine two.\n");
    const std::string empty = File("empty.txt", "");
    const std::string binary = File("binary.bin", std::string("\x7F"
                                                              "ELF\x02\x01\x01\0\0\0",
                                                              10));
    const std::string garbled = File("garbled.txt", Misread(kParagraph, "UTF-8", "CP1251"));
    const std::string half =
        File("half.txt", Misread("Первая строка.\n", "CP1251", "CP1252") + "Вторая строка.\n");
    // Ukrainian words that another page would read as Russian ones ("відео" as koi8-r "БЁДЕН").
    const std::string ukrainian =
        File("ukrainian.txt", "Помилка: не вдалося відкрити відео.\nмій дім\nзбій\n");
    const std::string missing = dir_ / "missing.txt";
    const struct {
        const char* name;
        Args inputs;
        std::string out;
        std::string err;
        int status;
    } cases[] = {
        {"ascii", {ascii}, ascii + ": ascii\n", "", kExitSuccess},
        {"empty", {empty}, empty + ": unknown\n", "", kExitFailure},
        {"binary", {binary}, binary + ": unknown\n", "", kExitFailure},
        {"utf-8 read as windows-1251, saved as utf-8",
         {garbled},
         garbled + ": utf-8, garbled: utf-8 read as windows-1251 (100%)\n",
         "",
         kExitSuccess},
        {"clean Ukrainian", {ukrainian}, ukrainian + ": utf-8 (100%)\n", "", kExitSuccess},
        {"one line of two garbled",
         {half},
         half + ": utf-8, garbled: windows-1251 read as windows-1252 (50%)\n",
         "",
         kExitSuccess},
        {"several, one a line in their order, an unknown one among them",
         {ascii, binary, ascii},
         ascii + ": ascii\n" + binary + ": unknown\n" + ascii + ": ascii\n",
         "",
         kExitFailure},
        {"a missing input is reported, the others still detected",
         {missing, ascii},
         ascii + ": ascii\n",
         "perekod-cli: " + missing + ": File not found\n",
         kExitFailure},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Args args = {"--detect"};
        args.insert(args.end(), c.inputs.begin(), c.inputs.end());
        const RunResult r = RunTool(args);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
    }
    // A page with its confidence.
    const RunResult r = RunTool({"--detect", koi});
    EXPECT_TRUE(r.out.starts_with(koi + ": koi8-r (")) << r.out;
}

TEST_F(DetectRunTest, ALongAsciiStartDoesNotHideTheTextOfAFile) {
    std::string text;
    while (text.size() < (3u << 20)) text += "int main(void) { return 0; } /* plain ASCII */\n";
    const std::string path = File("long.txt", text + In(kParagraph, "CP866") + text);
    const RunResult r = RunTool({"--detect", path});
    EXPECT_TRUE(r.out.starts_with(path + ": cp866 (")) << r.out;
    EXPECT_EQ(r.status, kExitSuccess);
    // -f auto converts the whole file from what the samples showed.
    const RunResult converted = RunTool({"-f", "auto", "-t", "utf-8", "-q", path});
    EXPECT_EQ(converted.out, text + kParagraph + text);
    EXPECT_EQ(converted.status, kExitSuccess);
}

// A large file is detected on samples of it: text of another page between them stops the
// conversion, and the message says how the page was found.
TEST_F(DetectRunTest, TextBetweenTheSamplesOfALargeFileStopsItAndSaysWhy) {
    std::string text;
    while (text.size() < (3u << 20)) text += "int main(void) { return 0; } /* plain ASCII */\n";
    std::array<SampleRange, 1 + kDetectSamples> storage{};
    const auto ranges = DetectSampleRanges(text.size(), storage);
    ASSERT_GE(ranges.size(), 3u);
    const std::size_t gap = ranges[1].offset + ranges[1].size + 100;  // read by no sample
    ASSERT_LT(gap + 100, ranges[2].offset);
    const std::string russian = In("Привет", "KOI8-R");
    text.replace(gap, russian.size(), russian);
    const std::string path = File("gap.txt", text);
    const RunResult r = RunTool({"-f", "auto", "-t", "utf-8", path});
    EXPECT_EQ(r.status, kExitFailure);
    EXPECT_NE(r.err.find(": detected ascii\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("perekod-cli: the code page was detected on samples of the input, and "
                         "this part is in another; -f names its code page\n"),
              std::string::npos)
        << r.err;
    // From a stream only its start is held and detected.
    std::string stream = text.substr(0, 2 * kDetectHead);
    stream.replace(kDetectHead + 100, russian.size(), russian);
    const RunResult piped = RunTool({"-f", "auto", "-t", "utf-8"}, stream);
    EXPECT_EQ(piped.status, kExitFailure);
    EXPECT_NE(piped.err.find("perekod-cli: the code page was detected on the start of the input, "
                             "and this part is in another; -f names its code page\n"),
              std::string::npos)
        << piped.err;
}

TEST_F(DetectRunTest, AutoConvertsFromTheDetectedPageAndSaysWhich) {
    for (const PageText& t : PageTexts()) {
        if (t.utf8 == "ПОЧТА") continue;
        SCOPED_TRACE(std::string(t.name) + ": " + t.utf8);
        const std::string bytes = Iconv(t.utf8, "UTF-8", IconvName(t.page)).value();
        const std::string path = File("in.txt", bytes);
        const RunResult detected = RunTool({"--detect", path});
        const std::string verdict =
            detected.out.substr(path.size() + 2, detected.out.size() - path.size() - 3);
        for (bool from_stdin : {false, true}) {
            SCOPED_TRACE(from_stdin ? "standard input" : "file");
            const RunResult r = from_stdin ? RunTool({"-f", "auto", "-t", "koi8-r"}, bytes)
                                           : RunTool({"-f", "auto", "-t", "koi8-r", path});
            EXPECT_EQ(r.out, In(t.utf8, "KOI8-R"));
            EXPECT_EQ(r.err, "perekod-cli: " + (from_stdin ? std::string("standard input") : path) +
                                 ": detected " + verdict + "\n");
            EXPECT_EQ(r.status, kExitSuccess);
        }
        const RunResult quiet = RunTool({"-f", "AUTO", "-t", "utf-8", "--quiet", path});
        EXPECT_EQ(quiet.out, t.utf8);
        EXPECT_EQ(quiet.err, "");
    }
}

TEST_F(DetectRunTest, AutoTakesEachInputInItsOwnPageAndSumsUpEach) {
    const std::string utf8 = File("a.txt", "Первая строка — с тире.\n");
    const std::string cp866 = File("b.txt", In("Вторая строка, в ней нет тире.\n", "CP866"));
    const std::string utf16 = File("c.txt", In("Третья строка… и многоточие.\n", "UTF-16"));
    const std::string target = dir_ / "out.txt";
    const RunResult r =
        RunTool({"-f", "auto", "-t", "koi8-r", "--approx", utf8, cp866, utf16, "-o", target});
    EXPECT_EQ(r.status, kExitSuccess);
    EXPECT_EQ(ReadFileBytes(target), In("Первая строка - с тире.\nВторая строка, в ней нет тире.\n"
                                        "Третья строка... и многоточие.\n",
                                        "KOI8-R"));
    EXPECT_EQ(r.err, "perekod-cli: " + utf8 + ": detected utf-8 (100%)\nperekod-cli: " + cp866 +
                         ": detected cp866 (100%)\nperekod-cli: " + utf16 +
                         ": detected utf-16 (100%)\nperekod-cli: " + utf8 +
                         ": 1 character approximated; the first: line 1, column 15, U+2014\n"
                         "perekod-cli: " +
                         utf16 +
                         ": 1 character approximated; the first: line 1, column 14, U+2026\n");
    // -q keeps the summary back with the rest: it is a warning.
    const RunResult quiet =
        RunTool({"-f", "auto", "-t", "koi8-r", "--approx", "-q", utf8, cp866, utf16, "-o", target});
    EXPECT_EQ(quiet.status, kExitSuccess);
    EXPECT_EQ(quiet.err, "");
}

TEST_F(DetectRunTest, AutoOnStandardInputReplaysTheHeadBeforeTheRest) {
    // Longer than the head detection reads, with the Russian only after it.
    std::string text;
    while (text.size() < (1u << 20) + 5000) text += "Строка номер восемь, и в ней слова.\n";
    const std::string bytes = In(text, "CP1251");
    for (std::size_t chunk : {std::size_t{7}, std::size_t{1} << 16, SIZE_MAX}) {
        SCOPED_TRACE(chunk);
        const RunResult r = RunTool({"-f", "auto", "-t", "utf-8"}, bytes, chunk);
        EXPECT_EQ(r.out, text);
        EXPECT_TRUE(r.err.starts_with("perekod-cli: standard input: detected windows-1251 ("))
            << r.err;
        EXPECT_EQ(r.status, kExitSuccess);
    }
}

TEST_F(DetectRunTest, AnUndetectedInputFailsTheRunAndLeavesTheTargetAlone) {
    const std::string good = File("good.txt", In(kParagraph, "KOI8-R"));
    const std::string binary = File("binary.bin", std::string("\0\1\2\3\4\5garbage", 13));
    const std::string target = File("target.txt", "old content\n");
    const auto before = FingerprintOf(target);
    const RunResult r = RunTool({"-f", "auto", "-t", "utf-8", "-q", good, binary, "-o", target});
    EXPECT_EQ(r.status, kExitFailure);
    EXPECT_EQ(r.err, "perekod-cli: " + binary +
                         ": the code page cannot be detected (binary); name it with -f\n");
    EXPECT_TRUE(FingerprintOf(target) == before);
    EXPECT_EQ(ReadFileBytes(target), "old content\n");
    // On standard output the decided inputs are still converted.
    const RunResult to_stdout = RunTool({"-f", "auto", "-t", "utf-8", "-q", binary, good});
    EXPECT_EQ(to_stdout.out, kParagraph);
    EXPECT_EQ(to_stdout.status, kExitFailure);
}

// An empty input reads as nothing in every page: it is converted (to nothing) and repaired (left
// as it is), as with any -f, and joins the others; only --detect has nothing to tell.
TEST_F(DetectRunTest, AnEmptyInputIsConvertedToNothing) {
    const std::string empty = File("empty.txt", "");
    const std::string good = File("good.txt", In(kParagraph, "KOI8-R"));
    const std::string target = File("target.txt", "old content\n");
    const RunResult from_stdin = RunTool({"-f", "auto", "-t", "utf-8"}, "");
    EXPECT_EQ(from_stdin.err, "perekod-cli: standard input: empty\n");
    EXPECT_EQ(from_stdin.out, "");
    EXPECT_EQ(from_stdin.status, kExitSuccess);
    const RunResult joined = RunTool({"-f", "auto", "-t", "utf-16le", "-q", empty, good, empty});
    EXPECT_EQ(joined.out, In(kParagraph, "UTF-16LE"));
    EXPECT_EQ(joined.status, kExitSuccess);
    const RunResult replaced = RunTool({"-f", "auto", "-t", "cp866", empty, "-o", target});
    EXPECT_EQ(replaced.status, kExitSuccess);
    EXPECT_EQ(ReadFileBytes(target), "");
    const RunResult repaired = RunTool({"--repair", empty});
    EXPECT_EQ(repaired.err, "perekod-cli: " + empty + ": nothing to repair\n");
    EXPECT_EQ(repaired.status, kExitSuccess);
}

// The kernel's files say they are empty until read (stat gives /proc's a size of 0): their text
// is detected as a pipe's, and converted whole.  The thread's name, a file of /proc it sets.
TEST_F(DetectRunTest, AKernelFileThatSaysItIsEmptyIsReadForItsText) {
    const std::string path = "/proc/thread-self/comm";
    std::array<char, 16> old_name{};
    ASSERT_EQ(prctl(PR_GET_NAME, old_name.data()), 0);
    const std::string name = In("Привет, мир", "KOI8-R");  // 11 of the 15 bytes a name has
    ASSERT_EQ(prctl(PR_SET_NAME, name.c_str()), 0);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0) << "the kernel now gives its files a size";
    const RunResult detected = RunTool({"--detect", path});
    const RunResult converted = RunTool({"-f", "auto", "-t", "utf-8", path});
    prctl(PR_SET_NAME, old_name.data());
    EXPECT_EQ(detected.out.substr(0, detected.out.find(" (")), path + ": koi8-r") << detected.out;
    EXPECT_EQ(detected.status, kExitSuccess);
    EXPECT_EQ(converted.out, "Привет, мир\n");
    EXPECT_EQ(converted.err.substr(0, converted.err.find(" (")),
              "perekod-cli: " + path + ": detected koi8-r")
        << converted.err;
}

// UTF-8 with each "И" (D0 98) lost as "?": garbled text saved in windows-1251, which has no 98.
std::string WithTheIsLost(std::string utf8) {
    for (std::size_t at = 0; (at = utf8.find("\xD0\x98", at)) != std::string::npos;)
        utf8[++at] = '?';
    return utf8;
}

TEST_F(DetectRunTest, RepairUndoesEachKindOfGarbling) {
    const std::string text = std::string(kSentence) + kParagraph;
    // И is D0 98 in UTF-8, and windows-1251 has no 0x98: it came back as U+0098.
    const std::string names = "Иван Иванович Иванов ищет Инну.\n" + text;
    const struct {
        const char* undone;
        std::string original;
        std::string input;  // what the file holds
        Args options;
    } cases[] = {
        {"utf-8 read as windows-1251", text, Misread(text, "UTF-8", "CP1251"), {}},
        {"koi8-r read as windows-1251", text, Misread(text, "KOI8-R", "CP1251"), {}},
        {"windows-1251 read as koi8-r", text, Misread(text, "CP1251", "KOI8-R"), {}},
        {"utf-8 read as cp866", text, Misread(text, "UTF-8", "CP866"), {}},
        {"windows-1251 read as windows-1252", text, Misread(text, "CP1251", "CP1252"), {}},
        {"utf-8 read as windows-1251", names, Misread(names, "UTF-8", "CP1251"), {}},
        // ISO-8859-1, a database's "latin1": windows-1252 with C1 controls at 80..9F.
        {"utf-8 read as windows-1252", text, Misread(text, "UTF-8", "ISO-8859-1"), {}},
        {"utf-8 read as windows-1251, then utf-8 read as windows-1251",
         text,
         MisreadChain(text, {{"UTF-8", "CP1251"}, {"UTF-8", "CP1251"}}),
         {}},
        // Saved in windows-1251, each И's 98 lost as "?" on the way: found without -f.
        {"utf-8 read as windows-1251", names, WithTheIsLost(names), {}},
        // Saved in a page, and read in the page given.
        {"windows-1251 read as koi8-r",
         kParagraph,
         In(Misread(kParagraph, "CP1251", "KOI8-R"), "CP1251"),
         {"-f", "windows-1251"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.undone);
        const std::string path = File("garbled.txt", c.input);
        Args args = {"--repair", path};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult r = RunTool(args);
        EXPECT_EQ(r.out, c.original);
        EXPECT_EQ(r.err, "perekod-cli: " + path + ": repaired: " + c.undone + "\n");
        EXPECT_EQ(r.status, kExitSuccess);
        // Into another page, and quietly.
        args.insert(args.end(), {"-t", "koi8-r", "-q"});
        const RunResult koi = RunTool(args);
        EXPECT_EQ(koi.out, In(c.original, "KOI8-R"));
        EXPECT_EQ(koi.err, "");
    }
}

TEST_F(DetectRunTest, RepairLeavesCleanTextAndCleanLinesAsTheyAre) {
    const std::string mixed = "Обычная строка, с ней всё хорошо.\r\n" +
                              Misread("А эта строка пришла из браузера.\r\n", "UTF-8", "CP1251") +
                              "Plain ASCII line\r\nЕщё одна чистая строка без конца";
    const struct {
        const char* name;
        std::string input;
        std::string out;
        std::string says;
    } cases[] = {
        {"clean utf-8", kParagraph, kParagraph, "nothing to repair"},
        {"clean windows-1251", In(kParagraph, "CP1251"), kParagraph, "nothing to repair"},
        {"ascii", "Only ASCII here.\n", "Only ASCII here.\n", "nothing to repair"},
        // Read as the UTF-8 they are, not as windows-1251 or mac-cyrillic text to repair.
        {"a German line", "Österreich, Macintosh\n", "Österreich, Macintosh\n",
         "nothing to repair"},
        {"emoji alone", "😀😀\n", "😀😀\n", "nothing to repair"},
        // Names and words a repair could take for garbling.
        {"look-alikes", "Ðåêà, Ïðèâåò? No: Café, naïve, Ёжик, ЁЁ, «ёлки».\n",
         "Ðåêà, Ïðèâåò? No: Café, naïve, Ёжик, ЁЁ, «ёлки».\n", ""},
        {"one garbled line among clean ones, CR LF kept, no last line end", mixed,
         "Обычная строка, с ней всё хорошо.\r\nА эта строка пришла из браузера.\r\n"
         "Plain ASCII line\r\nЕщё одна чистая строка без конца",
         "repaired: utf-8 read as windows-1251"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = File("in.txt", c.input);
        const RunResult r = RunTool({"--repair", path});
        if (std::string(c.name) == "look-alikes") {
            // Either left alone, or the Latin-1 reading of windows-1251 undone: never worse.
            EXPECT_TRUE(r.out == c.out || r.out.starts_with("Река, Привет?")) << r.out;
            continue;
        }
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "perekod-cli: " + path + ": " + c.says + "\n");
        EXPECT_EQ(r.status, kExitSuccess);
    }
}

TEST_F(DetectRunTest, AFileThatGoesOnInAnotherPageIsThatPageWithGarbledLines) {
    // A log written in UTF-8, then appended to by a program that writes koi8-r: read in koi8-r,
    // its UTF-8 lines are garbled, and repair mends them.
    std::string utf8;
    while (utf8.size() < 16384) utf8 += kParagraph;
    const std::string path = File("log.txt", utf8 + In(utf8, "KOI8-R"));
    const RunResult detected = RunTool({"--detect", path});
    EXPECT_EQ(detected.out, path + ": koi8-r, garbled: utf-8 read as koi8-r (50%)\n");
    EXPECT_EQ(detected.status, kExitSuccess);
    const RunResult repaired = RunTool({"--repair", path});
    EXPECT_TRUE(repaired.out == utf8 + utf8) << "not repaired whole";
    EXPECT_EQ(repaired.err, "perekod-cli: " + path + ": repaired: utf-8 read as koi8-r\n");
    // -f auto converts it from koi8-r, as iconv would, and says how it is garbled.
    const RunResult as_page = RunTool({"-f", "auto", "-t", "utf-8", path});
    EXPECT_TRUE(as_page.out == Misread(utf8, "UTF-8", "KOI8-R") + utf8);
    EXPECT_EQ(as_page.err, "perekod-cli: " + path +
                               ": detected koi8-r, garbled: utf-8 read as koi8-r (50%); "
                               "--repair mends it\n");
    EXPECT_EQ(as_page.status, kExitSuccess);
    // So in the other order, the page first and then UTF-8; -q says nothing.
    const std::string page_first = File("page_first.txt", In(utf8, "KOI8-R") + utf8);
    EXPECT_EQ(RunTool({"-f", "auto", "-t", "utf-8", page_first}).err,
              "perekod-cli: " + page_first +
                  ": detected koi8-r, garbled: utf-8 read as koi8-r (50%); --repair mends it\n");
    EXPECT_EQ(RunTool({"-f", "auto", "-t", "utf-8", "-q", page_first}).err, "");
    // Text garbled and saved in UTF-8 is converted as it is, and said to be garbled.
    const std::string garbled = Misread(utf8, "UTF-8", "CP1251");
    const RunResult as_is = RunTool({"-f", "auto", "-t", "utf-16le"}, garbled);
    EXPECT_TRUE(as_is.out == In(garbled, "UTF-16LE"));
    EXPECT_EQ(as_is.err,
              "perekod-cli: standard input: detected utf-8, garbled: utf-8 read as windows-1251 "
              "(100%); --repair mends it\n");
    // A stray byte of another page in UTF-8 text is no such file: -f auto stops at it, as a
    // conversion from UTF-8 does.
    const std::string stray = File("stray.txt", utf8 + "\xB9" + utf8);
    EXPECT_TRUE(RunTool({"--detect", stray}).out.starts_with(stray + ": utf-8 ("));
    const RunResult converted = RunTool({"-f", "auto", "-t", "koi8-r", "-q", stray});
    EXPECT_EQ(converted.status, kExitFailure);
    EXPECT_NE(converted.err.find("invalid utf-8 input: B9"), std::string::npos) << converted.err;
}

TEST_F(DetectRunTest, RepairReadsAByteThePageLacksAsABrowserDoes) {
    // UTF-8's "И" is D0 98, and windows-1251 has no 98: a log in UTF-8 that goes on in
    // windows-1251 is read with that byte as a browser reads it, and comes back whole.
    std::string utf8;
    while (utf8.size() < 16384) utf8 += "Имя файла: отчёт. Ищите его в папке «Итоги».\n";
    const std::string path = File("log.txt", utf8 + In(utf8, "CP1251"));
    EXPECT_EQ(RunTool({"--detect", path}).out,
              path + ": windows-1251, garbled: utf-8 read as windows-1251 (50%)\n");
    for (const char* from : {"auto", "windows-1251"}) {
        SCOPED_TRACE(from);
        const RunResult r = RunTool({"--repair", "-f", from, path});
        EXPECT_TRUE(r.out == utf8 + utf8) << "not repaired whole";
        EXPECT_EQ(r.err, "perekod-cli: " + path + ": repaired: utf-8 read as windows-1251\n");
        EXPECT_EQ(r.status, kExitSuccess);
    }
    // A conversion from windows-1251 still stops at the byte.
    const RunResult converted = RunTool({"-f", "windows-1251", "-t", "utf-8", path});
    EXPECT_EQ(converted.status, kExitFailure);
    EXPECT_NE(converted.err.find("invalid windows-1251 input: 98"), std::string::npos);
}

// Lines end at LF, CR LF or a CR alone (a classic Mac's text), however the input is cut: each
// line garbled on its own comes back, every line end as it was.
TEST_F(DetectRunTest, RepairTakesEachKindOfLineEnd) {
    const std::string lines[] = {"Съешь же ещё этих мягких французских булок.", "Да",
                                 "Выпей чаю, пожалуйста, он уже остыл."};
    for (const std::string end : {"\n", "\r\n", "\r"}) {
        std::string text, mixed;
        for (int i = 0; i < 4; ++i) {
            for (const std::string& line : lines) {
                text += line + end;
                // Every other line clean: the repair goes line by line.
                mixed += (i % 2 == 0 ? Misread(line, "UTF-8", "CP1251") : line) + end;
            }
        }
        for (const std::size_t chunk :
             {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{4096}}) {
            const RunResult r = RunTool({"--repair", "-f", "utf-8"}, mixed, chunk);
            EXPECT_TRUE(r.out == text) << "line end "
                                       << (end == "\r"   ? "CR"
                                           : end == "\n" ? "LF"
                                                         : "CR LF")
                                       << ", pieces of " << chunk << ": " << r.out;
        }
    }
}

// The start of a text is held until a line shows its garbling, so that the short lines before
// it come back too; past the bound it is written on, in order.
TEST_F(DetectRunTest, RepairHoldsTheStartOfATextUntilItsChainIsKnown) {
    const std::string text = "Ок\nВкл.\nСегодня мы поедем в город за покупками.\nДа\n";
    const std::string garbled = Misread(text, "KOI8-R", "CP1251");
    const RunResult r = RunTool({"--repair", "-f", "utf-8"}, garbled);
    EXPECT_EQ(r.out, text);
    EXPECT_EQ(r.err, "perekod-cli: standard input: repaired: koi8-r read as windows-1251\n");
    std::string clean;
    while (clean.size() <= RepairSink::kMaxHeld) clean += "Обычная строка, с ней всё хорошо.\n";
    // (There, among clean lines, the short ones are judged alone, and stay.)
    const RunResult late = RunTool({"--repair", "-f", "utf-8"}, clean + garbled);
    EXPECT_TRUE(late.out == clean + Misread("Ок\nВкл.\n", "KOI8-R", "CP1251") +
                                "Сегодня мы поедем в город за покупками.\n" +
                                Misread("Да\n", "KOI8-R", "CP1251"))
        << "the text past the held start was not written in order";
}

// A file that says it is Unicode still says so: clean text comes out byte for byte as it was.
TEST_F(DetectRunTest, RepairKeepsTheByteOrderMarkOfTheText) {
    const std::string mark = "\xEF\xBB\xBF";
    const std::string text = "Ок\nСегодня мы поедем в город за покупками.\n";
    const std::string garbled = Misread(text, "UTF-8", "CP1251");
    const struct {
        const char* name;
        Args args;
        std::string input, out;
    } cases[] = {
        {"clean utf-8", {}, mark + kParagraph, mark + kParagraph},
        {"garbled utf-8, its short first line held", {}, mark + garbled, mark + text},
        {"given -f utf-8", {"-f", "utf-8"}, mark + garbled, mark + text},
        {"utf-16 into utf-8", {}, "\xFF\xFE" + In(text, "UTF-16LE"), mark + text},
        {"into utf-16le", {"-t", "utf-16le"}, mark + text, "\xFF\xFE" + In(text, "UTF-16LE")},
        {"into a page that has no mark",
         {"-t", "windows-1251"},
         mark + garbled,
         In(text, "CP1251")},
        {"no mark, none added", {}, garbled, text},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = File("in.txt", c.input);
        Args args = {"--repair"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(path);
        const RunResult r = RunTool(args);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, kExitSuccess) << r.err;
    }
    // Two inputs are one output: one mark, at its start.
    const std::string path = File("in.txt", mark + text);
    EXPECT_EQ(RunTool({"--repair", path, path}).out, mark + text + text);
}

TEST_F(DetectRunTest, RepairTakesALineLongerThanItHoldsInPieces) {
    std::string line;
    while (line.size() < 3 * kMaxRepairLine) line += "Вчера вечером мы долго сидели на кухне. ";
    const std::string text = "Первая строка.\n" + line + "\nПоследняя строка.\n";
    const std::string path = File("long.txt", Misread(text, "UTF-8", "CP1251"));
    const RunResult r = RunTool({"--repair", path});
    EXPECT_TRUE(r.out == text) << "the long line was not repaired whole";
    EXPECT_EQ(r.err, "perekod-cli: " + path + ": repaired: utf-8 read as windows-1251\n");
}

TEST_F(DetectRunTest, RepairFailures) {
    const std::string binary = File("binary.bin", std::string("\0\1\2\3\4\5garbage", 13));
    const std::string good = File("good.txt", Misread(kParagraph, "UTF-8", "CP1251"));
    const std::string target = File("target.txt", "old\n");
    const RunResult r = RunTool({"--repair", good, binary, "-o", target});
    EXPECT_EQ(r.status, kExitFailure);
    EXPECT_EQ(r.err, "perekod-cli: " + good + ": repaired: utf-8 read as windows-1251\n" +
                         "perekod-cli: " + binary +
                         ": the code page cannot be detected (binary); name it with -f\n");
    EXPECT_EQ(ReadFileBytes(target), "old\n");
    // Input that is not valid in the page given stops the run, as a conversion does.
    const RunResult invalid = RunTool({"--repair", "-f", "utf-8"}, "Привет\xFF\n");
    EXPECT_EQ(invalid.status, kExitFailure);
    EXPECT_NE(invalid.err.find("offset 12: invalid utf-8 input: FF"), std::string::npos)
        << invalid.err;
    // The repaired text must fit the target.
    const RunResult unmappable =
        RunTool({"--repair", "-t", "cp866", "-q"}, Misread("Цена — 5 €\n", "UTF-8", "CP1251"));
    EXPECT_EQ(unmappable.status, kExitFailure);
    EXPECT_NE(unmappable.err.find("has no place in cp866"), std::string::npos) << unmappable.err;
}

TEST(DetectOptions, UsageErrors) {
    const struct {
        Args args;
        const char* says;
    } cases[] = {
        {{"--detect", "-t", "koi8-r"},
         "perekod-cli: --detect only names the code page of each input; -t does not apply\n"},
        {{"--detect", "-f", "koi8-r"},
         "perekod-cli: --detect only names the code page of each input; -f does not apply\n"},
        {{"--detect", "-o", "out.txt"},
         "perekod-cli: --detect only names the code page of each input; -o does not apply\n"},
        {{"--detect", "--approx"},
         "perekod-cli: --detect only names the code page of each input; --approx does not "
         "apply\n"},
        {{"--detect", "--repair"}, "perekod-cli: give either --detect or --repair, not both\n"},
        {{"--repair", "--desktop"},
         "perekod-cli: --repair writes whole characters: --desktop, --letters-only and "
         "--line-ends=desktop do not apply\n"},
        {{"--repair", "--letters-only", "-t", "koi8-r"},
         "perekod-cli: --repair writes whole characters: --desktop, --letters-only and "
         "--line-ends=desktop do not apply\n"},
        {{"--repair", "--line-ends=desktop"},
         "perekod-cli: --repair writes whole characters: --desktop, --letters-only and "
         "--line-ends=desktop do not apply\n"},
        {{"--repair", "-t", "auto"}, "perekod-cli: unknown code page 'auto'; "},
        {{"-f", "auto"}, "perekod-cli: the target code page is missing (-t TO)\n"},
        {{"-f", "auto", "-t", "win", "--desktop"},
         "perekod-cli: --desktop needs the source code page: -f auto does not apply\n"},
        {{"-f", "auto", "-t", "win", "--letters-only"},
         "perekod-cli: --letters-only needs the source code page: -f auto does not apply\n"},
        {{"-f", "auto", "-t", "utf-8", "--line-ends=desktop"},
         "perekod-cli: --line-ends=desktop needs the source code page: -f auto does not "
         "apply\n"},
        {{"-f", "auto", "-t", "latin", "--bom"},
         "perekod-cli: -t latin writes in the source's code page: with -f auto, --replace and "
         "--bom do not apply\n"},
        {{"-f", "auto", "-t", "koi8-r", "--bom"}, "perekod-cli: --bom: koi8-r has no byte-order "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const RunResult r = RunTool(c.args);
        EXPECT_EQ(r.status, kExitUsage);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.starts_with(c.says)) << r.err;
    }
    // What is accepted: -q alone with a conversion, --repair with the options of its output.
    EXPECT_EQ(RunTool({"-q", "-f", "koi8-r", "-t", "utf-8"}, "\xF0\xD2\xC9").out, "При");
    EXPECT_EQ(RunTool({"--repair", "--line-ends=crlf", "--bom", "-q"}, "a\nb\n").out,
              "\xEF\xBB\xBF"
              "a\r\nb\r\n");
}

TEST(DetectOptions, WhatTheyParseTo) {
    const auto parse = [](const Args& args) {
        const ParseResult r = ParseArguments(args);
        EXPECT_TRUE(std::holds_alternative<Options>(r)) << std::get<UsageError>(r).message;
        return std::holds_alternative<Options>(r) ? std::get<Options>(r) : Options{};
    };
    Options o = parse({"--detect"});
    EXPECT_EQ(o.action, Action::Detect);
    EXPECT_EQ(o.inputs, Args{"-"});
    o = parse({"--repair", "a", "b"});
    EXPECT_EQ(o.action, Action::Repair);
    EXPECT_TRUE(o.from_auto);
    EXPECT_EQ(o.to, CodePage::Utf8);
    EXPECT_EQ(o.inputs, (Args{"a", "b"}));
    o = parse({"--repa", "-fkoi", "-t", "866", "-q"});
    EXPECT_EQ(o.action, Action::Repair);
    EXPECT_FALSE(o.from_auto);
    EXPECT_EQ(o.from, CodePage::Koi8r);
    EXPECT_EQ(o.to, CodePage::Cp866);
    EXPECT_TRUE(o.quiet);
    o = parse({"-qf", "Auto", "-t", "latin"});
    EXPECT_EQ(o.action, Action::Recode);
    EXPECT_TRUE(o.from_auto);
    EXPECT_TRUE(o.latin);
    EXPECT_TRUE(o.quiet);
}

// The real binary: its standard input is a file or a pipe, not a memory source.
class DetectBinaryTest : public DetectRunTest {
  protected:
    RunResult Run(const Args& args, const std::string& in = "/dev/null", std::string out = "") {
        const bool own_out = out.empty();
        if (own_out) out = dir_ / "stdout";
        std::vector<std::string> argv = {PEREKOD_CLI_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        int error = 0;
        const pid_t pid = perekod::testing::Spawn(argv, {in, out, dir_ / "stderr"}, error);
        EXPECT_EQ(error, 0);
        const int status = perekod::testing::WaitExit(pid);
        return {status, own_out ? ReadFileBytes(out) : "", ReadFileBytes(dir_ / "stderr")};
    }
};

TEST_F(DetectBinaryTest, DetectAutoAndRepairInTheRealBinary) {
    const std::string koi = File("koi.txt", In(kParagraph, "KOI8-R"));
    const std::string garbled = File("garbled.txt", Misread(kParagraph, "UTF-8", "CP866"));
    const std::string binary = File("binary.bin", std::string("\0\1\2\3garbage", 11));

    RunResult r = Run({"--detect", koi, garbled, binary});
    EXPECT_TRUE(r.out.starts_with(koi + ": koi8-r (")) << r.out;
    EXPECT_NE(r.out.find(garbled + ": utf-8, garbled: utf-8 read as cp866 (100%)\n"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(r.out.ends_with(binary + ": unknown\n")) << r.out;
    EXPECT_EQ(r.status, kExitFailure);

    r = Run({"--detect", koi}, "/dev/null", "/dev/full");
    EXPECT_EQ(r.err, "perekod-cli: standard output: Disk full\n");
    EXPECT_EQ(r.status, kExitFailure);

    r = Run({"--detect"}, koi);  // standard input
    EXPECT_TRUE(r.out.starts_with("standard input: koi8-r (")) << r.out;
    EXPECT_EQ(r.status, kExitSuccess);

    r = Run({"-f", "auto", "-t", "utf-8"}, koi);
    EXPECT_EQ(r.out, kParagraph);
    EXPECT_TRUE(r.err.starts_with("perekod-cli: standard input: detected koi8-r (")) << r.err;
    EXPECT_EQ(r.status, kExitSuccess);

    r = Run({"--repair", "-t", "cp1251", garbled});
    EXPECT_EQ(r.out, In(kParagraph, "CP1251"));
    EXPECT_EQ(r.err, "perekod-cli: " + garbled + ": repaired: utf-8 read as cp866\n");
    EXPECT_EQ(r.status, kExitSuccess);
}

}  // namespace
}  // namespace perekod::cli
