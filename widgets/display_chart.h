// How the panes show bytes: every byte as its Windows-1251 character, the character set in
// which the program works, whatever code page a file is written in.
#pragma once

#include <QChar>
#include <QString>

#include "engine/line_string.h"

namespace perekod {

// The Windows-1251 character of a byte of 0x80 to 0xFF (0x98, unassigned, shows as U+0098).
char16_t Win1251Char(byte b);

// The character a pane shows for a byte: ASCII as it is, TAB as TAB, the other control bytes
// (CR and LF among them, where they stand inside a line) as their control pictures
// U+2400..U+241F and U+2421, so that they are seen and never break a line.
QChar DisplayChar(byte b);

// Appends the display form of `bytes` to `out`.
void AppendDisplay(QString& out, Bytes bytes);

}  // namespace perekod
