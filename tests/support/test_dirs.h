// Scratch directories and real file-system failures for tests that run as root.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

namespace perekod::testing {

// A fresh directory under /tmp, removed with everything in it at the end.  Its path ends
// with "/".
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + name; }

  private:
    std::string path_;
};

void WriteFileBytes(const std::string& path, const std::string& bytes);
std::string ReadFileBytes(const std::string& path);
bool Exists(const std::string& path);

// What must not change about a file: its bytes, size, modification time and inode.
struct Fingerprint {
    std::string bytes;
    off_t size = 0;
    struct timespec mtime {};
    ino_t inode = 0;
    bool operator==(const Fingerprint& other) const;
};
Fingerprint FingerprintOf(const std::string& path);

// Runs a shell command; returns its exit status.
int Shell(const std::string& command);

// Sets the immutable attribute on a file (which stops root too) for its lifetime.
class ImmutableFile {
  public:
    // Returns an empty optional, with a reason, where the file system does not support it.
    // `attribute`: chattr's letter, 'i' (immutable) or 'a' (append only).
    static std::optional<ImmutableFile> Make(const std::string& path, std::string& why_not,
                                             char attribute = 'i');
    ImmutableFile(ImmutableFile&& other) noexcept;
    ~ImmutableFile();

  private:
    ImmutableFile(std::string path, char attribute)
        : path_(std::move(path)), attribute_(attribute) {}
    std::string path_;
    char attribute_;
};

// A small tmpfs mounted on a fresh directory, unmounted at the end.
class SmallTmpfs {
  public:
    static std::optional<SmallTmpfs> Mount(std::size_t bytes, std::string& why_not);
    SmallTmpfs(SmallTmpfs&& other) noexcept;
    ~SmallTmpfs();
    const std::string& path() const { return dir_; }  // ends with "/"
    // Fills the file system up to the last byte.
    void FillUp() const;
    // Remounts it read-only.
    bool MakeReadOnly() const;

  private:
    explicit SmallTmpfs(std::string dir) : dir_(std::move(dir)) {}
    std::string dir_;
};

}  // namespace perekod::testing
