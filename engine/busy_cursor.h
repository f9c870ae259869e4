// The busy cursor that long steps show.  The desktop program installs its own; without one
// nothing is shown.
#pragma once

namespace perekod {

class BusyCursor {
  public:
    virtual ~BusyCursor() = default;
    virtual void SetBusy() = 0;
    virtual void SetDefault() = 0;
};

// Installs the cursor that BusyScope drives (nullptr: none).
void InstallBusyCursor(BusyCursor* cursor);
BusyCursor* InstalledBusyCursor();

// Shows the busy cursor for its lifetime, so every way out puts the default one back.
class BusyScope {
  public:
    BusyScope() : cursor_(InstalledBusyCursor()) {
        if (cursor_) cursor_->SetBusy();
    }
    ~BusyScope() {
        if (cursor_) cursor_->SetDefault();
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

  private:
    BusyCursor* cursor_;
};

}  // namespace perekod
