// Whole runs of the tool in-process: inputs, standard streams, -o and what failures leave.
#include "cli/run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "fileio/fault_seam.h"
#include "fileio/io_error.h"
#include "perekod_version.h"
#include "tests/cli/fixtures.h"
#include "tests/cli/run_tool.h"
#include "tests/support/process.h"
#include "tests/support/test_dirs.h"

namespace perekod::cli {
namespace {

using perekod::testing::DirEntries;
using perekod::testing::FingerprintOf;
using perekod::testing::ReadFileBytes;
using perekod::testing::RunResult;
using perekod::testing::RunTool;
using perekod::testing::ScratchDir;
using perekod::testing::WriteFileBytes;
using Args = std::vector<std::string>;

// The mask drops the file type and keeps the permission, set-id and sticky bits. stat() follows a
// symbolic link, so a link's path gives the mode of the file behind it. After a failed stat() the
// test goes on with mode 0, as st starts zeroed.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Enough text for several of the output buffer's writes.
std::string SeveralBuffersOfText() {
    // The line already ends in CR LF, so the desktop mode has no line end to add, and a conversion
    // between one-byte pages keeps the length. The table and size checks below rely on this.
    std::string line = testing::InPage(CodePage::Win1251, "Готово, и ещё одна строка текста\r\n");
    std::string text;
    while (text.size() < 3 * 1024 * 1024) text += line;
    return text;
}

TEST(RunCli, StandardInputToStandardOutput) {
    // To the desktop mode a lone LF is an ordinary byte, not a line end. The whole input is thus
    // one line without a CR, and CR LF is added once, at its very end.
    const RunResult r = RunTool({"--desktop", "-f", "win", "-t", "koi"},
                                testing::InPage(CodePage::Win1251, "Готово\nабв"));
    EXPECT_EQ(r.status, kExitSuccess);
    EXPECT_EQ(r.out, testing::InPage(CodePage::Koi8r, "Готово\nабв\r\n"));
    EXPECT_EQ(r.err, "");
}

TEST(RunCli, EachInputIsATextOfItsOwn) {
    ScratchDir dir;
    // The literal is split after \x1A because a hex escape takes every hex digit that follows:
    // joined to "after" it would read as \x1Aaf.
    WriteFileBytes(dir / "a",
                   "a1\rA2\x1A"
                   "after Ctrl-Z");    // ends at its Ctrl-Z, with a line end
    WriteFileBytes(dir / "b", "");     // no lines at all
    WriteFileBytes(dir / "c", "c\r");  // the CR is its last byte
    const RunResult r =
        RunTool({"--desktop", "-f", "koi", "-t", "win", dir / "a", "-", dir / "b", dir / "c"},
                "s\r\n\x1A"
                "x");
    EXPECT_EQ(r.status, kExitSuccess) << r.err;
    // By input: a gives a1 and A2, the latter with a line end added; standard input gives s and no
    // empty line for the Ctrl-Z after it; b gives nothing; the CR that ends c becomes CR LF. A
    // Ctrl-Z ends its own input, not the run.
    EXPECT_EQ(r.out, "a1\r\nA2\r\ns\r\nc\r\n");
}

TEST(RunCli, AFailedInputIsReportedAndTheOthersAreStillRecoded) {
    ScratchDir dir;
    WriteFileBytes(dir / "a", "a");
    WriteFileBytes(dir / "b", "b");
    ::mkdir((dir / "sub").c_str(), 0755);
    const RunResult r = RunTool({"--desktop", "-f", "win", "-t", "dos", dir / "a", dir / "missing",
                                 dir / "sub", dir / "b"});
    // One failed input is enough for the failure status, though b, named after both failures, was
    // still written.
    EXPECT_EQ(r.status, kExitFailure);
    EXPECT_EQ(r.out, "a\r\nb\r\n");
    EXPECT_EQ(r.err, "perekod-cli: " + dir / "missing" + ": File not found\n" +
                         "perekod-cli: " + dir / "sub" + ": File access denied (Is a directory)\n");
}

TEST(RunCli, OwnTextsGoToStandardOutput) {
    const RunResult list = RunTool({"--list"});
    EXPECT_EQ(list.status, kExitSuccess);
    // One code page a line, its canonical name first, then its aliases.
    EXPECT_EQ(list.out.rfind("windows-1251 cp1251 win 1251 ms-cyrl\nkoi8-r koi8r koi cskoi8r\n", 0),
              0u);
    EXPECT_NE(list.out.find("\nmac-cyrillic maccyrillic x-mac-cyrillic\n"), std::string::npos);
    EXPECT_NE(list.out.find("\nutf-16 utf16 unicode\nlatin translit\n"), std::string::npos);
    const RunResult version = RunTool({"--version"});
    EXPECT_EQ(version.out, "perekod-cli " PEREKOD_VERSION "\n");
    const RunResult help = RunTool({"-h"});
    EXPECT_EQ(help.out, HelpText());
    EXPECT_NE(help.out.find("Usage: perekod-cli [-f FROM] [-t TO] [OPTION...] [INPUT ...]"),
              std::string::npos);
    // --usage: the lines up to the first blank one.
    const RunResult usage = RunTool({"--usage"});
    // The +1 keeps the line break that ends the last usage line and leaves out the blank line.
    // With no blank line in the help, npos + 1 would wrap to 0 and the expected text would be
    // empty.
    EXPECT_EQ(usage.out, help.out.substr(0, help.out.find("\n\n") + 1));
}

// As iconv --verbose does: each input's name on standard error before it is read, none for
// standard input read for want of a name.
TEST(RunCli, VerboseNamesEachInputAsItIsRead) {
    ScratchDir dir;
    WriteFileBytes(dir / "a", "a");
    const RunResult named = RunTool(
        {"--verbose", "-f", "win", "-t", "dos", dir / "a", "-", dir / "missing", dir / "a"}, "s");
    EXPECT_EQ(named.out, "asa");
    EXPECT_EQ(named.err, dir / "a" + ":\nstandard input:\n" + dir / "missing" + ":\nperekod-cli: " +
                             dir / "missing" + ": File not found\n" + dir / "a" + ":\n");
    const RunResult unnamed = RunTool({"--verbose", "-f", "win", "-t", "dos"}, "s");
    EXPECT_EQ(unnamed.out, "s");
    EXPECT_EQ(unnamed.err, "");
}

TEST(RunCli, AUsageErrorGoesToStandardErrorWithStatusTwo) {
    const RunResult r = RunTool({"-f", "win", "-t", "utf-7"}, "text");
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("perekod-cli: unknown code page 'utf-7'; the code page names are:\n", 0),
              0u)
        << r.err;
    EXPECT_NE(r.err.find("\nTry 'perekod-cli --help' for more information.\n"), std::string::npos);
}

// Endless input: the run can only end by the output failing.
class EndlessSource final : public ByteSource {
  public:
    std::size_t Read(byte* buf, std::size_t n) override {
        std::fill_n(buf, n, byte{'x'});
        ++reads;
        return n;
    }
    int reads = 0;
};

// Fails on its first write with an exception. The test puts no handler around RunCli, so RunCli
// itself has to turn the exception into a message and a status.
class FullSink final : public ByteSink {
  public:
    void Write(const byte*, std::size_t) override { throw IoError(kDiskFull, ENOSPC); }
};

TEST(RunCli, AFailingStandardOutputEndsTheRunAtOnce) {
    EndlessSource in;
    FullSink out;
    StringSink err;
    Console console{in, out, err};
    // Standard input is named twice: a failed input would let the run go on to the next name, a
    // failed output must not. Hence one message is expected, not one for each name.
    EXPECT_EQ(RunCli({"--desktop", "-f", "win", "-t", "latin", "-", "-"}, console), kExitFailure);
    EXPECT_EQ(err.text, "perekod-cli: standard output: Disk full\n");
    EXPECT_LE(in.reads, 4);  // the first output block failed; nothing more was read
}

// Gives each test a directory with an input of at least 3 MiB. The target is named but not
// created: a test that needs an old file writes it first, then takes its fingerprint and the
// listing, then runs the tool.
class OutputFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        input_ = dir_ / "in.txt";
        target_ = dir_ / "out.txt";
        WriteFileBytes(input_, SeveralBuffersOfText());
    }
    // The fault plan is not a member of the fixture and does not go away with it. A test that
    // leaves early would otherwise hand its plan to the next one.
    void TearDown() override { DisarmFault(); }

    // The run failed with `message` and left the directory as it was.
    void ExpectNothingChanged(const RunResult& r, const std::string& message,
                              const perekod::testing::Fingerprint& before,
                              const std::set<std::string>& entries) {
        EXPECT_EQ(r.status, kExitFailure);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, message);
        EXPECT_TRUE(FingerprintOf(target_) == before);
        EXPECT_EQ(DirEntries(dir_.path()), entries);
    }

    ScratchDir dir_;
    std::string input_;
    std::string target_;
};

