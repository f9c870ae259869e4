// Which file an open descriptor or a name stands for: its device and inode.
#pragma once

#include <sys/types.h>

namespace perekod {

struct FileIdentity {
    dev_t device;
    ino_t inode;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

}  // namespace perekod
