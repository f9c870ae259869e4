#include "widgets/message_boxes.h"

#include <QMessageBox>
#include <QPushButton>

#include "widgets/app_title.h"

namespace perekod {
namespace {

constexpr qsizetype kErrorCaptionLength = 63;

// Without a parent the box centres itself on the screen.
int RunBox(QMessageBox& box) {
    box.setWindowModality(Qt::ApplicationModal);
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
