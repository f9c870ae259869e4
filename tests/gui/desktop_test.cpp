// How the windows sit on the desktop, as far as a headless run can see it: the boxes grow to
// their captions and are centred on the screen, the about box's contact line and its shadow
// share the dialog's font, the panes take a caret, the file dialogs show their columns whole.
// The window manager's side of it (real frames, restores) is checked by e2e_xvfb.sh.
#include <sys/stat.h>
#include <unistd.h>

#include <QClipboard>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QTextCursor>
#include <QTreeView>
#include <functional>

#include "tests/support/gui/gui_fixture.h"
#include "tests/support/gui/modal_driver.h"
#include "ui/taboutbox.h"
#include "widgets/app_title.h"
#include "widgets/file_dialogs.h"
#include "widgets/message_boxes.h"
#include "widgets/shadow_label.h"
#include "widgets/text_pane.h"
#include "widgets/title_bar.h"

using namespace perekod;
using namespace perekod::testing;

namespace {

constexpr int kWaitMs = 5000;

enum class BoxKind { kPlain, kConfirm, kErrorReport, kAbout };

void ShowBox(BoxKind kind, const QString& text) {
    switch (kind) {
        case BoxKind::kPlain:
            ShowMessage(text);
            break;
        case BoxKind::kConfirm:
            ConfirmOk(text);
            break;
        case BoxKind::kErrorReport:
            ShowErrorReport(text);
            break;
        case BoxKind::kAbout:
            if (AboutBox != nullptr) AboutBox->exec();
            break;
    }
}

// What a box looked like once it had settled.
struct Shown {
    QString caption;
    QRect frame;
    QRect client;
    QRect screen;
};

// Shows the box and answers it with Esc once its frame has come to the screen's centre (or
// the wait ran out).
Shown ShowAndMeasure(BoxKind kind, const QString& text) {
    Shown shown;
    ModalDriver driver;
    driver.Then([&shown](QWidget* box) {
        const QRect screen = box->screen()->availableGeometry();
        static_cast<void>(QTest::qWaitFor(
            [&] {
                const QPoint off = box->frameGeometry().center() - screen.center();
                return std::abs(off.x()) <= 1 && std::abs(off.y()) <= 1;
            },
            kWaitMs));
        shown = {box->windowTitle(), box->frameGeometry(), box->geometry(), screen};
        QTest::keyClick(box, Qt::Key_Escape);
    });
    ShowBox(kind, text);
    return shown;
}

// The bounds of the pixels that differ from the top left one (the background).
QRect InkBounds(const QImage& image) {
    const QRgb background = image.pixel(0, 0);
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background) ink |= QRect(x, y, 1, 1);
    return ink;
}

bool HasColour(const QImage& image, QColor colour) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour) return true;
    return false;
}

// Where the text's own copy shows beside the shadow: pixels much darker than the grey.
bool HasDarkInk(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 64) return true;
    return false;
}

}  // namespace

class DesktopTest : public QObject {
    Q_OBJECT

  private slots:
    void cleanup() { QApplication::closeAllWindows(); }

