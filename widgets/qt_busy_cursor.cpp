#include "widgets/qt_busy_cursor.h"

#include <QApplication>
#include <QCursor>

namespace perekod {

void QtBusyCursor::SetBusy() {
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

// Busy scopes nest; each takes back only its own override.
void QtBusyCursor::SetDefault() {
    QApplication::restoreOverrideCursor();
}

}  // namespace perekod
