// perekod-cli and the published standards' schemes: each target from every kind of source
// page, the options around them, ISO 9 read back (-f latin-iso9), the usage errors and -l.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/run.h"
#include "tests/cli/run_tool.h"
#include "tests/support/code_points.h"
#include "tests/support/fortunes.h"
#include "tests/support/garble.h"
#include "tests/support/iconv_ref.h"
#include "tests/support/process.h"
#include "tests/support/test_dirs.h"

namespace perekod::cli {
namespace {

using perekod::testing::Iconv;
using perekod::testing::In;
using Args = std::vector<std::string>;

using perekod::testing::RunResult;

RunResult RunTool(const Args& args, std::string_view standard_input) {
    // Small reads: sequences and contexts cut everywhere.
    return perekod::testing::RunTool(args, standard_input, 5);
}

// Sentences, each followed by a character of its own page that is no letter: it comes out
// unchanged, in UTF-8.
constexpr const char* kText =
    "Съешь же ещё этих мягких французских булок, да выпей чаю.\n"
    "ЩУКИН Юрий Щукин, ЧАЩ: ОБЪЁМ, ВЕЩЬ - 1е, ЦЕНТР\r\n";

struct Source {
    const char* page;        // perekod-cli's name
    const char* iconv;       // glibc's
    const char* non_letter;  // in UTF-8
};
constexpr Source kSources[] = {
    {"koi8-r", "KOI8-R", "═"}, {"windows-1251", "CP1251", "«—»"}, {"cp866", "CP866", "№─"},
    {"utf-8", "UTF-8", "€ ✓"}, {"utf-16", "UTF-16", "— 😀"},
};

TEST(TranslitRun, EachSchemeFromEachKindOfPage) {
    const struct {
        const char* scheme;
        const char* latin;  // of kText
    } cases[] = {
        // ICAO: ъ ie, ь left out, ё e, й i, х kh, ц ts, щ shch, ю iu, я ia.
        {"latin-icao",
         "Sieesh zhe eshche etikh miagkikh frantsuzskikh bulok, da vypei chaiu.\n"
         "SHCHUKIN Iurii Shchukin, CHASHCH: OBIEEM, VESHCH - 1e, TSENTR\r\n"},
        // ISO 9: one letter each, ъ ʺ and ь ʹ (the modifier letters), э è, щ ŝ.
        {"latin-iso9",
         "Sʺešʹ že eŝë ètih mâgkih francuzskih bulok, da vypej čaû.\n"
         "ŜUKIN Ûrij Ŝukin, ČAŜ: OBʺËM, VEŜʹ - 1e, CENTR\r\n"},
        // GOST B: ц is c before e, i, y, j and cz elsewhere; щ shh, ы y`, э e`.
        {"latin-gost-b",
         "S``esh` zhe eshhyo e`tix myagkix franczuzskix bulok, da vy`pej chayu.\n"
         "SHHUKIN Yurij Shhukin, CHASHH: OB``YOM, VESHH` - 1e, CENTR\r\n"},
        // BGN/PCGN: е ye at the start of a word and after a vowel, й, ъ, ь.
        {"latin-bgn",
         "Sʺyeshʹ zhe yeshchë etikh myagkikh frantsuzskikh bulok, da vypey chayu.\n"
         "SHCHUKIN Yuriy Shchukin, CHASHCH: OBʺYËM, VESHCHʹ - 1ye, TSENTR\r\n"},
    };
    for (const auto& c : cases) {
        for (const Source& source : kSources) {
            const std::string text = std::string(kText) + source.non_letter;
            const RunResult r =
                RunTool({"-f", source.page, "-t", c.scheme}, In(text, source.iconv));
            EXPECT_EQ(r.status, kExitSuccess) << c.scheme << " from " << source.page;
            EXPECT_EQ(r.out, std::string(c.latin) + source.non_letter)
                << c.scheme << " from " << source.page;
            EXPECT_EQ(r.err, "") << c.scheme << " from " << source.page;
        }
    }
    // The desktop scheme stays as it was: in the source's own page.
    EXPECT_EQ(RunTool({"-f", "koi8-r", "-t", "latin"}, In("Щукин ЁЖ ═\n", "KOI8-R")).out,
              In("Shukin EG ═\n", "KOI8-R"));
}

// The run's options on a scheme target: the output is UTF-8, so --bom writes its mark, no
// character lacks a place (--approx changes nothing) and --replace is for invalid input.
TEST(TranslitRun, OptionsOnASchemeTarget) {
    const struct {
        const char* name;
        Args args;
        std::string in;
        std::string out;
        std::string err;
        int status;
    } cases[] = {
        {"line ends made CR LF",
         {"-f", "utf-8", "-t", "latin-icao", "--line-ends=crlf"},
         "Щи\nда\r\nнет\r",
         "Shchi\r\nda\r\nnet\r\n",
         "",
         0},
        {"a byte-order mark",
         {"-f", "cp1251", "-t", "latin-iso9", "--bom"},
         In("Ёж", "CP1251"),
         "\xEF\xBB\xBFËž",
         "",
         0},
        {"a source's mark is dropped, not spelled",
         {"-f", "utf-8", "-t", "latin-bgn"},
         "\xEF\xBB\xBF"
         "ель",
         "yelʹ",
         "",
         0},
        {"--approx: every character has a place",
         {"-f", "utf-8", "-t", "latin-gost-b", "--approx"},
         "«Цыц» — …",
         "«Cy`cz» — …",
         "",
         0},
        {"invalid input stops, what came before written",
         {"-f", "utf-8", "-t", "latin-icao"},
         "Яя\xC3(",
         "Iaia",
         "perekod-cli: standard input: offset 4: invalid utf-8 input: C3\n"
         "perekod-cli: --replace[=TEXT] writes U+FFFD (or TEXT) in its place, -c drops it\n",
         1},
        {"--replace writes U+FFFD for a byte the page leaves undefined",
         {"-f", "windows-1251", "-t", "latin-bgn", "--replace"},
         "\xE5\x98",
         "ye\xEF\xBF\xBD",
         "perekod-cli: standard input: 1 invalid sequence replaced; the first: offset 1, 98\n",
         0},
        {"--replace on invalid UTF-8",
         {"-f", "utf-8", "-t", "latin-iso9", "--replace=X"},
         "ж\xE2\x82",
         "ž\xEF\xBF\xBD",
         "perekod-cli: standard input: 1 invalid sequence replaced; the first: offset 2, E2 82\n",
         0},
    };
    for (const auto& c : cases) {
        const RunResult r = RunTool(c.args, c.in);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
    }
}

// -f latin-iso9: the Latin text in UTF-8, read back into Cyrillic and on into any page.
TEST(TranslitRun, ReadsIso9Back) {
    const struct {
        const char* name;
        Args args;
        std::string in;
        std::string out;
        std::string err;
        int status;
    } cases[] = {
        {"to UTF-8",
         {"-f", "latin-iso9", "-t", "utf-8"},
         "Ŝukin, OBʺËM — «ëž»\n",
         "Щукин, ОБЪЁМ — «ёж»\n",
         "",
         0},
        {"ISO 9's g with a combining grave is ґ",
         {"-f", "latin-iso9", "-t", "koi8-u"},
         "G̀anok g̀",
         In("Ґанок ґ", "KOI8-U"),
         "",
         0},
        {"to UTF-16, a mark first",
         {"-f", "latin-iso9", "-t", "utf-16"},
         "Âr",
         In("\uFEFFЯр", "UTF-16LE"),
         "",
         0},
        {"a character the target lacks stops the run",
         {"-f", "latin-iso9", "-t", "cp866"},
         "ab\nèh — 1",
         In("аб\nэх ", "CP866"),
         "perekod-cli: standard input: line 2, column 4: \"—\" (U+2014) has no place in cp866\n"
         "perekod-cli: --approx writes the nearest character the target has; --replace[=TEXT] "
         "writes TEXT (default ?); -c drops it\n",
         1},
        {"--approx writes it plain, not read as Latin",
         {"-f", "latin-iso9", "-t", "cp866", "--approx"},
         "№ 5 — èto",
         In("№ 5 - это", "CP866"),
         "perekod-cli: standard input: 1 character approximated; the first: line 1, column 5, "
         "U+2014\n",
         0},
        {"invalid UTF-8, its offset in the Latin text",
         {"-f", "latin-iso9", "-t", "koi8-r"},
         "ŝ ŝ\xF0\x9F",
         In("щ щ", "KOI8-R"),
         "perekod-cli: standard input: offset 5: utf-8 input cut short at its end: F0 9F\n"
         "perekod-cli: --replace[=TEXT] writes U+FFFD (or TEXT) in its place, -c drops it\n",
         1},
        {"a sequence cut by a read, then invalid; x is no ISO 9 letter",
         {"-f", "latin-iso9", "-t", "koi8-r", "--replace"},
         "abcd\xE2\x82(x",
         In("абцд?(x", "KOI8-R"),
         "perekod-cli: standard input: 1 invalid sequence replaced; the first: offset 4, E2 82\n",
         0},
        {"--replace of invalid input",
         {"-f", "latin-iso9", "-t", "koi8-r", "--replace"},
         "ža\xFF"
         "b",
         In("жа?б", "KOI8-R"),
         "perekod-cli: standard input: 1 invalid sequence replaced; the first: offset 3, FF\n",
         0},
    };
    for (const auto& c : cases) {
        const RunResult r = RunTool(c.args, c.in);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
    }
}

// Real text that ISO 9 gives back exactly: the fortunes of fortunes-ru without Latin letters
// (they would come back as the Cyrillic ones they spell) and without a capital Ъ or Ь (whose
// case the Latin primes do not keep where its neighbours do not show it), in KOI8-R.
std::string Iso9Fortunes() {
    std::string text;
    for (const testing::FortuneFile& file : testing::ReadFortunes()) {
        const std::string utf8 = testing::Utf8(file.text);
        std::size_t start = 0;
        while (start < utf8.size()) {
            std::size_t end = utf8.find("\n%\n", start);
            end = end == std::string::npos ? utf8.size() : end + 3;
            const std::string entry = utf8.substr(start, end - start);
            start = end;
            const bool latin =
                entry.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") !=
                std::string::npos;
            if (latin || entry.find("Ъ") != std::string::npos ||
                entry.find("Ь") != std::string::npos)
                continue;
            if (const std::optional<std::string> koi = Iconv(entry, "UTF-8", "KOI8-R"))
                text += *koi;
        }
    }
    return text;
}

TEST(TranslitRun, Iso9RoundTripOnFortunes) {
    const std::string text = Iso9Fortunes();
    if (text.empty())
        GTEST_SKIP() << "fortunes-ru is not installed (" << testing::kFortunesDir << ")";
    ASSERT_GT(text.size(), 100000u);
    const RunResult latin = RunTool({"-f", "koi8-r", "-t", "latin-iso9"}, text);
    ASSERT_EQ(latin.status, kExitSuccess) << latin.err;
    const RunResult back = RunTool({"-f", "latin-iso9", "-t", "koi8-r"}, latin.out);
    ASSERT_EQ(back.status, kExitSuccess) << back.err;
    EXPECT_TRUE(back.out == text) << "the round trip changed the text";
    // The same through the real binary, files in and out.
    const testing::ScratchDir dir;
    testing::WriteFileBytes(dir / "in.koi", text);
    std::vector<std::string> argv = {PEREKOD_CLI_BINARY, "-f", "koi8-r",          "-t",
                                     "latin-iso9",       "-o", dir / "latin.txt", dir / "in.koi"};
    int error = 0;
    ASSERT_EQ(
        testing::WaitExit(testing::Spawn(argv, {"/dev/null", "/dev/null", dir / "err"}, error)), 0);
    EXPECT_TRUE(testing::ReadFileBytes(dir / "latin.txt") == latin.out);
    argv = {PEREKOD_CLI_BINARY, "-f", "latin-iso9",     "-t",
            "koi8-r",           "-o", dir / "back.koi", dir / "latin.txt"};
    ASSERT_EQ(
        testing::WaitExit(testing::Spawn(argv, {"/dev/null", "/dev/null", dir / "err"}, error)), 0);
    EXPECT_TRUE(testing::ReadFileBytes(dir / "back.koi") == text);
}

TEST(TranslitRun, UsageErrors) {
    const struct {
        Args args;
        std::string first_line;
    } cases[] = {
        {{"-f", "utf-8", "-t", "latin-iso"},
         "unknown code page 'latin-iso'; the code page names are:"},
        {{"-f", "latin-icao", "-t", "utf-8"},
         "latin-icao is a target only: its spelling cannot be read back; the code page names are:"},
        {{"-f", "latin-bgn", "-t", "koi8-r"},
         "latin-bgn is a target only: its spelling cannot be read back; the code page names are:"},
        {{"-f", "koi8-r", "-t", "latin-icao", "--letters-only"},
         "--letters-only is for the desktop program's pages: not with latin-icao"},
        {{"-f", "latin-iso9", "-t", "koi8-r", "--desktop"},
         "--desktop is for the desktop program's pages: not with latin-iso9"},
    };
    for (const auto& c : cases) {
        const RunResult r = RunTool(c.args, "");
        EXPECT_EQ(r.status, kExitUsage);
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "perekod-cli: " + c.first_line);
        EXPECT_EQ(r.out, "");
    }
    // The list of names names every scheme with its standard.
    const std::string err = RunTool({"-f", "latin-xyz", "-t", "koi8-r"}, "").err;
    EXPECT_NE(err.find("\n  latin-icao, a target only:\n"
                       "      ICAO Doc 9303 (Russian passports since 2014), ASCII\n"
                       "  latin-iso9, a target and a source:\n"
                       "      ISO 9:1995 = GOST 7.79-2000 system A, UTF-8 with diacritics, "
                       "reversible\n"
                       "  latin-gost-b, a target only:\n"
                       "      GOST 7.79-2000 system B, ASCII\n"
                       "  latin-bgn, a target only:\n"
                       "      BGN/PCGN 1947 romanization of Russian\n"),
              std::string::npos)
        << err;
}

TEST(TranslitRun, ListNamesEachSchemesStandard) {
    const RunResult r = RunTool({"-l"}, "");
    EXPECT_EQ(r.status, kExitSuccess);
    const std::string tail = r.out.substr(r.out.find("latin translit\n"));
    EXPECT_EQ(
        tail,
        "latin translit\n"
        "latin-icao\tICAO Doc 9303 (Russian passports since 2014), ASCII\n"
        "latin-iso9\tISO 9:1995 = GOST 7.79-2000 system A, UTF-8 with diacritics, reversible\n"
        "latin-gost-b\tGOST 7.79-2000 system B, ASCII\n"
        "latin-bgn\tBGN/PCGN 1947 romanization of Russian\n");
}

}  // namespace
}  // namespace perekod::cli
