// A busy cursor that counts what the recode pass does with it, installed for its lifetime.
#pragma once

#include "files/app_cursor.h"

namespace perekod::testing {

class CountingCursor final : public BusyCursor {
  public:
    CountingCursor() { InstallBusyCursor(this); }
    ~CountingCursor() override { InstallBusyCursor(nullptr); }
    CountingCursor(const CountingCursor&) = delete;
    CountingCursor& operator=(const CountingCursor&) = delete;

    void SetBusy() override {
        ++busy;
        showing = true;
    }
    void SetDefault() override {
        ++restored;
        showing = false;
    }
    void Reset() {
        busy = restored = 0;
        showing = false;
    }
    // How many busy calls are still waiting for their restore.
    int Depth() const { return busy - restored; }

    int busy = 0;
    int restored = 0;
    bool showing = false;
};

}  // namespace perekod::testing
