// The layer over Qt: the Windows-1251 display chart, the pane's lines, the file dialogs'
// filters and prompts, the three kinds of message box and the error report.
#include <iconv.h>

#include <QFileDialog>
#include <QRegularExpression>
#include <QTextBlock>

#include "fileio/file_io.h"
#include "fileio/io_error.h"
#include "tests/support/gui/gui_fixture.h"
#include "tests/support/gui/modal_driver.h"
#include "widgets/app_title.h"
#include "widgets/display_chart.h"
#include "widgets/error_report.h"
#include "widgets/file_dialogs.h"
#include "widgets/message_boxes.h"
#include "widgets/text_pane.h"

using namespace perekod;
using namespace perekod::testing;

namespace {

// The character glibc's iconv gives for one Windows-1251 byte, or 0 where it has none.
char16_t IconvWin1251(unsigned char b) {
    // Naming the byte order in UTF-16LE keeps iconv from writing a byte order mark first, so the
    // first two output bytes are the character itself.
    iconv_t cd = iconv_open("UTF-16LE", "CP1251");
    if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
    char in[1] = {static_cast<char>(b)};
    unsigned char out[4] = {};
    char* inp = in;
    char* outp = reinterpret_cast<char*>(out);
    size_t in_left = 1;
    size_t out_left = sizeof out;
    const size_t r = iconv(cd, &inp, &in_left, &outp, &out_left);
    // The descriptor is closed before the result is looked at, so the return for a byte that does
    // not convert leaves nothing open.
    iconv_close(cd);
    if (r == static_cast<size_t>(-1)) return 0;
    // The low byte comes first. For 0xC3 ("Г", U+0413) iconv writes 0x13 0x04, and 0x13 | (0x04 <<
    // 8) gives 0x0413.
    return static_cast<char16_t>(out[0] | (out[1] << 8));
}

Bytes B(const std::string& s) {
    return AsBytes(s);
}

}  // namespace

