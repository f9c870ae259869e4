// One running program per WorkFile: a lock held for the life of the process, which the
// kernel drops however the process ends.  The lock is a file of the user's own (0600, in
// the user's runtime directory, or in the private data directory where there is none),
// named after the work directory's device and inode: no other user can open it, so no other
// user can take the lock and stop the program from starting.
#pragma once

#include <string>

namespace perekod {

class InstanceLock {
  public:
    InstanceLock() = default;
    InstanceLock(InstanceLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();

    enum class Outcome { Acquired, HeldElsewhere, Unavailable };

    // Takes the lock for the work directory without waiting.  Unavailable: the lock file
    // cannot be made or locked at all (the program then runs without the rule).
    static Outcome Acquire(const std::string& work_dir, InstanceLock& out);

  private:
    explicit InstanceLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// The lock file for a work directory; empty when the directory does not exist.
std::string LockFilePath(const std::string& work_dir);

}  // namespace perekod
