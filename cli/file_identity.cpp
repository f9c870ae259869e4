/*
 * Asks the system by name or by descriptor for a file's device and inode, and answers with none
 * when the call fails or the file is not a regular one.
 */
#include "cli/file_identity.h"

#include <sys/stat.h>

namespace perekod::cli {
namespace {

std::optional<FileIdentity> IdentityOf(const struct stat& st) {
    if (!S_ISREG(st.st_mode)) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

}  // namespace

std::optional<FileIdentity> RegularFileAt(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return IdentityOf(st);
}

std::optional<FileIdentity> RegularFileOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return IdentityOf(st);
}

}  // namespace perekod::cli
