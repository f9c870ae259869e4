// The directory of the intermediate result, and the result file's name in it.
#pragma once

#include <optional>
#include <string>

#include "fileio/file_identity.h"

namespace perekod {

// Set once at start-up (tests set it too); ends with "/" unless empty.
void SetWorkDir(std::string dir);
const std::string& WorkDir();

// WorkDir() followed by "~~~!!~~~.txt", formed anew at each call.
std::string WorkFileName();

// The work file this program wrote last (device and inode), or none.  Every later step that
// opens WorkFileName() opens only that file: one put in its place (a symbolic link to
// another file among them) counts as the work file gone.
void RememberWorkFile(std::optional<FileIdentity> identity);
const std::optional<FileIdentity>& WrittenWorkFile();

// Whether the named file is the one at WorkFileName() (itself, or another name of it).
bool IsWorkFile(const std::string& name);

}  // namespace perekod
