// The failure sweep of a whole perekod-cli run with -o: each file step of the run (every open,
// read, write and close, of the input and of the output's temporary file) is made to fail in
// turn, with ENOSPC and with EIO, once and from then on.  Whatever step fails, the run must
// exit with 1 and name the file that failed with the right message, leave the input and the
// existing target as they were, leave no temporary file and no open descriptor, and give the
// very same target when it runs again without the fault.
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

#include "cli/run.h"
#include "engine/streams.h"
#include "fileio/fault_seam.h"
#include "tests/cli/run_tool.h"
#include "tests/support/fault_sweep.h"
#include "tests/support/limits.h"
#include "tests/support/process.h"
#include "tests/support/test_dirs.h"

namespace perekod {
namespace {

using testing::DirEntries;
using testing::FingerprintOf;
using testing::ReadFileBytes;
using testing::RunResult;
using testing::RunTool;
using testing::ScratchDir;
using testing::WriteFileBytes;

std::string RussianText(std::size_t size) {
    return SweepText(size, 13);
}

struct Input {
    const char* name;
    std::size_t size;
    const char* to;  // the target code page, from Windows-1251
};

constexpr std::size_t kMiB = std::size_t{1} << 20;

const Input kInputs[] = {
    {"ThreeBlocksTable", 3 * kRecodeBlock, "koi"},
    {"ThreeBlocksLatin", 3 * kRecodeBlock, "latin"},
    {"OneMiBPlusOneTable", kMiB + 1, "dos"},
    {"OneMiBPlusOneLatin", kMiB + 1, "latin"},
};

void PrintTo(const Input& input, std::ostream* os) {
    *os << input.name;
}

// The tool adds the system's words to a code above 1000 ("I/O error 1005 (Input/output error)").
std::string ToolMessage(const SweepFault& fault) {
    std::string message = fault.message;
    if (fault.error == EIO) message += " (Input/output error)";
    return message;
}

class CliSweep : public ::testing::TestWithParam<std::tuple<Input, FileOp>> {
  protected:
    void TearDown() override { DisarmFault(); }

    // The steps of kind `op` a clean run makes on the files `path` names ("": all of them).
    unsigned CountSteps(FileOp op, const std::string& path, const std::vector<std::string>& args,
                        const std::string& want) {
        RunResult r{};
        const unsigned steps = perekod::CountSteps(op, path, [&] { r = RunTool(args); });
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
    const std::size_t descriptors = testing::OpenDescriptors().size();
    ForEachFailure(
        op, steps, [&](const FaultPlan& plan, const SweepFault& fault, const std::string& name) {
            SCOPED_TRACE(name);
            const std::string& failed = plan.nth <= on_input ? input_ : target_;
            WriteFileBytes(target_, stale);
            const testing::Fingerprint target_before = FingerprintOf(target_);
            const std::set<std::string> entries = DirEntries(dir_.path());

            const unsigned seen = RunWithFault(plan, [&] { r = RunTool(args); });

            EXPECT_GE(seen, plan.nth) << "the run stopped before the step that fails";
            EXPECT_EQ(r.status, cli::kExitFailure);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "perekod-cli: " + failed + ": " + ToolMessage(fault) + "\n");
            EXPECT_TRUE(FingerprintOf(input_) == input_before) << "the input changed";
            EXPECT_TRUE(FingerprintOf(target_) == target_before) << "the target changed";
            EXPECT_EQ(DirEntries(dir_.path()), entries) << "a temporary file was left";
            EXPECT_EQ(testing::OpenDescriptors().size(), descriptors) << "a file was left open";

            // The same command once more, without the fault.
            r = RunTool(args);
            EXPECT_EQ(r.status, cli::kExitSuccess) << r.err;
            EXPECT_TRUE(ReadFileBytes(target_) == want) << "the result differs after a failed run";
            EXPECT_EQ(DirEntries(dir_.path()), entries);
        });
}

INSTANTIATE_TEST_SUITE_P(AllSteps, CliSweep,
                         ::testing::Combine(::testing::ValuesIn(kInputs),
                                            ::testing::ValuesIn(kSweepOps)),
                         SweepCaseName());

}  // namespace
}  // namespace perekod
