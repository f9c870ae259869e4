/*
 * Keeps the title in one function-local static, built on first use and empty until set; the getter
 * returns a live reference.
 */
#include "widgets/app_title.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace perekod {
namespace {
QString& TitleStore() {
    static QString title;
    return title;
}
}  // namespace

void SetApplicationTitle(const QString& title) {
    TitleStore() = title;
}
const QString& ApplicationTitle() {
    return TitleStore();
}

QString ExecutableFileName() {
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

}  // namespace perekod
