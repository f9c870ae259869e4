// The main window: its layout, menu, shortcuts, mode labels, the three command states and
// every transition between them, and the about box.
#include <unistd.h>

#include <QMenuBar>
#include <QRadioButton>

#include "tests/support/gui/window_test.h"
#include "tests/support/limits.h"

using namespace perekod;
using namespace perekod::testing;

namespace {

// "Готово" in KOI8-R, and the same word in Windows-1251.
const std::string kKoiWord = "\xe7\xcf\xd4\xcf\xd7\xcf";
// Mode 0 turns the KOI8-R word into this one byte for byte, so the recode and save tests compare
// WorkFile and the saved file with it.
const std::string kWinWord = "\xc3\xee\xf2\xee\xe2\xee";

// Told apart only by which commands are enabled: neither N8 nor Win1 in NoSource, N8 alone in
// SourceChosen, both in ResultReady. The data tables carry the values as int and cast them back.
enum class State { NoSource, SourceChosen, ResultReady };

}  // namespace

// The tests drive the real commands and script the boxes these raise. Each answer is queued on
// driver() before the command is triggered, in the order the boxes will come up, because a command
// runs its boxes before trigger() returns. The checks can therefore follow on the next line.
class MainWindowTest : public WindowTest {
    Q_OBJECT

    void Open(const std::string& path) {
        // Queued first, as the dialog is already waiting for its answer inside trigger().
        driver().ChooseFile(Q(path));
        form().KOI8R1->trigger();
    }
    // Queues one answer, for the "Готово" message of a recode that succeeds. A recode that ends in
    // an error report or raises more boxes needs its own queue, so those tests trigger N8
    // themselves.
    void Recode() {
        driver().Press(QStringLiteral("&OK"));
        form().N8->trigger();
    }
    // Goes through the states in order, since a result can only come from a chosen source.
    // NoSource is not set up at all: it relies on the window having no source yet, so call this
    // once, at the start of a test. The source file is written even then, so that a later
    // Open(Source()) finds it.
    void Reach(State state) {
        WriteFileBytes(Source(), kKoiWord + "\r\n");
        if (state == State::NoSource) return;
        Open(Source());
        if (state == State::ResultReady) Recode();
    }
    // Reads the state from the enabled flags alone. Save enabled without recode is no legal state;
    // it gives State(-1), which equals none of the enumerators, so that any comparison with an
    // expected state fails.
    State Current() {
        if (!form().N8->isEnabled()) return form().Win1->isEnabled() ? State(-1) : State::NoSource;
        return form().Win1->isEnabled() ? State::ResultReady : State::SourceChosen;
    }
    // Counts the boxes shown so far, file dialogs included. Reach adds to the count, so tests take
    // the number before an event and look at the difference.
    qsizetype Seen() const { return driver_->seen().size(); }

  private slots:
    // Does not call Reach: what is checked is the window as it comes up, before any command has
    // run.
    void starting_state() {
        QCOMPARE(form().windowTitle(), QStringLiteral("ПереКодировка  Текст.файлов"));
        QVERIFY(!form().N8->isEnabled());
        QVERIFY(!form().Win1->isEnabled());
        QCOMPARE(form().Label1->text(), QStringLiteral("KOI8-R"));
        QCOMPARE(form().Label2->text(), QStringLiteral("Windows"));
        QVERIFY(form().Label3->text().isEmpty());
        QVERIFY(form().Label4->text().isEmpty());
        QCOMPARE(form().RG1->ItemIndex(), 0);
        QCOMPARE(form().RG1->title(), QStringLiteral("Тип кодировки :  "));
        QCOMPARE(ShownLines(*form().Memo1), QStringList{});
        // Disabled commands: their keys do nothing.
        QTest::keyClick(&form(), Qt::Key_F5);
        QTest::keyClick(&form(), Qt::Key_F6);
        // Gives a box that was opened by mistake time to appear before the count is taken; an
        // immediate check could pass too early.
        QTest::qWait(100);
        QCOMPARE(Seen(), 0);
        QCOMPARE(Current(), State::NoSource);
    }

