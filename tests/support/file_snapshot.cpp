/*
 * Records the state of a file so that two records can be compared. Take starts from lstat and adds
 * the bytes, the ACL text and the extended attributes; the setters put an ACL in place from its
 * text form.
 */
#include "tests/support/file_snapshot.h"

#include <acl/libacl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>

#include "tests/support/test_dirs.h"

namespace perekod::testing {

std::string AclText(const std::string& path) {
    acl_t acl = ::acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
    // The reason becomes part of the text, so a snapshot can still be compared where ACLs cannot
    // be read.
    if (acl == nullptr) return std::string("no ACL: ") + std::strerror(errno);
    char* text = ::acl_to_any_text(acl, nullptr, ',', 0);
    std::string result = text != nullptr ? text : "?";
    ::acl_free(text);
    ::acl_free(acl);
    return result;
}

namespace {

bool SetAclOfType(const std::string& path, const char* text, acl_type_t type) {
    acl_t acl = ::acl_from_text(text);
    if (acl == nullptr) return false;
    const bool done = ::acl_set_file(path.c_str(), type, acl) == 0;
    ::acl_free(acl);
    return done;
}

}  // namespace

bool SetAcl(const std::string& path, const char* text) {
    return SetAclOfType(path, text, ACL_TYPE_ACCESS);
}

bool SetDefaultAcl(const std::string& dir, const char* text) {
    return SetAclOfType(dir, text, ACL_TYPE_DEFAULT);
}

std::map<std::string, std::string> Attributes(const std::string& path) {
    std::map<std::string, std::string> out;
    char names[4096];
    const ssize_t n = ::llistxattr(path.c_str(), names, sizeof names);
    // The list holds names end to end, each closed by a NUL, hence the step of length plus one. A
    // failed call gives -1, so the loop does not run and the map stays empty.
    for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
        char value[4096];
        const ssize_t v = ::lgetxattr(path.c_str(), names + at, value, sizeof value);
        out[names + at] = v >= 0 ? std::string(value, static_cast<std::size_t>(v)) : "?";
    }
    return out;
}

Snapshot Take(const std::string& path) {
    Snapshot s;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return s;
    s.exists = true;
    // Only regular files are read; opening a FIFO, for one, could block.
    if (S_ISREG(st.st_mode)) s.bytes = ReadFileBytes(path);
    s.mode = st.st_mode;
    s.uid = st.st_uid;
    s.gid = st.st_gid;
    s.inode = st.st_ino;
    // acl_get_file follows links, so for a symbolic link it would describe the target instead.
    if (!S_ISLNK(st.st_mode)) s.acl = AclText(path);
    s.attributes = Attributes(path);
    return s;
}

}  // namespace perekod::testing
