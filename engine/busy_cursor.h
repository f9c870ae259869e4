// The busy cursor that long steps show, as an interface: the desktop program passes its own,
// the command line none.
#pragma once

namespace perekod {

class BusyCursor {
  public:
    virtual ~BusyCursor() = default;
    virtual void SetBusy() = 0;
    virtual void SetDefault() = 0;
};

// Shows the busy cursor for its lifetime, so every way out puts the default one back.  A null
// cursor shows nothing.
class BusyScope {
  public:
    explicit BusyScope(BusyCursor* cursor) : cursor_(cursor) {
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
