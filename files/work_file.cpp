#include "files/work_file.h"

#include <sys/stat.h>

namespace perekod {
namespace {
std::string g_work_dir;
std::optional<FileIdentity> g_written;
}  // namespace

void SetWorkDir(std::string dir) {
    g_work_dir = std::move(dir);
    g_written.reset();
}
const std::string& WorkDir() {
    return g_work_dir;
}
std::string WorkFileName() {
    return g_work_dir + "~~~!!~~~.txt";
}

void RememberWorkFile(std::optional<FileIdentity> identity) {
    g_written = identity;
}
const std::optional<FileIdentity>& WrittenWorkFile() {
    return g_written;
}

bool IsWorkFile(const std::string& name) {
    struct stat source {};
    struct stat work {};
    // The work file's own name is not followed: a link there is not the file it points to.
    return ::stat(name.c_str(), &source) == 0 && ::lstat(WorkFileName().c_str(), &work) == 0 &&
           source.st_dev == work.st_dev && source.st_ino == work.st_ino;
}

}  // namespace perekod
