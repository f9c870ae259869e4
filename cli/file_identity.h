// Which regular file a name or a descriptor stands for: device and inode, links included.
#pragma once

#include <optional>
#include <string>

#include "fileio/file_identity.h"

namespace perekod::cli {

using perekod::FileIdentity;

// The identity of the regular file that `path` names (symbolic links followed); none when
// it names no regular file.
std::optional<FileIdentity> RegularFileAt(const std::string& path);
// The same for an open descriptor.
std::optional<FileIdentity> RegularFileOf(int fd);

}  // namespace perekod::cli
