#include "cli/output_file.h"

#include <acl/libacl.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/acl.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "cli/interrupt_cleanup.h"
#include "cli/message_text.h"
#include "cli/standard_streams.h"
#include "fileio/fault_seam.h"
#include "fileio/io_error.h"
#include "fileio/output_path.h"

namespace perekod::cli {
namespace {

bool g_named_temporary_files = false;

[[noreturn]] void Fail(int error) {
    throw IoError::FromErrno(error);
}

std::string ProcPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// The descriptor that a name such as /dev/stdout or /proc/self/fd/3 stands for.
std::optional<int> DescriptorNamed(const std::string& name) {
    if (name == "/dev/stdin") return 0;
    if (name == "/dev/stdout") return 1;
    if (name == "/dev/stderr") return 2;
    const std::string prefixes[] = {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/",
                                    "/proc/" + std::to_string(::getpid()) + "/fd/"};
    for (const std::string& prefix : prefixes) {
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string digits = name.substr(prefix.size());
        if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        return std::stoi(digits);
    }
    return std::nullopt;
}

std::string RandomName() {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[6] = {};
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        const auto seed =
            static_cast<unsigned long>(::getpid()) ^ reinterpret_cast<std::uintptr_t>(&bytes);
        for (std::size_t i = 0; i < sizeof bytes; ++i)
            bytes[i] = static_cast<unsigned char>(seed >> (i * 5));
    }
    std::string name = ".perekod-cli.";
    for (unsigned char b : bytes) name += kLetters[b % (sizeof kLetters - 1)];
    return name;
}

struct Owner {
    uid_t uid;
    gid_t gid;
};

// The owner and group of the old file, where permitted; returns those the new file has.
Owner KeepOwner(int fd, const struct stat& old) {
    Owner now{::geteuid(), ::getegid()};
    if (old.st_uid == now.uid && old.st_gid == now.gid) return now;
    if (::fchown(fd, old.st_uid, old.st_gid) == 0) return {old.st_uid, old.st_gid};
    if (old.st_gid != now.gid && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0)
        now.gid = old.st_gid;
    return now;
}

// The mode of the old file.  Where the owner or the group could not be kept, the set-id bit
// goes and the new group gets no more than the others had.
void KeepMode(int fd, const struct stat& old, Owner owner) {
    mode_t mode = old.st_mode & 07777;
    if (owner.uid != old.st_uid) mode &= ~static_cast<mode_t>(S_ISUID);
    if (owner.gid != old.st_gid) {
        const mode_t group = (mode >> 3) & mode & 07;
        mode = (mode & ~static_cast<mode_t>(S_ISGID | 070)) | static_cast<mode_t>(group << 3);
    }
    if (::fchmod(fd, mode) != 0) { /* the private 0600 stays: narrower, never wider */
    }
}

bool NotSupported(int error) {
    return error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS;
}

struct AclFree {
    void operator()(void* acl) const { ::acl_free(acl); }
};
using AclPtr = std::unique_ptr<std::remove_pointer_t<acl_t>, AclFree>;

// The access ACL, also a plain one, so that a default ACL that the new file took from its
// directory does not widen it.
AclPtr AclOf(const std::string& via) {
    acl_t acl = ::acl_get_file(via.c_str(), ACL_TYPE_ACCESS);
    if (acl == nullptr && !NotSupported(errno)) Fail(errno);
    return AclPtr(acl);
}

// Every extended attribute but the ACL's own (copied as the ACL).
std::vector<std::pair<std::string, std::string>> AttributesOf(const std::string& via) {
    std::vector<char> names;
    for (;;) {
        const ssize_t size = ::listxattr(via.c_str(), nullptr, 0);
        if (size < 0) {
            if (NotSupported(errno)) return {};
            Fail(errno);
        }
        names.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::listxattr(via.c_str(), names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE) Fail(errno);
    }
    std::vector<std::pair<std::string, std::string>> attributes;
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
        const std::string name = names.data() + at;
        if (name == "system.posix_acl_access" || name == "system.posix_acl_default") continue;
        std::string value;
        for (;;) {
            const ssize_t size = ::getxattr(via.c_str(), name.c_str(), nullptr, 0);
            if (size < 0) Fail(errno);
            value.resize(static_cast<std::size_t>(size));
            const ssize_t got = ::getxattr(via.c_str(), name.c_str(), value.data(), value.size());
            if (got >= 0) {
                value.resize(static_cast<std::size_t>(got));
                break;
            }
            if (errno != ERANGE) Fail(errno);
        }
        attributes.emplace_back(name, std::move(value));
    }
    return attributes;
}

