#include "cli/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "fileio/io_error.h"

namespace perekod::cli {
namespace {

// Whether `fd` was closed; a closed one is taken by /dev/null.
bool TakeIfClosed(int fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) return false;
    // The lowest free descriptor is `fd` itself: 0, 1 and 2 are looked at in this order.
    const int placeholder = ::open("/dev/null", O_RDWR);
    if (placeholder >= 0 && placeholder != fd) ::close(placeholder);
    return true;
}

}  // namespace

StandardStreams::ClosedOnes StandardStreams::TakeClosedOnes() {
    ClosedOnes closed;
    closed.in = TakeIfClosed(STDIN_FILENO);
    closed.out = TakeIfClosed(STDOUT_FILENO);
    TakeIfClosed(STDERR_FILENO);  // messages to a closed one are lost, as before
    return closed;
}

StandardStreams::StandardStreams(ClosedOnes closed)
    : in_closed_(closed.in),
      out_closed_(closed.out),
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

}  // namespace perekod::cli
