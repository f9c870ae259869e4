#include "cli/standard_streams.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "fileio/io_error.h"

namespace perekod::cli {
namespace {

// Whether `fd` was closed; a closed one is taken by a socket that is connected to nothing.
// Not /dev/null: /dev/stdin, /dev/fd/1 and /proc/self/fd/N open what the descriptor holds, and
// would read /dev/null as an empty input or write the output into it; a socket's descriptor
// no path opens again (ENXIO).
std::array<bool, 3> g_closed{};

bool TakeIfClosed(int fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) return false;
    g_closed[static_cast<std::size_t>(fd)] = true;
    // The lowest free descriptor is `fd` itself: 0, 1 and 2 are looked at in this order.
    const int placeholder = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (placeholder >= 0 && placeholder != fd) ::close(placeholder);
    return true;
}

}  // namespace

bool ClosedAtStart(int fd) {
    return fd >= 0 && fd < 3 && g_closed[static_cast<std::size_t>(fd)];
}

StandardStreams::ClosedOnes StandardStreams::TakeClosedOnes() {
    ClosedOnes closed;
    closed.in = TakeIfClosed(STDIN_FILENO);
    closed.out = TakeIfClosed(STDOUT_FILENO);
    closed.err = TakeIfClosed(STDERR_FILENO);
    return closed;
}

StandardStreams::StandardStreams(ClosedOnes closed)
    : in_closed_(closed.in),
      out_closed_(closed.out),
      err_closed_(closed.err),
      in_file_(STDIN_FILENO, "standard input"),
      out_file_(STDOUT_FILENO, "standard output"),
      err_file_(STDERR_FILENO, "standard error") {}

void StandardStreams::CloseOutput() {
    if (out_closed_) return;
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
