// What an attack on a file must not change: its bytes, mode, owner, inode, ACL and extended
// attributes, taken before and compared after.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>

namespace perekod::testing {

// The access ACL as text, or "no ACL: <reason>".
std::string AclText(const std::string& path);

// Sets the access ACL from its text; false where the file system has no ACLs.
bool SetAcl(const std::string& path, const char* text);
// Sets a directory's default ACL, which its new files take.
bool SetDefaultAcl(const std::string& dir, const char* text);

// The extended attributes of the file itself (not of a link's target), by name.
std::map<std::string, std::string> Attributes(const std::string& path);

struct Snapshot {
    bool exists = false;
    std::string bytes;  // of a regular file
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    ino_t inode = 0;
    std::string acl;  // not of a symbolic link
    std::map<std::string, std::string> attributes;
    bool operator==(const Snapshot&) const = default;
};

// The file at `path` as it stands, without following a final symbolic link.
Snapshot Take(const std::string& path);

}  // namespace perekod::testing
