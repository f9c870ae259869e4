#include "widgets/title_bar.h"

#include <QFontDatabase>
#include <QFontMetrics>

namespace perekod {
namespace {

constexpr int kBarPadding = 8;      // the title bar's height over the font's
constexpr int kButtonsAndIcon = 4;  // icon, minimise, maximise, close
constexpr int kEndMargins = 1;      // half a button at either end

}  // namespace

QFont TitleFontEstimate() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setBold(true);
    return font;
}

int TitleBarWidthFor(const QString& caption) {
    const QFontMetrics metrics(TitleFontEstimate());
    const int bar = metrics.height() + kBarPadding;
    return metrics.horizontalAdvance(caption) + (kButtonsAndIcon + kEndMargins) * bar;
}

}  // namespace perekod
