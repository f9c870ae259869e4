#include "ui/close_on_signal.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <cerrno>
#include <csignal>

namespace perekod {
namespace {

int g_signal_pipe[2] = {-1, -1};

// Only what is safe in a signal handler: one write to the pipe, which never blocks (a flood of
// signals fills it, and one byte waiting is enough), and errno as the interrupted code had it.
void OnSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(g_signal_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

void CatchTerminationSignals() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signal_pipe) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int sig : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(sig, &action, nullptr);
}

void CloseOnTerminationSignals(QWidget& window) {
    if (g_signal_pipe[0] < 0) return;
    auto* notifier = new QSocketNotifier(g_signal_pipe[0], QSocketNotifier::Read, &window);
    QPointer<QWidget> target(&window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [target] {
        char byte = 0;
        [[maybe_unused]] const ssize_t ignored = ::read(g_signal_pipe[0], &byte, 1);
        // A command waiting in a box or dialog holds the program in that box's own event
        // loop: each is rejected (as Esc would), then the window closes (WorkFile goes with
        // it), then every event loop ends, the main one with 0.  exit() also makes any box
        // the unwinding command opens return at once.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(widget);
            if (dialog != nullptr && dialog->isVisible()) dialog->reject();
        }
        if (target) target->close();
        QCoreApplication::exit(0);
    });
}

}  // namespace perekod
