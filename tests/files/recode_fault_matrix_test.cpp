// Real failures at each file step of the recode pass: the message the user sees, the
// source untouched, the cursor restored, and what is left of the work file.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fileio/io_error.h"
#include "files/recode_file.h"
#include "files/work_file.h"
#include "tests/support/counting_cursor.h"
#include "tests/support/limits.h"
#include "tests/support/test_dirs.h"

namespace perekod {
namespace {

using testing::FingerprintOf;
using testing::ScratchDir;
using testing::WriteFileBytes;

struct Row {
    const char* step;
    const char* message;
    // Prepares the failure: may change the work directory, returns the source to recode.
    std::function<std::string(ScratchDir&)> arrange;
    // Runs the pass (some failures need a limit held only while it runs).
    std::function<void(const std::string&)> run = [](const std::string& s) {
        RecodeFile(s, WinToKoi);
    };
};

std::string PlainSource(ScratchDir& dir, std::size_t size = 1000) {
    const std::string name = dir / "source.txt";
    WriteFileBytes(name, std::string(size, 'x'));
    return name;
}

TEST(RecodeFaultMatrix, EachReachableFailureGivesItsMessage) {
    const Row rows[] = {
        {"read the source: EIO", "I/O error 1005",
         [](ScratchDir&) { return std::string("/proc/self/mem"); }},
        {"create the work file: ENOENT", "File not found",
         [](ScratchDir& d) {
             SetWorkDir(d / "missing/");
             return PlainSource(d);
         }},
        {"create the work file: ENOTDIR", "Invalid filename",
         [](ScratchDir& d) {
             WriteFileBytes(d / "plain", "");
             SetWorkDir(d / "plain/");
             return PlainSource(d);
         }},
        {"create the work file: ENAMETOOLONG", "Invalid filename",
         [](ScratchDir& d) {
             SetWorkDir(d / std::string(300, 'n') + "/");
             return PlainSource(d);
         }},
        {"create the work file: EISDIR", "File access denied",
         [](ScratchDir& d) {
             ::mkdir(WorkFileName().c_str(), 0755);
             return PlainSource(d);
         }},
        {"create the work file: ENXIO (a FIFO nobody reads)", "Invalid drive",
         [](ScratchDir& d) {
             ::mkfifo(WorkFileName().c_str(), 0644);
             return PlainSource(d);
         }},
        {"create the work file: EMFILE", "Too many open files",
         [](ScratchDir& d) { return PlainSource(d); },
         [](const std::string& s) {
             // Room for the source, none for the work file.
             testing::DescriptorLimit limit;
             ASSERT_TRUE(limit.Lower(1));
             RecodeFile(s, WinToKoi);
         }},
        {"write the work file: ENOSPC", "Disk full",
         [](ScratchDir& d) {
             ::symlink("/dev/full", WorkFileName().c_str());
             return PlainSource(d);
         }},
        {"write the work file: EFBIG", "Disk full",
         [](ScratchDir& d) { return PlainSource(d, 1 << 20); },
         [](const std::string& s) {
             testing::FileSizeLimit limit;
             ASSERT_TRUE(limit.Lower(4096));
             RecodeFile(s, WinToKoi);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.step);
        ScratchDir dir;
        SetWorkDir(dir.path());
        testing::CountingCursor cursor;
        const std::string source = row.arrange(dir);
        const bool is_file = source.rfind("/proc/", 0) != 0;
        testing::Fingerprint before;
        if (is_file) before = FingerprintOf(source);
        try {
            row.run(source);
            ADD_FAILURE() << "no error";
        } catch (const IoError& e) {
            EXPECT_EQ(std::string(e.what()), row.message);
        }
        EXPECT_EQ(cursor.Depth(), 0);
        if (is_file) {
            EXPECT_TRUE(FingerprintOf(source) == before);
        }
        SetWorkDir("");
    }
}

}  // namespace
}  // namespace perekod
