// Preview loading through the open and recode commands: whole files below 20000 bytes, line
// by line from 20000 bytes on, and the messages of empty, large and overflowing files.
#include "tests/support/gui/window_test.h"
#include "widgets/text_pane.h"

using namespace perekod;
using namespace perekod::testing;

namespace {

// `count` lines of `width` letters each, ended by CR LF.
std::string CrLfLines(std::size_t count, std::size_t width) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += std::string(width, 'a') + "\r\n";
    return text;
}

// Exactly `size` bytes: CR LF lines, the last one filled up.
std::string TextOfSize(std::size_t size) {
    std::string text = CrLfLines(size / 50, 48);
    text += std::string(size - text.size(), 'z');
    return text;
}

}  // namespace

class PreviewTest : public WindowTest {
    Q_OBJECT

    // The open command on `path`; the boxes that follow the dialog are answered with Enter.
    void Open(const std::string& path, int boxes_after = 0) {
        driver().ChooseFile(Q(path));
        for (int i = 0; i < boxes_after; ++i) driver().Key(Qt::Key_Return);
        form().KOI8R1->trigger();
    }
    // The boxes seen after the file dialog(s).
    QStringList Messages() const { return driver_->MessageTexts(); }

  private slots:
    void empty_source() {
        const std::string name = program_->File("empty.txt");
        WriteFileBytes(name, "");
        Open(name, 1);
        QCOMPARE(form().Label3->text(), Q(name));
        QCOMPARE(ShownLines(*form().Memo1), QStringList{});
        QCOMPARE(Messages(), QStringList{EmptyMessage(name)});
        QVERIFY(form().N8->isEnabled());
    }

