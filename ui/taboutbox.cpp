#include "ui/taboutbox.h"

#include <QPainter>
#include <QPixmap>

#include "widgets/frame_placement.h"
#include "widgets/program_font.h"

namespace perekod {

TAboutBox* AboutBox = nullptr;

namespace {

// The OK button's check mark: a green tick of our own.
QIcon CheckMarkIcon() {
    QPixmap tick(16, 16);
    tick.fill(Qt::transparent);
    QPainter painter(&tick);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 128, 0), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(QPolygonF({QPointF(2.5, 8.5), QPointF(6.5, 12.5), QPointF(13.5, 3.5)}));
    return QIcon(tick);
}

}  // namespace

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(323, 281);
    ApplyWindowFont(*this);
    for (QWidget* w : {static_cast<QWidget*>(ProductName), static_cast<QWidget*>(Version),
                       static_cast<QWidget*>(AuthorLine), static_cast<QWidget*>(Comments),
                       static_cast<QWidget*>(OKButton)})
        ApplyBoldCaptionFont(*w);
    // The contact line keeps the dialog's font; its grey shadow is painted in the same face.
    // These labels take the size of their text, in whatever face the desktop gives.
    for (QLabel* label : {ProductName, Version, static_cast<QLabel*>(ContactLine)})
        label->adjustSize();
    OKButton->setIcon(CheckMarkIcon());
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    CentreOnScreenWhenShown(*this);
}

void TAboutBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    OKButton->setFocus(Qt::OtherFocusReason);
}

}  // namespace perekod
