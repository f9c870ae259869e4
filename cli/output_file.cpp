#include "cli/output_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "cli/interrupt_cleanup.h"
#include "fileio/io_error.h"

namespace perekod::cli {
namespace {

// A symbolic link is followed, so that the file it points to is replaced, not the link.
std::string ResolveLink(const std::string& target) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::canonical(target, error);
    return error ? target : resolved.string();
}

mode_t ModeForNewFile() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

OutputFile::OutputFile(const std::string& target) : final_path_(ResolveLink(target)) {
    struct stat st {};
    const bool exists = ::stat(final_path_.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) throw IoError::FromErrno(errno);
    if (exists && S_ISDIR(st.st_mode)) throw IoError::FromErrno(EISDIR);
    if (exists && !S_ISREG(st.st_mode)) {
        file_ = File::OpenWrite(final_path_, /*truncate=*/false);
        return;
    }

    std::string name = DirectoryPart(final_path_) + ".perekod-cli.XXXXXX";
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (fd < 0) throw IoError::FromErrno(errno);
    temp_path_ = buffer.data();
    file_ = File(fd, temp_path_);
    SetPendingTempFile(temp_path_);

    // The replacement keeps the mode (and, where allowed, the owner) of the file it replaces;
    // a new file gets the usual mode.  A file system that refuses either keeps mkstemp's
    // private 0600, which is safe.
    if (exists) {
        if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
            if (::fchown(fd, st.st_uid, st.st_gid) != 0) { /* not permitted: keep ours */
            }
        }
        if (::fchmod(fd, st.st_mode & 07777) != 0) { /* keep 0600 */
        }
    } else if (::fchmod(fd, ModeForNewFile()) != 0) { /* keep 0600 */
    }
}

OutputFile::~OutputFile() {
    Discard();
}

void OutputFile::Commit() {
    try {
        file_.Close();
        if (!temp_path_.empty() && ::rename(temp_path_.c_str(), final_path_.c_str()) != 0)
            throw IoError::FromErrno(errno);
    } catch (...) {
        Discard();
        throw;
    }
    temp_path_.clear();
    ClearPendingTempFile();
}

void OutputFile::Discard() noexcept {
    file_ = File();  // closes quietly
    if (!temp_path_.empty()) {
        RemoveFileQuietly(temp_path_);
        temp_path_.clear();
        ClearPendingTempFile();
    }
}

}  // namespace perekod::cli
