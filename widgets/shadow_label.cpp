/*
 * Paints a label's plain text twice, and widens both size hints by the offset so that a layout
 * leaves room for the second copy.
 */
#include "widgets/shadow_label.h"

#include <QPainter>
#include <QStyle>

namespace perekod {

ShadowLabel::ShadowLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
}

QSize ShadowLabel::sizeHint() const {
    return QLabel::sizeHint() + QSize(kShadowOffset, 0);
}

QSize ShadowLabel::minimumSizeHint() const {
    return QLabel::minimumSizeHint() + QSize(kShadowOffset, 0);
}

void ShadowLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Gives up the offset on the right so the shifted copy still fits: a 50-pixel width draws in 0
    // to 48, then 1 to 49.
    const QRect area = contentsRect().adjusted(0, 0, -kShadowOffset, 0);
    const int flags = static_cast<int>(QStyle::visualAlignment(layoutDirection(), alignment())) |
                      Qt::TextSingleLine;
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(area, flags, text());
    painter.setPen(ShadowColor());
    painter.drawText(area.translated(kShadowOffset, 0), flags, text());
}

}  // namespace perekod
