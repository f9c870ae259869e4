/*
 * Sets widget fonts by face and pixel size, so text height does not follow the screen's resolution
 * as points would.
 */
#include "widgets/program_font.h"

#include <QFont>
#include <QWidget>

namespace perekod {

void ApplyWindowFont(QWidget& window) {
    QFont font(QStringLiteral("System"));
    font.setPixelSize(13);
    window.setFont(font);
}

void ApplyBoldCaptionFont(QWidget& widget) {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    font.setBold(true);
    widget.setFont(font);
}

}  // namespace perekod
