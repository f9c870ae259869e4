// An interrupted run (Ctrl-C, kill, a closed terminal) leaves no temporary output file
// behind: the file being written is remembered here and removed by the signal handler.
#pragma once

#include <string>

namespace perekod::cli {

// Installs the handlers for SIGINT, SIGTERM, SIGHUP and SIGQUIT.  Each removes the pending
// temporary file, then ends the process by the same signal.  SIGBUS (a mapped input that
// shrank) removes it too, says so and exits with status 1.
void InstallInterruptCleanup();

void SetPendingTempFile(const std::string& path);
void ClearPendingTempFile();

}  // namespace perekod::cli
