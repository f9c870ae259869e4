// The real perekod-cli binary, run as a separate process with its standard streams on files,
// pipes and devices.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/options.h"
#include "perekod_version.h"
#include "tests/cli/fixtures.h"
#include "tests/support/process.h"
#include "tests/support/test_dirs.h"

namespace perekod::cli {
namespace {

using perekod::testing::DirEntries;  // temporary files (".perekod-cli.XXXXXX") included
using perekod::testing::FingerprintOf;
using perekod::testing::ReadFileBytes;
using perekod::testing::ScratchDir;
using perekod::testing::UnnamedFilesIn;
using perekod::testing::WaitExit;
using perekod::testing::WaitForUnnamedFileIn;
using perekod::testing::WriteFileBytes;
using Args = std::vector<std::string>;

// Starts the binary with standard input, output and error on the named files.
pid_t Start(const Args& args, const std::string& in, const std::string& out,
            const std::string& err) {
    // The path of the binary comes first, as argv[0], so callers pass only what a user would type
    // after the program's name.
    std::vector<std::string> argv = {PEREKOD_CLI_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    int error = 0;
    // The three names stand for descriptors 0, 1 and 2, in that order.
    const pid_t pid = perekod::testing::Spawn(argv, {in, out, err}, error);
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning
    // pid_t cannot do.
    EXPECT_EQ(error, 0) << "cannot start " << PEREKOD_CLI_BINARY;
    return pid;
}

// GoogleTest builds a new fixture for each test, so each one has its own dir_. Run() is for tests
// that can wait for the end; those that must act while the tool is running call Start() themselves
// and collect the status with WaitExit().
class BinaryTest : public ::testing::Test {
  protected:
    // What a finished run left behind, copied out of the files, so a later Run() that reuses the
    // same file names does not change it. `out` is also empty when standard output went to a
    // device.
    struct Result {
        int status;
        std::string out;
        std::string err;
    };

    // Runs the binary; standard output goes to `out` (a file in the scratch directory unless
    // named otherwise) and is read back when it is a regular file.
    Result Run(const Args& args, const std::string& in = "/dev/null", std::string out = "") {
        if (out.empty()) out = dir_ / "stdout";
        // The output is read only after the process has ended; earlier it could be incomplete.
        const int status = WaitExit(Start(args, in, out, dir_ / "stderr"));
        struct stat st {};
        // A device must not be read back: /dev/full, for one, yields zero bytes without end, and
        // the read would never finish.
        const bool regular = ::stat(out.c_str(), &st) == 0 && S_ISREG(st.st_mode);
        return {status, regular ? ReadFileBytes(out) : "", ReadFileBytes(dir_ / "stderr")};
    }
    // Returns the full path, so the call can stand directly in an argument list.
    std::string File(const std::string& name, const std::string& bytes) {
        WriteFileBytes(dir_ / name, bytes);
        return dir_ / name;
    }

    ScratchDir dir_;
};

TEST_F(BinaryTest, EveryDirectionBetweenCodePagesMovesExactlyTheLetters) {
    const std::string input = File("every-byte.txt", testing::EveryByteLine());
    for (const testing::LetterDirection& d : testing::kLetterDirections) {
        SCOPED_TRACE(std::string(CanonicalName(d.from)) + " -> " +
                     std::string(CanonicalName(d.to)));
        // The names in capitals: they are case-insensitive.
        std::string from(CanonicalName(d.from)), to(CanonicalName(d.to));
        // toupper() is defined only for EOF and values that fit an unsigned char; a negative char
        // passed straight to it would be undefined behaviour.
        for (std::string* s : {&from, &to})
            for (char& c : *s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const Result r = Run({"--desktop", "-f", from, "-t", to, input});
        EXPECT_EQ(r.status, 0) << r.err;
        // The whole line is compared, so a byte changed by mistake fails the test just as a letter
        // left unconverted does.
        EXPECT_EQ(r.out,
                  testing::Apply(testing::ExpectedTable(d.from, d.to), testing::EveryByteLine()));
    }
}

TEST_F(BinaryTest, BetweenKoi8rAnd866TheMapIsDirect) {
    // Box drawing, Ё and ё stay; only the letters move.  Going through Windows-1251 would
    // take 866's box-drawing bytes 0xC0 to 0xDF for letters.
    const std::string box_866 = "\xC4\xB3\xDA\xBF\xC0\xD9\xB0\xDF";
    const std::string box_koi = "\x80\x81\x82\x9F\xA0\xB5\xBE\xBF";
    // Each input is box drawing, then Ё and ё in the source page (0xF0 0xF1 in 866, 0xB3 0xA3 in
    // KOI8-R), then a word. The expected output repeats the first two parts byte for byte and
    // re-encodes only the word.
    const struct {
        const char* from;
        const char* to;
        std::string in;
        std::string out;
    } cases[] = {
        {"866", "koi", box_866 + "\xF0\xF1" + testing::InPage(CodePage::Cp866, "Дядя"),
         box_866 + "\xF0\xF1" + testing::InPage(CodePage::Koi8r, "Дядя")},
        {"koi", "866", box_koi + "\xB3\xA3" + testing::InPage(CodePage::Koi8r, "Дядя"),
         box_koi + "\xB3\xA3" + testing::InPage(CodePage::Cp866, "Дядя")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        const Result r = Run({"--desktop", "-f", c.from, "-t", c.to, File("box.txt", c.in)});
        // The inputs have no line end, and --desktop closes the last line with CR LF.
        EXPECT_EQ(r.out, c.out + "\r\n");
    }
}

TEST_F(BinaryTest, EveryCodePageSpellsTheSameLatin) {
    for (CodePage from : {CodePage::Win1251, CodePage::Koi8r, CodePage::Cp866}) {
        SCOPED_TRACE(std::string(CanonicalName(from)));
        // The long options are given in both spellings, with the value as the next argument and
        // after an equals sign.
        const Result r =
            Run({"--desktop", "--from", std::string(CanonicalName(from)), "--to=translit",
                 File("text.txt", testing::InPage(from, testing::kLatinSource))});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, testing::kLatinResult);
    }
}

TEST_F(BinaryTest, StandardInputAndSeveralInputsFollowOneAnother) {
    // With --desktop the byte 0x1A ends the text of its file: "lost" must not appear in the
    // output, yet the inputs that follow are still read.
    const std::string a = File("a",
                               "a\x1A"
                               "lost");
    const std::string b = File("b", "b\r\nb2");
    const std::string in = File("in", "stdin\n");
    // With no input named, standard input is read. A lone LF does not count as a line end here, so
    // "stdin\n" still gets CR LF added.
    EXPECT_EQ(Run({"--desktop", "-f", "win", "-t", "koi"}, in).out, "stdin\n\r\n");
    // "-" puts standard input between the two files. Each input is closed with CR LF on its own,
    // so "b2" becomes "b2\r\n" and no input runs into the next.
    const Result r = Run({"--desktop", "-f", "win", "-t", "koi", a, "-", b}, in);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "a\r\nstdin\n\r\nb\r\nb2\r\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(BinaryTest, APipeIsReadAsItComes) {
    const std::string fifo = dir_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The reader has to be started before the open() below, which blocks until the other end is
    // opened; the other way round the test would hang.
    const pid_t pid = Start({"--desktop", "-f", "win", "-t", "dos", fifo}, "/dev/null",
                            dir_ / "out", dir_ / "err");
    const int fd = ::open(fifo.c_str(), O_WRONLY);  // waits for the reader
    ASSERT_GE(fd, 0);
    const std::string text = testing::InPage(CodePage::Win1251, "Труба\r\n");
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
    // The tool sees the end of its input only when the last writing end is closed, so this wait
    // must come after close().
    EXPECT_EQ(WaitExit(pid), 0);
    EXPECT_EQ(ReadFileBytes(dir_ / "out"), testing::InPage(CodePage::Cp866, "Труба\r\n"));
}

// Every write to /dev/full fails with ENOSPC. A tool that ignored the error would go on reading
// zeros, and the test would hang instead of failing.
TEST_F(BinaryTest, AFullDeviceFailsPromptly) {
    // /dev/zero never ends: only the first failed write can end the run.
    Result r = Run({"--desktop", "-f", "win", "-t", "koi"}, "/dev/zero", "/dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "perekod-cli: standard output: Disk full\n");

    // The same failure through -o: the message now names the path given, not standard output.
    r = Run({"--desktop", "-f", "win", "-t", "latin", "-o", "/dev/full", "-"}, "/dev/zero");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "perekod-cli: /dev/full: Disk full\n");
}

TEST_F(BinaryTest, AFileSystemFillingUpMidRunLeavesTheTargetUntouched) {
    std::string why;
    auto fs = perekod::testing::SmallTmpfs::Mount(512 * 1024, why);
    // Where the small file system cannot be mounted, the test is skipped with the reason and does
    // not fail.
    if (!fs) GTEST_SKIP() << why;
    const std::string target = fs->path() + "result.txt";
    WriteFileBytes(target, "the old result\r\n");
    const auto before = FingerprintOf(target);
    // Lines of 38 bytes are added until 2 MiB is reached: 55189 lines, 2097182 bytes. Both code
    // pages use one byte per character, so the output needs about four times the 512 KiB
    // available. The input itself lies in the scratch directory, outside the small file system.
    std::string big;
    while (big.size() < 2 * 1024 * 1024) big += "0123456789abcdefghijklmnopqrstuvwxyz\r\n";
    const Result r =
        Run({"--desktop", "-f", "win", "-t", "koi", File("big.txt", big), "-o", target});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "perekod-cli: " + target + ": Disk full\n");
    EXPECT_TRUE(FingerprintOf(target) == before);
    // A partly written temporary file left beside the target would show up here.
    EXPECT_EQ(DirEntries(fs->path()), std::set<std::string>{"result.txt"});
}

TEST_F(BinaryTest, AnOutputThatIsAnInputIsRefused) {
    const std::string target = File("target.txt", "keep me\r\n");
    ASSERT_EQ(::link(target.c_str(), (dir_ / "link.txt").c_str()), 0);
    const auto before = FingerprintOf(target);
    // The two names are hard links to one file, so comparing paths would not reveal the clash; the
    // file's identity has to be compared.
    Result r = Run({"--desktop", "-f", "win", "-t", "koi", "-o", target, dir_ / "link.txt"});
    EXPECT_EQ(r.status, 1);
    // The slash binds tighter than the plus, so dir_ / "link.txt" is joined first and the message
    // is built around it.
    EXPECT_EQ(r.err, "perekod-cli: " + dir_ / "link.txt" + ": input file is output file\n");
    // The roles are swapped, and the input has no name on the command line: it is known only as an
    // open descriptor.
    r = Run({"--desktop", "-f", "win", "-t", "koi", "-o", dir_ / "link.txt"},
            target);  // < target.txt
    EXPECT_EQ(r.err, "perekod-cli: standard input: input file is output file\n");
    EXPECT_TRUE(FingerprintOf(target) == before);
}

TEST_F(BinaryTest, AnInterruptedRunLeavesNoTemporaryFile) {
    const std::string target = File("target.txt", "old\r\n");
    const auto before = FingerprintOf(target);
    ::mkfifo((dir_ / "fifo").c_str(), 0600);
    // The output is prepared first; then the tool waits for the pipe's writer.
    const pid_t pid = Start({"--desktop", "-f", "win", "-t", "koi", "-o", target, dir_ / "fifo"},
                            "/dev/null", "/dev/null", dir_ / "err");
    // The new content goes to a file without a name: it shows among the descriptors only.
    EXPECT_TRUE(WaitForUnnamedFileIn(pid, dir_.path())) << "the output was not prepared";
    // The signal is sent only after this point; sent sooner, it could arrive before there was any
    // output to clean up, and the test would prove nothing.
    EXPECT_EQ(UnnamedFilesIn(pid, dir_.path()), 1u);
    EXPECT_EQ(DirEntries(dir_.path()), (std::set<std::string>{"err", "fifo", "target.txt"}));
    ::kill(pid, SIGTERM);
    // Nobody opens the pipe for writing, so only the signal can end this run. With SIGTERM being
    // 15 on Linux, the expected status is 143.
    EXPECT_EQ(WaitExit(pid), 128 + SIGTERM);
    EXPECT_EQ(DirEntries(dir_.path()), (std::set<std::string>{"err", "fifo", "target.txt"}));
    EXPECT_TRUE(FingerprintOf(target) == before);
}

TEST_F(BinaryTest, UsageErrorsExitWithTwo) {
    const struct {
        Args args;
        const char* says;
    } cases[] = {
        {{"-f", "koi8", "-t", "win"},
         "perekod-cli: unknown code page 'koi8'; the code page names are:\n"},
        {{"--desktop", "-f", "win", "-t", "win"},
         "perekod-cli: --desktop needs two different code pages\n"},
        {{"-f", "latin", "-t", "koi"}, "perekod-cli: latin is a target only; "},
        {{"-x"}, "perekod-cli: unknown option '-x'\n"},
        {{"--detect", "-t", "koi8-r"}, "perekod-cli: --detect only names the code page"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Result r = Run(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        // rfind() with position 0 can match only at the very start, so this tests a prefix; the
        // wording after it is left free.
        EXPECT_EQ(r.err.rfind(c.says, 0), 0u) << r.err;
        EXPECT_NE(r.err.find("Try 'perekod-cli --help'"), std::string::npos);
    }
    // A missing input is a failure of the run, status 1, not a usage error, although the command
    // line is of the same kind.
    EXPECT_EQ(Run({"--desktop", "-f", "win", "-t", "koi", dir_ / "missing"}).status, 1);
}

// As in iconv, the locale's code page stands for -f and -t where they are not given (C.UTF-8
// and the C locale are built into glibc).
TEST_F(BinaryTest, TheLocalesCodePageIsTheDefaultOfFromAndTo) {
    const std::string utf8 = File("utf8.txt", "Привет\n");
    const char* before = ::getenv("LC_ALL");
    // The value is copied because setenv() may invalidate the pointer from getenv(); after this,
    // `before` is only compared with null.
    const std::string saved = before != nullptr ? before : "";
    ::setenv("LC_ALL", "C.UTF-8", 1);
    // Only -t is given, so the input is taken as UTF-8 from the locale. The environment is changed
    // in this process, and the started tool has to inherit it.
    Result r = Run({"-t", "koi8-r", utf8});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\xF0\xD2\xC9\xD7\xC5\xD4\n");
    // The way back, with -t left out this time: the output takes the locale's UTF-8.
    EXPECT_EQ(Run({"-f", "koi8-r"}, File("koi.txt", r.out)).out, "Привет\n");
    // The C locale's is ASCII: the input read in it stops at its first Russian letter.
    ::setenv("LC_ALL", "C", 1);
    r = Run({"-t", "koi8-r", utf8});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // D0 is the first byte of П in UTF-8 (D0 9F), hence offset 0 and no output at all.
    EXPECT_EQ(r.err, "perekod-cli: " + utf8 +
                         ": offset 0: invalid ascii input: D0\n"
                         "perekod-cli: the input was read in the locale's ascii; -f names its code "
                         "page, -f auto detects it\n"
                         "perekod-cli: --replace[=TEXT] writes U+FFFD (or TEXT) in its place, -c "
                         "drops it\n");
    // The variable is put back for the tests that follow, and removed if it was not set before.
    // The checks above are all EXPECT, which does not leave the function, so a failed one cannot
    // skip this step.
    if (before != nullptr) {
        ::setenv("LC_ALL", saved.c_str(), 1);
    } else {
        ::unsetenv("LC_ALL");
    }
}

TEST_F(BinaryTest, ListHelpAndVersion) {
    Result r = Run({"--list"});
    EXPECT_EQ(r.status, 0);
    // The list is compared whole, so adding, renaming or reordering a code page or an alias means
    // changing this text too.
    EXPECT_EQ(
        r.out,
        "windows-1251 cp1251 win 1251 ms-cyrl\nkoi8-r koi8r koi cskoi8r\n"
        "cp866 ibm866 866 dos csibm866\nkoi8-u koi8u\n"
        "iso-8859-5 iso8859-5 iso88595 iso_8859-5 cyrillic csisolatincyrillic iso-ir-144 "
        "iso_8859-5:1988 8859_5 ibm915 cp915 osf00010005\n"
        "mac-cyrillic maccyrillic x-mac-cyrillic\n"
        "cp855 ibm855 855 csibm855 osf10020357\ncp1125 1125 ruscii ibm848\nkoi8-ru koi8ru\n"
        "mac-ukrainian macukrainian mac-uk macuk x-mac-ukrainian cp10017\n"
        "iso-ir-111 ecma-cyrillic csiso111ecmacyrillic ecmacyrillic\nkoi8-t\n"
        "pt154 ptcp154 cp154 csptcp154\nrk1048 strk1048-2002 kz-1048 cskz1048\n"
        "cp10007 ms-mac-cyrillic msmaccyrillic\n"
        "ascii us-ascii ansi_x3.4-1968 iso646-us csascii 646 us ansi_x3.4-1986 iso-ir-6 cp367 "
        "ibm367 ansi_x3.4 osf00010020 iso_646.irv:1991\n"
        "utf-8 utf8 iso-10646/utf8 iso-10646/utf-8 iso-ir-193 osf05010001\nutf-16le utf16le\n"
        "utf-16be utf16be\nutf-16 utf16 unicode\nlatin translit\n"
        "latin-icao\tICAO Doc 9303 (Russian passports since 2014), ASCII\n"
        "latin-iso9\tISO 9:1995 = GOST 7.79-2000 system A, UTF-8 with diacritics, "
        "reversible\n"
        "latin-gost-b\tGOST 7.79-2000 system B, ASCII\n"
        "latin-bgn\tBGN/PCGN 1947 romanization of Russian\n");
    EXPECT_EQ(Run({"-l"}).out, r.out);
    r = Run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Usage: perekod-cli [-f FROM] [-t TO] [OPTION...] [INPUT ...]\n", 0), 0u);
    r = Run({"--version"});
    // The string literals are joined at compile time, so PEREKOD_VERSION must itself be a string
    // literal.
    EXPECT_EQ(r.out, "perekod-cli " PEREKOD_VERSION "\n");
    // Even this short text must not be lost in silence: a failed write gives status 1 here as
    // well.
    EXPECT_EQ(Run({"--list"}, "/dev/null", "/dev/full").status, 1);
}

}  // namespace
}  // namespace perekod::cli