// Qt Test runs each private slot as a test, once per row of the slot of the same name ending in
// _data where there is one. The dialogs and boxes are modal, so a test queues its answers on a
// ModalDriver before the call that opens them; queued afterwards, they would come too late, as the
// call returns only when the box is closed.
class LayerTest : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test calls this after each test and each data row, also after a failed one, so a window
    // left open does not reach the next row.
    void cleanup() { QApplication::closeAllWindows(); }

    void win1251_chart_data() {
        QTest::addColumn<int>("byte");
        // The counter is an int because an unsigned char could never pass 0xFF, and the loop would
        // not end.
        for (int b = 0x80; b <= 0xFF; ++b)
            QTest::newRow(qPrintable(QStringLiteral("0x%1").arg(b, 2, 16))) << b;
    }
    void win1251_chart() {
        QFETCH(int, byte);
        const char16_t expected = IconvWin1251(static_cast<unsigned char>(byte));
        // IconvWin1251 also gives 0 when the converter cannot be opened, so where iconv does not
        // know CP1251 the rows are skipped, not failed.
        if (expected == 0) QSKIP("iconv has no character for this byte (0x98 is unassigned)");
        // The qualified perekod::byte is needed here: QFETCH declares a local variable called
        // byte, which hides the type's plain name.
        QCOMPARE(DisplayChar(static_cast<perekod::byte>(byte)), QChar(expected));
    }

    void control_bytes_are_seen_and_never_break_a_line_data() {
        QTest::addColumn<int>("byte");
        QTest::addColumn<int>("shown");
        // A control byte is shown as the Unicode picture at 0x2400 plus its value, so 0x0A becomes
        // 0x240A. Two rows differ: TAB stays itself, and DEL has its picture at 0x2421, not at
        // 0x2400 + 0x7F.
        QTest::newRow("NUL") << 0x00 << 0x2400;
        QTest::newRow("TAB stays") << 0x09 << 0x09;
        QTest::newRow("LF") << 0x0A << 0x240A;
        QTest::newRow("CR") << 0x0D << 0x240D;
        QTest::newRow("Ctrl-Z") << 0x1A << 0x241A;
        QTest::newRow("DEL") << 0x7F << 0x2421;
        QTest::newRow("blank") << 0x20 << 0x20;
        QTest::newRow("tilde") << 0x7E << 0x7E;
    }
    void control_bytes_are_seen_and_never_break_a_line() {
        QFETCH(int, byte);
        QFETCH(int, shown);
        QCOMPARE(DisplayChar(static_cast<perekod::byte>(byte)).unicode(), shown);
    }

    void whole_file_load_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("CR LF") << QByteArray("a\r\nb") << QStringList{"a", "b"};
        QTest::newRow("lone CR") << QByteArray("a\rb") << QStringList{"a", "b"};
        QTest::newRow("lone LF") << QByteArray("a\nb") << QStringList{"a", "b"};
        // Only CR followed by LF counts as one line end. Here LF ends "a", then CR ends an empty
        // line, and "b" is the third.
        QTest::newRow("LF CR is two ends") << QByteArray("a\n\rb") << QStringList{"a", "", "b"};
        // A line end at the very end of the file opens one more line, which is empty.
        QTest::newRow("ends with CR LF") << QByteArray("a\r\n") << QStringList{"a", ""};
        // The length is given because QByteArray would otherwise stop at the first NUL, and the
        // bytes after it, which the load has to ignore, would never get there. The 9 bytes are ab,
        // NUL, cd, CR, LF, ef.
        QTest::newRow("NUL ends the text") << QByteArray("ab\0cd\r\nef", 9) << QStringList{"ab"};
        // A NUL in front leaves no line at all, which is not the same as one empty line.
        QTest::newRow("NUL first") << QByteArray("\0abc", 4) << QStringList{};
        // The literal is in two pieces because b is a hexadecimal digit: in one piece the escape
        // would read on as \x1ab.
        QTest::newRow("Ctrl-Z is a character") << QByteArray(
                                                      "a\x1a"
                                                      "b")
                                               << QStringList{QStringLiteral("a\u241Ab")};
        QTest::newRow("Windows-1251 letters")
            << QByteArray("\xc3\xee\xf2\xee\xe2\xee") << QStringList{QStringLiteral("Готово")};
    }
    void whole_file_load() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        TextPane pane;
        // toStdString keeps NUL bytes, and the temporary string lives until the whole statement is
        // done, so the bytes are there for as long as the load runs.
        pane.Lines().LoadFromBytes(B(bytes.toStdString()));
        QCOMPARE(ShownLines(pane), lines);
    }

    // The whole-file load reads no more than the size the file was found to have: one that
    // another process makes grow meanwhile is not read on (to the pane's or memory's end).
    void whole_file_load_reads_only_the_size_found() {
        ScratchDir dir;
        // The first four bytes are the file as it was found, the megabyte of c after them is the
        // growth. Reading even one byte too many would show "bc" as the second line.
        WriteFileBytes(dir / "grown.txt", "a\r\nb" + Repeat('c', 1 << 20));
        File file = File::OpenReadOrThrow(dir / "grown.txt");
        TextPane pane;
        // The 4 stands for the size found earlier; the file on disk is already larger when the
        // load starts.
        pane.Lines().LoadFromFile(file, 4);
        QCOMPARE(ShownLines(pane), (QStringList{"a", "b"}));
    }

    // Appends are refused from the first line that does not fit; what fitted stays.
    void append_until_full_data() {
        QTest::addColumn<int>("line_length");
        QTest::addColumn<int>("lines_taken");
        // Each line costs its 255 characters and one more for its end, hence 256. The division
        // rounds down because a line that fits only in part is refused.
        QTest::newRow("long lines fill the characters")
            << 255 << static_cast<int>(kPaneCharacterCapacity / 256);
        QTest::newRow("empty lines fill the line count")
            << 0 << static_cast<int>(kPaneLineCapacity);
    }
    void append_until_full() {
        QFETCH(int, line_length);
        QFETCH(int, lines_taken);
        TextPane pane;
        perekod::PaneLines& lines = pane.Lines();
        const std::string line = Repeat('x', static_cast<std::size_t>(line_length));
        int taken = 0;
        bool refused = false;
        try {
            // The bound allows one append more than should fit, and that one has to throw. A throw
            // skips the increment, so taken then holds exactly the number of lines accepted.
            // Without a refusal the loop ends with taken at lines_taken + 1 and refused still
            // false.
            for (; taken <= lines_taken; ++taken) lines.Append(B(line));
        } catch (const PaneFullError& e) {
            refused = true;
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Unable to insert a line"));
        }
        QVERIFY(refused);
        QCOMPARE(taken, lines_taken);
        // The lines taken before the refusal must still reach the document, so Flush comes after
        // the exception and before the document is read.
        lines.Flush();
        // An empty QTextDocument already has one block. The equal count shows that the first line
        // went into that block and left no blank one above it.
        QCOMPARE(pane.document()->blockCount(), lines_taken);
        QCOMPARE(pane.document()->lastBlock().text().size(), line_length);
        // A shorter line still fits where a longer one did not.
        if (line_length > 0) {
            // Clear has to empty a pane that is full, down to no lines at all, and without a Flush
            // after it.
            lines.Clear();
            QCOMPARE(ShownLines(pane), QStringList{});
        }
    }

    void appended_lines_follow_the_last_line() {
        TextPane pane;
        pane.Lines().Append(B("one"));
        pane.Lines().Append(B(""));
        pane.Lines().Flush();
        // This append comes after a Flush, so it must go on below the earlier lines. The LF inside
        // it is shown as a picture and does not split the line.
        pane.Lines().Append(B("t\nwo"));
        pane.Lines().Flush();
        QCOMPARE(ShownLines(pane), (QStringList{"one", "", QStringLiteral("t\u240Awo")}));
    }

    void the_pane_is_read_only_and_unwrapped() {
        TextPane pane;
        QVERIFY(pane.isReadOnly());
        QCOMPARE(pane.lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(pane.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(pane.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }

    void filter_patterns_match_whatever_the_case_data() {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("matches");
        QTest::newRow("upper") << 0 << "A.TXT" << true;
        QTest::newRow("lower") << 0 << "a.txt" << true;
        QTest::newRow("mixed") << 0 << "Notes.Txt" << true;
        QTest::newRow("other extension") << 0 << "a.doc" << false;
        QTest::newRow("txt inside") << 0 << "a.txt.bak" << false;
        // A literal *.* needs a dot and would not match this name, so the pattern for all files
        // has to be turned into a wider one.
        QTest::newRow("all: no dot") << 1 << "README" << true;
        QTest::newRow("all: dotted") << 1 << "a.doc" << true;
    }
    void filter_patterns_match_whatever_the_case() {
        QFETCH(int, filter);
        QFETCH(QString, name);
        QFETCH(bool, matches);
        // The filter string is a row of pairs, description|pattern, so four parts make two
        // filters. Each comes back in Qt's form, the description followed by the patterns in
        // brackets.
        const QStringList filters =
            NameFiltersFrom(QStringLiteral("Текстовые(ASCII) файлы|*.TXT|Все файлы|*.*"));
        QCOMPARE(filters.size(), 2);
        QVERIFY(filters[0].startsWith(QStringLiteral("Текстовые(ASCII) файлы (")));
        QVERIFY(filters[1].startsWith(QStringLiteral("Все файлы (")));
        const QString& f = filters[filter];
        // The search runs from the end because the description has brackets of its own, in
        // "(ASCII)".
        const qsizetype open = f.lastIndexOf(QLatin1Char('('));
        // The length leaves out everything up to the opening bracket and the closing one. For "X
        // (*.a)" the size is 7 and open is 2, so mid(3, 3) gives "*.a".
        const QStringList patterns =
            f.mid(open + 1, f.size() - open - 2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        bool any = false;
        // The match is case-sensitive on purpose: the patterns themselves must cover both cases.
        // fromWildcard anchors the expression to the whole name, which is why a.txt.bak does not
        // pass for a text file.
        for (const QString& p : patterns)
            any = any ||
                  QRegularExpression::fromWildcard(p, Qt::CaseSensitive).match(name).hasMatch();
        QCOMPARE(any, matches);
    }

    void plain_message_box() {
        ModalDriver driver;
        // One key for each of the two boxes: with a single button, both Enter and Esc must close
        // it.
        driver.Key(Qt::Key_Return).Key(Qt::Key_Escape);
        ShowMessage(QStringLiteral("Готово"));
        ShowMessage(QStringLiteral("Готово"));
        QVERIFY2(driver.unexpected() == 0, qPrintable(driver.Report()));
        QVERIFY(driver.AllAnswered());
        const SeenBox& box = driver.seen().first();
        QCOMPARE(box.caption, QStringLiteral("gui_layer_tests"));
        QCOMPARE(box.text, QStringLiteral("Готово"));
        QCOMPARE(box.icon, QMessageBox::NoIcon);
        QCOMPARE(box.buttons, QStringList{QStringLiteral("&OK")});
        QCOMPARE(box.default_button, QStringLiteral("&OK"));
        QCOMPARE(box.escape_button, QStringLiteral("&OK"));
    }

    // A file's name is shown as it is, whatever it holds: no box takes it for markup.
    void boxes_show_names_as_they_are_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain box") << 0 << QStringLiteral("Файл \"/tmp/<b>x.txt\" пуст !?");
        QTest::newRow("confirmation") << 1 << QStringLiteral("<i>a</i> &amp; <br>b");
        QTest::newRow("error report") << 2 << QStringLiteral("<h1>Disk full</h1>");
    }
    void boxes_show_names_as_they_are() {
        QFETCH(int, kind);
        QFETCH(QString, text);
        ModalDriver driver;
        // One Return serves all three kinds, since each box has to close on Enter.
        driver.Key(Qt::Key_Return);
        if (kind == 0) ShowMessage(text);
        if (kind == 1) ConfirmOk(text);
        if (kind == 2) ShowErrorReport(text);
        QCOMPARE(driver.seen().size(), 1);
        // The error report adds a full stop to the text it is given; the other two boxes show it
        // unchanged.
        QCOMPARE(driver.seen().first().text, kind == 2 ? text + QLatin1Char('.') : text);
    }

    void confirmation_box_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("ok");
        QTest::newRow("Enter is OK") << int(Qt::Key_Return) << true;
        QTest::newRow("Esc is Cancel") << int(Qt::Key_Escape) << false;
    }
    void confirmation_box() {
        QFETCH(int, key);
        QFETCH(bool, ok);
        ModalDriver driver;
        driver.Key(key);
        // ConfirmOk returns only after the queued key has closed the box: true for OK, false for
        // Cancel.
        QCOMPARE(ConfirmOk(QStringLiteral("?")), ok);
        const SeenBox& box = driver.seen().first();
        QCOMPARE(box.caption, QStringLiteral("Confirm"));
        QCOMPARE(box.icon, QMessageBox::Question);
        QCOMPARE(box.buttons, (QStringList{QStringLiteral("&OK"), QStringLiteral("&Cancel")}));
        QCOMPARE(box.default_button, QStringLiteral("&OK"));
    }

    void uncaught_errors_reach_the_error_report_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("I/O error") << 0 << "File access denied.";
        QTest::newRow("other I/O error") << 1 << "I/O error 1005.";
        QTest::newRow("full pane") << 2 << "Unable to insert a line.";
    }
    void uncaught_errors_reach_the_error_report() {
        QFETCH(int, kind);
        QFETCH(QString, text);
        const QString title = QStringLiteral("ПереКодировка(файлов)");
        ModalDriver driver;
        driver.Press(QStringLiteral("OK"));
        bool after = false;
        // An exception that got out of RunReportingErrors would leave this test before the line
        // that sets after.
        RunReportingErrors([kind] {
            if (kind == 0) throw IoError(kAccessDenied);
            // An error number without a text of its own is reported as 1000 plus errno; EIO is 5,
            // hence 1005.
            if (kind == 1) throw IoError::FromErrno(EIO);
            // The exception's own text has no full stop, as append_until_full checks; the report
            // adds it.
            throw PaneFullError();
        });
        after = true;  // the program goes on
        QVERIFY(after);
        QCOMPARE(driver.seen().size(), 1);
        const SeenBox& box = driver.seen().first();
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.caption, title);
        QCOMPARE(box.text, text);
    }

    void error_report_caption_keeps_63_characters() {
        const QString saved = ApplicationTitle();
        SetApplicationTitle(QString(70, QLatin1Char('t')));
        ModalDriver driver;
        driver.Press(QStringLiteral("OK"));
        ShowErrorReport(QStringLiteral("Disk full"));
        // The title is shared by the whole program. It is put back before the checks because a
        // failed QCOMPARE returns at once and would leave the long title to later tests.
        SetApplicationTitle(saved);
        QCOMPARE(driver.seen().first().caption, QString(63, QLatin1Char('t')));
        QCOMPARE(driver.seen().first().text, QStringLiteral("Disk full."));
    }

    void open_dialog_takes_existing_files_only() {
        ScratchDir dir;
        WriteFileBytes(dir / "a.txt", "a");
        OpenDialog od(nullptr);
        od.Title = QStringLiteral("Открыть файл");
        od.Filter = QStringLiteral("Текстовые(ASCII) файлы|*.TXT|Все файлы|*.*");
        ModalDriver driver;
        // A missing file is not taken: Qt's own warning, and the dialog stays open.
        driver.ChooseFile(Q(dir / "missing.txt")).Key(Qt::Key_Return).Cancel();
        QVERIFY(!od.Execute());
        QVERIFY(od.FileName.isEmpty());
        QCOMPARE(driver.seen().size(), 3);
        QVERIFY2(driver.seen()[1].text.contains(QStringLiteral("not found")),
                 qPrintable(driver.seen()[1].text));
        QCOMPARE(driver.seen()[2].kind, QStringLiteral("QFileDialog"));
        QCOMPARE(driver.seen()[0].caption, QStringLiteral("Открыть файл"));

        driver.ChooseFile(Q(dir / "a.txt"));
        QVERIFY(od.Execute());
        QCOMPARE(od.FileName, Q(dir / "a.txt"));

        // The next use starts with the last confirmed name; a cancel keeps it.
        QStringList offered;
        // The lambda runs inside the Execute call below, while offered is still alive, so holding
        // it by reference is sound. It notes what the dialog offers and then cancels.
        driver.Then([&offered](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (dialog) offered = dialog->selectedFiles();
            if (dialog) dialog->reject();
        });
        QVERIFY(!od.Execute());
        QCOMPARE(offered, QStringList{Q(dir / "a.txt")});
        QCOMPARE(od.FileName, Q(dir / "a.txt"));
        QVERIFY2(driver.unexpected() == 0, qPrintable(driver.Report()));
    }

    // The save dialog asks before it returns a new name and before it returns an existing
    // one; a No keeps it open.
    void save_dialog_prompts_data() {
        QTest::addColumn<bool>("exists");
        QTest::newRow("new name: create?") << false;
        QTest::newRow("existing name: replace?") << true;
    }
    void save_dialog_prompts() {
        QFETCH(bool, exists);
        ScratchDir dir;
        // The name starts with a tag, so a prompt that read it as markup would lose the "<b>"
        // looked for below.
        const std::string target = dir / "<b>out.txt";  // shown as it is, not as markup
        if (exists) WriteFileBytes(target, "old");
        SaveDialog sd(nullptr);
        sd.Title = QStringLiteral("Записать файл");
        sd.Filter = QStringLiteral("Текстовые(ASCII) файлы|*.TXT|Все файлы|*.*");
        ModalDriver driver;
        // After the No the dialog is seen a second time, and the cancel is for that one. This
        // makes three windows in all.
        driver.ChooseFile(Q(target)).Press(QStringLiteral("&No")).Cancel();
        QVERIFY(!sd.Execute());
        QCOMPARE(driver.seen().size(), 3);
        QCOMPARE(driver.seen()[1].kind, QStringLiteral("QMessageBox"));
        const QString& asked = driver.seen()[1].text;
        QVERIFY2(asked.startsWith(QStringLiteral("<b>out.txt ")), qPrintable(asked));
        QVERIFY2(asked.contains(exists ? QStringLiteral("replace") : QStringLiteral("create")),
                 qPrintable(asked));
        QCOMPARE(driver.seen()[1].icon, exists ? QMessageBox::Warning : QMessageBox::Question);
        QCOMPARE(driver.seen()[2].caption, QStringLiteral("Записать файл"));

        driver.ChooseFile(Q(target)).Press(QStringLiteral("&Yes"));
        QVERIFY(sd.Execute());
        QCOMPARE(sd.FileName, Q(target));
        // A new name must not have been created, and an existing file must still be there after
        // the Yes to replacing it.
        QCOMPARE(Exists(target), exists);  // the dialog only names the file
        QVERIFY2(driver.unexpected() == 0, qPrintable(driver.Report()));
    }
};

// The class with Q_OBJECT is defined in this source file, so the moc output is included at its
// end, where the full class is known.
PEREKOD_GUI_TEST_MAIN(LayerTest)
#include "layer_test.moc"
