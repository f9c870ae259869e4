// The save-as command: the dialog's own questions, the program's second question before a
// file is replaced, the copy and its messages, and the ways a copy fails.
#include <sys/stat.h>
#include <unistd.h>

#include "files/save_result.h"
#include "tests/support/gui/window_test.h"

using namespace perekod;
using namespace perekod::testing;

namespace {

// The second question, asked by the program after the file dialog's own. The comparison is exact,
// so the spaces and quotes here have to follow the program's text.
QString AskAgain(const std::string& name) {
    return QStringLiteral("Еще раз ... Старый файл : \"") + Q(name) +
           QStringLiteral("\" УДАЛИТЬ  ?");
}

}  // namespace

// Each test starts from ResultReady(bytes), which leaves these bytes in WorkFile and one "Готово"
// from the recode in the list of boxes. That is why the tests look at Messages() from index 1 on.
// Save answers are queued in the order name, dialog question, program question if the file exists,
// closing message.
class SaveTest : public WindowTest {
    Q_OBJECT

    // Message boxes other than the dialog's own questions.
    QStringList Messages() const {
        // The dialog's own question is known by its "&Yes" button. The program's second question
        // has "&OK" and "&Cancel" instead, so it stays in the list.
        QStringList texts;
        for (const SeenBox& box : driver_->seen())
            if (box.kind == QLatin1String("QMessageBox") && !box.buttons.contains("&Yes"))
                texts << box.text;
        return texts;
    }

  private slots:
    // The sizes lie around a block of 4096 bytes: nothing, exactly one, one byte into the next,
    // and 100000, which is 24 full blocks and 1696 bytes.
    void new_name_is_created_data() {
        QTest::addColumn<int>("size");
        QTest::newRow("empty result") << 0;
        QTest::newRow("one full block") << 4096;
        QTest::newRow("a block and a byte") << 4097;
        QTest::newRow("many blocks") << 100000;
    }
    void new_name_is_created() {
        QFETCH(int, size);
        const std::string work = Pattern(static_cast<std::size_t>(size));
        ResultReady(work);
        const qsizetype before = driver().seen().size();
        const std::string dest = program_->File("new.txt");
        driver().ChooseFile(Q(dest)).Press(QStringLiteral("&Yes")).Press(QStringLiteral("&OK"));
        form().Win1->trigger();
        QCOMPARE(ReadFileBytes(dest), work);
        QCOMPARE(ReadFileBytes(program_->WorkFile()), work);  // WorkFile stays
        const QList<SeenBox> seen = driver().seen().mid(before);
        // The file dialog, its question about creating the file, and "Готово". A fourth box would
        // mean that the second question was asked for a name that does not exist.
        QCOMPARE(seen.size(), 3);
        QVERIFY2(seen[1].text.contains(QStringLiteral("create")), qPrintable(seen[1].text));
        QCOMPARE(seen[2].text, QStringLiteral("Готово"));
        QVERIFY(form().Win1->isEnabled());
    }

