/*
 * Keeps one process-wide cursor pointer, null until installed and never deleted here.
 */
#include "files/app_cursor.h"

namespace perekod {
namespace {
BusyCursor* g_cursor = nullptr;
}  // namespace

void InstallBusyCursor(BusyCursor* cursor) {
    g_cursor = cursor;
}
BusyCursor* InstalledBusyCursor() {
    return g_cursor;
}

}  // namespace perekod
