// The busy cursor of the whole application, as long steps ask for it.
#pragma once

#include "engine/busy_cursor.h"

namespace perekod {

class QtBusyCursor final : public BusyCursor {
  public:
    void SetBusy() override;
    void SetDefault() override;
};

}  // namespace perekod
