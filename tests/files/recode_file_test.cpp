// The recode pass on real files: what it writes, and what real failures leave behind.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "files/recode_file.h"
#include "files/work_file.h"
#include "tests/support/counting_cursor.h"
#include "tests/support/cp1251.h"
#include "tests/support/test_dirs.h"

namespace perekod {
namespace {

using testing::FingerprintOf;
using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::WriteFileBytes;

class RecodeFileTest : public ::testing::Test {
  protected:
    void SetUp() override { SetWorkDir(dir_.path()); }
    void TearDown() override { SetWorkDir(""); }
    std::string Source(const std::string& bytes) {
        const std::string name = dir_ / "source.txt";
        WriteFileBytes(name, bytes);
        return name;
    }
    ScratchDir dir_;
    testing::CountingCursor cursor_;
};

TEST_F(RecodeFileTest, WritesTheWorkFileNextToWorkDir) {
    const std::string source = Source(testing::Win("Готово\r\nабв"));
    EXPECT_TRUE(RecodeFile(source, WinToKoi));
    EXPECT_EQ(ReadFileBytes(dir_ / "~~~!!~~~.txt"), testing::Koi("Готово\r\nабв\r\n"));
    EXPECT_EQ(cursor_.busy, 1);
    EXPECT_EQ(cursor_.restored, 1);
}

TEST_F(RecodeFileTest, EmptySourceGivesAnEmptyWorkFile) {
    EXPECT_TRUE(RecodeFile(Source(""), KoiToWin));
    EXPECT_EQ(ReadFileBytes(WorkFileName()), "");
}

TEST_F(RecodeFileTest, AnEarlierLongerResultLeavesNothingBehind) {
    WriteFileBytes(WorkFileName(), std::string(100000, 'o'));
    EXPECT_TRUE(RecodeFile(Source("new"), DosToWin));
    EXPECT_EQ(ReadFileBytes(WorkFileName()), "new\r\n");
}

TEST_F(RecodeFileTest, AReadOnlySourceIsRecoded) {
    const std::string source = Source("ro");
    ::chmod(source.c_str(), 0444);
    EXPECT_TRUE(RecodeFile(source, WinToDos));
    EXPECT_EQ(ReadFileBytes(WorkFileName()), "ro\r\n");
}

TEST_F(RecodeFileTest, ASourceThatCannotBeOpenedTouchesNothing) {
    WriteFileBytes(WorkFileName(), "earlier result");
    const std::string gone = Source("soon gone");
    ASSERT_EQ(::unlink(gone.c_str()), 0);
    ASSERT_EQ(::mkdir((dir_ / "a directory").c_str(), 0755), 0);
    for (const std::string& name :
         {gone, dir_ / "a directory", std::string("/dev/zero"), std::string("")}) {
        EXPECT_FALSE(RecodeFile(name, WinToKoi)) << name;
    }
    EXPECT_EQ(cursor_.busy, 0);
    EXPECT_EQ(ReadFileBytes(WorkFileName()), "earlier result");
}

TEST_F(RecodeFileTest, LongFileNamesAreUsedWhole) {
    // A path well past 255 bytes; cutting it would name another file.
    std::string deep = dir_.path();
    for (int i = 0; i < 5; ++i) {
        deep += std::string(60, 'd') + "/";
        ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0);
    }
    const std::string source = deep + "source.txt";
    ASSERT_GT(source.size(), 300u);
    WriteFileBytes(source, "deep");
    SetWorkDir(deep);
    EXPECT_TRUE(RecodeFile(source, KoiToWin));
    EXPECT_EQ(ReadFileBytes(deep + "~~~!!~~~.txt"), "deep\r\n");
}

// The failures of the pass (a directory in the way of the work file, an immutable one, a
// read-only or full file system, the work file as its own source) are rows of the recode
// fault matrix.

// The work file is made afresh: a link or a FIFO at its name goes, nothing is written
// through it.
TEST_F(RecodeFileTest, WhateverHoldsTheWorkFileNameIsReplacedNotWrittenThrough) {
    ASSERT_EQ(::symlink("/dev/full", WorkFileName().c_str()), 0);
    EXPECT_TRUE(RecodeFile(Source("abc"), WinToKoi));
    struct stat st {};
    ASSERT_EQ(::lstat(WorkFileName().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(ReadFileBytes(WorkFileName()), "abc\r\n");

    ASSERT_EQ(::unlink(WorkFileName().c_str()), 0);
    ASSERT_EQ(::mkfifo(WorkFileName().c_str(), 0644), 0);
    EXPECT_TRUE(RecodeFile(Source("fifo"), WinToKoi));
    EXPECT_EQ(ReadFileBytes(WorkFileName()), "fifo\r\n");
}

}  // namespace
}  // namespace perekod
