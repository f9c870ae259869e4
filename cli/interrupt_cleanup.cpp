#include "cli/interrupt_cleanup.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace perekod::cli {
namespace {

// Owned by the setter; the handler only reads it, and never returns to the code it
// interrupted, so a pointer it has read is never freed under it.
std::atomic<char*> g_pending{nullptr};
static_assert(std::atomic<char*>::is_always_lock_free);

void RemovePendingAndDie(int signal_number) {
    if (char* path = g_pending.load()) ::unlink(path);
    // SA_RESETHAND has put the default action back: the process ends by this signal.
    ::raise(signal_number);
}

}  // namespace

void InstallInterruptCleanup() {
    struct sigaction action {};
    action.sa_handler = RemovePendingAndDie;
    action.sa_flags = static_cast<int>(SA_RESETHAND);
    sigemptyset(&action.sa_mask);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        ::sigaction(signal_number, &action, nullptr);
}

void SetPendingTempFile(const std::string& path) {
    std::free(g_pending.exchange(::strdup(path.c_str())));
}

void ClearPendingTempFile() {
    std::free(g_pending.exchange(nullptr));
}

}  // namespace perekod::cli
