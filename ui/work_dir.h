// Where WorkFile lives: next to the executable, or, where the program may not create files
// (a copy installed in a system directory), in the user's own data directory.
#pragma once

#include <string>

#include "fileio/file_io.h"  // DirectoryPart

namespace perekod {

// The full path of the running executable.
std::string ExecutablePath();

// Whether a file can be created in the directory.  Leaves nothing behind.
bool CanCreateFilesIn(const std::string& dir);

// The user's data directory for the program, ending with "/", created when missing.
std::string UserDataDir();

// The directory for WorkFile, ending with "/", for an executable at `exe_path`.
std::string ChooseWorkDir(const std::string& exe_path);

}  // namespace perekod
