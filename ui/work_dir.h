// Where WorkFile lives: next to the executable where that directory is the user's own (or
// root's) and nobody else may write to it, else (a copy installed in a system directory, even
// run by root; a group-writable folder) in the user's own data directory, which nobody else may
// enter.
#pragma once

#include <string>

#include "fileio/file_io.h"  // DirectoryPart

namespace perekod {

// The full path of the running executable.
std::string ExecutablePath();

// Whether a file can be created in the directory.  Leaves nothing behind.
bool CanCreateFilesIn(const std::string& dir);

// Whether the directory belongs to the user or to root and nobody else may write to it.
bool IsPrivateDirectory(const std::string& dir);

// Whether the directory (ending with "/") is one of the system's own (/usr, /bin, /sbin and
// below), where the program's files have no place even for root.
bool IsSystemDirectory(const std::string& dir);

// The user's data directory for the program, ending with "/", created (0700) when missing.
std::string UserDataDir();

// The directory for WorkFile, ending with "/", for an executable at `exe_path`.
std::string ChooseWorkDir(const std::string& exe_path);

}  // namespace perekod