    void menu() {
        QCOMPARE(form().N1->title(), QStringLiteral("Файл"));
        const QList<QAction*> items = form().N1->actions();
        // Compares the action pointers, so both the order and the places of the two separators are
        // fixed.
        QCOMPARE(items,
                 (QList<QAction*>{form().KOI8R1, form().N7, form().N8, form().N2, form().Win1}));
        QVERIFY(form().N7->isSeparator() && form().N2->isSeparator());
        QCOMPARE(form().KOI8R1->text(), QStringLiteral("Открыть текстовый (Win, Dos, KOI8-R)"));
        QCOMPARE(form().N8->text(), QStringLiteral("Перекодировать"));
        QCOMPARE(form().Win1->text(), QStringLiteral("Сохранить как текстовый ..."));
        QCOMPARE(form().KOI8R1->shortcut(), QKeySequence(Qt::Key_F4));
        QCOMPARE(form().N8->shortcut(), QKeySequence(Qt::Key_F5));
        QCOMPARE(form().Win1->shortcut(), QKeySequence(Qt::Key_F6));
        // N3 sits in the menu bar itself and has no submenu, which is why triggering it opens the
        // about box directly.
        QCOMPARE(form().MainMenu1->actions(),
                 (QList<QAction*>{form().N1->menuAction(), form().N3}));
        QCOMPARE(form().N3->text(), QStringLiteral("?"));
        QVERIFY(form().N3->menu() == nullptr);
    }

    // Walks through all three states by keyboard only, so each key is pressed just when its
    // command has become enabled.
    void function_keys_run_enabled_commands() {
        Reach(State::NoSource);
        driver().ChooseFile(Q(Source()));
        QTest::keyClick(&form(), Qt::Key_F4);
        QCOMPARE(Current(), State::SourceChosen);
        // Qt delivers a window shortcut only to the active window, and the dialog that just closed
        // had taken the activation. Without this step the next key could get lost.
        QVERIFY(program_->Activate());
        driver().Press(QStringLiteral("&OK"));
        QTest::keyClick(&form(), Qt::Key_F5);
        QCOMPARE(Current(), State::ResultReady);
        QVERIFY(program_->Activate());
        QCOMPARE(driver().seen().last().text, QStringLiteral("Готово"));
        // F6 only has to reach the save dialog; cancelling there keeps the test from writing a
        // file.
        driver().Cancel();
        QTest::keyClick(&form(), Qt::Key_F6);
        QCOMPARE(driver().seen().last().caption, QStringLiteral("Записать файл"));
        // The very first box was the open dialog, because Reach(NoSource) shows none.
        QCOMPARE(driver().seen().first().caption, QStringLiteral("Открыть файл"));
        QVERIFY(driver().AllAnswered());
    }

