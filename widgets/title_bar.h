// How wide a window must be for the desktop's title bar to show its caption whole.
#pragma once

#include <QFont>
#include <QString>

namespace perekod {

// The window manager draws the title bar in a font and with buttons of its own, which a
// program cannot ask for; this is an estimate on the generous side.  The font: the desktop's
// title font where the platform names one, else its default font, in bold, as most themes
// set captions.
QFont TitleFontEstimate();

// The caption's width in that font, and room for the window icon and three buttons
// (minimise, maximise, close), each as wide as the title bar is high, and for a margin of
// half a button at either end.  The title bar is taken as the font's height and six pixels.
int TitleBarWidthFor(const QString& caption);

}  // namespace perekod
