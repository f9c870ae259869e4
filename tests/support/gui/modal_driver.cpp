#include "tests/support/gui/modal_driver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocumentFragment>

namespace perekod::testing {
namespace {

constexpr int kPollMs = 20;

SeenBox Describe(QWidget* w) {
    SeenBox box;
    box.kind = QString::fromLatin1(w->metaObject()->className());
    box.caption = w->windowTitle();
    if (auto* mb = qobject_cast<QMessageBox*>(w)) {
        // As the box shows it: text Qt takes for markup loses its tags ("<b>x.txt" is "x.txt").
        const bool rich = mb->textFormat() == Qt::RichText ||
                          (mb->textFormat() == Qt::AutoText && Qt::mightBeRichText(mb->text()));
        box.text = rich ? QTextDocumentFragment::fromHtml(mb->text()).toPlainText() : mb->text();
        box.icon = mb->icon();
        for (QAbstractButton* b : mb->buttons()) box.buttons << b->text();
        if (mb->defaultButton()) box.default_button = mb->defaultButton()->text();
        if (mb->escapeButton()) box.escape_button = mb->escapeButton()->text();
    }
    return box;
}

}  // namespace

ModalDriver::ModalDriver() {
    timer_.setInterval(kPollMs);
    connect(&timer_, &QTimer::timeout, this, &ModalDriver::Poll);
    timer_.start();
}

ModalDriver::~ModalDriver() {
    timer_.stop();
}

ModalDriver& ModalDriver::Then(Answer answer) {
    answers_.append(std::move(answer));
    return *this;
}

void PressButton(QWidget* w, const QString& button_text) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (box == nullptr) return;
    for (QAbstractButton* b : box->buttons()) {
        if (b->text() == button_text) {
            b->click();
            return;
        }
    }
    box->reject();  // no such button: close it, the recorded texts tell the test
}

ModalDriver& ModalDriver::Press(const QString& button_text) {
    return Then([button_text](QWidget* w) { PressButton(w, button_text); });
}

ModalDriver& ModalDriver::Key(int key) {
    return Then([key](QWidget* w) { QTest::keyClick(w, static_cast<Qt::Key>(key)); });
}

ModalDriver& ModalDriver::ChooseFile(const QString& path) {
    return Then([path](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (dialog == nullptr) return;
        // Typed into the name field, as a user would: the dialog checks it on accepting.  In
        // the file's folder, as a user would open it first: the dialog reads a bare name
        // (which it may put back into the field while a box of its own is open) in the folder
        // it shows, not in the one the path named.
        if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            const QFileInfo file(path);
            if (file.isAbsolute() && file.absoluteDir().exists())
                dialog->setDirectory(file.absolutePath());
            edit->setText(path);
        } else
            dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, "accept");  // as the user's Enter does
    });
}

ModalDriver& ModalDriver::Cancel() {
    return Then([](QWidget* w) {
        if (auto* dialog = qobject_cast<QDialog*>(w)) dialog->reject();
    });
}

QStringList ModalDriver::SeenTexts() const {
    QStringList texts;
    for (const SeenBox& box : seen_) texts << box.text;
    return texts;
}

QStringList ModalDriver::MessageTexts() const {
    QStringList texts;
    for (const SeenBox& box : seen_)
        if (box.kind == QLatin1String("QMessageBox")) texts << box.text;
    return texts;
}

QString ModalDriver::Report() const {
    QStringList lines;
    for (const SeenBox& box : seen_)
        lines << box.kind + QStringLiteral(" \"") + box.caption + QStringLiteral("\": ") + box.text;
    return QStringLiteral("%1 unexpected; seen:\n").arg(unexpected_) +
           lines.join(QLatin1Char('\n'));
}

void ModalDriver::Poll() {
    // Closed; it may be shown again.
    if (const QWidget* last = current_.data(); last != nullptr && !last->isVisible())
        current_ = nullptr;
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    // The box answered last, not gone yet.  A dialog that comes back to the front after a
    // box of its own closed (a No to its question) is met anew.
    if (modal == current_ || busy_.contains(modal)) return;
    current_ = modal;
    seen_.append(Describe(modal));
    Answer answer;
    if (!answers_.isEmpty()) {
        answer = answers_.takeFirst();
    } else {
        ++unexpected_;
        answer = [](QWidget* w) {
            if (auto* dialog = qobject_cast<QDialog*>(w))
                dialog->reject();
            else
                w->close();
        };
    }
    // Answer from the event loop, not from inside this timer: an answer may open the next
    // box, which this timer must be free to find.
    QPointer<QWidget> target(modal);
    QTimer::singleShot(0, this, [this, target, answer] {
        if (!target) return;
        // While its answer runs (and waits in a box the answer opened), a dialog is not met
        // again, though it comes back to the front for a moment.
        QWidget* const raw = target.data();
        busy_.append(raw);
        answer(raw);
        busy_.removeOne(raw);
        // Still open (a No to its question, an answer refused quietly): met anew.
        if (current_ == target) current_ = nullptr;
    });
}

}  // namespace perekod::testing
