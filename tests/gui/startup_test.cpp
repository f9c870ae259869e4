// Start-up and shutdown of the real program: one instance per WorkDir, a fresh start after
// a crash, WorkFile left alone at start and removed at the end; where WorkDir lies.
#include <signal.h>
#include <sys/stat.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTextStream>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <set>

#include "tests/support/gui/gui_fixture.h"
#include "ui/instance_lock.h"
#include "ui/work_dir.h"

using namespace perekod;
using namespace perekod::testing;

namespace {

// A copy of the program in a directory of its own, so that its WorkDir is that directory.
class Installed {
  public:
    Installed() { std::filesystem::copy_file(PEREKOD_EXE, exe()); }
    std::string exe() const { return dir_ / "perekod"; }
    std::string work_file() const { return dir_ / "~~~!!~~~.txt"; }
    const std::string& dir() const { return dir_.path(); }

    std::unique_ptr<QProcess> Start() const {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
        process->setProcessEnvironment(env);
        process->setProgram(Q(exe()));
        process->start();
        process->waitForStarted(10000);
        return process;
    }

    std::set<std::string> Listing() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
            names.insert(entry.path().filename().string());
        return names;
    }

  private:
    ScratchDir dir_;
};

// The process holding the instance lock of the work directory: a flock on its lock file,
// from /proc/locks (looking does not take it).
qint64 LockHolder(const std::string& dir) {
    struct stat st {};
    if (::stat(LockFilePath(dir).c_str(), &st) != 0) return 0;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly)) return 0;
    const QString inode = QStringLiteral(":%1").arg(st.st_ino);
    for (const QString& line : QString::fromLatin1(locks.readAll()).split(QLatin1Char('\n'))) {
        const QStringList f = line.simplified().split(QLatin1Char(' '));
        // "1: FLOCK ADVISORY WRITE <pid> <maj:min:inode> 0 EOF"
        if (f.size() >= 6 && f[1] == QLatin1String("FLOCK") && f[5].endsWith(inode))
            return f[4].toLongLong();
    }
    return 0;
}

}  // namespace

class StartupTest : public QObject {
    Q_OBJECT

    // The lock files of the started programs go to a runtime directory of the test's own.
    ScratchDir runtime_;

