// Sources that are no text: binary bytes, NULs, a device that never ends, a FIFO, a file
// that vanished after it was chosen.  Each gets its message, nothing hangs, the program
// goes on, and what is recoded matches the engine's own result.
#include <sys/stat.h>
#include <unistd.h>

#include <random>

#include "engine/streams.h"
#include "files/conversion_modes.h"
#include "tests/support/gui/window_test.h"

using namespace perekod;
using namespace perekod::testing;

namespace {

std::string Recoded(const std::string& bytes, ConversionMode mode) {
    MemorySource source(bytes);
    StringSink sink;
    RecodeStream(source, sink, ConversionOf(mode));
    return sink.text;
}

}  // namespace

class BadInputTest : public WindowTest {
    Q_OBJECT

    QStringList Messages() const { return driver_->MessageTexts(); }
    // Opens `path`, answering `boxes` boxes with Enter, then recodes it in `mode`, answering
    // `recode_boxes` boxes ("Готово" among them).
    void OpenAndRecode(const std::string& path, int boxes, int recode_boxes, int mode) {
        driver().ChooseFile(Q(path));
        for (int i = 0; i < boxes; ++i) driver().Key(Qt::Key_Return);
        form().KOI8R1->trigger();
        QVERIFY2(driver().AllAnswered(), qPrintable(driver().Report()));
        form().RG1->Item(mode)->click();
        QVERIFY(program_->Activate());  // the dialog has closed: the window takes the keys
        for (int i = 0; i < recode_boxes; ++i) driver().Key(Qt::Key_Return);
        QTest::keyClick(&form(), Qt::Key_F5);
        QVERIFY2(driver().AllAnswered(), qPrintable(driver().Report()));
    }

  private slots:
    // Binary bytes, small and large: recoded byte for byte like any text.
    void binary_files_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("source_boxes");
        QTest::addColumn<int>("result_boxes");
        QTest::newRow("small, KOI8-R") << 5000 << 0 << 0 << 1;
        QTest::newRow("small, Latin") << 5000 << 4 << 0 << 1;
        QTest::newRow("large, DOS") << 300000 << 2 << 2 << 3;
        QTest::newRow("large, Latin") << 300000 << 4 << 2 << 3;
    }
    void binary_files() {
        QFETCH(int, size);
        QFETCH(int, mode);
        QFETCH(int, source_boxes);
        QFETCH(int, result_boxes);
        std::mt19937 rng(static_cast<unsigned>(size + mode));
        std::string bytes(static_cast<std::size_t>(size), '\0');
        for (char& c : bytes) {
            c = static_cast<char>(rng());
            if (c == '\x1A') c = 'z';  // keep it all: Ctrl-Z would end the text
        }
        const std::string name = program_->File("binary.bin");
        WriteFileBytes(name, bytes);
        OpenAndRecode(name, source_boxes, result_boxes, mode);
        QVERIFY(!Messages().isEmpty());
        QCOMPARE(Messages().last(), kReady);
        QCOMPARE(ReadFileBytes(program_->WorkFile()),
                 Recoded(bytes, static_cast<ConversionMode>(mode)));
        QCOMPARE(ReadFileBytes(name), bytes);
    }

    // NULs: the whole-file view stops at the first; the lines keep them all.
    void a_file_of_nuls() {
        const std::string name = program_->File("nuls.bin");
        const std::string nuls(30000, '\0');
        WriteFileBytes(name, nuls);
        OpenAndRecode(name, 2, 3, 1);
        QCOMPARE(Messages(), (QStringList{kTooLarge, kDontWorry, kTooLarge, kDontWorry, kReady}));
        QCOMPARE(ReadFileBytes(program_->WorkFile()), nuls + "\r\n");
        QCOMPARE(ShownLines(*form().Memo1).size(), 1);
        QCOMPARE(ShownLines(*form().Memo1).first().size(), 255);
    }

    // A device that never ends and a FIFO that nobody writes are no files to show or recode:
    // the open says the file is empty, the recode does nothing, and nothing waits for them.
    void endless_sources_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("/dev/zero") << QStringLiteral("device");
        QTest::newRow("a FIFO") << QStringLiteral("fifo");
    }
    void endless_sources() {
        QFETCH(QString, kind);
        std::string name = "/dev/zero";
        if (kind == QLatin1String("fifo")) {
            name = program_->File("pipe");
            QCOMPARE(::mkfifo(name.c_str(), 0644), 0);
        }
        OpenAndRecode(name, 1, 0, 0);
        QCOMPARE(Messages(), QStringList{EmptyMessage(name)});
        QVERIFY(form().N8->isEnabled());
        QVERIFY(!form().Win1->isEnabled());
        QVERIFY(!Exists(program_->WorkFile()));
    }

    // A source removed after it was chosen: the recode does nothing visible, an earlier
    // result stays shown and can still be saved.
    void a_source_removed_after_it_was_chosen() {
        const std::string name = program_->File("soon-gone.txt");
        WriteFileBytes(name, "text\r\n");
        OpenAndRecode(name, 0, 1, 0);
        QCOMPARE(Messages(), QStringList{kReady});
        QCOMPARE(::unlink(name.c_str()), 0);
        QVERIFY(program_->Activate());
        QTest::keyClick(&form(), Qt::Key_F5);
        QCOMPARE(Messages(), QStringList{kReady});
        QVERIFY(form().Win1->isEnabled());
        QCOMPARE(ReadFileBytes(program_->WorkFile()), std::string("text\r\n"));
        QCOMPARE(ShownLines(*form().Memo2).first(), QStringLiteral("text"));
    }
};

PEREKOD_GUI_TEST_MAIN(BadInputTest)
#include "bad_input_test.moc"
