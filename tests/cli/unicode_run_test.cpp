// perekod-cli 2: every character to its place, line ends kept, a stop with its position,
// --approx and --replace with their summary, mapped input, and the -o guarantees on a stop.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cli/interrupt_cleanup.h"
#include "cli/mapped_input.h"
#include "cli/run.h"
#include "fileio/file_io.h"
#include "tests/cli/run_tool.h"
#include "tests/support/garble.h"
#include "tests/support/iconv_ref.h"
#include "tests/support/test_dirs.h"

namespace perekod::cli {
namespace {

using perekod::testing::FingerprintOf;
using perekod::testing::Iconv;
using perekod::testing::In;
using perekod::testing::ReadFileBytes;
using perekod::testing::ScratchDir;
using perekod::testing::WriteFileBytes;
using Args = std::vector<std::string>;

using perekod::testing::RunResult;

// Seven bytes a read is no multiple of 2, 3 or 4, so cuts fall at changing places inside
// sequences: in a run of two-byte letters the first read ends in the middle of the fourth. This
// applies to standard input alone; named files do not pass through the memory source.
RunResult RunTool(const Args& args, std::string_view standard_input = "") {
    return perekod::testing::RunTool(args, standard_input, 7);  // small reads: sequences cut
}

// Compared as part of the whole error text, line break included. The table below wraps it in
// std::string, because a literal and a char pointer cannot be added.
constexpr const char* kApproxHint =
    "perekod-cli: --approx writes the nearest character the target has; --replace[=TEXT] "
    "writes TEXT (default ?); -c drops it\n";

// Each row is one whole run, with its exact output bytes, messages and status. In() and Iconv()
// put a row's UTF-8 text into the page named; plain literals are UTF-8 or raw bytes.
TEST(UnicodeRun, WhatARunWritesAndSays) {
    const struct {
        const char* name;
        Args args;
        // Literals are split where a hex escape would swallow the next letter, as in \xFF before
        // b. Invalid bytes are counted by sequence: E2 82 cut short at the end is one, C0 AF is
        // two.
        std::string in;
        std::string out;
        std::string err;
        // A stop gives 1. Characters or sequences approximated, replaced or dropped leave it at 0.
        int status;
    } cases[] = {
        {"ё stays ё and LF stays LF",
         {"-f", "koi8-r", "-t", "windows-1251"},
         In("ёж\n", "KOI8-R"),
         In("ёж\n", "CP1251"),
         "",
         0},
        {"to UTF-8",
         {"-f", "win", "-t", "utf-8"},
         In("Ёлка — «1»\r\nдва", "CP1251"),
         "Ёлка — «1»\r\nдва",
         "",
         0},
        {"a stop at a character the target lacks",
         {"-f", "utf-8", "-t", "cp866"},
         "ab\nёж — 1",
         In("ab\nёж ", "CP866"),
         "perekod-cli: standard input: line 2, column 4: \"—\" (U+2014) has no place in cp866\n" +
             std::string(kApproxHint),
         1},
        {"--approx",
         {"-f", "utf-8", "-t", "cp866", "--approx"},
         "ab\nёж — «1»…",
         In("ab\nёж - \"1\"...", "CP866"),
         "perekod-cli: standard input: 4 characters approximated; the first: line 2, column 4, "
         "U+2014\n",
         0},
        {"--replace",
         {"-f", "utf-8", "-t", "koi8-r", "--replace"},
         "«1»",
         "?1?",
         "perekod-cli: standard input: 2 characters replaced; the first: line 1, column 1, "
         "U+00AB\n",
         0},
        {"--replace=TEXT and invalid input",
         {"-f", "utf-8", "-t", "koi8-r", "--replace=[]"},
         "a\xFF"
         "b«",
         "a[]b[]",
         "perekod-cli: standard input: 1 character replaced, 1 invalid sequence replaced; the "
         "first: offset 1, FF\n",
         0},
        {"invalid input stops",
         {"-f", "utf-8", "-t", "utf-16le"},
         "ab\xE2\x82",
         Iconv("ab", "UTF-8", "UTF-16LE").value(),
         "perekod-cli: standard input: offset 2: utf-8 input cut short at its end: E2 82\n"
         "perekod-cli: --replace[=TEXT] writes U+FFFD (or TEXT) in its place, -c drops it\n",
         1},
        {"latin from UTF-8", {"-f", "utf8", "-t", "latin"}, "Щука — ёж\n", "Shuka — eg\n", "", 0},
        {"latin from cp866",
         {"-f", "dos", "-t", "translit"},
         In("Юг ╔═╗\r\n", "CP866"),
         "Ug " + In("╔═╗\r\n", "CP866"),
         "",
         0},
        {"--line-ends=crlf",
         {"-f", "utf-8", "-t", "win", "--line-ends=crlf"},
         "а\nб\rв\r\nг",
         In("а\r\nб\r\nв\r\nг", "CP1251"),
         "",
         0},
        {"--line-ends=lf",
         {"-f", "koi", "-t", "koi8-u", "--line-ends", "lf"},
         "a\r\n\rb\r",
         "a\n\nb\n",
         "",
         0},
        {"--letters-only leaves ё",
         {"-f", "koi", "-t", "win", "--letters-only"},
         In("ёж\n", "KOI8-R"),
         "\xA3\xE6\n",
         "",
         0},
        {"--line-ends=desktop with every character",
         {"-f", "koi", "-t", "utf-8", "--line-ends=desktop"},
         In("ё\nж\rз\x1Aи", "KOI8-R"),
         "ё\nж\r\nз\r\n",
         "",
         0},
        {"--bom", {"-f", "win", "-t", "utf-8", "--bom"}, In("я", "CP1251"), "\xEF\xBB\xBFя", "", 0},
        {"a UTF-8 mark is dropped",
         {"-f", "utf-8", "-t", "utf-16"},
         "\xEF\xBB\xBFя",
         std::string("\xFF\xFE\x4F\x04", 4),
         "",
         0},
        {"--desktop: the 1.x output",
         {"--desktop", "-f", "koi", "-t", "win"},
         In("ёж\n", "KOI8-R"),
         "\xA3\xE6\n\r\n",
         "",
         0},
        // iconv's -c, //TRANSLIT, //IGNORE and -s: the bytes iconv writes, the status it ends
        // with (what was dropped is summed up, as what was replaced is, but under -s).
        {"-c drops what the target lacks and invalid input",
         {"-c", "-f", "utf-8", "-t", "koi8-r"},
         "a\u2014b\xFF"
         "c\xE2\x82",
         "abc",
         "perekod-cli: standard input: 1 character dropped, 2 invalid sequences dropped; the "
         "first: line 1, column 2, U+2014\n",
         0},
        {"-c into UTF-16: invalid input is dropped, not U+FFFD",
         {"-c", "-f", "utf-8", "-t", "utf-16le"},
         "a\xC0\xAF"
         "b",
         std::string("a\0b\0", 4),
         "perekod-cli: standard input: 2 invalid sequences dropped; the first: offset 1, C0\n",
         0},
        {"-c with a byte the source page leaves undefined",
         {"-f", "windows-1251", "-t", "utf-8//IGNORE", "-s"},
         "\xC0\x98\xC1",
         "АБ",
         "",
         0},
        {"-c between two pages: a sign the target lacks",
         {"-f", "windows-1251", "-t", "koi8-r", "-c"},
         In("А€Б", "CP1251"),
         In("АБ", "KOI8-R"),
         "perekod-cli: standard input: 1 character dropped; the first: line 1, column 2, U+20AC\n",
         0},
        {"//TRANSLIT writes what iconv writes",
         {"-f", "utf-8", "-t", "cp866//TRANSLIT"},
         "«а» — б…",
         In("<<а>> -- б...", "CP866"),
         "perekod-cli: standard input: 4 characters approximated; the first: line 1, column 1, "
         "U+00AB\n",
         0},
        {"--approx: the nearest characters of our own",
         {"-f", "utf-8", "-t", "cp866", "--approx"},
         "«а» — б…",
         In("\"а\" - б...", "CP866"),
         "perekod-cli: standard input: 4 characters approximated; the first: line 1, column 1, "
         "U+00AB\n",
         0},
        {"//TRANSLIT//IGNORE: the nearest character, else ?, as in iconv; invalid input dropped",
         {"-f", "utf-8", "-t", "koi8-r//TRANSLIT//IGNORE"},
         "а — \u4E00б\xFF",
         In("а -- ?б", "KOI8-R"),
         "perekod-cli: standard input: 1 character approximated, 1 character replaced, 1 invalid "
         "sequence dropped; the first: line 1, column 3, U+2014\n",
         0},
        {"ascii, as iconv reads and writes it: what lies above 0x7F dropped",
         {"-c", "-f", "ascii", "-t", "ascii"},
         "a\xD0\x96"
         "b",
         "ab",
         "perekod-cli: standard input: 2 invalid sequences dropped; the first: offset 1, D0\n",
         0},
        {"-t ascii//TRANSLIT: the nearest ASCII, else ?",
         {"-f", "utf-8", "-t", "ascii//TRANSLIT"},
         "«Да» — 5 €",
         "<<?\?>> -- 5 EUR",
         "perekod-cli: standard input: 4 characters approximated, 2 characters replaced; the "
         "first: line 1, column 1, U+00AB\n",
         0},
        {"--repair -c drops invalid input too",
         {"--repair", "-s", "-c"},
         "\xD0\xA0\xD1\x9F\xD0\xA1\xD0\x82\xFF\xD0\xA0\xD1\x91",  // "РџСЂРё"
         "При",
         "",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = RunTool(c.args, c.in);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
    }
}

class UnicodeOutputFileTest : public ::testing::Test {
  protected:
    ScratchDir dir_;
};

// Bare names, not descending into subdirectories. Names that start with a dot are included, so a
// hidden temporary file is seen too, and the set makes the order in which the directory is read
// irrelevant.
std::set<std::string> Entries(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.insert(e.path().filename());
    return names;
}

TEST_F(UnicodeOutputFileTest, AStopLeavesNoFileAndTheOldTargetAsItWas) {
    // Past the first mapped window, so that output has been written before the stop.
    std::string text;
    while (text.size() < kMapWindow + 1000) text += "Строка текста, и ещё одна.\n";
    // The dash that KOI8-R lacks stands on the last line, past the first window. It is the seventh
    // character there, after the five letters of конец and a space, hence column 7 below.
    WriteFileBytes(dir_ / "in.txt", text + "конец — точка\n");
    // The order matters: the run without a target comes first, while out.txt does not exist yet,
    // and must not leave one behind. The second round then writes the old file itself.
    for (bool existing : {false, true}) {
        SCOPED_TRACE(existing);
        const std::string target = dir_ / "out.txt";
        if (existing) WriteFileBytes(target, "old");
        const std::optional<perekod::testing::Fingerprint> before =
            existing ? std::optional(FingerprintOf(target)) : std::nullopt;
        // Taken after the old target is written and before the run. In the first round the listing
        // has no out.txt, so comparing it again also proves that the stopped run created no
        // target.
        const std::set<std::string> entries = Entries(dir_.path());
        const RunResult r = RunTool({"-f", "utf-8", "-t", "koi8-r", dir_ / "in.txt", "-o", target});
        EXPECT_EQ(r.status, kExitFailure);
        // Every full line of text ends in LF, so the stop is on the line after the last of them.
        const std::string line = std::to_string(std::count(text.begin(), text.end(), '\n') + 1);
        EXPECT_EQ(r.err, "perekod-cli: " + dir_ / "in.txt" + ": line " + line +
                             ", column 7: \"—\" (U+2014) has no place in koi8-r\n" + kApproxHint);
        if (existing) {
            EXPECT_TRUE(FingerprintOf(target) == *before);
        }
        EXPECT_EQ(Entries(dir_.path()), entries);
    }
}

TEST_F(UnicodeOutputFileTest, MappedFilesAndReadStreamsGiveTheSameBytesAsIconv) {
    // The running number makes the lines differ, so a window skipped, repeated or swapped would
    // change the result. The text shrinks in Windows-1251, a line with a one-digit number from 86
    // bytes to 48, but a little over two windows of UTF-8 still leaves more than one window to
    // map.
    std::string utf8;
    for (int i = 0; utf8.size() < 2 * kMapWindow + 12345; ++i)
        utf8 += "Съешь же ещё этих мягких французских булок № " + std::to_string(i) + "\r\n";
    const std::string win = In(utf8, "CP1251");
    WriteFileBytes(dir_ / "a.txt", win);
    for (const char* to : {"utf-8", "iso-8859-5", "utf-16be"}) {
        SCOPED_TRACE(to);
        // iconv gives the expected bytes independently of the tool. The optional is dereferenced
        // without a check, so the text must stay within what all three targets hold, № included.
        const std::string want = *Iconv(win, "CP1251", testing::IconvName(*CodePageByName(to)));
        const RunResult mapped =
            RunTool({"-f", "win", "-t", to, dir_ / "a.txt", "-o", dir_ / "out"});
        EXPECT_EQ(mapped.status, kExitSuccess) << mapped.err;
        EXPECT_TRUE(ReadFileBytes(dir_ / "out") == want);
        // The same bytes again, now from standard input in seven-byte reads: where the input is
        // cut must make no difference.
        const RunResult read = RunTool({"-f", "win", "-t", to}, win);
        EXPECT_TRUE(read.out == want);
    }
}

TEST_F(UnicodeOutputFileTest, EachInputDropsItsMarkAndTheOutputHasOne) {
    WriteFileBytes(dir_ / "a",
                   "\xEF\xBB\xBF"
                   "a");
    WriteFileBytes(dir_ / "b",
                   "\xEF\xBB\xBF"
                   "b");
    const RunResult r = RunTool({"-f", "utf-8", "-t", "utf-16", dir_ / "a", dir_ / "b"});
    // Two bytes of mark and two for each letter make 6. A mark of b passed on as a character would
    // add two more between the letters. The literal is split so that the escape \xFE does not take
    // in the a.
    EXPECT_EQ(r.out, std::string("\xFF\xFE"
                                 "a\0b\0",
                                 6));
}

// Each input's substitutions are summed up under its own name, their place counted in it; the
// summary of what was written stays when a later input fails, and with -o (which then writes
// nothing) there is none.
TEST_F(UnicodeOutputFileTest, EachInputIsSummedUpUnderItsOwnName) {
    WriteFileBytes(dir_ / "a", "ab\xFF\n");
    // In the second line the dash follows six letters and a space, so it is at column 8; with «
    // and » that makes three characters KOI8-R lacks.
    WriteFileBytes(dir_ / "b", "первая\nвторая — «3»\n");
    WriteFileBytes(dir_ / "c", "clean\n");
    const std::string a = dir_ / "a", b = dir_ / "b", c = dir_ / "c";
    const std::string summaries =
        "perekod-cli: " + a + ": 1 invalid sequence replaced; the first: offset 2, FF\n" +
        "perekod-cli: " + b + ": 3 characters replaced; the first: line 2, column 8, U+2014\n";
    const RunResult all = RunTool({"--replace", "-f", "utf-8", "-t", "koi8-r", a, c, b});
    EXPECT_EQ(all.status, kExitSuccess);
    EXPECT_EQ(all.err, summaries);
    const RunResult missing =
        RunTool({"--replace", "-f", "utf-8", "-t", "koi8-r", a, b, dir_ / "none"});
    EXPECT_EQ(missing.status, kExitFailure);
    // The failure comes first although the missing file is the last input: the summaries are
    // written after the inputs have been gone through, in the order of the inputs.
    EXPECT_EQ(missing.err, "perekod-cli: " + dir_ / "none" + ": File not found\n" + summaries);
    const RunResult to_file = RunTool(
        {"--replace", "-f", "utf-8", "-t", "koi8-r", a, b, dir_ / "none", "-o", dir_ / "out"});
    EXPECT_EQ(to_file.err, "perekod-cli: " + dir_ / "none" + ": File not found\n");
    // An input that stops on invalid input has what was written before the stop summed up.
    WriteFileBytes(dir_ / "d", "— \xFF");
    const RunResult stopped = RunTool({"--approx", "-f", "utf-8", "-t", "koi8-r", dir_ / "d"});
    EXPECT_EQ(stopped.status, kExitFailure);
    // Cutting at the last "perekod-cli: " leaves the final message alone, which is the summary;
    // the report of the invalid byte stands before it and is not compared here.
    EXPECT_EQ(stopped.err.substr(stopped.err.rfind("perekod-cli: ")),
              "perekod-cli: " + dir_ / "d" +
                  ": 1 character approximated; the first: line 1, column 1, U+2014\n");
}

// A sink that cuts the file short under the mapping after the first window.
class TruncatingSink final : public ByteSink {
  public:
    explicit TruncatingSink(std::string path) : path_(std::move(path)) {}
    // Reads one byte in every 4096, enough to touch each page of the block, and then empties the
    // file, once. Pages mapped from the file are then past its end, and touching one raises
    // SIGBUS, which is how the next window's read fails.
    void Write(const byte* data, std::size_t n) override {
        for (std::size_t i = 0; i < n; i += 4096)
            sum_ = sum_ + data[i];  // read as a converter does
        if (!done_) ::truncate(path_.c_str(), 0);
        done_ = true;
    }

  private:
    std::string path_;
    bool done_ = false;
    // Volatile, so that the compiler cannot drop reads whose sum nobody uses.
    volatile unsigned sum_ = 0;
};

TEST_F(UnicodeOutputFileTest, AMappedInputThatShrinksEndsTheRunAndLeavesNoTemporaryFile) {
    // In this style the child process starts the test binary afresh and runs this test from its
    // beginning up to the statement, instead of going on from a bare fork, which is risky if other
    // threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string input = dir_ / "shrinking";
    const std::string pending = dir_ / ".perekod-cli.pending";
    // The block runs in the child. The cleanup is installed and the pending file registered before
    // the feed, because the signal arrives in the middle of it. The input is two windows long, so
    // there is a second one to read after the cut. Statuses 3 and 4 tell a failed open and a feed
    // that returned from the expected 1; _Exit ends the child without running destructors.
    EXPECT_EXIT(
        {
            WriteFileBytes(input, std::string(2 * kMapWindow, 'x'));
            WriteFileBytes(pending, "partial");
            InstallInterruptCleanup();
            SetPendingTempFile(AT_FDCWD, pending);
            File file;
            if (File::OpenRead(input, file, false) != 0) std::_Exit(3);
            TruncatingSink sink(input);
            FeedMapped(file.fd(), sink);
            std::_Exit(4);
        },
        ::testing::ExitedWithCode(1), "an input file shrank while it was read");
    EXPECT_FALSE(perekod::testing::Exists(pending));
}

}  // namespace
}  // namespace perekod::cli