  private slots:
    void initTestCase() { qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime_.path())); }
    void cleanup() { QApplication::closeAllWindows(); }

    void second_instance_ends_at_once() {
        Installed program;
        auto first = program.Start();
        QTRY_COMPARE_WITH_TIMEOUT(LockHolder(program.dir()), first->processId(), 20000);
        WriteFileBytes(program.work_file(), "the first one's result");
        const auto before = program.Listing();
        const Fingerprint work = FingerprintOf(program.work_file());

        QElapsedTimer clock;
        clock.start();
        auto second = program.Start();
        QVERIFY(second->waitForFinished(20000));
        qInfo("the second instance ended after %lld ms", static_cast<long long>(clock.elapsed()));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(second->readAllStandardOutput(), QByteArray());  // no message of any kind
        QCOMPARE(program.Listing(), before);
        QVERIFY(FingerprintOf(program.work_file()) == work);
        QCOMPARE(first->state(), QProcess::Running);
        QCOMPARE(LockHolder(program.dir()), first->processId());
        first->kill();
        first->waitForFinished(10000);
    }

    void a_killed_instance_leaves_no_lock() {
        Installed program;
        auto first = program.Start();
        QTRY_COMPARE_WITH_TIMEOUT(LockHolder(program.dir()), first->processId(), 20000);
        ::kill(static_cast<pid_t>(first->processId()), SIGKILL);
        QVERIFY(first->waitForFinished(10000));
        auto next = program.Start();
        QTRY_COMPARE_WITH_TIMEOUT(LockHolder(program.dir()), next->processId(), 20000);
        QCOMPARE(next->state(), QProcess::Running);
        next->kill();
        next->waitForFinished(10000);
    }

    // Start-up leaves an old WorkFile alone; ending the session (SIGTERM) closes the window
    // as its close command does, which removes it.
    void work_file_survives_start_up_and_goes_at_the_end() {
        Installed program;
        WriteFileBytes(program.work_file(), "left over");
        auto instance = program.Start();
        QTRY_COMPARE_WITH_TIMEOUT(LockHolder(program.dir()), instance->processId(), 20000);
        QVERIFY(Exists(program.work_file()));
        instance->terminate();
        QVERIFY(instance->waitForFinished(20000));
        QVERIFY2(instance->exitStatus() == QProcess::NormalExit,
                 instance->readAllStandardError().constData());
        QCOMPARE(instance->exitCode(), 0);
        QVERIFY(!Exists(program.work_file()));
    }

    // A write past the file-size limit fails (EFBIG, "Disk full") instead of killing the
    // program: it ignores SIGXFSZ, as /proc tells of the running process.
    void file_size_limit_is_no_signal() {
        Installed program;
        auto instance = program.Start();
        QTRY_COMPARE_WITH_TIMEOUT(LockHolder(program.dir()), instance->processId(), 20000);
        QFile status(QStringLiteral("/proc/%1/status").arg(instance->processId()));
        QVERIFY(status.open(QIODevice::ReadOnly));
        std::uint64_t ignored = 0;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("SigIgn:"))
                ignored = line.mid(7).trimmed().toULongLong(nullptr, 16);
        QVERIFY((ignored >> (SIGXFSZ - 1) & 1u) != 0);
        instance->terminate();
        QVERIFY(instance->waitForFinished(20000));
    }

    void directory_part_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("dir");
        QTest::newRow("nested") << "/usr/local/bin/perekod"
                                << "/usr/local/bin/";
        QTest::newRow("root") << "/perekod"
                              << "/";
        QTest::newRow("bare name") << "perekod"
                                   << "";
    }
    void directory_part() {
        QFETCH(QString, path);
        QFETCH(QString, dir);
        QCOMPARE(Q(DirectoryPart(path.toStdString())), dir);
    }

    // An installed copy keeps its files out of the system's directories, even run by root, who
    // could write there.
    void work_dir_of_an_installed_copy_data() {
        QTest::addColumn<QString>("exe");
        QTest::addColumn<bool>("system");
        QTest::newRow("/usr/bin") << "/usr/bin/perekod" << true;
        QTest::newRow("/usr/local/bin") << "/usr/local/bin/perekod" << true;
        QTest::newRow("/bin") << "/bin/perekod" << true;
        QTest::newRow("/opt") << "/opt/perekod/perekod" << false;
        QTest::newRow("a name like /usr") << "/usrlocal/perekod" << false;
    }
    void work_dir_of_an_installed_copy() {
        QFETCH(QString, exe);
        QFETCH(bool, system);
        QCOMPARE(IsSystemDirectory(DirectoryPart(exe.toStdString())), system);
        if (!system) return;
        ScratchDir home;
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(home / "data"));
        const std::string chosen = ChooseWorkDir(exe.toStdString());
        qunsetenv("XDG_DATA_HOME");
        QCOMPARE(Q(chosen), Q(home / "data/perekod/"));
    }

    // Beside the executable where files can be created there, else the user's data directory;
    // the probe leaves nothing behind.
    void work_dir_choice_data() {
        QTest::addColumn<QString>("place");
        QTest::newRow("writable directory") << "writable";
        QTest::newRow("immutable directory") << "immutable";
        QTest::newRow("read-only file system") << "read-only";
    }
    void work_dir_choice() {
        QFETCH(QString, place);
        ScratchDir home;
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(home / "data"));
        ScratchDir bin;
        std::string why;
        std::optional<ImmutableFile> frozen;
        std::optional<SmallTmpfs> fs;
        std::string dir = bin.path();
        if (place == "immutable") {
            auto made = ImmutableFile::Make(dir, why);
            if (!made) QSKIP(why.c_str());
            frozen.emplace(std::move(*made));
        } else if (place == "read-only") {
            auto mounted = SmallTmpfs::Mount(64 * 1024, why);
            if (!mounted) QSKIP(why.c_str());
            fs.emplace(std::move(*mounted));
            if (!fs->MakeReadOnly()) QSKIP("remounting a tmpfs read-only is not permitted here");
            dir = fs->path();
        }
        const std::string chosen = ChooseWorkDir(dir + "perekod");
        qunsetenv("XDG_DATA_HOME");
        if (place == "writable") {
            QCOMPARE(Q(chosen), Q(dir));
        } else {
            QCOMPARE(Q(chosen), Q(home / "data/perekod/"));
            QVERIFY(std::filesystem::is_directory(chosen));
        }
        QVERIFY(std::filesystem::is_empty(dir));
    }
};

PEREKOD_GUI_TEST_MAIN(StartupTest)
#include "startup_test.moc"