    void mode_labels_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("result");
        // The texts are compared exactly, so the double spaces around this arrow count; the other
        // rows have single ones.
        QTest::newRow("0") << 0 << "KOI8-R  ->  Windows"
                           << "KOI8-R"
                           << "Windows";
        QTest::newRow("1") << 1 << "Windows -> KOI8-R"
                           << "Windows"
                           << "KOI8-R";
        QTest::newRow("2") << 2 << "Windows -> DOS"
                           << "Windows"
                           << "DOS";
        QTest::newRow("3") << 3 << "DOS -> Windows"
                           << "DOS"
                           << "Windows";
        QTest::newRow("4") << 4 << "Windows -> \"Птичий\""
                           << "Windows"
                           << "\"Птичий\"";
    }
    // A mode change sets the two labels and nothing else.
    void mode_labels() {
        QFETCH(int, mode);
        QFETCH(QString, item);
        QFETCH(QString, source);
        QFETCH(QString, result);
        Reach(State::ResultReady);
        // Starts from a different mode so that the click is a real change. Row 0 first goes to
        // mode 1, rows 1 to 4 first go to mode 0. Otherwise row 0 would click a button that is
        // already checked, and the labels would be right without any handler having run.
        form().RG1->SetItemIndex(mode == 0 ? 1 : 0);
        const QStringList memo2 = ShownLines(*form().Memo2);
        const QString label4 = form().Label4->text();
        // Taken after the first mode change and compared after the click: the old result must stay
        // on disk, since changing the mode does not recode.
        const Fingerprint work = FingerprintOf(program_->WorkFile());
        QAbstractButton* button = form().RG1->Item(mode);
        QCOMPARE(button->text(), item);
        button->click();
        QCOMPARE(form().RG1->ItemIndex(), mode);
        QCOMPARE(form().Label1->text(), source);
        QCOMPARE(form().Label2->text(), result);
        QCOMPARE(ShownLines(*form().Memo2), memo2);
        QCOMPARE(form().Label4->text(), label4);
        QVERIFY(FingerprintOf(program_->WorkFile()) == work);
        QCOMPARE(Current(), State::ResultReady);
    }

    void opening_a_source_data() {
        QTest::addColumn<int>("from");
        QTest::newRow("no source") << int(State::NoSource);
        QTest::newRow("source chosen") << int(State::SourceChosen);
        QTest::newRow("result ready, the same file again") << int(State::ResultReady);
    }
    // Opening a file drops whatever result there was, even when it is the same file again. The
    // source holds the KOI8-R word, and the preview reads it as Windows-1251: 0xE7 shows as "з",
    // each 0xCF as "П", 0xD4 as "Ф" and 0xD7 as "Ч". The closing CR LF adds the second, empty
    // line.
    void opening_a_source() {
        QFETCH(int, from);
        Reach(State(from));
        // Puts a file there in every row, so that the final check proves a deletion. In the first
        // two rows no recode has made one.
        WriteFileBytes(program_->WorkFile(), "left over");
        Open(Source());
        QCOMPARE(Current(), State::SourceChosen);
        QCOMPARE(form().Label3->text(), Q(Source()));
        // The KOI8-R bytes, shown as the Windows-1251 characters of their values.
        QCOMPARE(ShownLines(*form().Memo1), (QStringList{QStringLiteral("зПФПЧП"), ""}));
        QCOMPARE(ShownLines(*form().Memo2), QStringList{});
        QVERIFY(form().Label4->text().isEmpty());
        QVERIFY(!Exists(program_->WorkFile()));
    }

    void recoding_data() {
        QTest::addColumn<int>("from");
        QTest::newRow("source chosen") << int(State::SourceChosen);
        QTest::newRow("result ready: again") << int(State::ResultReady);
    }
    void recoding() {
        QFETCH(int, from);
        Reach(State(from));
        // Replaces the first result, so that the right bytes at the end can only come from the
        // second recode.
        if (State(from) == State::ResultReady) WriteFileBytes(program_->WorkFile(), "stale");
        const qsizetype before = Seen();
        Recode();
        QCOMPARE(Current(), State::ResultReady);
        // One box for one recode: the "Готово" message and nothing else.
        QCOMPARE(driver().seen().mid(before).size(), 1);
        QCOMPARE(driver().seen().last().text, QStringLiteral("Готово"));
        QCOMPARE(ReadFileBytes(program_->WorkFile()), kWinWord + "\r\n");
        QCOMPARE(form().Label4->text(), Q(program_->WorkFile()));
        // Only the first line is compared, because the CR LF at the end of the result leaves an
        // empty line after it.
        QCOMPARE(ShownLines(*form().Memo2).first(), QStringLiteral("Готово"));
        QVERIFY(form().N8->isEnabled());
    }

    // Events that leave the state as it is, from the Result ready state.
    void unchanged_by_data() {
        QTest::addColumn<QString>("event");
        QTest::newRow("open cancelled") << "cancel open";
        QTest::newRow("source removed, recode") << "recode removed";
        QTest::newRow("save-as cancelled") << "cancel save";
        QTest::newRow("about") << "about";
    }
    // Takes a copy of all that the window shows, lets one event happen and compares. The last
    // branch has no test of its own for "about", so a new row needs a branch too, or it would run
    // as the about box.
    void unchanged_by() {
        QFETCH(QString, event);
        Reach(State::ResultReady);
        const QStringList memo1 = ShownLines(*form().Memo1);
        const QStringList memo2 = ShownLines(*form().Memo2);
        const QString label3 = form().Label3->text();
        const QString label4 = form().Label4->text();
        const Fingerprint work = FingerprintOf(program_->WorkFile());
        const qsizetype before = Seen();
        if (event == "cancel open") {
            driver().Cancel();
            form().KOI8R1->trigger();
        } else if (event == "recode removed") {
            ::unlink(Source().c_str());
            // No answer is queued, because a recode whose source has gone is expected to raise no
            // box at all.
            form().N8->trigger();
        } else if (event == "cancel save") {
            driver().Cancel();
            form().Win1->trigger();
        } else {
            driver().Key(Qt::Key_Return);
            form().N3->trigger();
            QCOMPARE(driver().seen().last().caption, QStringLiteral("Краткая Информация"));
        }
        // A cancelled file dialog and the about box each count as one box, so 1 means that nothing
        // followed them.
        QCOMPARE(Seen() - before, event == "recode removed" ? 0 : 1);  // no message
        QCOMPARE(Current(), State::ResultReady);
        QCOMPARE(ShownLines(*form().Memo1), memo1);
        QCOMPARE(ShownLines(*form().Memo2), memo2);
        QCOMPARE(form().Label3->text(), label3);
        QCOMPARE(form().Label4->text(), label4);
        QVERIFY(FingerprintOf(program_->WorkFile()) == work);
        // The cancelled dialog must not lose the name either: it still holds the file that is
        // open.
        QCOMPARE(OpenDialogName(), Q(Source()));
    }
    // Stands among the slots but is not run as a test, because Qt Test only calls private slots
    // that return void and take no arguments.
    QString OpenDialogName() { return form().OD1.FileName; }

    // An I/O error in the recode pass: the error report; no save, no reload, no "Готово".
    void recode_error_is_reported() {
        Reach(State::SourceChosen);
        // Opening the source has deleted WorkFile, so there must be a file again before it can be
        // made immutable.
        WriteFileBytes(program_->WorkFile(), "");
        std::string why;
        // The holder has to live to the end of the test, as the file is meant to stay frozen while
        // the recode runs. Where that cannot be set up, the test is skipped.
        auto frozen = ImmutableFile::Make(program_->WorkFile(), why);
        if (!frozen) QSKIP(why.c_str());
        // The button of the error report is "OK" without the ampersand, while the program's
        // ordinary messages have "&OK".
        driver().Press(QStringLiteral("OK"));
        form().N8->trigger();
        QCOMPARE(driver().seen().last().text, QStringLiteral("File access denied."));
        QCOMPARE(driver().seen().last().icon, QMessageBox::Critical);
        QCOMPARE(Current(), State::SourceChosen);
        QVERIFY(form().Label4->text().isEmpty());
    }

    // ...and one half-way through, after an earlier result: WorkFile holds part of the new one,
    // so neither the earlier result shown nor a save of the part stands (which would copy it
    // and say it is done).  The window is back to a chosen source.
    void recode_failing_half_way_leaves_nothing_to_save() {
        Reach(State::ResultReady);
        std::string big;
        while (big.size() < 64 * 1024) big += kKoiWord + "\r\n";
        // Written before the limit is lowered, because the limit applies to the whole process and
        // would stop this write as well. Each line is 8 bytes, so the source has 8192 lines and
        // 65536 bytes, sixteen times the 4096 bytes allowed to WorkFile.
        WriteFileBytes(Source(), big);
        FileSizeLimit limit;
        if (!limit.Lower(4096)) QSKIP("RLIMIT_FSIZE cannot be lowered here");
        driver().Press(QStringLiteral("OK"));
        form().N8->trigger();
        // Lifted before the checks, so that nothing the test itself writes falls under it.
        limit.Restore();
        QCOMPARE(driver().seen().last().text, QStringLiteral("Disk full."));
        QCOMPARE(Current(), State::SourceChosen);
        QCOMPARE(ShownLines(*form().Memo2), QStringList{});
        QVERIFY(form().Label4->text().isEmpty());
        const qsizetype before = Seen();
        QTest::keyClick(&form(), Qt::Key_F6);  // does nothing
        QCOMPARE(Seen(), before);
    }

    // The result of the mode that was selected when the recode ran is what is saved.
    void save_after_a_mode_change_writes_the_earlier_result() {
        Reach(State::ResultReady);
        // Mode 1 is Windows -> KOI8-R. The save must ignore it and copy the bytes that the recode
        // in mode 0 left in WorkFile.
        form().RG1->Item(1)->click();
        const std::string dest = program_->File("saved.txt");
        // Three answers in the order of the boxes: the name, the dialog's own question about a new
        // file, and the closing "Готово".
        driver().ChooseFile(Q(dest)).Press(QStringLiteral("&Yes")).Press(QStringLiteral("&OK"));
        form().Win1->trigger();
        QCOMPARE(ReadFileBytes(dest), kWinWord + "\r\n");
    }

    void closing_removes_the_work_file() {
        Reach(State::ResultReady);
        // Makes sure there is a file to remove; without this the last check could pass for
        // nothing.
        QVERIFY(Exists(program_->WorkFile()));
        QVERIFY(form().close());
        QVERIFY(!Exists(program_->WorkFile()));
    }

    void restored_geometry() {
        form().showMaximized();
        QTRY_VERIFY(form().isMaximized());
        form().showNormal();
        // The window system may apply the new size later, so the comparison is retried. The
        // rectangle is that of the frame, not of the client area.
        QTRY_COMPARE(form().frameGeometry(), QRect(249, 111, 625, 489));
    }

    void resizing_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("wider") << QSize(1000, 485);
        QTest::newRow("taller") << QSize(621, 700);
        QTest::newRow("both") << QSize(900, 650);
    }
    // The left box keeps its width, the right one takes the rest; only the panes grow taller.
    void resizing() {
        // The checks on the panes use differences from the start size, not fixed numbers. From a
        // start height of 485, for example, the row with height 700 must make both panes 215
        // taller.
        QFETCH(QSize, size);
        form().showNormal();
        const QSize start = form().size();
        const int memo_height = form().Memo1->height();
        const int box2_width = form().GroupBox2->width();
        form().resize(size);
        QTRY_COMPARE(form().size(), size);
        QCOMPARE(form().GroupBox1->width(), 343);
        QCOMPARE(form().RG1->height(), 65);
        QCOMPARE(form().Panel2->height(), 21);
        for (QLabel* label : {form().Label3, form().Label4}) QCOMPARE(label->height(), 49);
        for (QLabel* label : {form().Label1, form().Label2}) QCOMPARE(label->height(), 16);
        QCOMPARE(form().Memo1->height(), form().Memo2->height());
        QCOMPARE(form().Memo1->height() - memo_height, size.height() - start.height());
        QCOMPARE(form().GroupBox2->width() - box2_width, size.width() - start.width());
    }

    // Tab must leave a text pane instead of typing into it, and the radio group is a single stop,
    // entered at its checked button. Three presses therefore come back to Item(0), the mode
    // checked at the start.
    void tab_order() {
        form().RG1->Item(0)->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form().Memo1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form().Memo2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form().RG1->Item(0));
    }

    void about_box_changes_nothing_data() {
        QTest::addColumn<int>("state");
        QTest::newRow("no source") << int(State::NoSource);
        QTest::newRow("source chosen") << int(State::SourceChosen);
        QTest::newRow("result ready") << int(State::ResultReady);
    }
    // Closes the box with Escape, where unchanged_by uses Enter, and does so from each of the
    // three states.
    void about_box_changes_nothing() {
        QFETCH(int, state);
        Reach(State(state));
        const QStringList memo1 = ShownLines(*form().Memo1);
        const QStringList memo2 = ShownLines(*form().Memo2);
        driver().Key(Qt::Key_Escape);  // the system menu's close, as the keyboard gives it
        form().N3->trigger();
        QCOMPARE(driver().seen().last().caption, QStringLiteral("Краткая Информация"));
        QCOMPARE(Current(), State(state));
        QCOMPARE(ShownLines(*form().Memo1), memo1);
        QCOMPARE(ShownLines(*form().Memo2), memo2);
    }

    // Twice in a row, the same box; Enter closes it at once.
    void about_box() {
        for (int round = 0; round < 2; ++round) {
            QString product;
            QRect version;
            QSize client;
            bool ok_focused = false;
            // Runs while the box is open, inside trigger() below, so the locals captured by
            // reference are still alive. It only copies values out: a failing QCOMPARE in here
            // would return from the lambda and not from the test.
            driver().Then([&](QWidget* w) {
                auto* box = qobject_cast<TAboutBox*>(w);
                // Any other window is closed, so that trigger() can return; the empty product name
                // then fails the test.
                if (box == nullptr) {
                    w->close();
                    return;
                }
                product = box->ProductName->text();
                version = box->Version->geometry();
                client = box->size();
                // Both are needed for the keyboard: Enter goes to the default button, and the
                // focus must not start elsewhere.
                ok_focused = box->OKButton->hasFocus() && box->OKButton->isDefault();
                QTest::keyClick(box, Qt::Key_Return);
            });
            form().N3->trigger();
            QCOMPARE(driver().seen().last().caption, QStringLiteral("Краткая Информация"));
            QCOMPARE(product, QStringLiteral("Программа - кодировщик"));
            QCOMPARE(version.topLeft(), QPoint(88, 40));  // sized to its text, whole
            QVERIFY(version.width() >=
                    AboutBox->Version->fontMetrics().horizontalAdvance(AboutBox->Version->text()));
            QCOMPARE(client, QSize(323, 281));
            QVERIFY(ok_focused);
            // The box is hidden, not destroyed, so the second round and the checks after the loop
            // can still use AboutBox.
            QVERIFY(!AboutBox->isVisible());
        }
        QCOMPARE(AboutBox->Version->text(), QStringLiteral("Версия  1.04   от  17.01.2000"));
        QCOMPARE(AboutBox->ProgramIcon->pixmap().size(), QSize(47, 58));
    }
};

// The class has Q_OBJECT in a .cpp file, so its moc output is included here, after the full
// definition; a moc run for a header would not cover it.
PEREKOD_GUI_TEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