// Gives the new file the old one's ACL and extended attributes; any that cannot be kept
// fails the run, rather than leave a file open to more users than before.
template <typename Old>
void KeepAclAndAttributes(int fd, const Old& old) {
    if (old.acl) {
        const bool extended = ::acl_equiv_mode(old.acl.get(), nullptr) != 0;
        if (::acl_set_fd(fd, old.acl.get()) != 0 && (extended || !NotSupported(errno))) Fail(errno);
    }
    for (const auto& [name, value] : old.attributes)
        if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) Fail(errno);
}

}  // namespace

// What the replacement takes over from the old file, read before the new one exists.
struct OutputFile::OldFile {
    struct stat st {};
    AclPtr acl;  // none where the file system has no ACLs
    std::vector<std::pair<std::string, std::string>> attributes;
};

void UseNamedTemporaryFiles(bool named) {
    g_named_temporary_files = named;
}

OutputFile::OutputFile(const std::string& target) : target_(target) {
    // A constructor that throws gets no destructor: what was made so far goes here.
    try {
        Open(target);
    } catch (...) {
        Discard();
        throw;
    }
}

void OutputFile::Open(const std::string& target) {
    if (const std::optional<int> fd = DescriptorNamed(target)) {
        OpenDescriptor(*fd);
        return;
    }
    OutputPath where = ResolveOutputPath(target);
    if (where.descriptor) {
        OpenDescriptor(*where.descriptor);
        return;
    }
    if (where.fd < 0) {
        if (where.dangling)
            throw DetailedIoError(kFileNotFound, ENOENT,
                                  "not writing through a dangling symbolic link");
        dir_fd_ = std::exchange(where.dir_fd, -1);
        final_name_ = where.name;
        CreateTemporary(/*new_file=*/true);
        return;
    }
    path_fd_ = std::exchange(where.fd, -1);
    dir_fd_ = std::exchange(where.dir_fd, -1);
    struct stat st {};
    if (::fstat(path_fd_, &st) != 0) Fail(errno);
    if (S_ISDIR(st.st_mode)) Fail(EISDIR);
    RefuseOthersFileInSharedDirectory(st);
    if (S_ISREG(st.st_mode)) {
        final_name_ = where.name;
        PrepareReplacement(path_fd_);
    } else {
        ::close(std::exchange(dir_fd_, -1));  // written directly: nothing to rename
        OpenDirectly(path_fd_);
    }
    ClosePath();
}

// Another user's file in a directory that everyone may write (/tmp) is theirs, not ours to
// write: replacing it would hand them our output with their owner and mode, and a FIFO of
// theirs would pass it straight on.  In a sticky directory the kernel refuses `>` there alike
// (fs.protected_regular, fs.protected_fifos); in one that is not sticky anyone may have put
// the file there.
void OutputFile::RefuseOthersFileInSharedDirectory(const struct stat& st) const {
    struct stat dir_st {};
    if (::fstat(dir_fd_, &dir_st) != 0) Fail(errno);
    if ((dir_st.st_mode & S_IWOTH) != 0 && (S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode)) &&
        st.st_uid != ::geteuid() && st.st_uid != dir_st.st_uid)
        throw DetailedIoError(kAccessDenied, EACCES,
                              "another user's file in a directory that all may write");
}

