// The recode pass on real files: what it writes, and what real failures leave behind.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "fileio/io_error.h"
#include "files/app_cursor.h"
#include "files/recode_file.h"
#include "files/work_file.h"
#include "tests/support/cp1251.h"
#include "tests/support/test_dirs.h"

namespace perekod {
namespace {

using testing::Exists;
using testing::FingerprintOf;
using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::WriteFileBytes;

class CountingCursor final : public BusyCursor {
  public:
    void SetBusy() override {
        ++busy;
        showing = true;
    }
    void SetDefault() override {
        ++restored;
        showing = false;
    }
    int busy = 0;
    int restored = 0;
    bool showing = false;
};

class RecodeFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetWorkDir(dir_.path());
        InstallBusyCursor(&cursor_);
    }
    void TearDown() override {
        InstallBusyCursor(nullptr);
        SetWorkDir("");
    }
    std::string Source(const std::string& bytes) {
        const std::string name = dir_ / "source.txt";
        WriteFileBytes(name, bytes);
        return name;
    }
    // Runs the pass and expects the I/O error with `message`, the cursor restored and the
    // source untouched.
    void ExpectFailure(const std::string& source, const std::string& message) {
        const auto before = FingerprintOf(source);
        try {
            RecodeFile(source, WinToKoi);
            ADD_FAILURE() << "no error; expected " << message;
        } catch (const IoError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
        EXPECT_FALSE(cursor_.showing);
        EXPECT_EQ(cursor_.busy, cursor_.restored);
        EXPECT_TRUE(FingerprintOf(source) == before);
    }

    ScratchDir dir_;
    CountingCursor cursor_;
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

TEST_F(RecodeFileTest, ADirectoryInTheWayOfTheWorkFile) {
    ASSERT_EQ(::mkdir(WorkFileName().c_str(), 0755), 0);
    ExpectFailure(Source("abc"), "File access denied");
}

TEST_F(RecodeFileTest, AnImmutableWorkFile) {
    WriteFileBytes(WorkFileName(), "old");
    std::string why;
    auto immutable = testing::ImmutableFile::Make(WorkFileName(), why);
    if (!immutable) GTEST_SKIP() << why;
    ExpectFailure(Source("abc"), "File access denied");
    EXPECT_EQ(ReadFileBytes(WorkFileName()), "old");
}

TEST_F(RecodeFileTest, AWorkFileOnAReadOnlyFileSystem) {
    std::string why;
    auto fs = testing::SmallTmpfs::Mount(1 << 20, why);
    if (!fs) GTEST_SKIP() << why;
    if (!fs->MakeReadOnly()) GTEST_SKIP() << "remounting read-only is not permitted here";
    SetWorkDir(fs->path());
    ExpectFailure(Source("abc"), "File access denied");
}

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

TEST_F(RecodeFileTest, AWorkFileOnAFullFileSystemKeepsWhatWasWritten) {
    std::string why;
    auto fs = testing::SmallTmpfs::Mount(64 * 1024, why);
    if (!fs) GTEST_SKIP() << why;
    SetWorkDir(fs->path());
    const std::string big = Source(std::string(1 << 20, 'z'));
    ExpectFailure(big, "Disk full");
    const std::string partial = ReadFileBytes(WorkFileName());
    EXPECT_LT(partial.size(), std::size_t{1} << 20);
    EXPECT_EQ(partial, std::string(partial.size(), 'z'));
}

TEST_F(RecodeFileTest, TheWorkFileAsItsOwnSourceIsRefusedUnharmed) {
    // A second name of the work file must not be emptied before it is read.
    WriteFileBytes(WorkFileName(), "precious");
    const std::string link = dir_ / "link.txt";
    ASSERT_EQ(::link(WorkFileName().c_str(), link.c_str()), 0);
    ExpectFailure(link, "File access denied");
    EXPECT_EQ(ReadFileBytes(WorkFileName()), "precious");
}

}  // namespace
}  // namespace perekod
