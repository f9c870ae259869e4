// Real failures at each file step of the recode pass: the message the user sees, the
// source untouched, the cursor restored, and what is left of the work file.
// Rows that need a mount or the immutable attribute skip, with the reason, where those are
// refused.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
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
using testing::ImmutableFile;
using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::SmallTmpfs;
using testing::WriteFileBytes;

// What a row sets up, and what it keeps alive for the pass.
struct Scene {
    ScratchDir dir;
    std::string skip;  // why the failure cannot be made here, or ""
    std::optional<SmallTmpfs> fs;
    std::optional<ImmutableFile> fixed;

    // A small tmpfs as the work directory; false (with `skip` set) where none can be mounted.
    bool MountWorkDir(std::size_t bytes) {
        std::optional<SmallTmpfs> mounted = SmallTmpfs::Mount(bytes, skip);
        if (!mounted) return false;
        fs.emplace(std::move(*mounted));
        SetWorkDir(fs->path());
        return true;
    }
};

struct Row {
    const char* id;    // the test's name
    const char* step;  // the file step that fails, and how
    const char* message;
    // Prepares the failure: may change the work directory, returns the source to recode.
    std::function<std::string(Scene&)> arrange;
    // Runs the pass (some failures need a limit held only while it runs).
    std::function<void(const std::string&)> run = [](const std::string& s) {
        RecodeFile(s, WinToKoi);
    };
    // Checks what the failed pass left of the work file.
    std::function<void()> left = [] {};
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.step;
}

std::string PlainSource(Scene& s, std::size_t size = 1000, char fill = 'x') {
    const std::string name = s.dir / "source.txt";
    WriteFileBytes(name, std::string(size, fill));
    return name;
}

const Row kRows[] = {
    {"ReadTheSourceEIO", "read the source: EIO", "I/O error 1005",
     [](Scene&) { return std::string("/proc/self/mem"); }},
    {"CreateTheWorkFileENOENT", "create the work file: ENOENT", "File not found",
     [](Scene& s) {
         SetWorkDir(s.dir / "missing/");
         return PlainSource(s);
     }},
    {"CreateTheWorkFileENOTDIR", "create the work file: ENOTDIR", "Invalid filename",
     [](Scene& s) {
         WriteFileBytes(s.dir / "plain", "");
         SetWorkDir(s.dir / "plain/");
         return PlainSource(s);
     }},
    {"CreateTheWorkFileENAMETOOLONG", "create the work file: ENAMETOOLONG", "Invalid filename",
     [](Scene& s) {
         SetWorkDir(s.dir / std::string(300, 'n') + "/");
         return PlainSource(s);
     }},
    {"CreateTheWorkFileEISDIR", "create the work file: EISDIR (a directory in its way)",
     "File access denied",
     [](Scene& s) {
         ::mkdir(WorkFileName().c_str(), 0755);
         return PlainSource(s);
     }},
    {"CreateTheWorkFileEPERM", "create the work file: EPERM (an immutable work file)",
     "File access denied",
     [](Scene& s) {
         WriteFileBytes(WorkFileName(), "old");
         std::optional<ImmutableFile> made = ImmutableFile::Make(WorkFileName(), s.skip);
         if (made) s.fixed.emplace(std::move(*made));
         return PlainSource(s);
     },
     [](const std::string& s) { RecodeFile(s, WinToKoi); },
     [] { EXPECT_EQ(ReadFileBytes(WorkFileName()), "old"); }},
    {"CreateTheWorkFileEROFS", "create the work file: EROFS", "File access denied",
     [](Scene& s) {
         if (s.MountWorkDir(1 << 20) && !s.fs->MakeReadOnly())
             s.skip = "remounting read-only is not permitted here";
         return PlainSource(s);
     }},
    {"CreateTheWorkFileEMFILE", "create the work file: EMFILE", "Too many open files",
     [](Scene& s) { return PlainSource(s); },
     [](const std::string& s) {
         // A clean pass and a failed one first, so that a sanitizer has met every type
         // before the descriptors run out (it needs one of its own to check a new type).
         RecodeFile(s, WinToKoi);
         try {
             RecodeFile("/proc/self/mem", WinToKoi);  // and a failed one, for the error's type
         } catch (const IoError& e) {
             EXPECT_STREQ(e.what(), "I/O error 1005");
         }
         // Room for the source, none for the work file.
         testing::DescriptorLimit limit;
         ASSERT_TRUE(limit.Lower(1));
         RecodeFile(s, WinToKoi);
     }},
    {"CreateTheWorkFileAsItsOwnSource",
     "create the work file: it is the source (a second name of it)", "File access denied",
     [](Scene& s) {
         // A second name of the work file must not be emptied before it is read.
         WriteFileBytes(WorkFileName(), "precious");
         const std::string link = s.dir / "link.txt";
         ::link(WorkFileName().c_str(), link.c_str());
         return link;
     },
     [](const std::string& s) { RecodeFile(s, WinToKoi); },
     [] { EXPECT_EQ(ReadFileBytes(WorkFileName()), "precious"); }},
    {"WriteTheWorkFileENOSPCFileSystem",
     "write the work file: ENOSPC (a full file system keeps what was written)", "Disk full",
     [](Scene& s) {
         s.MountWorkDir(64 * 1024);
         return PlainSource(s, std::size_t{1} << 20, 'z');
     },
     [](const std::string& s) { RecodeFile(s, WinToKoi); },
     [] {
         const std::string partial = ReadFileBytes(WorkFileName());
         EXPECT_LT(partial.size(), std::size_t{1} << 20);
         EXPECT_EQ(partial, std::string(partial.size(), 'z'));
     }},
    {"WriteTheWorkFileEFBIG", "write the work file: EFBIG", "Disk full",
     [](Scene& s) { return PlainSource(s, 1 << 20); },
     [](const std::string& s) {
         testing::FileSizeLimit limit;
         ASSERT_TRUE(limit.Lower(4096));
         RecodeFile(s, WinToKoi);
     }},
};

class RecodeFaultMatrix : public ::testing::TestWithParam<Row> {
  protected:
    void TearDown() override { SetWorkDir(""); }
};

TEST_P(RecodeFaultMatrix, TheFailureGivesItsMessage) {
    const Row& row = GetParam();
    Scene scene;
    SetWorkDir(scene.dir.path());
    testing::CountingCursor cursor;
    const std::string source = row.arrange(scene);
    if (!scene.skip.empty()) GTEST_SKIP() << scene.skip;
    const bool is_file = source.rfind("/proc/", 0) != 0;
    testing::Fingerprint before;
    if (is_file) before = FingerprintOf(source);
    try {
        row.run(source);
        ADD_FAILURE() << "no error";
    } catch (const IoError& e) {
        EXPECT_EQ(std::string(e.what()), row.message);
    }
    EXPECT_FALSE(cursor.showing);
    EXPECT_EQ(cursor.Depth(), 0);
    if (is_file) {
        EXPECT_TRUE(FingerprintOf(source) == before);
    }
    row.left();
}

INSTANTIATE_TEST_SUITE_P(EachStep, RecodeFaultMatrix, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& row_info) {
                             return std::string(row_info.param.id);
                         });

}  // namespace
}  // namespace perekod
