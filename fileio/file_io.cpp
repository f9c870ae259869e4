#include "fileio/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "fileio/fault_seam.h"
#include "fileio/io_error.h"
#include "fileio/output_path.h"

namespace perekod {
namespace {

int OpenFd(const std::string& path, int flags, int& fd) {
    if (int injected = InjectedError(FileOp::Open, path)) return injected;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? errno : 0;
}

struct stat StatOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw IoError::FromErrno(errno);
    return st;
}

}  // namespace

int BlockAgain(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 ? 0 : errno;
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

File::~File() {
    if (fd_ >= 0) ::close(fd_);
}

int File::OpenRead(const std::string& path, File& out, bool wait_for_writer) {
    int fd = -1;
    if (int error = OpenFd(path, O_RDONLY | (wait_for_writer ? 0 : O_NONBLOCK), fd)) return error;
    if (int error = wait_for_writer ? 0 : BlockAgain(fd)) {
        ::close(fd);
        return error;
    }
    out = File(fd, path);
    return 0;
}

File File::OpenReadOrThrow(const std::string& path) {
    File f;
    if (int error = OpenRead(path, f)) throw IoError::FromErrno(error);
    return f;
}

File File::CreateFresh(const std::string& path) {
    if (int injected = InjectedError(FileOp::Open, path)) throw IoError::FromErrno(injected);
    // O_EXCL with O_NOFOLLOW: a name planted between the removal and the creation (a
    // symbolic link to another file among them) fails the creation instead of taking it.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const int fd = ::open(
            path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd >= 0) return File(fd, path);
        if (errno == EINTR) continue;
        if (errno != EEXIST) throw IoError::FromErrno(errno);
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            throw IoError::FromErrno(EISDIR);
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) throw IoError::FromErrno(errno);
    }
    throw IoError::FromErrno(EEXIST);
}

int File::OpenReadExact(const std::string& path, const FileIdentity& expected, File& out) {
    int fd = -1;
    if (int error = OpenFd(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK, fd))
        return error == ELOOP ? ENOENT : error;
    File file(fd, path);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno;
    // Another user's file is never the one expected, even where it got the inode number
    // that the expected file had before it was removed.
    if (!S_ISREG(st.st_mode) || FileIdentity{st.st_dev, st.st_ino} != expected ||
        st.st_uid != ::geteuid())
        return ENOENT;
    if (int error = BlockAgain(fd)) return error;
    out = std::move(file);
    return 0;
}

File File::OpenWrite(const std::string& path, bool truncate) {
    if (int injected = InjectedError(FileOp::Open, path)) throw IoError::FromErrno(injected);
    // Resolved here, not by the kernel: never through a link another user may have planted,
    // nor through a dangling one, which would create a file where it points.
    const OutputPath where = ResolveOutputPath(path);
    if (where.dangling)
        throw DetailedIoError(kFileNotFound, ENOENT,
                              "not writing through a dangling symbolic link");
    // Not blocking: a FIFO with no reader fails at once (ENXIO) instead of hanging.
    const int flags = O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (truncate ? O_TRUNC : 0);
    // What is there is opened through the descriptor that found it; a new file is made in the
    // directory found, never through a link.
    const bool exists = where.descriptor || where.fd >= 0;
    const std::string there =
        exists ? "/proc/self/fd/" + std::to_string(where.descriptor.value_or(where.fd)) : "";
    int fd;
    do {
        fd = exists ? ::open(there.c_str(), flags)
                    : ::openat(where.dir_fd, where.name.c_str(),
                               flags | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throw IoError::FromErrno(errno);
    File file(fd, path);
    if (int error = BlockAgain(fd)) throw IoError::FromErrno(error);
    return file;
}

std::size_t File::Read(byte* buf, std::size_t n) {
    if (int injected = InjectedError(FileOp::Read, path_)) throw IoError::FromErrno(injected);
    for (;;) {
        const ssize_t got = ::read(fd_, buf, n);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) throw IoError::FromErrno(errno);
    }
}

std::size_t File::WriteSome(const byte* buf, std::size_t n) {
    if (int injected = InjectedError(FileOp::Write, path_)) throw IoError::FromErrno(injected);
    for (;;) {
        const ssize_t put = ::write(fd_, buf, n);
        if (put >= 0) return static_cast<std::size_t>(put);
        if (errno != EINTR) throw IoError::FromErrno(errno);
    }
}

void File::WriteAll(const byte* buf, std::size_t n) {
    while (n > 0) {
        const std::size_t put = WriteSome(buf, n);
        if (put == 0) throw IoError(kDiskFull);
        buf += put;
        n -= put;
    }
}

std::int64_t File::Size() const {
    return StatOf(fd_).st_size;
}

bool File::SameFileAs(const File& other) const {
    const struct stat a = StatOf(fd_);
    const struct stat b = StatOf(other.fd_);
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool File::IsRegular() const {
    return S_ISREG(StatOf(fd_).st_mode);
}
FileIdentity File::Identity() const {
    const struct stat st = StatOf(fd_);
    return {st.st_dev, st.st_ino};
}

void File::Close() {
    if (fd_ < 0) return;
    const int fd = fd_;
    fd_ = -1;
    const int injected = InjectedError(FileOp::Close, path_);
    // Linux releases the descriptor even when close() fails: never retry it.
    if (::close(fd) != 0 && errno != EINTR) throw IoError::FromErrno(errno);
    if (injected) throw IoError::FromErrno(injected);
}

void RemoveFileQuietly(const std::string& path) {
    ::unlink(path.c_str());
}

std::string DirectoryPart(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace perekod