    void existing_name_is_asked_again_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("OK replaces") << "&OK" << true;
        QTest::newRow("Cancel keeps") << "&Cancel" << false;
    }
    void existing_name_is_asked_again() {
        QFETCH(QString, answer);
        QFETCH(bool, replaced);
        ResultReady("new\r\n");
        const std::string dest = program_->File("old.txt");
        // 27 bytes against the 5 of the new result, so a copy that did not cut the old file off
        // would leave a tail behind.
        WriteFileBytes(dest, "a much longer old content\r\n");
        const Fingerprint old = FingerprintOf(dest);
        driver().ChooseFile(Q(dest)).Press(QStringLiteral("&Yes")).Press(answer);
        // Only a copy that was made ends in a message; after Cancel there is no further box to
        // answer.
        if (replaced) driver().Press(QStringLiteral("&OK"));
        form().Win1->trigger();
        QStringList expected{AskAgain(dest)};
        if (replaced) expected << QStringLiteral("Готово");
        QCOMPARE(Messages().mid(1), expected);  // after the recode's "Готово"
        if (replaced) {
            QCOMPARE(ReadFileBytes(dest), std::string("new\r\n"));
        } else {
            QVERIFY(FingerprintOf(dest) == old);
        }
    }

    // The refusal comes only after both questions have been agreed to, as an error report with its
    // own "OK" button, and the old content is still there.
    void read_only_destination_is_refused() {
        ResultReady("new\r\n");
        const std::string dest = program_->File("frozen.txt");
        WriteFileBytes(dest, "old");
        std::string why;
        auto frozen = ImmutableFile::Make(dest, why);
        if (!frozen) QSKIP(why.c_str());
        driver().ChooseFile(Q(dest)).Press(QStringLiteral("&Yes")).Press(QStringLiteral("&OK"));
        driver().Press(QStringLiteral("OK"));
        form().Win1->trigger();
        QCOMPARE(Messages().mid(1), (QStringList{AskAgain(dest), "File access denied."}));
        QCOMPARE(driver().seen().last().icon, QMessageBox::Critical);
        QCOMPARE(ReadFileBytes(dest), std::string("old"));
    }

    // WorkFile vanishes behind the window's back while the save command is still enabled. The
    // failure must not leave a new, empty file under the chosen name.
    void removed_work_file_is_a_failed_copy() {
        ResultReady("x\r\n");
        ::unlink(program_->WorkFile().c_str());
        const std::string dest = program_->File("new.txt");
        driver().ChooseFile(Q(dest)).Press(QStringLiteral("&Yes")).Press(QStringLiteral("&OK"));
        form().Win1->trigger();
        QCOMPARE(Messages().mid(1), QStringList{CopyFailed(program_->WorkFile(), dest)});
        QVERIFY(!Exists(dest));
    }

    // Saving onto WorkFile itself would empty it: refused, nothing touched.
    void work_file_itself_is_refused() {
        ResultReady("result\r\n");
        const Fingerprint before = FingerprintOf(program_->WorkFile());
        driver().ChooseFile(Q(program_->WorkFile())).Press(QStringLiteral("&Yes"));
        // The first answer agrees to replace the file, the second closes the failure message,
        // which names WorkFile as both source and destination.
        driver().Press(QStringLiteral("&OK")).Press(QStringLiteral("&OK"));
        form().Win1->trigger();
        QCOMPARE(Messages().mid(1),
                 (QStringList{AskAgain(program_->WorkFile()),
                              CopyFailed(program_->WorkFile(), program_->WorkFile())}));
        QVERIFY(FingerprintOf(program_->WorkFile()) == before);
    }

    // The copy only reads WorkFile.
    void read_only_work_file_copies() {
        ResultReady("result\r\n");
        std::string why;
        auto frozen = ImmutableFile::Make(program_->WorkFile(), why);
        if (!frozen) QSKIP(why.c_str());
        const std::string dest = program_->File("copy.txt");
        // Calls the copy directly, as no dialog is needed to show that a source which cannot be
        // written is enough.
        QVERIFY(CopyFileRaw(program_->WorkFile(), dest));
        QCOMPARE(ReadFileBytes(dest), std::string("result\r\n"));
    }

    // A disk that runs full takes part of the result: the failure message, not "Готово".
    void full_disk_is_a_failed_copy_data() {
        QTest::addColumn<bool>("already_full");
        QTest::newRow("runs full during the copy") << false;
        QTest::newRow("full before the copy") << true;
    }
    // The result is 256 KiB and the file system 64 KiB, so the copy cannot fit even when the disk
    // starts out empty. Only the message is checked, not what is left at the destination.
    void full_disk_is_a_failed_copy() {
        QFETCH(bool, already_full);
        std::string why;
        auto fs = SmallTmpfs::Mount(64 * 1024, why);
        if (!fs) QSKIP(why.c_str());
        // Done before the save, so that in this row there is no room from the first byte on.
        if (already_full) fs->FillUp();
        ResultReady(Pattern(256 * 1024));
        const std::string dest = fs->path() + "out.txt";
        driver().ChooseFile(Q(dest)).Press(QStringLiteral("&Yes")).Press(QStringLiteral("&OK"));
        form().Win1->trigger();
        QCOMPARE(Messages().mid(1), QStringList{CopyFailed(program_->WorkFile(), dest)});
    }

    void file_found_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("found");
        QTest::newRow("regular file") << "file" << true;
        QTest::newRow("hidden dot file") << "dotfile" << true;
        QTest::newRow("link to a file") << "link" << true;
        QTest::newRow("directory") << "dir" << false;
        QTest::newRow("missing") << "missing" << false;
    }
    // Every row creates the same set of entries and kind only picks the name to ask for; "missing"
    // is the one never created. A link counts by its target, here a regular file, while a
    // directory is not a file found.
    void file_found() {
        QFETCH(QString, kind);
        QFETCH(bool, found);
        ScratchDir dir;
        WriteFileBytes(dir / "file", "x");
        WriteFileBytes(dir / ".dotfile", "x");
        QCOMPARE(::symlink((dir / "file").c_str(), (dir / "link").c_str()), 0);
        QCOMPARE(::mkdir((dir / "dir").c_str(), 0755), 0);
        // Only the dot file needs a case of its own, because its name differs from the row's kind
        // by the leading dot.
        const std::string name = kind == "dotfile" ? dir / ".dotfile" : dir / kind.toStdString();
        QCOMPARE(FileFound(name), found);
    }
};

// As Q_OBJECT is used in this .cpp file, the moc output has to follow the class.
PEREKOD_GUI_TEST_MAIN(SaveTest)
#include "save_test.moc"
