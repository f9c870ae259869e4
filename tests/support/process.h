// Child processes for the tests of the real binaries: started with their standard streams on
// named files, waited for, and the entries of a directory they may leave files in.
#pragma once

#include <sys/types.h>

#include <set>
#include <string>
#include <vector>

namespace perekod::testing {

// Where the child's standard streams go: a path, or "" for a closed descriptor.
struct ChildStreams {
    std::string in = "/dev/null";
    std::string out = "/dev/null";
    std::string err = "/dev/null";
    bool close_others = false;  // also close every descriptor from 3 on
};

// Starts argv[0] with the arguments after it; returns the pid, or -1 with `error` set to
// posix_spawn's error.
pid_t Spawn(const std::vector<std::string>& argv, const ChildStreams& streams, int& error);

// The exit status, or 128 + the signal that ended the process; -1 if it cannot be waited for.
int WaitExit(pid_t pid);

// The names in a directory, without "." and "..".
std::set<std::string> DirEntries(const std::string& dir);

// How many descriptors of the process lead to a file without a name in the directory.  (Not
// any file there: on its way the process opens its standard error and the target too.)
std::size_t UnnamedFilesIn(pid_t pid, const std::string& dir);
// Waits (10 s at most) until the process has such a file open: its output is made.
bool WaitForUnnamedFileIn(pid_t pid, const std::string& dir);

}  // namespace perekod::testing
