// The program's three kinds of modal box.  Each waits until the user closes it.
#pragma once

#include <QString>

namespace perekod {

// No icon, one "&OK" button that Enter and Esc press; captioned with the executable's name.
void ShowMessage(const QString& text);

// "Confirm", a question icon, "&OK" (the default) and "&Cancel" (Esc).  True only for OK.
bool ConfirmOk(const QString& text);

// The error report: the stop icon, one OK button, the application title (at most its first
// 63 characters) as caption, the message followed by a full stop.
void ShowErrorReport(const QString& message);

}  // namespace perekod
