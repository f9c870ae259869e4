// One running program per WorkFile: a lock on WorkDir held for the life of the process.  The
// kernel drops it when the process ends, however it ends.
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

    // Takes the lock on the directory without waiting.  Unavailable: the directory cannot be
    // opened or locked at all (the program then runs without the rule).
    static Outcome Acquire(const std::string& dir, InstanceLock& out);

  private:
    explicit InstanceLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace perekod
