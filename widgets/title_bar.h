// How wide a window must be for the desktop's title bar to show its caption whole.
#pragma once

#include <QFont>
#include <QString>

namespace perekod {

// The window manager draws the title bar in a font and with buttons of its own, which a
// program cannot ask for; this is an estimate on the generous side.  The font: the desktop's
// general font in bold.  Title fonts are about its size and mostly bold (openbox: sans 8
// bold; xfwm4: sans bold 9; GNOME and KDE: the general font's face and size), while Qt's
// title font, where no desktop theme names one, is a plain 12-point default.
QFont TitleFontEstimate();

// The caption's width in that font, and room for the window icon and three buttons
// (minimise, maximise, close), each a square as high as the title bar, and for a margin of
// half a square at either end.  The title bar is taken as the font's height and eight pixels.
int TitleBarWidthFor(const QString& caption);

}  // namespace perekod
