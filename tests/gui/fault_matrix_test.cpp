// Real file-system failures at each file step of the preview loaders and of the save copy,
// seen as the user sees them: the box (icon, caption, text), the source, WorkFile and the
// target afterwards, and a later save that still works.
//
// Steps that this machine cannot make fail for real, and why:
// - the line-by-line read (files of 20000 bytes or more): regular files on the local file
//   systems here read without error; a read error needs a failing device (dm-error, FUSE),
//   which the tests do not have.  The kernel's files whose read fails are sysfs attributes,
//   which all show a size of 4096 bytes: they reach the whole-file load (rows below), not
//   this one.  /proc/self/mem shows 0 bytes and stops at the probe.
// - the opens of those two loaders: the probe has just opened and closed the same file, so
//   a limit on descriptors or a missing file stops the probe first.
// - reading WorkFile during the copy: a regular file in the scratch directory, as above.
// - closing the target: close() on a local file system does not fail (NFS and FUSE report
//   deferred write errors there).
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QFileDialog>
#include <QLineEdit>
#include <filesystem>
#include <set>
#include <vector>

#include "files/save_result.h"
#include "tests/support/gui/window_test.h"
#include "tests/support/limits.h"
#include "widgets/error_report.h"

using namespace perekod;
using namespace perekod::testing;

namespace {

const QString kCaption = QStringLiteral("ПереКодировка(файлов)");

bool IsEmptyDirectory(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error) && std::filesystem::is_empty(path, error);
}

}  // namespace

class FaultMatrixTest : public WindowTest {
    Q_OBJECT

    // The program goes on: a save to a good new name copies WorkFile and says so.
    void GoodSaveWorks() {
        const std::string good = program_->File("good.txt");
        ::unlink(good.c_str());
        const qsizetype before = driver().seen().size();
        driver().ChooseFile(Q(good)).Press(QStringLiteral("&Yes")).Press(QStringLiteral("&OK"));
        form().Win1->trigger();
        QCOMPARE(driver().seen().size(), before + 3);
        QCOMPARE(driver().seen().last().text, QStringLiteral("Готово"));
        QCOMPARE(ReadFileBytes(good), ReadFileBytes(program_->WorkFile()));
    }

    void CheckBox(const SeenBox& box, const QString& text, bool error_report) {
        QCOMPARE(box.kind, QStringLiteral("QMessageBox"));
        QCOMPARE(box.text, text);
        if (error_report) {
            QCOMPARE(box.icon, QMessageBox::Critical);
            QCOMPARE(box.caption, kCaption);
            QVERIFY(box.text.endsWith(QLatin1Char('.')));
        } else {
            QVERIFY(box.icon != QMessageBox::Critical);
        }
    }

