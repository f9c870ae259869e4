// The busy cursor of the desktop program's long steps.  Start-up installs the Qt one; tests
// install their own or none.
#pragma once

#include "engine/busy_cursor.h"

namespace perekod {

void InstallBusyCursor(BusyCursor* cursor);
BusyCursor* InstalledBusyCursor();

}  // namespace perekod
