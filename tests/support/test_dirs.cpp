/*
 * Gives tests temporary directories, whole-file reads and writes, and file-system states in which
 * writes fail: a file under a chattr attribute, a tmpfs that is full or read-only. System commands
 * go through Shell, where status 0 means success. ImmutableFile and SmallTmpfs undo their change
 * when destroyed, and an empty path marks a moved-from object that has nothing to undo. Paths
 * stand between single quotes in the commands, so a path must not contain one.
 */
#include "tests/support/test_dirs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace perekod::testing {

ScratchDir::ScratchDir() {
    std::string tmpl = "/tmp/perekod-test-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable buffer that ends in NUL.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = std::string(buf.data()) + "/";
}

ScratchDir::~ScratchDir() {
    // Clear immutable flags a failed test may have left, then remove everything.
    Shell("chattr -R -i '" + path_ + "' >/dev/null 2>&1");
    // With an error_code, remove_all reports a failure here instead of throwing filesystem_error,
    // which would end the program if it left a destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    // An empty file inserts nothing and sets failbit on s, but s.str() is still the right answer,
    // "".
    s << in.rdbuf();
    return s.str();
}

bool Exists(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a dangling symbolic link exists too.
    return ::lstat(path.c_str(), &st) == 0;
}

bool Fingerprint::operator==(const Fingerprint& o) const {
    return bytes == o.bytes && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && inode == o.inode;
}

Fingerprint FingerprintOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + path);
    return {ReadFileBytes(path), st.st_size, st.st_mtim, st.st_ino};
}

int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    // A command ended by a signal, or a failure of system() itself, gives -1, which no exit status
    // can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::optional<ImmutableFile> ImmutableFile::Make(const std::string& path, std::string& why_not,
                                                 char attribute) {
    if (Shell(std::string("chattr +") + attribute + " '" + path + "' 2>/dev/null") != 0) {
        why_not = std::string("chattr +") + attribute + " is not supported here";
        return std::nullopt;
    }
    return ImmutableFile(path, attribute);
}

ImmutableFile::ImmutableFile(ImmutableFile&& other) noexcept
    : path_(std::move(other.path_)), attribute_(other.attribute_) {
    // Make's temporary is moved into the optional and then destroyed; without the clear, its
    // destructor could take the attribute off again at once.
    other.path_.clear();
}

ImmutableFile::~ImmutableFile() {
    if (!path_.empty())
        Shell(std::string("chattr -") + attribute_ + " '" + path_ + "' 2>/dev/null");
}

std::optional<SmallTmpfs> SmallTmpfs::Mount(std::size_t bytes, std::string& why_not) {
    std::string tmpl = "/tmp/perekod-fs-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr) {
        why_not = "mkdtemp failed";
        return std::nullopt;
    }
    const std::string dir = buf.data();
    if (Shell("mount -t tmpfs -o size=" + std::to_string(bytes) + " tmpfs '" + dir +
              "' 2>/dev/null") != 0) {
        ::rmdir(dir.c_str());
        why_not = "mounting a tmpfs is not permitted here";
        return std::nullopt;
    }
    return SmallTmpfs(dir + "/");
}

SmallTmpfs::SmallTmpfs(SmallTmpfs&& other) noexcept : dir_(std::move(other.dir_)) {
    other.dir_.clear();
}

SmallTmpfs::~SmallTmpfs() {
    if (dir_.empty()) return;
    // The lazy unmount detaches the tmpfs even while a file in it is open, which leaves an empty
    // directory for rmdir.
    Shell("umount -l '" + dir_ + "' 2>/dev/null");
    ::rmdir(dir_.c_str());
}

void SmallTmpfs::FillUp() const {
    // Blocks first, then single bytes, until the file system takes no more.
    const std::string name = dir_ + ".filler";
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) return;
    std::vector<char> block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    while (::write(fd, block.data(), 1) > 0) {
    }
    ::close(fd);
}

bool SmallTmpfs::MakeReadOnly() const {
    // The kernel refuses this while a file there is open for writing, so close such descriptors
    // first.
    return Shell("mount -o remount,ro '" + dir_ + "' 2>/dev/null") == 0;
}

}  // namespace perekod::testing