  private slots:
    // The preview of the source.  A failed size probe reads as an empty file; a failed
    // whole-file load is the error report.  Either way the recode command stays, the save
    // command does not come, and a good file opened next is shown.
    void preview_fails_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("path");      // a kernel file, or empty: a scratch file
        QTest::addColumn<QString>("expected");  // the error report's text; empty: " пуст !?"
        QTest::newRow("probe: removed after the dialog confirmed it (ENOENT)") << "removed"
                                                                               << ""
                                                                               << "";
        QTest::newRow("probe: write-only sysfs attribute (EACCES)") << "kernel"
                                                                    << "/sys/bus/pci/rescan"
                                                                    << "";
        QTest::newRow("probe: no descriptor left (EMFILE)") << "emfile"
                                                            << ""
                                                            << "";
        QTest::newRow("probe: /proc/self/mem, 0 bytes by its size") << "procmem"
                                                                    << "/proc/self/mem"
                                                                    << "";
        QTest::newRow("whole-file load: sysfs attribute whose read fails (EIO)")
            << "kernel"
            << "/sys/devices/virtual/mem/null/power/autosuspend_delay_ms"
            << "I/O error 1005.";
        QTest::newRow("whole-file load: sysfs attribute whose read fails (EINVAL)")
            << "kernel"
            << "/sys/devices/virtual/net/lo/speed"
            << "I/O error 1022.";
    }
    void preview_fails() {
        QFETCH(QString, kind);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        std::string name = program_->File("text.txt");
        WriteFileBytes(name, "some text\r\n");
        DescriptorLimit limit;
        bool lowered = true;
        if (!path.isEmpty()) {
            name = path.toStdString();
            if (!Exists(name)) QSKIP(qPrintable(path + QStringLiteral(" is not here")));
        }
        const std::set<int> before_dialog = OpenDescriptors();
        driver().Then([&, name](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (dialog == nullptr) return;
            if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                edit->setText(Q(name));
            else
                dialog->selectFile(Q(name));
            QMetaObject::invokeMethod(dialog, "accept");
            if (kind == "removed") ::unlink(name.c_str());
            if (kind == "emfile") lowered = limit.LowerBelowNew(before_dialog);
        });
        driver().Then([&](QWidget* w) {
            limit.Restore();
            PressButton(w, expected.isEmpty() ? QStringLiteral("&OK") : QStringLiteral("OK"));
        });
        form().KOI8R1->trigger();
        limit.Restore();
        QVERIFY(lowered);
        QCOMPARE(driver().seen().size(), 2);
        if (expected.isEmpty()) {
            CheckBox(driver().seen()[1], EmptyMessage(name), false);
        } else {
            CheckBox(driver().seen()[1], expected, true);
        }
        QCOMPARE(form().Label3->text(), Q(name));
        QCOMPARE(ShownLines(*form().Memo1), QStringList{});
        QVERIFY(form().N8->isEnabled());
        QVERIFY(!form().Win1->isEnabled());
        QVERIFY(!Exists(program_->WorkFile()));

        if (kind == "procmem") {
            // The recode command reads it: its first read fails with EIO.
            driver().Press(QStringLiteral("OK"));
            form().N8->trigger();
            QCOMPARE(driver().seen().size(), 3);
            CheckBox(driver().seen()[2], QStringLiteral("I/O error 1005."), true);
            QVERIFY(!form().Win1->isEnabled());
        }

        // The program goes on.
        const std::string good = program_->File("good.txt");
        WriteFileBytes(good, "good\r\n");
        driver().ChooseFile(Q(good));
        form().KOI8R1->trigger();
        QCOMPARE(ShownLines(*form().Memo1).first(), QStringLiteral("good"));
    }

    // The save copy's failures.  `dialog`: through the save command.  Otherwise the copy is
    // run as the save command runs it (its exceptions go to the error report), for names
    // that Qt's dialog never returns: it enters a directory, and after its create question
    // it stays open on a 300-byte name.
    void save_fails_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("dialog");
        QTest::addColumn<bool>("existing");     // the target exists before: asked twice
        QTest::addColumn<QString>("expected");  // the error report's text; empty: copy failed
        QTest::addColumn<QString>("target");    // absent, unchanged, prefix, directory
        QTest::newRow("open WorkFile: removed (ENOENT)") << "removed" << true << false << ""
                                                         << "absent";
        QTest::newRow("create target: a directory (EISDIR)")
            << "directory" << false << false << "File access denied."
            << "directory";
        QTest::newRow("create target: in an immutable directory (EPERM)")
            << "immutable dir" << true << false << "File access denied."
            << "absent";
        QTest::newRow("create target: immutable existing file (EPERM)")
            << "immutable file" << true << true << "File access denied."
            << "unchanged";
        QTest::newRow("create target: read-only tmpfs (EROFS)")
            << "rofs" << true << false << "File access denied."
            << "absent";
        QTest::newRow("create target: through a regular file (ENOTDIR)")
            << "notdir" << true << false << "Invalid filename."
            << "absent";
        QTest::newRow("create target: 300-byte name (ENAMETOOLONG)")
            << "long name" << false << false << "Invalid filename."
            << "absent";
        QTest::newRow("create target: no descriptor left (EMFILE)")
            << "emfile" << true << true << "Too many open files."
            << "unchanged";
        QTest::newRow("write target: small tmpfs runs full (ENOSPC)")
            << "enospc" << true << false << ""
            << "prefix";
        QTest::newRow("write target: RLIMIT_FSIZE (EFBIG)") << "efbig" << true << false << ""
                                                            << "prefix";
    }
    void save_fails() {
        QFETCH(QString, kind);
        QFETCH(bool, dialog);
        QFETCH(bool, existing);
        QFETCH(QString, expected);
        QFETCH(QString, target);

        const std::string work_bytes = Pattern(256 * 1024);
        ResultReady(work_bytes);
        const std::string work = program_->WorkFile();
        const Fingerprint source_before = FingerprintOf(Source());
        const Fingerprint work_before = FingerprintOf(work);

        std::string dest = program_->File("out.txt");
        std::string why;
        std::optional<ImmutableFile> frozen;
        std::optional<SmallTmpfs> fs;
        DescriptorLimit descriptors;
        FileSizeLimit file_size;
        constexpr rlim_t kSizeLimit = 10000;
        if (kind == "removed") {
            ::unlink(work.c_str());
        } else if (kind == "directory") {
            QCOMPARE(::mkdir(dest.c_str(), 0755), 0);
        } else if (kind == "immutable dir") {
            const std::string dir = program_->File("frozen");
            QCOMPARE(::mkdir(dir.c_str(), 0755), 0);
            auto made = ImmutableFile::Make(dir, why);
            if (!made) QSKIP(why.c_str());
            frozen.emplace(std::move(*made));
            dest = dir + "/out.txt";
        } else if (kind == "immutable file") {
            WriteFileBytes(dest, "old");
            auto made = ImmutableFile::Make(dest, why);
            if (!made) QSKIP(why.c_str());
            frozen.emplace(std::move(*made));
        } else if (kind == "rofs" || kind == "enospc") {
            auto mounted = SmallTmpfs::Mount(64 * 1024, why);
            if (!mounted) QSKIP(why.c_str());
            fs.emplace(std::move(*mounted));
            if (kind == "rofs" && !fs->MakeReadOnly())
                QSKIP("remounting a tmpfs read-only is not permitted here");
            dest = fs->path() + "out.txt";
        } else if (kind == "notdir") {
            WriteFileBytes(program_->File("plain"), "plain");
            dest = program_->File("plain") + "/out.txt";
        } else if (kind == "emfile") {
            WriteFileBytes(dest, "old");
        } else if (kind == "long name") {
            dest = program_->File(Repeat('n', 300));
        }
        const bool dest_existed = Exists(dest) || target == "directory";
        const Fingerprint dest_before =
            dest_existed && target != "directory" ? FingerprintOf(dest) : Fingerprint{};

        const qsizetype before = driver().seen().size();
        bool lowered = true;
        if (dialog) {
            driver().ChooseFile(Q(dest));
            // The dialog's own question (create? replace?), the program's second question
            // for an existing file, then the copy.  The limits are lowered at the last box
            // before the copy: Qt's dialog frees descriptors when it goes.
            const auto lower_then = [&](const QString& button) {
                return [&, button](QWidget* w) {
                    if (kind == "emfile") lowered = descriptors.Lower(1);
                    if (kind == "efbig") lowered = file_size.Lower(kSizeLimit);
                    PressButton(w, button);
                };
            };
            if (existing) {
                driver().Press(QStringLiteral("&Yes"));
                driver().Then(lower_then(QStringLiteral("&OK")));  // the program's second question
            } else {
                driver().Then(lower_then(QStringLiteral("&Yes")));
            }
            driver().Then([&](QWidget* w) {
                descriptors.Restore();
                file_size.Restore();
                PressButton(w, expected.isEmpty() ? QStringLiteral("&OK") : QStringLiteral("OK"));
            });
            form().Win1->trigger();
        } else {
            driver().Press(QStringLiteral("OK"));
            bool copied = false;
            RunReportingErrors([&] { copied = CopyFileRaw(work, dest); });
            QVERIFY(!copied);
        }
        descriptors.Restore();
        file_size.Restore();
        QVERIFY(lowered);

        const QList<SeenBox> seen = driver().seen().mid(before);
        QVERIFY2(!seen.isEmpty(), qPrintable(driver().Report()));
        if (expected.isEmpty()) {
            CheckBox(seen.last(), CopyFailed(work, dest), false);
        } else {
            CheckBox(seen.last(), expected, true);
        }
        for (const SeenBox& box : seen) QVERIFY(box.text != QStringLiteral("Готово"));

        QVERIFY(FingerprintOf(Source()) == source_before);
        if (kind == "removed") {
            QVERIFY(!Exists(work));
        } else {
            QVERIFY(FingerprintOf(work) == work_before);
        }
        if (target == "absent") {
            QVERIFY(!Exists(dest));
        } else if (target == "unchanged") {
            QVERIFY(FingerprintOf(dest) == dest_before);
        } else if (target == "directory") {
            QVERIFY(IsEmptyDirectory(dest));
        } else if (target == "prefix") {
            // What the disk took stays; the user was told the copy failed.
            const std::string got = ReadFileBytes(dest);
            QVERIFY(got.size() < work_bytes.size());
            QVERIFY(!got.empty());
            QCOMPARE(got, work_bytes.substr(0, got.size()));
            if (kind == "efbig") QCOMPARE(got.size(), static_cast<std::size_t>(kSizeLimit));
        }

        if (kind == "removed") {
            driver().Press(QStringLiteral("&OK"));  // the recode's "Готово"
            form().N8->trigger();
        }
        GoodSaveWorks();
    }
};

PEREKOD_GUI_TEST_MAIN(FaultMatrixTest)
#include "fault_matrix_test.moc"
