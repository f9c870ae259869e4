#include "cli/standard_streams.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "fileio/io_error.h"

namespace perekod::cli {
namespace {

// The standard descriptors that were closed when the tool started.
std::array<bool, 3> g_closed{};

// Where `fd` is closed, takes it by a socket that is connected to nothing.  Not /dev/null:
// /dev/stdin, /dev/fd/1 and /proc/self/fd/N open what the descriptor holds, and would read
// /dev/null as an empty input or write the output into it; a socket's descriptor no path opens
// again (ENXIO).
void TakeIfClosed(int fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) return;
    g_closed[static_cast<std::size_t>(fd)] = true;
    // The lowest free descriptor is `fd` itself: 0, 1 and 2 are looked at in this order.
    const int placeholder = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (placeholder >= 0 && placeholder != fd) ::close(placeholder);
}

}  // namespace

bool ClosedAtStart(int fd) {
    return fd >= 0 && fd < 3 && g_closed[static_cast<std::size_t>(fd)];
}

StandardStreams::StandardStreams()
    : in_file_(STDIN_FILENO, "standard input"),
      out_file_(STDOUT_FILENO, "standard output"),
      err_file_(STDERR_FILENO, "standard error") {
    // Before the tool opens any file; the Files above only name the descriptors.
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) TakeIfClosed(fd);
}

void StandardStreams::CloseOutput() {
    if (ClosedAtStart(STDOUT_FILENO)) return;
    out_file_.Close();
}

std::size_t StandardStreams::Closed::Read(byte*, std::size_t) {
    throw IoError::FromErrno(EBADF);
}

void StandardStreams::Closed::Write(const byte*, std::size_t) {
    throw IoError::FromErrno(EBADF);
}

void StandardStreams::Lost::Write(const byte*, std::size_t) {}

}  // namespace perekod::cli
