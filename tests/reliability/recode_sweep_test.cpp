// The failure sweep of the recode pass: each file step of the pass (every open, read, write
// and close, of the source and of the work file) is made to fail in turn, with ENOSPC and
// with EIO, once and from then on.  Whatever step fails, the pass must report it with the
// right message, leave the source as it was, put the cursor back, close what it opened, and
// give the very same result when it runs again without the fault.
#include <dirent.h>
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
#include "tests/reliability/sweep_support.h"
#include "tests/support/test_dirs.h"

namespace perekod {
namespace {

using testing::FingerprintOf;
using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::WriteFileBytes;

class CountingCursor final : public BusyCursor {
  public:
    void SetBusy() override { ++busy; }
    void SetDefault() override { ++restored; }
    void Reset() { busy = restored = 0; }
    int busy = 0;
    int restored = 0;
};

// Installs a counting cursor for the test's lifetime.
class CursorScope {
  public:
    CursorScope() { InstallBusyCursor(&cursor); }
    ~CursorScope() { InstallBusyCursor(nullptr); }
    CountingCursor cursor;
};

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
    {"ThreeBlocksTable", 3 * kDefaultReadBuffer, WinToKoi},
    {"ThreeBlocksLatin", 3 * kDefaultReadBuffer, WinToLatin},
    {"OneMiBPlusOneTable", kMiB + 1, WinToDos},
    {"OneMiBPlusOneLatin", kMiB + 1, WinToLatin},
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
    CursorScope scope;
    CountingCursor& cursor = scope.cursor;

    ASSERT_TRUE(RecodeFile(source, input.mode));
    const std::string want = ReadFileBytes(WorkFileName());
    ASSERT_FALSE(want.empty());

    // Count the steps of this kind with the seam armed where no step reaches it.
    ArmFault({op, "", UINT_MAX, EIO, false});
    ASSERT_TRUE(RecodeFile(source, input.mode));
    const unsigned steps = FaultStepsSeen();
    DisarmFault();
    ASSERT_GT(steps, 0u) << "the pass makes no " << OpName(op) << " step";
    if (op == FileOp::Open || op == FileOp::Close) {
        EXPECT_EQ(steps, 2u) << "the pass opens and closes the source and the work file";
    }
    std::printf("[ sweep    ] %s: %u %s steps\n", input.name, steps, OpName(op));
    RecordProperty(std::string(OpName(op)) + "_steps", static_cast<int>(steps));

    const std::string stale = "an earlier result\r\n";
    const std::size_t descriptors = OpenDescriptors();
    for (unsigned n = 1; n <= steps; ++n) {
        for (const Fault& fault : kFaults) {
            for (const bool persistent : {false, true}) {
                SCOPED_TRACE(std::string(OpName(op)) + " step " + std::to_string(n) + " of " +
                             std::to_string(steps) + ", " + fault.message +
                             (persistent ? ", from then on" : ", once"));
                WriteFileBytes(WorkFileName(), stale);
                cursor.Reset();

                ArmFault({op, "", n, fault.error, persistent});
                const Outcome o = RunPass(source, input.mode);
                DisarmFault();

                if (op == FileOp::Open && n == 1) {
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
                        // The pass stops at the failed step: what it wrote is a beginning
                        // of the result, never more, never anything else.
                        EXPECT_LT(left.size(), want.size() + (op == FileOp::Close ? 1 : 0));
                        EXPECT_TRUE(want.compare(0, left.size(), left) == 0)
                            << "the work file holds " << left.size()
                            << " bytes that are not a beginning of the result";
                    }
                }
                EXPECT_EQ(OpenDescriptors(), descriptors) << "a file was left open";
                EXPECT_TRUE(FingerprintOf(source) == before) << "the source changed";

                // The same command once more, without the fault.
                cursor.Reset();
                ASSERT_TRUE(RecodeFile(source, input.mode));
                EXPECT_TRUE(ReadFileBytes(WorkFileName()) == want)
                    << "the result differs after a failed pass";
                EXPECT_EQ(cursor.busy, 1);
                EXPECT_EQ(cursor.restored, 1);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllSteps, RecodeSweep,
                         ::testing::Combine(::testing::ValuesIn(kInputs),
                                            ::testing::ValuesIn(kOps)),
                         [](const ::testing::TestParamInfo<RecodeSweep::ParamType>& param) {
                             std::string op = OpName(std::get<1>(param.param));
                             op[0] = static_cast<char>(op[0] - 'a' + 'A');
                             return std::string(std::get<0>(param.param).name) + op;
                         });

}  // namespace
}  // namespace perekod
