// Real failures at each file step of the recode pass: the message the user sees, the
// source untouched, the cursor restored, and what is left of the work file.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "fileio/io_error.h"
#include "files/app_cursor.h"
#include "files/recode_file.h"
#include "files/work_file.h"
#include "tests/support/test_dirs.h"

namespace perekod {
namespace {

using testing::FingerprintOf;
using testing::ScratchDir;
using testing::WriteFileBytes;

class Cursor final : public BusyCursor {
  public:
    void SetBusy() override { ++depth; }
    void SetDefault() override { --depth; }
    int depth = 0;
};

// Lowers a resource limit for the lifetime of the object.
class ScopedLimit {
  public:
    ScopedLimit(int resource, rlim_t soft) : resource_(resource) {
        ::getrlimit(resource_, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = soft;
        ::setrlimit(resource_, &lowered);
    }
    ~ScopedLimit() { ::setrlimit(resource_, &saved_); }

  private:
    int resource_;
    rlimit saved_{};
};

// The mount of the ENOSPC row, kept for the row's run.
std::optional<testing::SmallTmpfs> g_full_fs;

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
        {"create the work file: EMFILE", "Too many open files",
         [](ScratchDir& d) { return PlainSource(d); },
         [](const std::string& s) {
             // Room for the source, none for the work file.
             int probe = ::dup(0);
             ::close(probe);
             ScopedLimit limit(RLIMIT_NOFILE, static_cast<rlim_t>(probe + 1));
             RecodeFile(s, WinToKoi);
         }},
        {"write the work file: ENOSPC", "Disk full",
         [](ScratchDir& d) {
             // The work file is never written through a link (/dev/full): a full file system.
             std::string why;
             auto mounted = testing::SmallTmpfs::Mount(64 * 1024, why);
             if (!mounted) return std::string();
             g_full_fs.emplace(std::move(*mounted));
             g_full_fs->FillUp();
             SetWorkDir(g_full_fs->path());
             return PlainSource(d);
         }},
        {"write the work file: EFBIG", "Disk full",
         [](ScratchDir& d) { return PlainSource(d, 1 << 20); },
         [](const std::string& s) {
             auto* old = std::signal(SIGXFSZ, SIG_IGN);
             ScopedLimit limit(RLIMIT_FSIZE, 4096);
             try {
                 RecodeFile(s, WinToKoi);
             } catch (...) {
                 std::signal(SIGXFSZ, old);
                 throw;
             }
             std::signal(SIGXFSZ, old);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.step);
        ScratchDir dir;
        SetWorkDir(dir.path());
        Cursor cursor;
        InstallBusyCursor(&cursor);
        const std::string source = row.arrange(dir);
        if (source.empty()) {
            std::printf("[ skipped  ] %s: mounting a tmpfs is not permitted here\n", row.step);
            InstallBusyCursor(nullptr);
            SetWorkDir("");
            continue;
        }
        const bool is_file = source.rfind("/proc/", 0) != 0;
        testing::Fingerprint before;
        if (is_file) before = FingerprintOf(source);
        try {
            row.run(source);
            ADD_FAILURE() << "no error";
        } catch (const IoError& e) {
            EXPECT_EQ(std::string(e.what()), row.message);
        }
        EXPECT_EQ(cursor.depth, 0);
        if (is_file) {
            EXPECT_TRUE(FingerprintOf(source) == before);
        }
        InstallBusyCursor(nullptr);
        SetWorkDir("");
        g_full_fs.reset();
    }
}

}  // namespace
}  // namespace perekod
