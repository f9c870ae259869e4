/*
 * Guards a work directory with a non-blocking flock on a file whose path LockFilePath derives from
 * the directory's identity. Acquire checks the opened file before locking it, then hands the
 * descriptor to the caller's InstanceLock. That open descriptor is the lock, so moving transfers
 * it and destruction releases it.
 */
#include "ui/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "ui/work_dir.h"

namespace perekod {
namespace {

// $XDG_RUNTIME_DIR where it is a private directory of the user, else the data directory.
std::string LockDir() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        struct stat st {};
        // Any group or other permission bit disqualifies it: 0700 passes, 0750 falls back to
        // UserDataDir().
        if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
            (st.st_mode & 077) == 0)
            return std::string(runtime) + "/";
    }
    return UserDataDir();
}

}  // namespace

std::string LockFilePath(const std::string& work_dir) {
    struct stat st {};
    // stat follows symlinks, so different paths to one directory share a lock.
    if (::stat(work_dir.empty() ? "." : work_dir.c_str(), &st) != 0) return {};
    return LockDir() + "perekod-" + std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino) +
           ".lock";
}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

InstanceLock::Outcome InstanceLock::Acquire(const std::string& work_dir, InstanceLock& out) {
    const std::string path = LockFilePath(work_dir);
    if (path.empty()) return Outcome::Unavailable;
    // flock belongs to the open file description, so without O_CLOEXEC an executed child could
    // keep the lock held.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) return Outcome::Unavailable;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return Outcome::Unavailable;
    }
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        // close() may overwrite errno, which decides the outcome.
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? Outcome::HeldElsewhere : Outcome::Unavailable;
    }
    out = InstanceLock(fd);
    return Outcome::Acquired;
}

}  // namespace perekod
