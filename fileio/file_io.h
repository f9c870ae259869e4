// The program's file layer: a thin owner of a POSIX file descriptor whose every step either
// succeeds or throws IoError with the errno it met.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "engine/line_string.h"
#include "fileio/file_identity.h"

namespace perekod {

// Makes reads and writes on `fd` block again after an open with O_NONBLOCK (which keeps a
// FIFO without its other end from hanging the open).  Returns 0 or the errno.
int BlockAgain(int fd);

class File {
  public:
    File() = default;
    File(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    File(File&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) { other.fd_ = -1; }
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();  // closes quietly; call Close() where the close must be checked

    // Opens an existing file for reading only.  Returns 0, or the errno of the failure;
    // throws nothing, for callers that answer a failed open themselves.  Opening a FIFO
    // waits for its writer only when `wait_for_writer` is set.
    static int OpenRead(const std::string& path, File& out, bool wait_for_writer = false);
    // As OpenRead, but throws.
    static File OpenReadOrThrow(const std::string& path);
    // Creates a file, or opens an existing one, for writing.  `truncate` cuts it to 0 bytes.
    // The name is resolved as ResolveOutputPath does: another user's link in a directory all
    // may write is refused (EACCES), and so is a dangling link (ENOENT).
    static File OpenWrite(const std::string& path, bool truncate = true);
    // Creates the file afresh for writing, readable by the user alone (0600).  Whatever had
    // the name before (a file, a symbolic link, a FIFO) is removed, never written through;
    // a directory in the way fails (EISDIR).  The fault seam sees this as one open step.
    static File CreateFresh(const std::string& path);
    // Opens the named file for reading only when it is still the regular file `expected`
    // names, and the user's own, not following a symbolic link: anything else reads as gone
    // (ENOENT).
    static int OpenReadExact(const std::string& path, const FileIdentity& expected, File& out);

    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }

    // One read of up to `n` bytes; 0 at the end of the file.
    std::size_t Read(byte* buf, std::size_t n);
    // One write of up to `n` bytes; returns how many the system took.
    std::size_t WriteSome(const byte* buf, std::size_t n);
    // Writes all `n` bytes; a write that makes no progress is "Disk full".
    void WriteAll(const byte* buf, std::size_t n);
    // Size in bytes of the open file.
    std::int64_t Size() const;
    // Whether the two open files are one and the same (device and inode).
    bool SameFileAs(const File& other) const;
    bool IsRegular() const;
    FileIdentity Identity() const;

    // Closes the file and reports a failed close.
    void Close();

  private:
    int fd_ = -1;
    std::string path_;  // as the caller named it, for messages and the test seam
};

// Deletes a file by name; a failure is not reported.
void RemoveFileQuietly(const std::string& path);

// The path up to and including its last "/"; empty when there is none (the current
// directory).  A file name appended to it names a file in the same directory.
std::string DirectoryPart(const std::string& path);

}  // namespace perekod
