#include "tests/support/gui/gui_fixture.h"

#include <stdlib.h>

#include <QTextBlock>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "files/work_file.h"

namespace perekod::testing {

namespace {

// Qt keeps the folder its file dialogs last visited in the user's configuration
// (QtProject.conf), which every program of the user shares: a dialog would open in the folder
// another test left there (or the user did), and tests running side by side would change it
// under each other.  Each test process has a configuration of its own, gone at its exit.
void IsolateConfiguration() {
    static std::string dir;
    std::string name = (std::filesystem::temp_directory_path() / "perekod-gui-config-XXXXXX");
    if (::mkdtemp(name.data()) == nullptr) return;
    dir = name;
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir));
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    });
}

}  // namespace

void PrepareHeadless() {
    IsolateConfiguration();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("QT_QPA_PLATFORMTHEME");
    if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "60000");
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
}

Program::Program() {
    std::filesystem::create_directory(WorkDir());
    SetWorkDir(WorkDir());
    form_ = std::make_unique<TForm1>();
    about_ = std::make_unique<TAboutBox>();
    AboutBox = about_.get();
    form_->show();
    if (!Activate()) qWarning("main window not active");
}

bool Program::Activate() {
    form_->activateWindow();
    QApplication::setActiveWindow(form_.get());
    return QTest::qWaitForWindowActive(form_.get());
}

Program::~Program() {
    Close();
}

void Program::Close() {
    if (form_) form_->close();
    if (about_) about_->close();
    AboutBox = nullptr;
    about_.reset();
    form_.reset();
}

QStringList ShownLines(const QPlainTextEdit& pane) {
    QStringList lines;
    for (QTextBlock b = pane.document()->begin(); b.isValid(); b = b.next()) lines << b.text();
    if (lines.size() == 1 && lines.first().isEmpty()) lines.clear();  // an empty pane
    return lines;
}

QString EmptyMessage(const std::string& name) {
    return QStringLiteral("Файл \"") + Q(name) + QStringLiteral("\" пуст !?");
}

QString Q(const std::string& path) {
    return QString::fromStdString(path);
}

std::string Repeat(char c, std::size_t n) {
    return std::string(n, c);
}

QString CopyFailed(const std::string& work, const std::string& dest) {
    return QStringLiteral("НЕ удачное копирование : \"") + Q(work) + QStringLiteral("\" -> \"") +
           Q(dest) + QLatin1Char('"');
}

std::string Pattern(std::size_t size) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + i % 23);
    return s;
}

}  // namespace perekod::testing
