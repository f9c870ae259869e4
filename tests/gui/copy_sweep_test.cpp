// The save copy under every single failure the file layer can meet: each step of each kind
// (open, read, write, close) of one copy, failed once or from then on, with a full disk and
// with an I/O error.  The copy must not crash, must end as its contract says (false, or an
// IoError with the failure's message), must leave WorkFile as it was, and a run without the
// failure afterwards must give a byte-identical copy.
#include <unistd.h>

#include <QTest>
#include <cerrno>

#include "fileio/io_error.h"
#include "files/save_result.h"
#include "tests/support/fault_sweep.h"
#include "tests/support/test_dirs.h"

using namespace perekod;
using namespace perekod::testing;

Q_DECLARE_METATYPE(perekod::FileOp)

namespace {

std::string Pattern(std::size_t size) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + i / 4096) % 256);
    return s;
}

enum class Outcome { Copied, Refused, Thrown };

struct Run {
    Outcome outcome = Outcome::Copied;
    std::string message;
};

Run Copy(const std::string& source, const std::string& dest) {
    Run run;
    try {
        run.outcome = CopyFileRaw(source, dest) ? Outcome::Copied : Outcome::Refused;
    } catch (const IoError& e) {
        run.outcome = Outcome::Thrown;
        run.message = e.what();
    }
    return run;
}

// How many steps of `op` one copy takes, counted by the seam armed past its reach.
unsigned StepsOf(FileOp op, const std::string& source, const std::string& dest) {
    ::unlink(dest.c_str());
    Run run;
    const unsigned steps = CountSteps(op, "", [&] { run = Copy(source, dest); });
    return run.outcome == Outcome::Copied ? steps : 0;
}

}  // namespace

class CopySweepTest : public QObject {
    Q_OBJECT

  private slots:
    void cleanup() { DisarmFault(); }

    // The steps of one copy: the source opened, the target probed (is it the source?) and
    // created; a read per block and one that meets the end; a write per block; two closes.
    void steps_of_a_copy_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<unsigned>("opens");
        QTest::addColumn<unsigned>("reads");
        QTest::addColumn<unsigned>("writes");
        QTest::addColumn<unsigned>("closes");
        QTest::newRow("3 blocks and a byte") << 3 * 4096 + 1 << 3u << 5u << 4u << 2u;
        QTest::newRow("1 MiB and a byte") << 1024 * 1024 + 1 << 3u << 258u << 257u << 2u;
    }
    void steps_of_a_copy() {
        QFETCH(int, size);
        QFETCH(unsigned, opens);
        QFETCH(unsigned, reads);
        QFETCH(unsigned, writes);
        QFETCH(unsigned, closes);
        ScratchDir dir;
        const std::string work = dir / "work.txt";
        const std::string dest = dir / "copy.txt";
        WriteFileBytes(work, Pattern(static_cast<std::size_t>(size)));
        QCOMPARE(StepsOf(FileOp::Open, work, dest), opens);
        QCOMPARE(StepsOf(FileOp::Read, work, dest), reads);
        QCOMPARE(StepsOf(FileOp::Write, work, dest), writes);
        QCOMPARE(StepsOf(FileOp::Close, work, dest), closes);
    }

    void every_step_fails_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<FileOp>("op");
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("persistent");
        const struct {
            const char* name;
            int size;
        } sizes[] = {{"3 blocks and a byte", 3 * 4096 + 1}, {"1 MiB and a byte", 1024 * 1024 + 1}};
        const struct {
            const char* name;
            FileOp op;
        } ops[] = {{"open", FileOp::Open},
                   {"read", FileOp::Read},
                   {"write", FileOp::Write},
                   {"close", FileOp::Close}};
        const struct {
            const char* name;
            int error;
        } errors[] = {{"ENOSPC", ENOSPC}, {"EIO", EIO}};
        for (const auto& s : sizes)
            for (const auto& o : ops)
                for (const auto& e : errors)
                    for (bool persistent : {false, true})
                        QTest::addRow("%s, %s, %s, %s", s.name, o.name, e.name,
                                      persistent ? "from then on" : "once")
                            << s.size << o.op << e.error << persistent;
    }
    void every_step_fails() {
        QFETCH(int, size);
        QFETCH(FileOp, op);
        QFETCH(int, error);
        QFETCH(bool, persistent);
        ScratchDir dir;
        const std::string work = dir / "work.txt";
        const std::string dest = dir / "copy.txt";
        const std::string bytes = Pattern(static_cast<std::size_t>(size));
        WriteFileBytes(work, bytes);
        const Fingerprint work_before = FingerprintOf(work);
        const std::string message = IoMessage(IoCodeFromErrno(error));
        QCOMPARE(QString::fromStdString(message),
                 error == ENOSPC ? QStringLiteral("Disk full") : QStringLiteral("I/O error 1005"));

        const unsigned steps = StepsOf(op, work, dest);
        QVERIFY(steps > 0);
        for (unsigned nth = 1; nth <= steps; ++nth) {
            ::unlink(dest.c_str());
            Run run;
            RunWithFault({op, "", nth, error, persistent}, [&] { run = Copy(work, dest); });
            const QByteArray where = QByteArray("step ") + QByteArray::number(nth);

            if (op == FileOp::Open && nth == 1) {
                // The source cannot be opened: refused, nothing created.
                QVERIFY2(run.outcome == Outcome::Refused, where);
                QVERIFY2(!Exists(dest), where);
            } else if (op == FileOp::Open && nth == 2 && !persistent) {
                // Only the probe "is the target the source?" failed: the copy goes on.
                QVERIFY2(run.outcome == Outcome::Copied, where);
                QCOMPARE(ReadFileBytes(dest), bytes);
            } else if (op == FileOp::Write && error == ENOSPC) {
                // A full disk is a short write: false.
                QVERIFY2(run.outcome == Outcome::Refused, where);
            } else {
                QVERIFY2(run.outcome == Outcome::Thrown, where);
                QCOMPARE(run.message, message);
            }
            QVERIFY2(FingerprintOf(work) == work_before, where);

            // Without the failure the same copy is whole.
            QVERIFY2(CopyFileRaw(work, dest), where);
            QVERIFY2(ReadFileBytes(dest) == bytes, where);
        }
    }
};

QTEST_APPLESS_MAIN(CopySweepTest)
#include "copy_sweep_test.moc"
