#include "cli/mapped_input.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "fileio/io_error.h"

namespace perekod::cli {
namespace {

class Window {
  public:
    Window(int fd, off_t offset, std::size_t size)
        // Mapped whole at once: a fault for each 64 KiB that the converter reaches costs it
        // more than the one walk over the window.
        : size_(size),
          base_(::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, offset)),
          error_(base_ == MAP_FAILED ? errno : 0) {}
    ~Window() {
        if (ok()) ::munmap(base_, size_);
    }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    bool ok() const { return base_ != MAP_FAILED; }
    int error() const { return error_; }
    const byte* data() const { return static_cast<const byte*>(base_); }

  private:
    std::size_t size_;
    void* base_;
    int error_;  // mmap's errno where it failed
};

}  // namespace

bool FeedMapped(int fd, ByteSink& sink) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return false;
    const auto size = static_cast<std::size_t>(st.st_size);
    for (std::size_t at = 0; at < size; at += kMapWindow) {
        const std::size_t n = std::min(kMapWindow, size - at);
        // The next window is read ahead while this one is converted.
        if (at + n < size)
            ::posix_fadvise(fd, static_cast<off_t>(at + n), static_cast<off_t>(kMapWindow),
                            POSIX_FADV_WILLNEED);
        Window window(fd, static_cast<off_t>(at), n);
        if (!window.ok()) {
            if (at == 0) return false;
            throw IoError::FromErrno(window.error());
        }
        sink.Write(window.data(), n);
    }
    return true;
}

}  // namespace perekod::cli
