// The desktop ends a session by asking its programs to terminate (SIGTERM, SIGHUP); the main
// window then closes as by its close command, so that WorkFile goes with it.
#pragma once

class QWidget;

namespace perekod {

// From now on SIGTERM, SIGHUP and SIGINT close `window` from the event loop.
void CloseOnTerminationSignals(QWidget& window);

}  // namespace perekod