TEST_F(OutputFileTest, WritesTheTargetAndNothingElse) {
    const RunResult r = RunTool({"--desktop", "-f", "win", "-t", "koi", input_, "-o", target_});
    EXPECT_EQ(r.status, kExitSuccess) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFileBytes(target_),
              testing::Apply(testing::ExpectedTable(CodePage::Win1251, CodePage::Koi8r),
                             ReadFileBytes(input_)));
    EXPECT_EQ(DirEntries(dir_.path()), (std::set<std::string>{"in.txt", "out.txt"}));
}

TEST_F(OutputFileTest, ANewTargetGetsTheUsualModeAnExistingOneKeepsItsOwn) {
    // A new file starts from 0666, and 0666 & ~027 = 0640. The mask belongs to the whole process,
    // so the old one is put back once the mode is checked.
    const mode_t old_mask = ::umask(027);
    EXPECT_EQ(RunTool({"--desktop", "-f", "win", "-t", "koi", input_, "-o", target_}).status,
              kExitSuccess);
    EXPECT_EQ(ModeOf(target_), 0640u);
    ::umask(old_mask);

    // Neither the mask above nor the common 022 would give a new file this mode (they give 0640
    // and 0644), so finding it after the run means that it came from the old target.
    ASSERT_EQ(::chmod(target_.c_str(), 0604), 0);
    EXPECT_EQ(RunTool({"--desktop", "-f", "win", "-t", "dos", input_, "-o", target_}).status,
              kExitSuccess);
    EXPECT_EQ(ModeOf(target_), 0604u);
    EXPECT_EQ(ReadFileBytes(target_).size(), ReadFileBytes(input_).size());
}

