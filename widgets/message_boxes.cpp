#include "widgets/message_boxes.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <algorithm>

#include "widgets/app_title.h"
#include "widgets/frame_placement.h"
#include "widgets/title_bar.h"

namespace perekod {
namespace {

constexpr qsizetype kErrorCaptionLength = 63;
// What a box's frame is allowed on either side when it is as wide as the screen.
constexpr int kBorderAllowance = 8;

// The box grows to its caption, as a Windows message box does, up to the screen's width: an
// empty row as wide as the title bar needs.  QMessageBox sizes itself to its layout's minimum
// width when it is shown.
void ReserveCaptionWidth(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr) return;
    const QScreen* screen = box.screen();
    int width = TitleBarWidthFor(box.windowTitle());
    if (screen != nullptr)
        width = std::min(width, screen->availableGeometry().width() - 2 * kBorderAllowance);
    const QMargins margins = grid->contentsMargins();
    width -= margins.left() + margins.right();
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

// Every box is centred on the screen by its real frame once the desktop has framed it.  Its
// buttons sit in the middle, as in a Windows message box, however wide the caption made it.
// The text is shown as it is: a file's name may look like markup ("<b>x.txt").
int RunBox(QMessageBox& box) {
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    if (auto* buttons = box.findChild<QDialogButtonBox*>()) buttons->setCenterButtons(true);
    ReserveCaptionWidth(box);
    CentreOnScreenWhenShown(box);
    return box.exec();
}

}  // namespace

void ShowMessage(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, ExecutableFileName(), text);
    QPushButton* ok = box.addButton(QStringLiteral("&OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    RunBox(box);
}

bool ConfirmOk(const QString& text) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), text);
    QPushButton* ok = box.addButton(QStringLiteral("&OK"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QStringLiteral("&Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(cancel);
    RunBox(box);
    return box.clickedButton() == ok;
}

void ShowErrorReport(const QString& message) {
    QMessageBox box(QMessageBox::Critical, ApplicationTitle().left(kErrorCaptionLength),
                    message + QLatin1Char('.'));
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    RunBox(box);
}

}  // namespace perekod
