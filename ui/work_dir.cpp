#include "ui/work_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <string_view>
#include <vector>

namespace perekod {

std::string ExecutablePath() {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return {};
        if (static_cast<std::size_t>(n) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

bool CanCreateFilesIn(const std::string& dir) {
    const std::string where = dir.empty() ? std::string(".") : dir;
    // An unnamed file: created and gone again without ever appearing in the directory.
    const int fd = ::open(where.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR) return false;
    // File systems without unnamed files: a named one, removed at once.
    std::string probe = where + "/.perekod-probe-XXXXXX";
    const int named = ::mkstemp(probe.data());
    if (named < 0) return false;
    ::close(named);
    ::unlink(probe.c_str());
    return true;
}

bool IsPrivateDirectory(const std::string& dir) {
    struct stat st {};
    if (::stat(dir.empty() ? "." : dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (st.st_uid != ::geteuid() && st.st_uid != 0) return false;
    // With an ACL the group bits are its mask: a named user or group that may write shows
    // there too.
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool IsSystemDirectory(const std::string& dir) {
    // What the package manager owns; root may write there, but the program's own files
    // do not belong beside the system's.
    for (const std::string_view top : {"/usr/", "/bin/", "/sbin/"})
        if (dir.starts_with(top)) return true;
    return false;
}

std::string UserDataDir() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const std::string dir = QFile::encodeName(base + QStringLiteral("/perekod")).toStdString();
    // Each missing level is made private, as the XDG base directory rules ask.
    for (std::size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
        ::mkdir(dir.substr(0, slash).c_str(), 0700);
        if (slash == std::string::npos) break;
    }
    // One made before by a version that did not make it private.
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
        ::chmod(dir.c_str(), 0700);
    return dir + "/";
}

std::string ChooseWorkDir(const std::string& exe_path) {
    const std::string beside = DirectoryPart(exe_path);
    if (!IsSystemDirectory(beside) && IsPrivateDirectory(beside) && CanCreateFilesIn(beside))
        return beside;
    return UserDataDir();
}

}  // namespace perekod