TEST_F(OutputFileTest, ASymbolicLinkedTargetReplacesTheFileAndKeepsTheLink) {
    WriteFileBytes(target_, "old");
    ASSERT_EQ(::symlink(target_.c_str(), (dir_ / "link").c_str()), 0);
    EXPECT_EQ(RunTool({"--desktop", "-f", "win", "-t", "koi", "-o", dir_ / "link"}, "abc").status,
              kExitSuccess);
    EXPECT_EQ(ReadFileBytes(target_), "abc\r\n");
    struct stat st {};
    // lstat() looks at the link itself; stat() would follow it and see a regular file even with
    // the link in place.
    ASSERT_EQ(::lstat((dir_ / "link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// Failures in the middle of a run, injected at the file layer: the target keeps its old
// content and no temporary file is left.
TEST_F(OutputFileTest, AFailureMidRunLeavesTheTargetUntouched) {
    const struct {
        const char* what;
        // Names the operation, which occurrence of it fails, counted from 1, and the errno it
        // fails with. A change in how many reads, writes or closes a run makes can move the fault
        // to another step.
        FaultPlan plan;
        bool output_failed;  // else the input
        const char* message;
    } cases[] = {
        {"second write: disk full", {FileOp::Write, "", 2, ENOSPC}, true, "Disk full"},
        {"fifth write: I/O error",
         {FileOp::Write, "", 5, EIO},
         true,
         "I/O error 1005 (Input/output error)"},
        {"closing the output", {FileOp::Close, "", 2, EDQUOT}, true, "Disk full"},
        {"reading the input",
         {FileOp::Read, "", 3, EIO},
         false,
         "I/O error 1005 (Input/output error)"},
    };
    WriteFileBytes(target_, "the old result\r\n");
    const auto before = FingerprintOf(target_);
    const auto entries = DirEntries(dir_.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ArmFault(c.plan);
        const RunResult r = RunTool({"--desktop", "-f", "win", "-t", "koi", input_, "-o", target_});
        // Shows that the run got as far as the planned step, so at least five steps for the fifth
        // write. An input too small to reach it would be noticed here.
        EXPECT_GE(FaultStepsSeen(), c.plan.nth);
        DisarmFault();
        const std::string named = c.output_failed ? target_ : input_;
        ExpectNothingChanged(r, "perekod-cli: " + named + ": " + c.message + "\n", before, entries);
    }
}

TEST_F(OutputFileTest, AnOutputThatIsAnInputIsRefusedBeforeAnythingIsWritten) {
    WriteFileBytes(target_, "old");
    // The links give the target other paths, so comparing names cannot find the clash; the files'
    // identities have to be compared.
    ASSERT_EQ(::link(target_.c_str(), (dir_ / "hard").c_str()), 0);
    ASSERT_EQ(::symlink(target_.c_str(), (dir_ / "soft").c_str()), 0);
    const auto before = FingerprintOf(target_);
    const auto entries = DirEntries(dir_.path());
    // The streams of these runs are in memory, so this identity is what tells the run that
    // standard input or output is redirected to the target.
    const std::optional<FileIdentity> target_identity = RegularFileAt(target_);
    const struct {
        Args args;
        std::optional<FileIdentity> in_file, out_file;
        // What the message must name: the input, spelled as it was given, even where the output
        // was given by another path.
        std::string named;
    } cases[] = {
        {{input_, target_, "-o", target_}, {}, {}, target_},
        {{target_, "-o", dir_ / "hard"}, {}, {}, target_},
        {{dir_ / "hard", "-o", target_}, {}, {}, dir_ / "hard"},
        {{dir_ / "soft", "-o", target_}, {}, {}, dir_ / "soft"},
        {{input_, "-o", dir_ / "soft"}, target_identity, {}, "standard input"},  // < out.txt
        {{dir_.path() + "./out.txt", "-o", target_}, {}, {}, dir_.path() + "./out.txt"},
        {{input_, "-o", target_}, target_identity, {}, "standard input"},
        {{dir_ / "hard"}, {}, target_identity, dir_ / "hard"},  // >> out.txt
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        Args args = {"--desktop", "-f", "win", "-t", "koi"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // Standard input comes last, after input_, which is a good input. The run has to find the
        // clash before it writes anything of input_.
        if (c.in_file) args.push_back("-");
        const RunResult r =
            RunTool(args, "stdin", perekod::testing::kWholeInput, c.in_file, c.out_file);
        ExpectNothingChanged(r, "perekod-cli: " + c.named + ": input file is output file\n", before,
                             entries);
    }
}

// A missing input, and -o targets that cannot be written (a directory in the way, no
// directory to hold it, a file where a directory should be, /dev/full, an immutable
// directory), are rows of the CLI fault matrix, run in-process and through the binary.

TEST_F(OutputFileTest, ADeviceTargetIsWrittenDirectly) {
    // No entry may appear beside the input, so a temporary file left there would fail the test.
    const auto entries = DirEntries(dir_.path());
    EXPECT_EQ(RunTool({"-f", "win", "-t", "koi", input_, "-o", "/dev/null"}).status, kExitSuccess);
    EXPECT_EQ(DirEntries(dir_.path()), entries);
}

}  // namespace
}  // namespace perekod::cli
