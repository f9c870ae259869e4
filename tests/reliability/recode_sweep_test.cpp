// The failure sweep of the recode pass: each file step of the pass (every open, read, write
// and close, of the source and of the work file) is made to fail in turn, with ENOSPC and
// with EIO, once and from then on.  Whatever step fails, the pass must report it with the
// right message, leave the source as it was, put the cursor back, close what it opened, and
// give the very same result when it runs again without the fault.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <ostream>
#include <string>
#include <tuple>

#include "engine/line_reader.h"
#include "fileio/fault_seam.h"
#include "fileio/io_error.h"
#include "files/app_cursor.h"
#include "files/recode_file.h"
#include "files/work_file.h"
#include "tests/support/counting_cursor.h"
#include "tests/support/fault_sweep.h"
#include "tests/support/limits.h"
#include "tests/support/test_dirs.h"

namespace perekod {
namespace {

using testing::FingerprintOf;
using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::WriteFileBytes;

std::string RussianText(std::size_t size) {
    return SweepText(size, 11);
}

struct Input {
    const char* name;
    std::size_t size;
    ConversionMode mode;
};

constexpr std::size_t kMiB = std::size_t{1} << 20;

const Input kInputs[] = {
    {"ThreeBlocksTable", 3 * kRecodeBlock, WinToKoi},
    {"ThreeBlocksLatin", 3 * kRecodeBlock, WinToLatin},
    {"OneMiBPlusOneTable", kMiB + 1, WinToDos},
    {"OneMiBPlusOneLatin", kMiB + 1, WinToLatin},
};

void PrintTo(const Input& input, std::ostream* os) {
    *os << input.name;
}

// What a pass left behind.
struct Outcome {
    bool returned = false;
    bool threw = false;
    std::string message;
};

Outcome RunPass(const std::string& source, ConversionMode mode) {
    Outcome o;
    try {
        o.returned = RecodeFile(source, mode);
    } catch (const IoError& e) {
        o.threw = true;
        o.message = e.what();
    }
    return o;
}

class RecodeSweep : public ::testing::TestWithParam<std::tuple<Input, FileOp>> {
  protected:
    void SetUp() override { SetWorkDir(dir_.path()); }
    void TearDown() override {
        DisarmFault();
        SetWorkDir("");
    }

    ScratchDir dir_;
};

TEST_P(RecodeSweep, EveryStepFailsCleanly) {
    const auto& [input, op] = GetParam();
    const std::string source = dir_ / "source.txt";
    WriteFileBytes(source, RussianText(input.size));
    const testing::Fingerprint before = FingerprintOf(source);
    testing::CountingCursor cursor;

    ASSERT_TRUE(RecodeFile(source, input.mode));
    const std::string want = ReadFileBytes(WorkFileName());
    ASSERT_FALSE(want.empty());

    // Count the steps of this kind with the seam armed where no step reaches it.
    bool counted = false;
    const unsigned steps = CountSteps(op, "", [&] { counted = RecodeFile(source, input.mode); });
    ASSERT_TRUE(counted);
    ASSERT_GT(steps, 0u) << "the pass makes no " << OpName(op) << " step";
    if (op == FileOp::Open || op == FileOp::Close) {
        EXPECT_EQ(steps, 2u) << "the pass opens and closes the source and the work file";
    }
    std::printf("[ sweep    ] %s: %u %s steps\n", input.name, steps, OpName(op));
    RecordProperty(std::string(OpName(op)) + "_steps", static_cast<int>(steps));

    const std::string stale = "an earlier result\r\n";
    const std::size_t descriptors = testing::OpenDescriptors().size();
    ForEachFailure(
        op, steps, [&](const FaultPlan& plan, const SweepFault& fault, const std::string& name) {
            SCOPED_TRACE(name);
            WriteFileBytes(WorkFileName(), stale);
            cursor.Reset();

            Outcome o;
            RunWithFault(plan, [&] { o = RunPass(source, input.mode); });

            if (op == FileOp::Open && plan.nth == 1) {
                // The source cannot be opened: the pass answers false and touches nothing.
                EXPECT_FALSE(o.threw) << o.message;
                EXPECT_FALSE(o.returned);
                EXPECT_EQ(cursor.busy, 0);
                EXPECT_EQ(cursor.restored, 0);
                EXPECT_EQ(ReadFileBytes(WorkFileName()), stale);
            } else {
                EXPECT_TRUE(o.threw) << "the pass reported success";
                EXPECT_EQ(o.message, fault.message);
                EXPECT_EQ(cursor.busy, 1);
                EXPECT_EQ(cursor.restored, 1);
                const std::string left = ReadFileBytes(WorkFileName());
                if (op == FileOp::Open) {
                    EXPECT_EQ(left, stale) << "the work file could not be created";
                } else {
                    // The pass stops at the failed step: what it wrote is a beginning of the
                    // result, never more, never anything else.
                    EXPECT_LT(left.size(), want.size() + (op == FileOp::Close ? 1 : 0));
                    EXPECT_TRUE(want.compare(0, left.size(), left) == 0)
                        << "the work file holds " << left.size()
                        << " bytes that are not a beginning of the result";
                }
            }
            EXPECT_EQ(testing::OpenDescriptors().size(), descriptors) << "a file was left open";
            EXPECT_TRUE(FingerprintOf(source) == before) << "the source changed";

            // The same command once more, without the fault.
            cursor.Reset();
            ASSERT_TRUE(RecodeFile(source, input.mode));
            EXPECT_TRUE(ReadFileBytes(WorkFileName()) == want)
                << "the result differs after a failed pass";
            EXPECT_EQ(cursor.busy, 1);
            EXPECT_EQ(cursor.restored, 1);
        });
}

INSTANTIATE_TEST_SUITE_P(AllSteps, RecodeSweep,
                         ::testing::Combine(::testing::ValuesIn(kInputs),
                                            ::testing::ValuesIn(kSweepOps)),
                         SweepCaseName());

}  // namespace
}  // namespace perekod
