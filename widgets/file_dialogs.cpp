#include "widgets/file_dialogs.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLocale>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QTreeView>
#include <algorithm>
#include <initializer_list>

namespace perekod {
namespace {

// "*.TXT" -> "*.[tT][xX][tT]": Qt's filters follow the file system's case rules.
QString CaseBlindPattern(const QString& pattern) {
    if (pattern == QLatin1String("*.*")) return QStringLiteral("*");
    QString out;
    for (const QChar c : pattern) {
        if (c.isLetter() && c.toLower() != c.toUpper()) {
            out += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
        } else {
            out += c;
        }
    }
    return out;
}

// The columns of Qt's file list, as QFileSystemModel numbers them.
enum Column { kName, kSize, kType, kDate, kColumns };

int WidestText(const QFontMetrics& metrics, std::initializer_list<QString> texts) {
    int widest = 0;
    for (const QString& text : texts) widest = std::max(widest, metrics.horizontalAdvance(text));
    return widest;
}

// The widths the list's columns need for what they show: the file sizes and dates in the
// forms QFileSystemModel writes them (the widest of each), the common types, the name of the
// file the dialog starts with; never less than the column's heading or than it is now.
QList<int> NeededColumnWidths(const QTreeView& view, const QString& start_name) {
    const QFontMetrics metrics = view.fontMetrics();
    const QLocale locale = QLocale::system();
    // An item view leaves a margin on either side of a cell's text and rounds the text's width
    // up: a pixel more than the whole advance.
    const int padding =
        2 * (view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1) + 1;
    const int icon = view.iconSize().isValid()
                         ? view.iconSize().width()
                         : view.style()->pixelMetric(QStyle::PM_SmallIconSize);
    const QMimeDatabase mime;
    QList<int> need(kColumns, 0);
    need[kName] = metrics.horizontalAdvance(start_name) + icon + 2 * padding;
    need[kSize] = WidestText(metrics, {locale.formattedDataSize(1023),
                                       locale.formattedDataSize(1023 * 1024 + 1000),
                                       locale.formattedDataSize((1023LL << 20) + (1000LL << 10)),
                                       locale.formattedDataSize((1023LL << 30) + (1000LL << 20)),
                                       locale.formattedDataSize((1023LL << 40) + (1000LL << 30))}) +
                  padding;
    need[kType] =
        WidestText(metrics,
                   {mime.mimeTypeForName(QStringLiteral("text/plain")).comment(),
                    mime.mimeTypeForName(QStringLiteral("inode/directory")).comment(),
                    mime.mimeTypeForName(QStringLiteral("application/octet-stream")).comment()}) +
        padding;
    const QDateTime late(QDate(2000, 12, 28), QTime(22, 58, 58));
    const QDateTime early(QDate(2000, 12, 28), QTime(10, 58, 58));
    need[kDate] = WidestText(metrics, {locale.toString(late, QLocale::ShortFormat),
                                       locale.toString(early, QLocale::ShortFormat)}) +
                  padding;
    const QHeaderView& header = *view.header();
    for (int column = 0; column < kColumns && column < header.count(); ++column)
        need[column] =
            std::max({need[column], header.sectionSizeHint(column), header.sectionSize(column)});
    return need;
}

// The save dialog asks before replacing a file and before creating one.  Both dialogs open wide
// enough for the list to show the name, size, type and date columns whole.
class PromptingFileDialog final : public QFileDialog {
  public:
    using QFileDialog::QFileDialog;

  protected:
    // Before the window appears, the layout has given the list its width.
    void showEvent(QShowEvent* event) override {
        QFileDialog::showEvent(event);
        if (!event->spontaneous()) WidenForColumns();
    }

  private:
    void WidenForColumns() {
        auto* view = findChild<QTreeView*>(QStringLiteral("treeView"));
        if (view == nullptr || view->header()->count() < kColumns) return;
        QHeaderView& header = *view->header();
        const QList<int> need =
            NeededColumnWidths(*view, QFileInfo(selectedFiles().value(0)).fileName());
        for (int column = 0; column < kColumns; ++column)
            header.resizeSection(column, need[column]);
        // Room for a vertical scroll bar too, should the list need one.
        int total = view->verticalScrollBar()->sizeHint().width();
        for (const int width : need) total += width;
        const int widest = screen() != nullptr ? screen()->availableGeometry().width() : width();
        for (int round = 0; round < 3; ++round) {
            const int missing = total - view->viewport()->width();
            if (missing <= 0 || width() >= widest) break;
            resize(std::min(width() + missing, widest), height());
        }
        adjustPosition(parentWidget());
    }

    // Both questions are this dialog's (Qt's own is told not to ask), so that the name is shown
    // as it is: Qt's boxes take a name that looks like markup ("<b>x.txt") for markup.
    void accept() override {
        const QStringList files = selectedFiles();
        if (acceptMode() == AcceptSave && !files.isEmpty()) {
            const QFileInfo target(files.first());
            if (!target.exists() && !target.isSymLink()) {
                if (!Ask(QMessageBox::Question,
                         tr("%1 does not exist.\nDo you want to create it?").arg(target.fileName()),
                         QMessageBox::Yes))
                    return;
            } else if (!target.isDir()) {  // (a folder's name opens it)
                if (!Ask(
                        QMessageBox::Warning,
                        tr("%1 already exists.\nDo you want to replace it?").arg(target.fileName()),
                        QMessageBox::No))
                    return;
            }
        }
        QFileDialog::accept();
    }

    bool Ask(QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButton preset) {
        QMessageBox box(icon, windowTitle(), text, QMessageBox::Yes | QMessageBox::No, this);
        box.setTextFormat(Qt::PlainText);
        box.setDefaultButton(preset);
        return box.exec() == QMessageBox::Yes;
    }
};

}  // namespace

QStringList NameFiltersFrom(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
            patterns << CaseBlindPattern(p.trimmed());
        filters << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                       QLatin1Char(')');
    }
    return filters;
}

bool FileDialog::Execute() {
    PromptingFileDialog dialog(parent_, Title);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The patterns are spelled out for case-blindness; the list shows the descriptions.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(NameFiltersFrom(Filter));
    if (IsSave()) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite);  // accept() asks instead
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (!FileName.isEmpty()) dialog.selectFile(FileName);
    if (dialog.exec() != QDialog::Accepted) return false;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return false;
    FileName = files.first();
    return true;
}

}  // namespace perekod
