// The application's title and the executable's own name, as message boxes caption them.
#pragma once

#include <QString>

namespace perekod {

// The name under which the desktop lists the program; the error report's caption.  Kept here
// rather than in QGuiApplication::applicationDisplayName, which X11 would append to every
// window caption.
void SetApplicationTitle(const QString& title);
const QString& ApplicationTitle();

// The file name of the running executable, without its directory.
QString ExecutableFileName();

}  // namespace perekod