void OutputFile::ClosePath() noexcept {
    if (path_fd_ >= 0) ::close(path_fd_);
    path_fd_ = -1;
}

OutputFile::~OutputFile() {
    Discard();
}

void OutputFile::OpenDescriptor(int fd) {
    if (ClosedAtStart(fd)) Fail(EBADF);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) Fail(errno);
    if ((flags & O_ACCMODE) == O_RDONLY) Fail(EBADF);
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (copy < 0) Fail(errno);
    file_ = File(copy, target_);
}

// A device, a FIFO or a socket: the very file the name led to, opened for writing.  Not
// blocking: a FIFO without a reader fails at once (ENXIO) instead of hanging.
void OutputFile::OpenDirectly(int path_fd) {
    if (const int injected = InjectedError(FileOp::Open, target_)) Fail(injected);
    int fd;
    do {
        fd = ::open(ProcPath(path_fd).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) Fail(errno);
    file_ = File(fd, target_);
    if (const int error = BlockAgain(fd)) Fail(error);
}

void OutputFile::PrepareReplacement(int path_fd) {
    OldFile old;
    if (::fstat(path_fd, &old.st) != 0) Fail(errno);
    if (old.st.st_nlink == 0) Fail(ENOENT);  // removed meanwhile: no name to replace
    const std::string via = ProcPath(path_fd);
    old.acl = AclOf(via);
    old.attributes = AttributesOf(via);
    // A file the user may not write stays as it is, as it does for iconv -o and `>`: its mode
    // guards it, though the directory would let a new file take its name.
    if (::faccessat(AT_FDCWD, via.c_str(), W_OK, AT_EACCESS) != 0) Fail(errno);
    // The directory must still hold the file under that name.
    struct stat there {};
    if (::fstatat(dir_fd_, final_name_.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
        there.st_dev != old.st.st_dev || there.st_ino != old.st.st_ino)
        Fail(ENOENT);
    ClosePath();  // the output holds two descriptors at most: the directory and the file
    CreateTemporary(/*new_file=*/false);
    // The new file stays the user's alone while it is written; it takes the old one's owner,
    // ACL and mode at the commit.
    old_ = std::make_unique<OldFile>(std::move(old));
    replaces_ = true;
}

void OutputFile::TakeOverOldFile() {
    if (!old_) return;
    const Owner owner = KeepOwner(file_.fd(), old_->st);
    KeepAclAndAttributes(file_.fd(), *old_);
    // The ACL sets the permission bits too: the mode (set-id bits, a narrowed group) is last.
    KeepMode(file_.fd(), old_->st, owner);
}

namespace {

// Whether the directory takes new names only (chattr +a).
bool AppendOnly(int dir_fd) {
    const int fd = ::open(ProcPath(dir_fd).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    const bool append = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL) != 0;
    ::close(fd);
    return append;
}

// A directory that takes new names only (chattr +a) lets no file give up its name: a
// replacement cannot take the old one's, a named temporary file could not be removed.
[[noreturn]] void FailAppendOnly() {
    throw DetailedIoError(kAccessDenied, EPERM, "its directory takes new names only");
}

// The output's directory refused a new file in it: the target is replaced through one (or is
// one), so a file the user may write is refused there too, unlike by `>`.
[[noreturn]] void FailInDirectory(int error) {
    if (error == EACCES)
        throw DetailedIoError(kAccessDenied, EACCES, "a new file cannot be made in its directory");
    Fail(error);
}

}  // namespace

void OutputFile::CreateTemporary(bool new_file) {
    const bool append_only = AppendOnly(dir_fd_);
    if (append_only && (!new_file || g_named_temporary_files)) FailAppendOnly();
    if (!g_named_temporary_files) {
        // A new file takes the usual mode (umask, a default ACL) as it would from `>`; a
        // replacement starts private and takes the old file's mode and ACL.
        const int fd =
            ::openat(dir_fd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, new_file ? 0666 : 0600);
        if (fd >= 0) {
            file_ = File(fd, target_);
            unnamed_ = true;
            return;
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) FailInDirectory(errno);
        if (append_only) FailAppendOnly();
    }
    for (int attempt = 0;; ++attempt) {
        std::string name = RandomName();
        const int fd =
            ::openat(dir_fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     new_file ? 0666 : 0600);
        if (fd >= 0) {
            file_ = File(fd, target_);
            temp_name_ = std::move(name);
            SetPendingTempFile(dir_fd_, temp_name_);
            break;
        }
        if (errno != EEXIST || attempt == 100) FailInDirectory(errno);
    }
    if (new_file) {
        // The kernel gave the new file its usual mode and ACL (the umask, or the directory's
        // default ACL); it is the user's alone while it is written, and gets them back at the
        // commit, as a replacement gets the old file's.
        auto as_created = std::make_unique<OldFile>();
        if (::fstat(file_.fd(), &as_created->st) != 0) Fail(errno);
        acl_t acl = ::acl_get_fd(file_.fd());
        if (acl == nullptr && !NotSupported(errno)) Fail(errno);
        as_created->acl = AclPtr(acl);
        if (::fchmod(file_.fd(), 0600) != 0) Fail(errno);
        old_ = std::move(as_created);
    }
}

// Gives the unnamed file `name` in the directory; returns 0 or the errno.
int OutputFile::LinkUnnamed(const std::string& name) const {
    int result =
        ::linkat(AT_FDCWD, ProcPath(file_.fd()).c_str(), dir_fd_, name.c_str(), AT_SYMLINK_FOLLOW);
    if (result != 0 && errno == ENOENT)  // no /proc: the call that needs a privilege
        result = ::linkat(file_.fd(), "", dir_fd_, name.c_str(), AT_EMPTY_PATH);
    return result == 0 ? 0 : errno;
}

// Gives the unnamed file a hidden name beside the target, for the rename.
void OutputFile::NameTemporary() {
    for (int attempt = 0;; ++attempt) {
        std::string name = RandomName();
        const int error = LinkUnnamed(name);
        if (error == 0) {
            temp_name_ = std::move(name);
            SetPendingTempFile(dir_fd_, temp_name_);
            unnamed_ = false;
            return;
        }
        if (error != EEXIST || attempt == 100) FailInDirectory(error);
    }
}

void OutputFile::Commit() {
    try {
        TakeOverOldFile();
        // A new file gets its name at once (no name to take over, none to remove again, which
        // a directory that takes new names only would refuse); a replacement is renamed.
        const bool linked = dir_fd_ >= 0 && unnamed_ && !replaces_;
        if (linked) {
            if (const int error = LinkUnnamed(final_name_)) FailInDirectory(error);
            unnamed_ = false;
        } else if (dir_fd_ >= 0 && unnamed_) {
            NameTemporary();
        }
        // The new text is on the disk before its name is: a crash after the rename must not
        // leave an empty file where the old one was (file systems that allocate late).
        if (replaces_ && ::fdatasync(file_.fd()) != 0) Fail(errno);
        file_.Close();
        if (dir_fd_ >= 0 && !linked &&
            ::renameat(dir_fd_, temp_name_.c_str(), dir_fd_, final_name_.c_str()) != 0)
            Fail(errno);
    } catch (...) {
        Discard();
        throw;
    }
    temp_name_.clear();
    ClearPendingTempFile();
    Discard();
}

void OutputFile::Discard() noexcept {
    file_ = File();  // closes quietly; an unnamed file is gone with it
    if (!temp_name_.empty()) {
        ::unlinkat(dir_fd_, temp_name_.c_str(), 0);
        temp_name_.clear();
        ClearPendingTempFile();
    }
    if (dir_fd_ >= 0) ::close(dir_fd_);
    dir_fd_ = -1;
    unnamed_ = false;
    old_.reset();
    ClosePath();
}

}  // namespace perekod::cli
