#include "ui/startup.h"

#include <QApplication>
#include <QIcon>
#include <csignal>
#include <exception>
#include <memory>

#include "files/app_cursor.h"
#include "files/work_file.h"
#include "ui/close_on_signal.h"
#include "ui/instance_lock.h"
#include "ui/taboutbox.h"
#include "ui/tform1.h"
#include "ui/work_dir.h"
#include "widgets/app_title.h"
#include "widgets/message_boxes.h"
#include "widgets/qt_busy_cursor.h"

// Resources of a static library are registered by name, outside any namespace.
static void RegisterResources() {
    Q_INIT_RESOURCE(perekod);
}

namespace perekod {
namespace {

// The last stop of an exception that leaves an event handler: the error report, after
// which the program goes on.
class Application final : public QApplication {
  public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            ShowErrorReport(QString::fromUtf8(e.what()));
        }
        return false;
    }
};

}  // namespace

void PrepareApplication() {
    RegisterResources();
    QApplication::setApplicationName(QStringLiteral("perekod"));
    SetApplicationTitle(QStringLiteral("ПереКодировка(файлов)"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/perekod/icon.png")));
    static QtBusyCursor cursor;
    InstallBusyCursor(&cursor);
}

int RunProgram(int argc, char** argv) {
    // A write past the file-size limit (ulimit -f) fails with EFBIG, reported as "Disk full",
    // instead of killing the program and leaving its work file behind.
    ::signal(SIGXFSZ, SIG_IGN);
    const std::string work_dir = ChooseWorkDir(ExecutablePath());
    InstanceLock lock;
    if (InstanceLock::Acquire(work_dir, lock) == InstanceLock::Outcome::HeldElsewhere) return 0;
    CatchTerminationSignals();

    Application app(argc, argv);
    PrepareApplication();
    SetWorkDir(work_dir);

    auto form = std::make_unique<TForm1>();
    Form1 = form.get();
    auto about = std::make_unique<TAboutBox>();
    AboutBox = about.get();
    CloseOnTerminationSignals(*form);
    form->showMaximized();
    QApplication::exec();
    AboutBox = nullptr;
    Form1 = nullptr;
    return 0;
}

}  // namespace perekod
