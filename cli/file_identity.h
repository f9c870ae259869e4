// Which regular file a name or a descriptor stands for: device and inode, links included.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace perekod::cli {

struct FileIdentity {
    dev_t device;
    ino_t inode;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the regular file that `path` names (symbolic links followed); none when
// it names no regular file.
std::optional<FileIdentity> RegularFileAt(const std::string& path);
// The same for an open descriptor.
std::optional<FileIdentity> RegularFileOf(int fd);

}  // namespace perekod::cli
