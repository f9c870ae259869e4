#include "ui/work_dir.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cerrno>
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

std::string UserDataDir() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString dir = base + QStringLiteral("/perekod");
    QDir().mkpath(dir);
    return QFile::encodeName(dir).toStdString() + "/";
}

std::string ChooseWorkDir(const std::string& exe_path) {
    const std::string beside = DirectoryPart(exe_path);
    if (CanCreateFilesIn(beside)) return beside;
    return UserDataDir();
}

}  // namespace perekod
