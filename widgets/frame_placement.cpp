#include "widgets/frame_placement.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <utility>

namespace perekod {
namespace {

using namespace std::chrono_literals;

// A change of the frame extents alone sends the window no event, so the follower also looks
// at every tick.  Reading the extents costs a round trip to the X server only after they changed.
constexpr auto kTick = 20ms;
// Done once the frame has been right for this long since the last correction or change of
// the frame's extents...
constexpr auto kRest = 500ms;
// ...and in any case after this long, or after this many corrections: a window manager that
// keeps the frame elsewhere on purpose wins.
constexpr auto kLongest = 3000ms;
constexpr int kMostCorrections = 8;

QMargins FrameMargins(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    return handle != nullptr ? handle->frameMargins() : QMargins();
}

class FrameFollower final : public QObject {
  public:
    FrameFollower(QWidget& window, FrameTarget target)
        : QObject(&window), window_(window), target_(std::move(target)) {
        setObjectName(QStringLiteral("perekod_frame_follower"));
        window.installEventFilter(this);
        connect(&tick_, &QTimer::timeout, this, &FrameFollower::Check);
        tick_.start(kTick);
        since_start_.start();
        since_change_.start();
        Check();
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &window_) return false;
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
                // Measured once Qt has taken in the whole configure event.
                QMetaObject::invokeMethod(this, &FrameFollower::Check, Qt::QueuedConnection);
                break;
            case QEvent::Hide:
                Finish();
                break;
            default:
                break;
        }
        return false;
    }

  private:
    void Check() {
        if (done_) return;
        if (!window_.isVisible() || window_.windowState() != Qt::WindowNoState) {
            Finish();
            return;
        }
        const QMargins margins = FrameMargins(window_);
        if (margins != margins_) {
            margins_ = margins;
            since_change_.restart();
        }
        const QRect frame = window_.geometry().marginsAdded(margins);
        const QRect wanted = target_(window_, frame.size());
        if (frame != wanted && corrections_ < kMostCorrections) {
            ++corrections_;
            since_change_.restart();
            window_.setGeometry(wanted.marginsRemoved(margins));
        }
        if (since_change_.elapsed() >= kRest.count() || since_start_.elapsed() >= kLongest.count())
            Finish();
    }

    void Finish() {
        if (done_) return;
        done_ = true;
        tick_.stop();
        window_.removeEventFilter(this);
        deleteLater();
    }

    QWidget& window_;
    FrameTarget target_;
    QTimer tick_;
    QElapsedTimer since_start_;
    QElapsedTimer since_change_;
    QMargins margins_;
    int corrections_ = 0;
    bool done_ = false;
};

// Starts following on every show; the window manager's frame is known only after it.
class CentreOnShow final : public QObject {
  public:
    explicit CentreOnShow(QWidget& box) : QObject(&box) { box.installEventFilter(this); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched == parent()) {
            QPointer<QWidget> box = static_cast<QWidget*>(watched);
            // After the show: the box has taken its final size by then.
            QMetaObject::invokeMethod(
                this,
                [box] {
                    if (box) KeepFrameOn(*box, CentredOnScreen);
                },
                Qt::QueuedConnection);
        }
        return false;
    }
};

}  // namespace

void KeepFrameOn(QWidget& window, FrameTarget target) {
    if (auto* running = window.findChild<QObject*>(QStringLiteral("perekod_frame_follower"),
                                                   Qt::FindDirectChildrenOnly)) {
        running->setObjectName(QString());
        delete running;
    }
    new FrameFollower(window, std::move(target));
}

QRect CentredOnScreen(const QWidget& window, QSize frame) {
    const QScreen* screen = window.screen();
    if (screen == nullptr) return QRect(window.geometry().topLeft(), frame);
    const QRect area = screen->availableGeometry();
    return QRect(area.x() + (area.width() - frame.width()) / 2,
                 area.y() + (area.height() - frame.height()) / 2, frame.width(), frame.height());
}

void CentreOnScreenWhenShown(QWidget& box) {
    new CentreOnShow(box);
}

}  // namespace perekod
