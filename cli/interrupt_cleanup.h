// A run ended by a signal leaves no temporary output file behind: the named one being
// written (where the file system has no unnamed files, and for the moment between naming the
// result and renaming it) is remembered here and removed by the signal handler.
#pragma once

#include <string>

namespace perekod::cli {

// Installs the handler for every signal whose default action ends the process and that a
// program may catch (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2,
// the profiling and real-time signals, ...), except those the caller set to be ignored.  It
// removes the pending file, then ends the process by the same signal.  SIGBUS (a mapped input that
// shrank) removes it too, says so and exits with status 1.
void InstallInterruptCleanup();

// The pending file: `name` in the directory open as `dir_fd`.
void SetPendingTempFile(int dir_fd, const std::string& name);
void ClearPendingTempFile();

}  // namespace perekod::cli
