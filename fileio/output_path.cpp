#include "fileio/output_path.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "fileio/io_error.h"

namespace perekod {
namespace {

// As the kernel: more links than this on one name is a loop.
constexpr int kMaxLinks = 40;

[[noreturn]] void Fail(int error) {
    throw IoError::FromErrno(error);
}

// An O_PATH descriptor closed on every way out.
class PathFd {
  public:
    explicit PathFd(int fd = -1) : fd_(fd) {}
    PathFd(const PathFd&) = delete;
    PathFd& operator=(const PathFd&) = delete;
    ~PathFd() { Reset(); }
    int get() const { return fd_; }
    int Release() { return std::exchange(fd_, -1); }
    void Reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

  private:
    int fd_;
};

struct stat StatOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) Fail(errno);
    return st;
}

// The text of a link: `fd` is the link's own (O_PATH), or with `at` a directory and a name.
std::string LinkText(int fd, const char* at = "") {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = ::readlinkat(fd, at, buffer.data(), buffer.size());
        if (length < 0) Fail(errno);
        if (static_cast<std::size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

// Whether `dir_fd` is this process's own descriptor directory: /proc/PID/fd or
// /proc/PID/task/TID/fd.
bool IsOwnDescriptorDirectory(int dir_fd) {
    struct statfs fs {};
    if (::fstatfs(dir_fd, &fs) != 0 || fs.f_type != PROC_SUPER_MAGIC) return false;
    std::string where;
    try {
        where = LinkText(AT_FDCWD, ("/proc/self/fd/" + std::to_string(dir_fd)).c_str());
    } catch (const IoError&) {
        return false;
    }
    const std::string own = "/proc/" + std::to_string(::getpid()) + "/";
    if (where.compare(0, own.size(), own) != 0) return false;
    where.erase(0, own.size());
    if (where == "fd") return true;
    const std::string task = "task/";
    if (where.compare(0, task.size(), task) != 0 || where.size() < task.size() + 4 ||
        where.compare(where.size() - 3, 3, "/fd") != 0)
        return false;
    const std::string tid = where.substr(task.size(), where.size() - task.size() - 3);
    return !tid.empty() && tid.find_first_not_of("0123456789") == std::string::npos;
}

std::optional<int> DescriptorNumber(const std::string& name) {
    if (name.empty() || name.size() > 9 ||
        name.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoi(name);
}

// A link that whoever may write its directory could have put there: all may write it, and
// the link is neither ours nor the directory owner's.  (fs.protected_symlinks asks the same
// of sticky directories alone; in one that is not sticky anyone may plant a link as well.)
bool MayBePlanted(const struct stat& link, const struct stat& dir) {
    return (dir.st_mode & S_IWOTH) != 0 && link.st_uid != ::geteuid() && link.st_uid != dir.st_uid;
}

// The components of `path`, the last first (so that a link's text goes on top).
void PushComponents(const std::string& path, std::vector<std::string>& stack) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t slash = path.find('/', at);
        if (slash == std::string::npos) slash = path.size();
        std::string part = path.substr(at, slash - at);
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        at = slash + 1;
    }
    stack.insert(stack.end(), parts.rbegin(), parts.rend());
}

int OpenRoot(bool absolute) {
    const int fd = ::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) Fail(errno);
    return fd;
}

}  // namespace

OutputPath::OutputPath(OutputPath&& other) noexcept
    : dir_fd(std::exchange(other.dir_fd, -1)),
      name(std::move(other.name)),
      fd(std::exchange(other.fd, -1)),
      dangling(other.dangling),
      descriptor(other.descriptor) {}

OutputPath::~OutputPath() {
    if (dir_fd >= 0) ::close(dir_fd);
    if (fd >= 0) ::close(fd);
}

OutputPath ResolveOutputPath(const std::string& path) {
    if (path.empty()) Fail(ENOENT);
    const bool directory_wanted = path.back() == '/';
    std::vector<std::string> stack;
    PushComponents(path, stack);
    PathFd dir(OpenRoot(path[0] == '/'));
    // "/" or "dir/..": what the name leads to is a directory, never a file to write.
    if (stack.empty()) Fail(EISDIR);
    int links = 0;
    bool last_from_link = false;  // the final name came from a link's text
    for (;;) {
        const std::string name = std::move(stack.back());
        stack.pop_back();
        const bool last = stack.empty();
        PathFd here(::openat(dir.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (here.get() < 0) {
            if (errno != ENOENT || !last || name == "..") Fail(errno);
            if (directory_wanted) Fail(EISDIR);  // only a directory could have that name
            OutputPath out;
            out.dir_fd = dir.Release();
            out.name = name;
            out.dangling = last_from_link;
            return out;
        }
        const struct stat st = StatOf(here.get());
        if (S_ISLNK(st.st_mode)) {
            if (last && IsOwnDescriptorDirectory(dir.get())) {
                if (const std::optional<int> number = DescriptorNumber(name)) {
                    OutputPath out;
                    out.descriptor = *number;
                    return out;
                }
            }
            if (MayBePlanted(st, StatOf(dir.get())))
                throw DetailedIoError(kAccessDenied, EACCES,
                                      "another user's symbolic link in a directory that all "
                                      "may write");
            if (++links > kMaxLinks) Fail(ELOOP);
            const std::string text = LinkText(here.get());
            if (text.empty()) Fail(ENOENT);
            if (last) last_from_link = true;
            PushComponents(text, stack);
            if (text[0] == '/') dir.Reset(OpenRoot(true));
            if (stack.empty()) Fail(EISDIR);  // a link to "/"
            continue;
        }
        if (!last) {
            if (!S_ISDIR(st.st_mode)) Fail(ENOTDIR);
            dir.Reset(here.Release());
            continue;
        }
        if (directory_wanted && !S_ISDIR(st.st_mode)) Fail(ENOTDIR);
        OutputPath out;
        out.dir_fd = dir.Release();
        out.name = name;
        out.fd = here.Release();
        return out;
    }
}

}  // namespace perekod
