// The desktop program against a hostile second user of the machine: links and files planted
// at the work file's name (by a real second user, nobody, through setpriv), work directories
// that others may write, and the instance lock.  Each row names the attack and the outcome
// and checks that the victim file (the user's private 0600 file with an ACL) keeps its bytes,
// mode, owner, inode, ACL and extended attributes.  Rows that need root (a second uid) skip with
// the reason elsewhere.  A session's end with a box or dialog up is driven on the real program by
// e2e_xvfb.sh.
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QProcess>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "files/work_file.h"
#include "tests/support/file_snapshot.h"
#include "tests/support/gui/gui_fixture.h"
#include "tests/support/gui/modal_driver.h"
#include "ui/instance_lock.h"
#include "ui/work_dir.h"

using namespace perekod;
using namespace perekod::testing;

namespace {

// Whether some process holds a flock on `path`, as /proc/locks lists it (without taking it).
bool FlockHeldOn(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    const std::string id = " " +
                           QString::asprintf("%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                                             static_cast<unsigned long long>(st.st_ino))
                               .toStdString() +
                           " ";
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);)
        if (line.find(" FLOCK ") != std::string::npos && line.find(id) != std::string::npos)
            return true;
    return false;
}

constexpr uid_t kOtherUser = 65534;  // nobody
constexpr gid_t kOtherGroup = 65534;

// Why the machine cannot make a second user here, or "".
std::string NoSecondUser() {
    if (::geteuid() != 0) return "a second user needs root (setpriv --reuid)";
    if (Shell("command -v setpriv >/dev/null 2>&1") != 0) return "setpriv is not installed";
    return "";
}

// Runs a shell command as the second user; true when it succeeded.
bool AsOtherUser(const std::string& command) {
    return Shell("setpriv --reuid=" + std::to_string(kOtherUser) +
                 " --regid=" + std::to_string(kOtherGroup) + " --clear-groups -- sh -c '" +
                 command + "' 2>/dev/null") == 0;
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

}  // namespace

class AttackTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Program> program_;
    std::unique_ptr<ModalDriver> driver_;
    std::string victim_;
    std::string source_;

    TForm1& form() { return program_->form(); }
    ModalDriver& driver() { return *driver_; }

    // The user's private file, 0600 in a 0700 directory, shared with one more user by an
    // ACL entry; and a source to recode.
    void MakeVictim() {
        const std::string home = program_->File("home/");
        QCOMPARE(::mkdir(home.c_str(), 0700), 0);
        victim_ = home + "secret.txt";
        WriteFileBytes(victim_, "the user's secret\n");
        QCOMPARE(::chmod(victim_.c_str(), 0600), 0);
        SetAcl(victim_, "u::rw-,u:65534:r--,g::---,m::r--,o::---");  // where ACLs exist
        source_ = program_->File("source.txt");
        WriteFileBytes(source_, "abc\r\n");  // the same in every mode
        ::chmod(program_->dir().path().c_str(), 0755);
    }
    // F4 on the source, F5, and Enter on "Готово".
    void OpenAndRecode() {
        driver().ChooseFile(Q(source_)).Press(QStringLiteral("&OK"));
        form().KOI8R1->trigger();
        form().N8->trigger();
    }
    // Puts `what` at the work file's name, as the second user: "link" to the victim, "file"
    // of their own, "fifo".
    bool Plant(const QString& what) {
        const std::string work = program_->WorkFile();
        ::chmod(program_->WorkDir().c_str(), 01777);  // a directory others may write
        ::unlink(work.c_str());
        if (what == "link") return AsOtherUser("ln -s " + victim_ + " '" + work + "'");
        if (what == "file") return AsOtherUser("echo theirs > '" + work + "'");
        return AsOtherUser("mkfifo '" + work + "'");
    }

  private slots:
    void init() {
        program_ = std::make_unique<Program>();
        driver_ = std::make_unique<ModalDriver>();
        MakeVictim();
    }
    void cleanup() {
        QVERIFY2(driver_->unexpected() == 0, qPrintable(driver_->Report()));
        driver_.reset();
        program_.reset();
    }

    // Planted before the recode: F5 removes whatever has the name and makes the work file
    // afresh, the user's own, 0600; nothing is written through a link.
    void planted_before_the_recode_data() {
        QTest::addColumn<QString>("what");
        QTest::newRow("another user's link at the work file's name, to the user's file") << "link";
        QTest::newRow("another user's own file at the work file's name") << "file";
        QTest::newRow("another user's FIFO at the work file's name (F5 would hang)") << "fifo";
    }
    void planted_before_the_recode() {
        QFETCH(QString, what);
        if (const std::string why = NoSecondUser(); !why.empty()) QSKIP(why.c_str());
        const Snapshot before = Take(victim_);
        QVERIFY(Plant(what));
        OpenAndRecode();
        QCOMPARE(driver().MessageTexts(), QStringList{kReady});
        QVERIFY(Take(victim_) == before);
        const std::string work = program_->WorkFile();
        struct stat st {};
        QCOMPARE(::lstat(work.c_str(), &st), 0);
        QVERIFY(S_ISREG(st.st_mode));
        QCOMPARE(st.st_mode & 07777, 0600u);  // others cannot read the result
        QCOMPARE(st.st_uid, ::geteuid());
        QCOMPARE(ReadFileBytes(work), std::string("abc\r\n"));
    }

    // Swapped in after the recode: the save copies nothing of it and says the copy failed,
    // as when the work file was removed; the preview shows nothing of it.
    void swapped_after_the_recode_data() {
        QTest::addColumn<QString>("what");
        QTest::newRow("another user's link to the user's private file, then F6") << "link";
        QTest::newRow("another user's own file, then F6") << "file";
    }
    void swapped_after_the_recode() {
        QFETCH(QString, what);
        if (const std::string why = NoSecondUser(); !why.empty()) QSKIP(why.c_str());
        const Snapshot before = Take(victim_);
        OpenAndRecode();
        QVERIFY(form().Win1->isEnabled());
        QVERIFY(Plant(what));
        const std::string dest = program_->File("saved.txt");
        driver().ChooseFile(Q(dest)).Press(QStringLiteral("&Yes")).Press(QStringLiteral("&OK"));
        form().Win1->trigger();
        QCOMPARE(driver().MessageTexts().last(), CopyFailed(program_->WorkFile(), dest));
        QVERIFY(!Exists(dest));
        // The result pane, loaded again, reads it as missing too.
        driver().Press(QStringLiteral("&OK"));
        form().ShowResultFile();
        QCOMPARE(driver().MessageTexts().last(), EmptyMessage(program_->WorkFile()));
        QVERIFY(ShownLines(*form().Memo2).isEmpty());
        QVERIFY(Take(victim_) == before);
    }

    // F6 to a name that another user's link holds, in a directory all may write: refused
    // ("File access denied."), whatever fs.protected_symlinks says (off on some machines);
    // nothing reaches the file it points to, nor is one made where a dangling one points.
    // The user's own dangling link is refused as well ("File not found."): saving through it
    // would make a file the dialog never named.
    void save_through_a_link_data() {
        QTest::addColumn<mode_t>("dir_mode");
        QTest::addColumn<bool>("theirs");
        QTest::addColumn<bool>("dangling");
        QTest::addColumn<QString>("error");
        const QString denied = QStringLiteral("File access denied.");
        QTest::newRow("another user's link in a sticky directory all may write")
            << mode_t{01777} << true << false << denied;
        QTest::newRow("another user's link in a directory all may write, not sticky")
            << mode_t{0777} << true << false << denied;
        QTest::newRow("another user's dangling link, to a name in the user's directory")
            << mode_t{0777} << true << true << denied;
        QTest::newRow("the user's own dangling link")
            << mode_t{0700} << false << true << QStringLiteral("File not found.");
    }
    void save_through_a_link() {
        QFETCH(mode_t, dir_mode);
        QFETCH(bool, theirs);
        QFETCH(bool, dangling);
        QFETCH(QString, error);
        if (theirs) {
            if (const std::string why = NoSecondUser(); !why.empty()) QSKIP(why.c_str());
        }
        const std::string shared = program_->File("shared/");
        QCOMPARE(::mkdir(shared.c_str(), 0700), 0);
        QCOMPARE(::chmod(shared.c_str(), dir_mode), 0);
        const std::string to = dangling ? program_->File("home/new.txt") : victim_;
        const std::string dest = shared + "report.txt";
        if (theirs) {
            QVERIFY(AsOtherUser("ln -s " + to + " " + dest));
        } else {
            QCOMPARE(::symlink(to.c_str(), dest.c_str()), 0);
        }
        const Snapshot before = Take(victim_);
        OpenAndRecode();
        // The dialog asks to replace the file the link leads to, or to create one; the
        // program asks once more before it replaces one.
        driver().ChooseFile(Q(dest)).Press(QStringLiteral("&Yes"));
        if (!dangling) driver().Press(QStringLiteral("&OK"));
        driver().Press(QStringLiteral("OK"));
        form().Win1->trigger();
        QCOMPARE(driver().MessageTexts().last(), error);
        QVERIFY(Take(victim_) == before);
        QVERIFY(!Exists(program_->File("home/new.txt")));
    }

    // A work file left behind by a crash, chosen as the source: shown and kept; F5 refuses
    // it as a source that is the work file.
    void left_over_work_file_as_the_source() {
        const std::string work = program_->WorkFile();
        WriteFileBytes(work, "left over");
        const Fingerprint before = FingerprintOf(work);
        driver().ChooseFile(Q(work));
        form().KOI8R1->trigger();
        QCOMPARE(ShownLines(*form().Memo1), QStringList{QStringLiteral("left over")});
        QVERIFY(FingerprintOf(work) == before);
        driver().Press(QStringLiteral("OK"));
        form().N8->trigger();
        QCOMPARE(driver().MessageTexts(), QStringList{QStringLiteral("File access denied.")});
        QVERIFY(FingerprintOf(work) == before);
        QVERIFY(!form().Win1->isEnabled());
    }

    // The directory beside the executable is the work directory only when nobody else may
    // write to it; else the user's data directory, made 0700.
    void work_dir_others_may_write_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("beside");
        QTest::newRow("the user's own 0755 directory") << "0755" << true;
        QTest::newRow("group-writable (0775)") << "0775" << false;
        QTest::newRow("world-writable (0777)") << "0777" << false;
        QTest::newRow("sticky and world-writable (1777)") << "1777" << false;
        QTest::newRow("an ACL lets one more user write") << "acl" << false;
        QTest::newRow("owned by another user") << "other" << false;
    }
    void work_dir_others_may_write() {
        QFETCH(QString, kind);
        QFETCH(bool, beside);
        ScratchDir home;
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(home / "data"));
        ScratchDir bin;
        const std::string dir = bin.path();
        if (kind == "acl") {
            ::chmod(dir.c_str(), 0755);
            if (!SetAcl(dir, "u::rwx,u:65534:rwx,g::r-x,m::rwx,o::r-x"))
                QSKIP("the file system here has no ACLs");
        } else if (kind == "other") {
            if (::geteuid() != 0) QSKIP("giving a directory to another user needs root");
            QCOMPARE(::chown(dir.c_str(), kOtherUser, kOtherGroup), 0);
            ::chmod(dir.c_str(), 0755);
        } else {
            ::chmod(dir.c_str(), static_cast<mode_t>(std::stoi(kind.toStdString(), nullptr, 8)));
        }
        const std::string chosen = ChooseWorkDir(dir + "perekod");
        qunsetenv("XDG_DATA_HOME");
        if (beside) {
            QCOMPARE(Q(chosen), Q(dir));
        } else {
            QCOMPARE(Q(chosen), Q(home / "data/perekod/"));
            QCOMPARE(ModeOf(chosen) & 07777, 0700u);
        }
    }

    // Another user used to stop every start by holding a flock on the work directory.  The
    // lock is now a 0600 file in the user's own 0700 directory: that user can neither open
    // it nor stop the program with anything they can reach.
    void another_user_cannot_hold_the_lock() {
        if (const std::string why = NoSecondUser(); !why.empty()) QSKIP(why.c_str());
        ScratchDir runtime;
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.path()));
        ScratchDir install;
        ::chmod(install.path().c_str(), 0755);
        const std::string exe = install / "perekod";
        std::filesystem::copy_file(PEREKOD_EXE, exe);
        // The old attack: the second user's flock on the work directory, held for 30 s.
        QProcess holder;
        holder.start(QStringLiteral("setpriv"),
                     {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                      QStringLiteral("--clear-groups"), QStringLiteral("--"),
                      QStringLiteral("flock"), QStringLiteral("-n"), Q(install.path()),
                      QStringLiteral("sleep"), QStringLiteral("30")});
        QVERIFY(holder.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(FlockHeldOn(install.path()), 20000);
        QCOMPARE(holder.state(), QProcess::Running);
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
        program.setProcessEnvironment(env);
        program.start(Q(exe), {});
        QVERIFY(program.waitForStarted(10000));
        // It runs (a second start would have ended at once), holding its own lock file.
        const std::string lock = LockFilePath(install.path());
        QTRY_VERIFY_WITH_TIMEOUT(Exists(lock), 20000);
        QVERIFY(!program.waitForFinished(1000));
        QCOMPARE(ModeOf(lock) & 07777, 0600u);
        QCOMPARE(ModeOf(runtime.path()) & 07777, 0700u);
        QVERIFY2(!AsOtherUser("exec 9<" + lock), "the second user could open the lock file");
        QVERIFY(!AsOtherUser("exec 9>>" + lock));
        program.terminate();
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitCode(), 0);
        holder.kill();
        holder.waitForFinished(10000);
        qunsetenv("XDG_RUNTIME_DIR");
    }
};

PEREKOD_GUI_TEST_MAIN(AttackTest)
#include "attack_test.moc"
