// Resource limits lowered for a test, so that a real open or write fails with EMFILE or
// EFBIG; each is put back when the object ends.
#pragma once

#include <sys/resource.h>

#include <csignal>

#include <set>
#include <vector>

namespace perekod::testing {

// The descriptors the process holds now.
std::set<int> OpenDescriptors();

// RLIMIT_NOFILE lowered; the descriptors it takes to get there are held until Restore().
class DescriptorLimit {
  public:
    DescriptorLimit() = default;
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;
    ~DescriptorLimit() { Restore(); }

    // Leaves exactly `spare` descriptors free: the lowest free ones are taken, the top `spare`
    // of them given back, and the limit lowered to just above them.
    bool Lower(int spare);
    // Leaves none free, also after the descriptors opened since `earlier` are closed: the
    // limit goes below the lowest of them and the free ones under it are taken.
    bool LowerBelowNew(const std::set<int>& earlier);
    void Restore();

  private:
    rlimit old_{};
    bool lowered_ = false;
    std::vector<int> held_;
};

// RLIMIT_FSIZE lowered with SIGXFSZ ignored, so that a write past it fails with EFBIG.
class FileSizeLimit {
  public:
    FileSizeLimit() = default;
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    ~FileSizeLimit() { Restore(); }

    bool Lower(rlim_t bytes);
    void Restore();

  private:
    rlimit old_{};
    void (*old_handler_)(int) = SIG_DFL;
    bool lowered_ = false;
};

}  // namespace perekod::testing
