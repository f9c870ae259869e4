// Where WorkFile lives: next to the executable, or, where the program may not create files
// (a copy installed in a system directory), in the user's own data directory.
#pragma once

#include <string>

namespace perekod {

// The full path of the running executable.
std::string ExecutablePath();

// The path up to and including its last "/"; empty when there is none.
std::string DirectoryPart(const std::string& path);

// Whether a file can be created in the directory.  Leaves nothing behind.
bool CanCreateFilesIn(const std::string& dir);

// The user's data directory for the program, ending with "/", created when missing.
std::string UserDataDir();

// The directory for WorkFile, ending with "/", for an executable at `exe_path`.
std::string ChooseWorkDir(const std::string& exe_path);

}  // namespace perekod
