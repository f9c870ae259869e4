// Answers the modal boxes and dialogs that a command opens, so that a test never hangs on
// one: a short repeating timer finds QApplication::activeModalWidget(), records it and runs
// the next planned answer.  A box that no answer was planned for is recorded, closed and
// reported as unexpected.
#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

namespace perekod::testing {

// What a test can assert about a box it saw.
struct SeenBox {
    QString kind;  // the class name: QMessageBox, QFileDialog, perekod::TAboutBox...
    QString caption;
    QString text;  // as the box shows it
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;  // message boxes: the button texts, in order
    QString default_button;
    QString escape_button;
};

// Message boxes: presses the button with this text; a box without one is rejected.
void PressButton(QWidget* box, const QString& button_text);

class ModalDriver : public QObject {
    Q_OBJECT
  public:
    using Answer = std::function<void(QWidget*)>;

    ModalDriver();
    ~ModalDriver() override;

    // Plans the answer to the next box.
    ModalDriver& Then(Answer answer);
    // Message boxes: press the button with this text.
    ModalDriver& Press(const QString& button_text);
    // Message boxes: the key Enter or Esc, sent to the box.
    ModalDriver& Key(int key);
    // File dialogs: name the file (full path) and confirm, as the user's Enter would.
    ModalDriver& ChooseFile(const QString& path);
    // Any dialog: reject it.
    ModalDriver& Cancel();

    const QList<SeenBox>& seen() const { return seen_; }
    QStringList SeenTexts() const;
    // The texts of the message boxes seen (not of the file dialogs).
    QStringList MessageTexts() const;
    int unexpected() const { return unexpected_; }
    // Every box seen, for a failure's message.
    QString Report() const;
    bool AllAnswered() const { return answers_.isEmpty(); }

  private:
    void Poll();

    QTimer timer_;
    QList<Answer> answers_;
    QList<SeenBox> seen_;
    QPointer<QWidget> current_;
    QList<QWidget*> busy_;
    int unexpected_ = 0;
};

}  // namespace perekod::testing
