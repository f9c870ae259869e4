// The fonts of the windows, given in pixels (the layout files can only say points).
#pragma once

class QWidget;

namespace perekod {

// "System", 13 pixels: every control that sets no font of its own.
void ApplyWindowFont(QWidget& window);
// "MS Sans Serif", 11 pixels, bold: the about box's texts.
void ApplyBoldCaptionFont(QWidget& widget);

}  // namespace perekod
