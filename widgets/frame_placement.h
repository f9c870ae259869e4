// Placing a top-level window by its outer frame: the title bar and borders that the window
// manager draws around it.  Only the window manager knows their size, and it tells it late:
// after it has shown the window or changed its state it sends the new frame extents and
// configures the window, in an order of its own.  So a placement is kept for a short while:
// every move, resize or change of the frame extents measures the frame again and, while it is
// not where it belongs, puts it back.
#pragma once

#include <QRect>
#include <QSize>
#include <functional>

class QWidget;

namespace perekod {

// Where a frame of the given size belongs.
using FrameTarget = std::function<QRect(const QWidget& window, QSize frame)>;

// Keeps the frame of the shown, normal-state `window` on `target` until it has rested there
// for a moment (half a second after the last correction or change of the frame's extents, a
// few seconds at most).  Within that moment a move or resize by the user is undone too.
// A new call replaces the one still running.
void KeepFrameOn(QWidget& window, FrameTarget target);

// A frame of this size centred on the work area of the window's screen.
QRect CentredOnScreen(const QWidget& window, QSize frame);

// Every time `box` is shown, its frame is centred on its screen (see KeepFrameOn).
void CentreOnScreenWhenShown(QWidget& box);

}  // namespace perekod
