/*
 * Makes the process run short of descriptors or file size by lowering its own soft limits. The
 * hard limit is copied unchanged, so the soft one can be raised again without privileges. The
 * descriptor code relies on open() returning the lowest free number: holding /dev/null descriptors
 * fills the gaps below the limit.
 */
#include "tests/support/limits.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

namespace perekod::testing {

std::set<int> OpenDescriptors() {
    std::set<int> fds;
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) return fds;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        fds.insert(std::atoi(entry->d_name));
    }
    // The listing includes the descriptor opened to read it, which is closed before this returns.
    fds.erase(::dirfd(dir));
    ::closedir(dir);
    return fds;
}

bool DescriptorLimit::Lower(int spare) {
    if (::getrlimit(RLIMIT_NOFILE, &old_) != 0) return false;
    // With 0 to 2 open and spare 2, this takes 3 to 8, gives back 8 and 7, and the limit becomes
    // 9.
    for (int i = 0; i < spare + 4; ++i) {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        held_.push_back(fd);
    }
    const int top = held_.back();
    for (int i = 0; i < spare; ++i) {
        ::close(held_.back());
        held_.pop_back();
    }
    rlimit lower = old_;
    lower.rlim_cur = static_cast<rlim_t>(top) + 1;
    lowered_ = ::setrlimit(RLIMIT_NOFILE, &lower) == 0;
    return lowered_;
}

bool DescriptorLimit::LowerBelowNew(const std::set<int>& earlier) {
    if (::getrlimit(RLIMIT_NOFILE, &old_) != 0) return false;
    int limit = -1;
    for (int fd : OpenDescriptors())
        if (earlier.count(fd) == 0 && (limit < 0 || fd < limit)) limit = fd;
    // With 0 to 2 earlier and 5 and 7 new, limit is 5: 3 and 4 are held, and 6 is closed again and
    // ends the loop.
    for (;;) {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        if (limit >= 0 && fd > limit) {
            ::close(fd);
            break;
        }
        held_.push_back(fd);
        if (limit < 0) {  // nothing new: just above the lowest free one, taken now
            limit = fd + 1;
            break;
        }
    }
    rlimit lower = old_;
    lower.rlim_cur = static_cast<rlim_t>(limit);
    lowered_ = ::setrlimit(RLIMIT_NOFILE, &lower) == 0;
    return lowered_;
}

void DescriptorLimit::Restore() {
    if (lowered_) ::setrlimit(RLIMIT_NOFILE, &old_);
    lowered_ = false;
    for (int fd : held_) ::close(fd);
    held_.clear();
}

bool FileSizeLimit::Lower(rlim_t bytes) {
    if (::getrlimit(RLIMIT_FSIZE, &old_) != 0) return false;
    // The default action of SIGXFSZ would end the process before the write could return EFBIG.
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lower = old_;
    lower.rlim_cur = bytes;
    lowered_ = ::setrlimit(RLIMIT_FSIZE, &lower) == 0;
    return lowered_;
}

void FileSizeLimit::Restore() {
    if (!lowered_) return;
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
    lowered_ = false;
}

}  // namespace perekod::testing