    void size_decides_the_path_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("line_by_line");
        QTest::newRow("1 byte") << 1 << false;
        QTest::newRow("19999 bytes, whole") << 19999 << false;
        QTest::newRow("20000 bytes, line by line") << 20000 << true;
    }
    void size_decides_the_path() {
        QFETCH(int, size);
        QFETCH(bool, line_by_line);
        const std::string name = program_->File("text.txt");
        const std::string text = TextOfSize(static_cast<std::size_t>(size));
        WriteFileBytes(name, text);
        Open(name, line_by_line ? 2 : 0);
        QCOMPARE(Messages(), (line_by_line ? QStringList{kTooLarge, kDontWorry} : QStringList{}));
        // Every line fitted either way.
        QCOMPARE(ShownLines(*form().Memo1).join(QLatin1Char('\n')).remove(QLatin1Char('\n')),
                 Q(text).remove(QLatin1Char('\r')).remove(QLatin1Char('\n')));
    }

    void line_ends_and_special_bytes_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<bool>("large");
        const std::string long_line = Repeat('L', 300);
        const std::string lf_only = [] {
            std::string s;
            while (s.size() < 20000) s += "lf line\n";
            return s;
        }();
        const std::string pad = CrLfLines(400, 48);  // 20000 bytes of ordinary lines
        QTest::newRow("small, LF ends lines")
            << QByteArray("one\ntwo\nthree") << QStringList{"one", "two", "three"} << false;
        QTest::newRow("large, LF only: one line of 255 bytes")
            << QByteArray::fromStdString(lf_only)
            << QStringList{Q(lf_only.substr(0, 255)).replace(QLatin1Char('\n'), QChar(0x240A))}
            << true;
        QTest::newRow("small, long line and Ctrl-Z in full")
            << QByteArray::fromStdString(long_line + "\r\nx\x1ay")
            << QStringList{Q(long_line), QStringLiteral("x\u241Ay")} << false;
        QTest::newRow("large, long line cut to 255, nothing from Ctrl-Z on")
            << QByteArray::fromStdString(long_line + "\r\nx\x1ay\r\n" + pad)
            << QStringList{Q(long_line.substr(0, 255)), QStringLiteral("x")} << true;
        QTest::newRow("small, NUL ends the text")
            << QByteArray("before\r\nmid\0after\r\n", 20) << QStringList{"before", "mid"} << false;
    }
    void line_ends_and_special_bytes() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, shown);
        QFETCH(bool, large);
        const std::string name = program_->File("text.txt");
        WriteFileBytes(name, bytes.toStdString());
        Open(name, large ? 2 : 0);
        QCOMPARE(ShownLines(*form().Memo1), shown);
        QCOMPARE(Messages(), (large ? QStringList{kTooLarge, kDontWorry} : QStringList{}));
    }

    void windows_1251_bytes_show_as_letters() {
        const std::string name = program_->File("win.txt");
        WriteFileBytes(name, "\xc3\xee\xf2\xee\xe2\xee\r\n");  // "Готово" in Windows-1251
        Open(name);
        QCOMPARE(ShownLines(*form().Memo1).first(), QStringLiteral("Готово"));
    }

    // A source that may not be written still previews: the size probe only reads.
    void read_only_source_previews() {
        const std::string name = program_->File("ro.txt");
        WriteFileBytes(name, "kept\r\n");
        std::string why;
        auto frozen = ImmutableFile::Make(name, why);
        if (!frozen) QSKIP(why.c_str());
        Open(name);
        QCOMPARE(ShownLines(*form().Memo1).first(), QStringLiteral("kept"));
        QCOMPARE(Messages(), QStringList{});
    }

    void empty_result_then_done() {
        const std::string name = program_->File("empty.txt");
        WriteFileBytes(name, "");
        Open(name, 1);
        driver().Key(Qt::Key_Return).Key(Qt::Key_Return);
        form().N8->trigger();
        QCOMPARE(Messages(), (QStringList{EmptyMessage(name), EmptyMessage(program_->WorkFile()),
                                          QStringLiteral("Готово")}));
        QCOMPARE(form().Label4->text(), Q(program_->WorkFile()));
        QCOMPARE(ShownLines(*form().Memo2), QStringList{});
        QVERIFY(form().Win1->isEnabled());
    }

    // A source larger than the pane ends the open command at the error report: the recode
    // command is there, the save command is not, and WorkFile was not deleted.
    void overflowing_source_pane_ends_the_open_command() {
        const std::string name = program_->File("big.txt");
        WriteFileBytes(name, CrLfLines(kPaneLineCapacity + 10, 0));
        WriteFileBytes(program_->WorkFile(), "earlier result");
        driver().ChooseFile(Q(name));
        driver().Key(Qt::Key_Return).Key(Qt::Key_Return).Press(QStringLiteral("OK"));
        form().KOI8R1->trigger();
        QCOMPARE(Messages(),
                 (QStringList{kTooLarge, kDontWorry, QStringLiteral("Unable to insert a line.")}));
        QCOMPARE(form().Memo1->document()->blockCount(), static_cast<int>(kPaneLineCapacity));
        QVERIFY(form().N8->isEnabled());
        QVERIFY(!form().Win1->isEnabled());
        QVERIFY(Exists(program_->WorkFile()));
    }

    // A result larger than the pane: the lines that fitted stay, the two messages, the error
    // report, and no "Готово".
    void overflowing_result_pane() {
        const std::size_t lines = kPaneCharacterCapacity / 256 + 100;
        const std::string name = program_->File("big.txt");
        WriteFileBytes(name, CrLfLines(lines, 255));
        driver().ChooseFile(Q(name));
        driver().Key(Qt::Key_Return).Key(Qt::Key_Return);  // Memo1 overflows too
        driver().Press(QStringLiteral("OK"));
        form().KOI8R1->trigger();
        QCOMPARE(Messages(),
                 (QStringList{kTooLarge, kDontWorry, QStringLiteral("Unable to insert a line.")}));

        driver().Key(Qt::Key_Return).Key(Qt::Key_Return).Press(QStringLiteral("OK"));
        form().N8->trigger();
        const QList<SeenBox>& seen = driver().seen();
        QCOMPARE(seen.size(), 7);
        QCOMPARE(seen[4].text, kTooLarge);
        QCOMPARE(seen[5].text, kDontWorry);
        QCOMPARE(seen[6].text, QStringLiteral("Unable to insert a line."));
        QCOMPARE(seen[6].icon, QMessageBox::Critical);
        QCOMPARE(seen[6].caption, QStringLiteral("ПереКодировка(файлов)"));
        QCOMPARE(form().Memo2->document()->blockCount(),
                 static_cast<int>(kPaneCharacterCapacity / 256));
        QVERIFY(form().Win1->isEnabled());  // the recode itself succeeded
    }
};

PEREKOD_GUI_TEST_MAIN(PreviewTest)
#include "preview_test.moc"
