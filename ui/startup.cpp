#include "startup.h"

#include <QApplication>
#include <QIcon>
#include <exception>
#include <memory>

#include "app_title.h"
#include "close_on_signal.h"
#include "instance_lock.h"
#include "message_boxes.h"
#include "qt_busy_cursor.h"
#include "taboutbox.h"
#include "tform1.h"
#include "work_dir.h"
#include "work_file.h"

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
    InstallQtBusyCursor();
}

int RunProgram(int argc, char** argv) {
    const std::string work_dir = ChooseWorkDir(ExecutablePath());
    InstanceLock lock;
    if (InstanceLock::Acquire(work_dir, lock) == InstanceLock::Outcome::HeldElsewhere) return 0;
    CatchTerminationSignals();

    Application app(argc, argv);
    PrepareApplication();
    SetWorkDir(work_dir);

    auto form = std::make_unique<TForm1>();
    auto about = std::make_unique<TAboutBox>();
    AboutBox = about.get();
    CloseOnTerminationSignals(*form);
    form->showMaximized();
    QApplication::exec();
    AboutBox = nullptr;
    return 0;
}

}  // namespace perekod
