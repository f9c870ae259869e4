// The desktop ends a session by asking its programs to terminate (SIGTERM, SIGHUP); the main
// window then closes as by its close command, so that WorkFile goes with it.
#pragma once

class QWidget;

namespace perekod {

// Catches SIGTERM, SIGHUP and SIGINT from now on; one that comes before the window exists
// waits for it.
void CatchTerminationSignals();

// Closes `window`, from the event loop, on a caught signal.
void CloseOnTerminationSignals(QWidget& window);

}  // namespace perekod
