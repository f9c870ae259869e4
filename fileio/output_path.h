// Where -o's name leads: resolved one component at a time, so that no symbolic link is
// followed that another user may have planted, whatever fs.protected_symlinks says.
#pragma once

#include <optional>
#include <string>

namespace perekod {

struct OutputPath {
    int dir_fd = -1;                // O_PATH of the directory that holds the final name
    std::string name;               // the final name in it
    int fd = -1;                    // O_PATH of what the name is; -1: nothing has it yet
    bool dangling = false;          // the name is a symbolic link's, and nothing is there
    std::optional<int> descriptor;  // the name leads to one of our open descriptors
    OutputPath() = default;
    OutputPath(OutputPath&& other) noexcept;
    OutputPath& operator=(OutputPath&&) = delete;
    ~OutputPath();
};

// Resolves `path` as the kernel would, following links and "..", but:
// - a link that is not the user's (nor the directory owner's) in a directory that all may
//   write is refused (EACCES, "another user's symbolic link ..."): whoever may write there
//   may have planted it;
// - a link in our own /proc/self/fd (where /dev/stdout leads, by any spelling) gives the
//   descriptor it stands for.
// A name ending in "/" must be a directory's: EISDIR.  Throws IoError.
OutputPath ResolveOutputPath(const std::string& path);

}  // namespace perekod
