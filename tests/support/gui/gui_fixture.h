// Shared set-up of the GUI tests: a headless application, a main window over a scratch
// WorkDir, and small readers of what the window shows.
#pragma once

#include <QApplication>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTest>
#include <memory>
#include <string>

#include "tests/support/test_dirs.h"
#include "ui/startup.h"
#include "ui/taboutbox.h"
#include "ui/tform1.h"

namespace perekod::testing {

// Headless, with Qt's own dialogs, whatever the caller's environment says.
void PrepareHeadless();

// The main window and the about box as start-up creates them, WorkDir in a scratch
// directory.  Closing it (or the end of its life) closes every window.
class Program {
  public:
    Program();
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    TForm1& form() { return *form_; }
    const ScratchDir& dir() const { return dir_; }
    // A file in the scratch directory (not in WorkDir).
    std::string File(const std::string& name) const { return dir_ / name; }
    std::string WorkDir() const { return dir_ / "work/"; }
    std::string WorkFile() const { return WorkDir() + "~~~!!~~~.txt"; }

    // Makes the main window the active one again, as the desktop does when a dialog closes.
    bool Activate();
    // Closes every window, as the user's close command would.
    void Close();

  private:
    ScratchDir dir_;
    std::unique_ptr<TAboutBox> about_;
    std::unique_ptr<TForm1> form_;
};

// The lines of a pane as the user sees them.
QStringList ShownLines(const QPlainTextEdit& pane);

QString Q(const std::string& path);

// The program's own texts, as the tests expect them.
inline const QString kTooLarge =
    QStringLiteral("Файл слишком велик и не помещается в поле для просмотра!");
inline const QString kDontWorry =
    QStringLiteral("Но не волнуйтесь. На перекодировке файлов ЭТО не отражается!");
inline const QString kReady = QStringLiteral("Готово");
// "Файл "NAME" пуст !?"
QString EmptyMessage(const std::string& name);
std::string Repeat(char c, std::size_t n);
// "НЕ удачное копирование : "WORK" -> "DEST""
QString CopyFailed(const std::string& work, const std::string& dest);
// `size` bytes of small Latin letters, in a cycle of 23.
std::string Pattern(std::size_t size);

}  // namespace perekod::testing

// A Qt Test main for the GUI tests.
#define PEREKOD_GUI_TEST_MAIN(TestClass)        \
    int main(int argc, char** argv) {           \
        perekod::testing::PrepareHeadless();    \
        QApplication app(argc, argv);           \
        perekod::PrepareApplication();          \
        TestClass test;                         \
        return QTest::qExec(&test, argc, argv); \
    }
