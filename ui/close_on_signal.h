// The desktop ends a session by asking its programs to terminate (SIGTERM, SIGHUP); every
// open box and dialog is then dismissed, the main window closes as by its close command, so
// that WorkFile goes with it, and the program ends with exit code 0.
#pragma once

class QWidget;

namespace perekod {

// Catches SIGTERM, SIGHUP and SIGINT from now on; one that comes before the window exists
// waits for it.
void CatchTerminationSignals();

// On a caught signal, from the event loop: rejects the open dialogs, closes `window` and
// ends the application's event loops (QCoreApplication::exit(0)).
void CloseOnTerminationSignals(QWidget& window);

}  // namespace perekod