    // The title bar's estimate: the caption in a bold face of the desktop's general font, and
    // four squares as high as the bar (icon, minimise, maximise, close) and a margin.
    void title_bar_width_estimate_data() {
        QTest::addColumn<QString>("caption");
        QTest::newRow("empty") << QString();
        QTest::newRow("executable") << QStringLiteral("perekod");
        QTest::newRow("program title") << QStringLiteral("ПереКодировка(файлов)");
        QTest::newRow("63 wide letters") << QString(63, QLatin1Char('W'));
    }
    void title_bar_width_estimate() {
        QFETCH(QString, caption);
        const QFont font = TitleFontEstimate();
        QVERIFY(font.bold());
        QCOMPARE(font.family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
        QCOMPARE(font.pointSizeF(),
                 QFontDatabase::systemFont(QFontDatabase::GeneralFont).pointSizeF());
        const QFontMetrics metrics(font);
        const int buttons = 4 * (metrics.height() + 8);
        const int width = TitleBarWidthFor(caption);
        QVERIFY2(width >= metrics.horizontalAdvance(caption) + buttons,
                 qPrintable(QString::number(width)));
        // Not wildly more: one more button's room at most.
        QVERIFY(width <= metrics.horizontalAdvance(caption) + buttons + metrics.height() + 8);
    }

    // Every box is at least as wide as its caption's title bar, and centred on the screen.
    void boxes_fit_their_caption_and_sit_in_the_centre_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");  // the program's title, the error report's caption
        QTest::addColumn<QString>("text");
        const QString program = QStringLiteral("ПереКодировка(файлов)");
        QTest::newRow("plain, short text") << int(BoxKind::kPlain) << program << "Готово";
        QTest::newRow("confirmation") << int(BoxKind::kConfirm) << program << "?";
        QTest::newRow("error report") << int(BoxKind::kErrorReport) << program << "Disk full";
        QTest::newRow("error report, caption cut at 63 characters")
            << int(BoxKind::kErrorReport)
            << QStringLiteral(
                   "Перекодировщик текстовых файлов: KOI8-R, Windows-1251 и DOS 866, "
                   "с транслитерацией")
            << "Disk full";
        QTest::newRow("about box") << int(BoxKind::kAbout) << program << "";
    }
    void boxes_fit_their_caption_and_sit_in_the_centre() {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QString, text);
        Program program;  // the main window behind, the about box
        const QString saved = ApplicationTitle();
        SetApplicationTitle(title);
        const Shown shown = ShowAndMeasure(BoxKind(kind), text);
        SetApplicationTitle(saved);
        QVERIFY(!shown.caption.isEmpty());
        QVERIFY2(
            shown.frame.width() >= TitleBarWidthFor(shown.caption),
            qPrintable(
                QStringLiteral("%1 px for \"%2\"").arg(shown.frame.width()).arg(shown.caption)));
        QVERIFY(shown.screen.contains(shown.frame));
        const QPoint off = shown.frame.center() - shown.screen.center();
        QVERIFY2(std::abs(off.x()) <= 1 && std::abs(off.y()) <= 1,
                 qPrintable(QStringLiteral("centre off by %1,%2").arg(off.x()).arg(off.y())));
    }

    // A caption too long for the screen: the box takes about the screen's width, no more (on
    // a screen this small Qt's own rule may let the borders reach beyond it).
    void a_caption_wider_than_the_screen() {
        Program program;
        const QString saved = ApplicationTitle();
        SetApplicationTitle(QString(63, QLatin1Char('W')));
        const Shown shown = ShowAndMeasure(BoxKind::kErrorReport, QStringLiteral("Disk full"));
        SetApplicationTitle(saved);
        QVERIFY(TitleBarWidthFor(shown.caption) > shown.screen.width());
        QVERIFY2(shown.client.width() <= shown.screen.width(),
                 qPrintable(QStringLiteral("%1 px").arg(shown.client.width())));
        QVERIFY(shown.client.width() >= shown.screen.width() - 40);
    }

    // A text wider than the caption's bar decides the width alone, as before.
    void a_long_text_decides_the_width() {
        const QString text = QString(60, QLatin1Char('x'));
        QMessageBox plain(QMessageBox::NoIcon, ExecutableFileName(), text);
        plain.addButton(QStringLiteral("&OK"), QMessageBox::AcceptRole);
        int reference = 0;
        {
            ModalDriver driver;
            driver.Then([&reference](QWidget* box) {
                reference = box->frameGeometry().width();
                QTest::keyClick(box, Qt::Key_Escape);
            });
            plain.exec();
        }
        QVERIFY(reference > TitleBarWidthFor(ExecutableFileName()));
        const Shown shown = ShowAndMeasure(BoxKind::kPlain, text);
        QCOMPARE(shown.frame.width(), reference);
    }

    // The contact line and its grey shadow one pixel to the right: the dialog's own font, not
    // a fixed-pitch face, for both copies, which then line up exactly.
    void contact_line_is_set_in_the_dialogs_font() {
        TAboutBox box;
        ShadowLabel& line = *box.ContactLine;
        QCOMPARE(line.text(), QStringLiteral("Ошибки — в трекер проекта"));
        QCOMPARE(line.pos(), QPoint(8, 96));
        QCOMPARE(line.font().family(), box.font().family());
        QCOMPARE(line.font().pixelSize(), box.font().pixelSize());
        QVERIFY(!line.font().bold());
        QVERIFY(!QFontInfo(line.font()).fixedPitch());
        QVERIFY(line.width() >= line.fontMetrics().horizontalAdvance(line.text()) + 1);

        const QImage painted = line.grab().toImage();
        // The same text once, in the same font and place, for the reference.
        QImage once(painted.size(), painted.format());
        once.fill(painted.pixel(0, 0));
        {
            QPainter painter(&once);
            painter.setFont(line.font());
            painter.setPen(Qt::black);
            painter.drawText(line.contentsRect().adjusted(0, 0, -1, 0),
                             static_cast<int>(line.alignment()) | Qt::TextSingleLine, line.text());
        }
        const QRect twice = InkBounds(painted);
        const QRect single = InkBounds(once);
        QVERIFY(single.isValid());
        QCOMPARE(twice, single.adjusted(0, 0, ShadowLabel::kShadowOffset, 0));
        QVERIFY(HasColour(painted, ShadowLabel::ShadowColor()));
        QVERIFY(HasDarkInk(painted));
    }

    // A read-only pane still takes a caret: the keyboard moves it and selects, and copies.
    void panes_take_a_caret_data() {
        QTest::addColumn<QString>("keys");  // + joins keys; a key sequence each
        QTest::addColumn<QString>("selected");
        QTest::addColumn<int>("position");
        QTest::newRow("Ctrl+End: the bottom") << "Ctrl+End"
                                              << "" << 12;
        QTest::newRow("Ctrl+Home: the top") << "Ctrl+End,Ctrl+Home"
                                            << "" << 0;
        QTest::newRow("Shift+Right selects") << "Ctrl+Home,Shift+Right,Shift+Right"
                                             << "од" << 2;
        QTest::newRow("Shift+Down selects a line")
            << "Ctrl+Home,Shift+Down" << QStringLiteral("один\u2029") << 5;
        QTest::newRow("Shift+Up from the bottom")
            << "Ctrl+End,Shift+Up" << QStringLiteral("\u2029три") << 8;
        QTest::newRow("Shift+Ctrl+Home selects to the top")
            << "Ctrl+End,Shift+Ctrl+Home" << QStringLiteral("один\u2029два\u2029три") << 0;
        QTest::newRow("Ctrl+A selects all")
            << "Ctrl+A" << QStringLiteral("один\u2029два\u2029три") << 12;
        QTest::newRow("typing changes nothing") << "Ctrl+Home,X,Del,Backspace"
                                                << "" << 0;
    }
    void panes_take_a_caret() {
        QFETCH(QString, keys);
        QFETCH(QString, selected);
        QFETCH(int, position);
        TextPane pane;
        pane.Lines().LoadFromBytes(
            AsBytes(std::string("\xEE\xE4\xE8\xED\r\n\xE4\xE2\xE0\r\n\xF2\xF0\xE8")));
        pane.show();
        pane.setFocus();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        for (const QString& key : keys.split(QLatin1Char(',')))
            QTest::keySequence(&pane, QKeySequence(key));
        QCOMPARE(pane.textCursor().selectedText(), selected);
        QCOMPARE(pane.textCursor().position(), position);
        QCOMPARE(ShownLines(pane), (QStringList{QStringLiteral("один"), QStringLiteral("два"),
                                                QStringLiteral("три")}));
    }

    void ctrl_c_copies_the_selection() {
        TextPane pane;
        pane.Lines().LoadFromBytes(AsBytes(std::string("\xEE\xE4\xE8\xED\r\n\xE4\xE2\xE0")));
        pane.show();
        pane.setFocus();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QApplication::clipboard()->clear();
        QTest::keySequence(&pane, QKeySequence(QStringLiteral("Ctrl+A")));
        QTest::keySequence(&pane, QKeySequence(QStringLiteral("Ctrl+C")));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("один\nдва"));
        QTest::keySequence(&pane, QKeySequence(QStringLiteral("Ctrl+End")));
        QTest::keySequence(&pane, QKeySequence(QStringLiteral("Shift+Left")));
        QTest::keySequence(&pane, QKeySequence(QStringLiteral("Ctrl+C")));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("а"));
    }

    // The file list shows the name, size, type and date of each file whole, without
    // scrolling sideways: every column at least as wide as Qt measures its cells and heading.
    void file_dialogs_show_their_columns_whole_data() {
        QTest::addColumn<bool>("save");
        QTest::newRow("open") << false;
        QTest::newRow("save") << true;
    }
    void file_dialogs_show_their_columns_whole() {
        QFETCH(bool, save);
        ScratchDir dir;
        // Sizes written in their widest forms: bytes, KiB, GiB (sparse files).
        const std::pair<const char*, off_t> files[] = {
            {"source.txt", 111},
            {"Съешь же этих булок.txt", 1023},
            {"notes.txt", 1023 * 1024 + 1000},
            {"archive.txt", (off_t{1023} << 30) + (off_t{1000} << 20)},
        };
        for (const auto& [name, size] : files) {
            WriteFileBytes(dir / name, "");
            QCOMPARE(::truncate((dir / name).c_str(), size), 0);
        }
        std::unique_ptr<FileDialog> dialog;
        if (save)
            dialog = std::make_unique<SaveDialog>(nullptr);
        else
            dialog = std::make_unique<OpenDialog>(nullptr);
        dialog->Title = QStringLiteral("Открыть файл");
        dialog->Filter = QStringLiteral("Все файлы|*.*");
        dialog->FileName = Q(dir / "source.txt");
        QStringList problems;
        int rows = 0;
        ModalDriver driver;
        driver.Then([&](QWidget* w) {
            auto* view = w->findChild<QTreeView*>(QStringLiteral("treeView"));
            if (view == nullptr) {
                problems << QStringLiteral("no file list");
                w->close();
                return;
            }
            // The list fills itself from a thread of its own, sizes and dates included.
            static_cast<void>(QTest::qWaitFor(
                [&] { return view->model()->rowCount(view->rootIndex()) == int(std::size(files)); },
                kWaitMs));
            QTest::qWait(100);
            rows = view->model()->rowCount(view->rootIndex());
            const QHeaderView& header = *view->header();
            for (int column = 0; column < 4; ++column) {
                const int need =
                    std::max(static_cast<const QAbstractItemView*>(view)->sizeHintForColumn(column),
                             header.sectionSizeHint(column));
                const int has = header.sectionSize(column);
                if (has < need)
                    problems
                        << QStringLiteral("column %1: %2 px for %3").arg(column).arg(has).arg(need);
            }
            if (header.length() > view->viewport()->width())
                problems << QStringLiteral("the list scrolls sideways");
            qobject_cast<QDialog*>(w)->reject();
        });
        QVERIFY(!dialog->Execute());
        QCOMPARE(rows, int(std::size(files)));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1String("; "))));
    }
};

PEREKOD_GUI_TEST_MAIN(DesktopTest)
#include "desktop_test.moc"
