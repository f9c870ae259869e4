// The busy cursor of the whole application, as the engine's long steps ask for it.
#pragma once

#include "busy_cursor.h"

namespace perekod {

class QtBusyCursor final : public BusyCursor {
  public:
    void SetBusy() override;
    void SetDefault() override;
};

// Installs one QtBusyCursor for the rest of the process.
void InstallQtBusyCursor();

}  // namespace perekod
