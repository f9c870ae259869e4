// The failure sweep of a whole perekod-cli run with -o: each file step of the run (every open,
// read, write and close, of the input and of the output's temporary file) is made to fail in
// turn, with ENOSPC and with EIO, once and from then on.  Whatever step fails, the run must
// exit with 1 and name the file that failed with the right message, leave the input and the
// existing target as they were, leave no temporary file and no open descriptor, and give the
// very same target when it runs again without the fault.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "fault_seam.h"
#include "run.h"
#include "streams.h"
#include "sweep_support.h"
#include "test_dirs.h"

namespace perekod {
namespace {

using testing::FingerprintOf;
using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::WriteFileBytes;

std::string RussianText(std::size_t size) {
    return SweepText(size, 13);
}

std::set<std::string> Entries(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.insert(e->d_name);
        ::closedir(d);
    }
    return names;  // temporary files (".perekod-cli.XXXXXX") included
}

struct RunResult {
    int status;
    std::string out;
    std::string err;
};

RunResult RunTool(const std::vector<std::string>& args) {
    MemorySource in("");
    StringSink out;
    StringSink err;
    cli::Console console{in, out, err};
    const int status = cli::RunCli(args, console);
    return {status, out.text, err.text};
}

struct Input {
    const char* name;
    std::size_t size;
    const char* to;  // the target code page, from Windows-1251
};

constexpr std::size_t kKiB = 1024;
constexpr std::size_t kMiB = kKiB * kKiB;

const Input kInputs[] = {
    {"ThreeBlocksTable", 3 * 128 * kKiB, "koi"},
    {"ThreeBlocksLatin", 3 * 128 * kKiB, "latin"},
    {"OneMiBPlusOneTable", kMiB + 1, "dos"},
    {"OneMiBPlusOneLatin", kMiB + 1, "latin"},
};

const FileOp kOps[] = {FileOp::Open, FileOp::Read, FileOp::Write, FileOp::Close};

void PrintTo(const Input& input, std::ostream* os) {
    *os << input.name;
}

struct Fault {
    int error;
    const char* message;
};
const Fault kFaults[] = {{ENOSPC, "Disk full"}, {EIO, "I/O error 1005"}};

class CliSweep : public ::testing::TestWithParam<std::tuple<Input, FileOp>> {
  protected:
    void TearDown() override { DisarmFault(); }

    // The steps of kind `op` a clean run makes on the files `path` names ("": all of them).
    unsigned CountSteps(FileOp op, const std::string& path, const std::vector<std::string>& args,
                        const std::string& want) {
        ArmFault({op, path, UINT_MAX, EIO, false});
        const RunResult r = RunTool(args);
        const unsigned steps = FaultStepsSeen();
        DisarmFault();
        EXPECT_EQ(r.status, cli::kExitSuccess) << r.err;
        EXPECT_TRUE(ReadFileBytes(target_) == want) << "the armed seam changed the result";
        return steps;
    }

    ScratchDir dir_;
    const std::string input_ = dir_ / "in.txt";
    const std::string target_ = dir_ / "out.txt";
};

TEST_P(CliSweep, EveryStepFailsCleanly) {
    const auto& [input, op] = GetParam();
    WriteFileBytes(input_, RussianText(input.size));
    const testing::Fingerprint input_before = FingerprintOf(input_);
    const std::vector<std::string> args = {"--desktop", "-f",   "win", "-t",
                                           input.to,    input_, "-o",  target_};

    RunResult r = RunTool(args);
    ASSERT_EQ(r.status, cli::kExitSuccess) << r.err;
    const std::string want = ReadFileBytes(target_);
    ASSERT_GT(want.size(), input.size / 2);

    // Count the steps of this kind, of all files and of the input alone, with the seam armed
    // where no step reaches it.  The input's steps come before the output's of the same kind
    // (its close precedes the output's at the end), so step n is the input's while
    // n <= on_input.
    const unsigned steps = CountSteps(op, "", args, want);
    const unsigned on_input = CountSteps(op, input_, args, want);
    ASSERT_GT(steps, 0u) << "the run makes no " << OpName(op) << " step";
    switch (op) {
        case FileOp::Open:  // the temporary output is made by mkostemp, beyond the seam
            EXPECT_EQ(steps, 1u);
            EXPECT_EQ(on_input, 1u);
            break;
        case FileOp::Read:
            EXPECT_EQ(on_input, steps) << "the run read a file that is not its input";
            break;
        case FileOp::Write:
            EXPECT_EQ(on_input, 0u) << "the run wrote to its input";
            break;
        case FileOp::Close:
            EXPECT_EQ(steps, 2u) << "the run closes the input and the output";
            EXPECT_EQ(on_input, 1u);
            break;
    }
    std::printf("[ sweep    ] %s: %u %s steps (%u of the input)\n", input.name, steps, OpName(op),
                on_input);
    RecordProperty(std::string(OpName(op)) + "_steps", static_cast<int>(steps));

    const std::string stale = "an earlier result\r\n";
    const std::size_t descriptors = OpenDescriptors();
    for (unsigned n = 1; n <= steps; ++n) {
        const std::string& failed = n <= on_input ? input_ : target_;
        for (const Fault& fault : kFaults) {
            for (const bool persistent : {false, true}) {
                SCOPED_TRACE(std::string(OpName(op)) + " step " + std::to_string(n) + " of " +
                             std::to_string(steps) + ", " + fault.message +
                             (persistent ? ", from then on" : ", once"));
                WriteFileBytes(target_, stale);
                const testing::Fingerprint target_before = FingerprintOf(target_);
                const std::set<std::string> entries = Entries(dir_.path());

                ArmFault({op, "", n, fault.error, persistent});
                r = RunTool(args);
                const unsigned seen = FaultStepsSeen();
                DisarmFault();

                EXPECT_GE(seen, n) << "the run stopped before the step that fails";
                EXPECT_EQ(r.status, cli::kExitFailure);
                EXPECT_EQ(r.out, "");
                EXPECT_EQ(r.err, "perekod-cli: " + failed + ": " + fault.message + "\n");
                EXPECT_TRUE(FingerprintOf(input_) == input_before) << "the input changed";
                EXPECT_TRUE(FingerprintOf(target_) == target_before) << "the target changed";
                EXPECT_EQ(Entries(dir_.path()), entries) << "a temporary file was left";
                EXPECT_EQ(OpenDescriptors(), descriptors) << "a file was left open";

                // The same command once more, without the fault.
                r = RunTool(args);
                EXPECT_EQ(r.status, cli::kExitSuccess) << r.err;
                EXPECT_TRUE(ReadFileBytes(target_) == want)
                    << "the result differs after a failed run";
                EXPECT_EQ(Entries(dir_.path()), entries);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllSteps, CliSweep,
                         ::testing::Combine(::testing::ValuesIn(kInputs),
                                            ::testing::ValuesIn(kOps)),
                         [](const ::testing::TestParamInfo<CliSweep::ParamType>& param) {
                             std::string op = OpName(std::get<1>(param.param));
                             op[0] = static_cast<char>(op[0] - 'a' + 'A');
                             return std::string(std::get<0>(param.param).name) + op;
                         });

}  // namespace
}  // namespace perekod
