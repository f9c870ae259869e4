#include "cli/interrupt_cleanup.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace perekod::cli {
namespace {

// Owned by the setter; the handler only reads them, and never returns to the code it
// interrupted, so a name it has read is never freed under it.
std::atomic<int> g_pending_dir{-1};
std::atomic<char*> g_pending{nullptr};
static_assert(std::atomic<char*>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

void RemovePendingAndDie(int signal_number) {
    if (char* name = g_pending.load()) ::unlinkat(g_pending_dir.load(), name, 0);
    // SA_RESETHAND has put the default action back: the process ends by this signal.
    ::raise(signal_number);
}

// A mapped input that shrinks under the reader ends the run here (SIGBUS): no partial output
// is left, and the reason is told.
void RemovePendingAndFail(int) {
    if (char* name = g_pending.load()) ::unlinkat(g_pending_dir.load(), name, 0);
    static const char kMessage[] = "perekod-cli: an input file shrank while it was read\n";
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    ::_exit(1);
}

// Signals whose default action ends the process, that can be caught, and that come from
// outside (the faults of the program itself, SIGSEGV and the like, are the sanitizers').
bool EndsTheProcess(int signal_number) {
    switch (signal_number) {
        case SIGHUP:
        case SIGINT:
        case SIGQUIT:
        case SIGPIPE:
        case SIGALRM:
        case SIGTERM:
        case SIGUSR1:
        case SIGUSR2:
        case SIGPOLL:
        case SIGPROF:
        case SIGVTALRM:
        case SIGXCPU:
        case SIGSTKFLT:
        case SIGPWR:
            return true;
        default:
            return signal_number >= SIGRTMIN && signal_number <= SIGRTMAX;
    }
}

}  // namespace

void InstallInterruptCleanup() {
    struct sigaction action {};
    action.sa_handler = RemovePendingAndDie;
    action.sa_flags = static_cast<int>(SA_RESETHAND);
    sigemptyset(&action.sa_mask);
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        if (!EndsTheProcess(signal_number)) continue;
        struct sigaction old {};
        if (::sigaction(signal_number, nullptr, &old) != 0) continue;
        if (old.sa_handler == SIG_IGN) continue;  // the caller's choice: EPIPE instead of SIGPIPE
        ::sigaction(signal_number, &action, nullptr);
    }
    struct sigaction fault {};
    fault.sa_handler = RemovePendingAndFail;
    sigemptyset(&fault.sa_mask);
    ::sigaction(SIGBUS, &fault, nullptr);
}

void SetPendingTempFile(int dir_fd, const std::string& name) {
    g_pending_dir.store(dir_fd);
    std::free(g_pending.exchange(::strdup(name.c_str())));
}

void ClearPendingTempFile() {
    std::free(g_pending.exchange(nullptr));
}

}  // namespace perekod::cli
