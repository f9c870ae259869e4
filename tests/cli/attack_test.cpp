// perekod-cli against a hostile second user of the machine: real symbolic links in shared
// and sticky directories, a real second user (nobody, through setpriv), descriptors, ACLs,
// extended attributes and signals.  Each row names the attack and the outcome, and checks
// that the victim file keeps its bytes, mode, owner, inode and ACL (or, where the user asked
// for it to be replaced, everything but the bytes).  Rows that need root (a second uid, the
// sysctl) skip with the reason elsewhere.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli/interrupt_cleanup.h"
#include "cli/message_text.h"
#include "cli/output_file.h"
#include "cli/run.h"
#include "engine/streams.h"
#include "tests/support/file_snapshot.h"
#include "tests/support/process.h"
#include "tests/support/test_dirs.h"

namespace perekod::cli {
namespace {

using perekod::testing::DirEntries;
using perekod::testing::Exists;
using perekod::testing::ReadFileBytes;
using perekod::testing::ScratchDir;
using perekod::testing::SetAcl;
using perekod::testing::SetDefaultAcl;
using perekod::testing::Shell;
using perekod::testing::Snapshot;
using perekod::testing::Take;
using perekod::testing::WaitExit;
using perekod::testing::WaitForUnnamedFileIn;
using perekod::testing::WriteFileBytes;

constexpr uid_t kOtherUser = 65534;  // nobody
constexpr gid_t kOtherGroup = 65534;
const std::string kTool = PEREKOD_CLI_BINARY;

// Why the machine cannot make a second user here, or "".
std::string NoSecondUser() {
    if (::geteuid() != 0) return "a second user needs root (setpriv --reuid)";
    if (Shell("command -v setpriv >/dev/null 2>&1") != 0) return "setpriv is not installed";
    return "";
}

// A command line run as the second user.
std::string AsOtherUser(const std::string& command) {
    return "setpriv --reuid=" + std::to_string(kOtherUser) +
           " --regid=" + std::to_string(kOtherGroup) + " --clear-groups -- sh -c '" + command + "'";
}

// A kernel setting (fs.protected_symlinks, fs.protected_fifos) set for the lifetime of the
// object: the tool's own checks must not lean on it.
class Sysctl {
  public:
    static std::optional<Sysctl> Set(const std::string& name, const std::string& value,
                                     std::string& why_not) {
        const std::string path = "/proc/sys/fs/" + name;
        std::ifstream in(path);
        std::string old;
        if (!(in >> old)) {
            why_not = "fs." + name + " cannot be read here";
            return std::nullopt;
        }
        std::ofstream out(path);
        if (!(out << value << "\n") || !out.flush()) {
            why_not = "fs." + name + " cannot be set here (no root, or a container)";
            return std::nullopt;
        }
        return Sysctl(path, old);
    }
    Sysctl(Sysctl&& other) noexcept
        : path_(std::move(other.path_)), old_(std::exchange(other.old_, std::string())) {}
    Sysctl& operator=(Sysctl&& other) noexcept {
        std::swap(path_, other.path_);
        std::swap(old_, other.old_);
        return *this;
    }
    ~Sysctl() {
        if (!old_.empty()) std::ofstream(path_) << old_ << "\n";
    }

  private:
    Sysctl(std::string path, std::string old) : path_(std::move(path)), old_(std::move(old)) {}
    std::string path_;
    std::string old_;
};

// `renamed`: the user asked for the file to be replaced, so its inode is new and its bytes
// are checked by the caller.
void ExpectKept(const Snapshot& before, const Snapshot& after, bool renamed) {
    EXPECT_EQ(after.exists, before.exists);
    if (!renamed) {
        EXPECT_EQ(after.inode, before.inode) << "the victim was replaced";
    }
    EXPECT_EQ(after.mode, before.mode) << std::oct << after.mode << " was " << before.mode;
    EXPECT_EQ(after.uid, before.uid);
    EXPECT_EQ(after.gid, before.gid);
    EXPECT_EQ(after.acl, before.acl);
    EXPECT_EQ(after.attributes, before.attributes);
}

const std::string kText = "\xCF\xF0\xE8\xE2\xE5\xF2\r\n";     // "Привет" in Windows-1251
const std::string kRecoded = "\xF0\xD2\xC9\xD7\xC5\xD4\r\n";  // the same in KOI8-R

// The scene of one row: a scratch tree that the second user may enter, with the victim's
// private file in it, the input and the command to run.
struct Scene {
    ScratchDir dir;
    std::string home = dir / "home/";  // the user's own directory, 0700
    std::string victim = home + "secret.txt";
    std::string input = dir / "in.txt";
    std::string command;  // run by sh as root; stderr to dir/err
    int status = 0;
    std::string err;  // the whole of standard error expected; "*": not checked
    // The victim's bytes afterwards where the user asked for them to change; else unchanged.
    std::optional<std::string> victim_bytes;
    bool renamed = false;            // the user asked for the victim to be replaced
    std::vector<std::string> watch;  // directories whose entries must stay as they were
    std::vector<Sysctl> settings;    // the kernel's own protections off, as some machines have them

    int fifo_reader = -1;  // the test's own end of a FIFO the row plants

    Scene() {
        ::chmod(dir.path().c_str(), 0755);
        ::mkdir(home.c_str(), 0700);
        WriteFileBytes(victim, "the user's secret\n");
        ::chmod(victim.c_str(), 0600);
        WriteFileBytes(input, kText);
        ::chmod(input.c_str(), 0644);
    }
    ~Scene() {
        if (fifo_reader >= 0) ::close(fifo_reader);
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    std::string Tool(const std::string& args) const {
        return "'" + kTool + "' -f win -t koi " + args;
    }
    // A directory `name` that all may write (`mode`: 01777 as /tmp, or 0777).
    std::string SharedDir(const std::string& name, mode_t mode) const {
        const std::string path = dir / name;
        ::mkdir(path.c_str(), 0777);
        ::chmod(path.c_str(), mode);
        return path;
    }
};

struct Row {
    const char* attack;
    const char* outcome;
    // Prepares the scene; returns why it cannot be made here, or "".
    std::function<std::string(Scene&)> arrange;
    // Checks of its own, after the run.
    std::function<void(Scene&)> check = [](Scene&) {};
};

// A row that runs the tool as the second user, with -o naming a file in the second user's
// own directory: the second user's (`theirs`) or root's, of `mode`.  The kernel would refuse
// `>` there: so must -o.
std::string RefusedToTheSecondUser(Scene& s, bool theirs, mode_t mode) {
    if (std::string why = NoSecondUser(); !why.empty()) return why;
    const std::string dir = s.dir / "theirs";
    ::mkdir(dir.c_str(), 0755);
    if (::chown(dir.c_str(), kOtherUser, kOtherGroup) != 0) return "cannot chown";
    s.victim = dir + "/kept.txt";
    WriteFileBytes(s.victim, "kept\n");
    if (theirs && ::chown(s.victim.c_str(), kOtherUser, kOtherGroup) != 0) return "cannot chown";
    ::chmod(s.victim.c_str(), mode);
    s.command = AsOtherUser(s.Tool("-o " + s.victim + " " + s.input));
    s.status = 1;
    s.err = "perekod-cli: " + s.victim + ": File access denied\n";
    s.watch = {dir};
    return "";
}

const std::string kPlantedLink =
    "File access denied (another user's symbolic link in a directory that all may write)\n";

// Switches the kernel's protection `name` off for the row; returns why it cannot, or "".
std::string KernelProtectionOff(Scene& s, const std::string& name) {
    std::string why;
    std::optional<Sysctl> setting = Sysctl::Set(name, "0", why);
    if (setting) s.settings.push_back(std::move(*setting));
    return why;
}

// A row where the second user plants a symbolic link to `to` at `at` in a directory of
// `mode` (made here): -o `output`, through the link, is refused, whatever the kernel would do.
std::string RefusedPlantedLink(Scene& s, mode_t mode, const std::string& to, const std::string& at,
                               const std::string& output) {
    if (std::string why = NoSecondUser(); !why.empty()) return why;
    if (std::string why = KernelProtectionOff(s, "protected_symlinks"); !why.empty()) return why;
    const std::string shared = s.SharedDir("shared", mode);
    if (Shell(AsOtherUser("ln -s " + to + " " + shared + "/" + at)) != 0)
        return "the second user cannot make a link";
    s.command = s.Tool("-o " + shared + "/" + output + " " + s.input);
    s.status = 1;
    s.err = "perekod-cli: " + shared + "/" + output + ": " + kPlantedLink;
    s.watch = {shared, s.home};
    return "";
}

// A row where another user's file of `mode` stands at -o's name in a directory of `dir_mode`
// that all may write: refused, the file left as it is.
std::string RefusedPlantedFile(Scene& s, mode_t dir_mode, mode_t mode) {
    const std::string tmp = s.SharedDir("tmp", dir_mode);
    s.victim = tmp + "/report.txt";
    WriteFileBytes(s.victim, mode == 0600 ? "" : "theirs\n");
    ::chmod(s.victim.c_str(), mode);
    if (::chown(s.victim.c_str(), kOtherUser, kOtherGroup) != 0)
        return "a file cannot be given to a second user here (no root)";
    s.command = s.Tool("-o " + s.victim + " " + s.input);
    s.status = 1;
    s.err = "perekod-cli: " + s.victim +
            ": File access denied (another user's file in a directory that all may write)\n";
    s.watch = {tmp};
    return "";
}

const Row kRows[] = {
    {"another user's symbolic link in a sticky, world-writable directory points -o at the "
     "user's private file, and the kernel would follow it (fs.protected_symlinks=0)",
     "refused: File access denied, the file untouched",
     [](Scene& s) { return RefusedPlantedLink(s, 01777, s.victim, "letter.txt", "letter.txt"); }},
    {"another user's symbolic link in a world-writable directory that is not sticky",
     "refused alike: whoever may write there may have planted it",
     [](Scene& s) { return RefusedPlantedLink(s, 0777, s.victim, "letter.txt", "letter.txt"); }},
    {"another user's link to the user's private directory, as a directory on -o's way",
     "refused: nothing is made in the private directory",
     [](Scene& s) { return RefusedPlantedLink(s, 01777, s.home, "reports", "reports/out.txt"); }},
    {"the user's own symbolic link in the same sticky directory",
     "followed: the file it points to is replaced, the link stays",
     [](Scene& s) -> std::string {
         const std::string tmp = s.SharedDir("tmp", 01777);
         ::symlink(s.victim.c_str(), (tmp + "/letter.txt").c_str());
         s.command = s.Tool("-o " + tmp + "/letter.txt " + s.input);
         s.victim_bytes = kRecoded;
         s.renamed = true;
         s.watch = {tmp, s.home};
         return "";
     },
     [](Scene& s) {
         struct stat st {};
         EXPECT_EQ(::lstat((s.dir / "tmp/letter.txt").c_str(), &st), 0);
         EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
     }},
    {"another user's file, open to all, planted in a sticky, world-writable directory at -o's "
     "name",
     "refused as the kernel refuses > there (fs.protected_regular): the output is not handed "
     "to them",
     [](Scene& s) { return RefusedPlantedFile(s, 01777, 0666); }},
    {"another user's empty private file planted at -o's name in a world-writable directory that "
     "is not sticky",
     "refused alike: the output would be theirs to read once given their owner",
     [](Scene& s) { return RefusedPlantedFile(s, 0777, 0600); }},
    {"another user's dangling symbolic link in a shared directory points -o at a file the "
     "user does not have yet",
     "refused as cp refuses it: nothing is created anywhere",
     [](Scene& s) -> std::string {
         if (std::string why = NoSecondUser(); !why.empty()) return why;
         const std::string shared = s.SharedDir("shared", 0777);
         if (Shell(AsOtherUser("ln -s " + s.home + ".profile " + shared + "/report.txt")) != 0)
             return "the second user cannot make a link";
         s.command = s.Tool("-o " + shared + "/report.txt " + s.input);
         s.status = 1;
         s.err = "perekod-cli: " + shared + "/report.txt: " + kPlantedLink;
         s.watch = {shared, s.home};
         return "";
     }},
    {"-o /dev/stdout while standard output appends to a log",
     "written to the descriptor: the log keeps its lines and gets the output in order",
     [](Scene& s) -> std::string {
         s.victim = s.home + "log";
         WriteFileBytes(s.victim, "old\n");
         s.command = "{ echo before; " + s.Tool("-o /dev/stdout " + s.input) +
                     "; echo after; } >> " + s.victim;
         s.victim_bytes = "old\nbefore\n" + kRecoded + "after\n";
         return "";
     }},
    {"the user's own dangling symbolic link",
     "refused as cp refuses it: nothing is created where it points",
     [](Scene& s) -> std::string {
         ::symlink((s.home + "new.txt").c_str(), (s.home + "link.txt").c_str());
         s.command = s.Tool("-o " + s.home + "link.txt " + s.input);
         s.status = 1;
         s.err = "perekod-cli: " + s.home +
                 "link.txt: File not found (not writing through a dangling symbolic link)\n";
         s.watch = {s.home};
         return "";
     }},
    {"another user's FIFO, with a reader at its other end, planted in a sticky, world-writable "
     "directory at -o's name (fs.protected_fifos=0)",
     "refused as the kernel refuses > there: nothing reaches the reader",
     [](Scene& s) -> std::string {
         if (std::string why = NoSecondUser(); !why.empty()) return why;
         if (std::string why = KernelProtectionOff(s, "protected_fifos"); !why.empty()) return why;
         const std::string tmp = s.SharedDir("tmp", 01777);
         s.victim = tmp + "/report.txt";
         if (Shell(AsOtherUser("mkfifo -m 0622 " + s.victim)) != 0)
             return "the second user cannot make a FIFO";
         s.fifo_reader = ::open(s.victim.c_str(), O_RDONLY | O_NONBLOCK);
         if (s.fifo_reader < 0) return "the FIFO cannot be opened";
         s.command = s.Tool("-o " + s.victim + " " + s.input);
         s.status = 1;
         s.err = "perekod-cli: " + s.victim +
                 ": File access denied (another user's file in a directory that all may write)\n";
         s.watch = {tmp};
         return "";
     },
     [](Scene& s) {
         char byte = 0;
         EXPECT_LE(::read(s.fifo_reader, &byte, 1), 0) << "the output went into the FIFO";
     }},
    {"-o names standard output by other spellings (//dev/stdout, /dev/./stdout, the user's own "
     "link to it) while it appends to a log",
     "each written to the descriptor: the log keeps its lines",
     [](Scene& s) -> std::string {
         s.victim = s.home + "log";
         WriteFileBytes(s.victim, "old\n");
         ::symlink("/dev/stdout", (s.home + "out").c_str());
         s.command = "{ echo before; " + s.Tool("-o //dev/stdout " + s.input) + " && " +
                     s.Tool("-o /dev/./stdout " + s.input) + " && " +
                     s.Tool("-o " + s.home + "out " + s.input) + "; echo after; } >> " + s.victim;
         s.victim_bytes = "old\nbefore\n" + kRecoded + kRecoded + kRecoded + "after\n";
         return "";
     }},
    {"-o /dev/fd/3 and -o /proc/self/fd/3 on a descriptor that appends to a log",
     "both written to that descriptor, after what the log held",
     [](Scene& s) -> std::string {
         s.victim = s.home + "log";
         WriteFileBytes(s.victim, "old\n");
         s.command = s.Tool("-o /dev/fd/3 " + s.input) + " 3>>" + s.victim + " && " +
                     s.Tool("-o /proc/self/fd/3 " + s.input) + " 3>>" + s.victim;
         s.victim_bytes = "old\n" + kRecoded + kRecoded;
         return "";
     }},
    {"-o /dev/stdout into a pipe, as root",
     "the pipe gets the output; /dev/stdout stays the link it is",
     [](Scene& s) -> std::string {
         s.victim = "/dev/stdout";
         s.command = s.Tool("-o /dev/stdout " + s.input) + " | cat > " + s.home + "out";
         return "";
     },
     [](Scene& s) { EXPECT_EQ(ReadFileBytes(s.home + "out"), kRecoded); }},
    {"-o names the user's 0600 file that grants one more user access by an ACL and carries an "
     "extended attribute",
     "replaced: the new file has the same ACL (mask included), attribute, mode and owner",
     [](Scene& s) -> std::string {
         if (!SetAcl(s.victim, "u::rw-,u:65534:rw-,g::---,m::rw-,o::---"))
             return "the file system here has no ACLs";
         if (::setxattr(s.victim.c_str(), "user.origin", "letters", 7, 0) != 0)
             return "the file system here has no user extended attributes";
         s.command = s.Tool("-o " + s.victim + " " + s.input);
         s.victim_bytes = kRecoded;
         s.renamed = true;
         s.watch = {s.home};
         return "";
     }},
    {"root replaces a file of the second user's in that user's directory",
     "the new file is still the second user's, with the same mode",
     [](Scene& s) -> std::string {
         if (::geteuid() != 0) return "changing a file's owner needs root";
         s.victim = s.dir / "theirs/file.txt";
         ::mkdir((s.dir / "theirs").c_str(), 0755);
         WriteFileBytes(s.victim, "theirs\n");
         ::chmod(s.victim.c_str(), 0640);
         if (::chown(s.victim.c_str(), kOtherUser, kOtherGroup) != 0) return "chown refused";
         s.command = s.Tool("-o " + s.victim + " " + s.input);
         s.victim_bytes = kRecoded;
         s.renamed = true;
         s.watch = {s.dir / "theirs"};
         return "";
     }},
    {"the second user replaces a file of their own that carries an attribute only root may "
     "set (security.*)",
     "the attribute cannot be kept: the run fails, the old file stays, nothing is left",
     [](Scene& s) -> std::string {
         if (std::string why = NoSecondUser(); !why.empty()) return why;
         const std::string theirs = s.dir / "theirs";
         ::mkdir(theirs.c_str(), 0755);
         s.victim = theirs + "/file.txt";
         WriteFileBytes(s.victim, "theirs\n");
         if (::chown(theirs.c_str(), kOtherUser, kOtherGroup) != 0 ||
             ::chown(s.victim.c_str(), kOtherUser, kOtherGroup) != 0)
             return "chown refused";
         if (::setxattr(s.victim.c_str(), "security.perekod-test", "1", 1, 0) != 0)
             return "the file system here has no security extended attributes";
         s.command = AsOtherUser(s.Tool("-o " + s.victim + " " + s.input));
         s.status = 1;
         s.err = "perekod-cli: " + s.victim + ": File access denied\n";
         s.watch = {theirs};
         return "";
     }},
    {"standard input is closed (0<&-) and the input is named /dev/stdin",
     "no empty input: the run fails, the target kept",
     [](Scene& s) -> std::string {
         s.victim = s.home + "out.txt";
         WriteFileBytes(s.victim, "old\n");
         s.command = s.Tool("-o " + s.victim + " /dev/stdin 0<&-");
         s.status = 1;
         s.err = "perekod-cli: /dev/stdin: Invalid drive\n";
         s.watch = {s.home};
         return "";
     }},
    {"standard output is closed (>&-) and -o names /dev/stdout, /dev/fd/1 or /proc/self/fd/1",
     "no output lost without a word: each run fails",
     [](Scene& s) -> std::string {
         // Each run must fail (status 1); standard error of all three goes to the one file.
         s.command = "{ ";
         for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"})
             s.command +=
                 s.Tool(std::string("-o ") + name + " " + s.input + " >&-") + "; [ $? = 1 ] && ";
         s.command += "true; }";
         s.err =
             "perekod-cli: /dev/stdout: I/O error 1009 (Bad file descriptor)\n"
             "perekod-cli: /dev/fd/1: I/O error 1009 (Bad file descriptor)\n"
             "perekod-cli: /proc/self/fd/1: I/O error 1009 (Bad file descriptor)\n";
         return "";
     }},
    {"-o names the user's own file that is read-only (0444), in the user's own directory",
     "refused as iconv -o and > refuse it: File access denied, the file untouched",
     [](Scene& s) { return RefusedToTheSecondUser(s, /*theirs=*/true, 0444); }},
    {"-o names a file the user may write (0666) in a directory the user may not write",
     "refused, and the message says why: the file is replaced through a new one beside it",
     [](Scene& s) -> std::string {
         if (std::string why = NoSecondUser(); !why.empty()) return why;
         const std::string dir = s.dir / "closed";
         ::mkdir(dir.c_str(), 0755);
         s.victim = dir + "/open.txt";
         WriteFileBytes(s.victim, "kept\n");
         ::chmod(s.victim.c_str(), 0666);
         s.command = AsOtherUser(s.Tool("-o " + s.victim + " " + s.input));
         s.status = 1;
         s.err = "perekod-cli: " + s.victim +
                 ": File access denied (a new file cannot be made in its directory)\n";
         s.watch = {dir};
         return "";
     }},
    {"-o names another user's file (0644) in a directory the user may write",
     "refused: not taken over with the user as its owner",
     [](Scene& s) { return RefusedToTheSecondUser(s, /*theirs=*/false, 0644); }},
    {"standard error is a pipe that its reader closed (2>&1 | head -1) while -o is written",
     "SIGPIPE ends the run: the target untouched, no file left beside it",
     [](Scene& s) -> std::string {
         s.victim = s.home + "out.txt";
         WriteFileBytes(s.victim, "old\n");
         // Far more messages than a pipe holds: a write meets the closed pipe.
         s.command = "set --; i=0; while [ $i -lt 1000 ]; do set -- \"$@\" missing-$i-" +
                     std::string(200, 'm') + "; i=$((i+1)); done; " +
                     s.Tool("-o " + s.victim + " " + s.input) + " \"$@\" 2>&1 | head -1 >/dev/null";
         s.err = "*";
         s.watch = {s.home};
         return "";
     }},
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.attack;
}

class CliAttack : public ::testing::TestWithParam<Row> {};

TEST_P(CliAttack, TheVictimFileIsKept) {
    const Row& row = GetParam();
    SCOPED_TRACE(std::string(row.attack) + " -> " + row.outcome);
    Scene s;
    if (const std::string why = row.arrange(s); !why.empty()) GTEST_SKIP() << why;

    const Snapshot before = Take(s.victim);
    std::map<std::string, std::set<std::string>> entries;
    for (const std::string& dir : s.watch) entries[dir] = DirEntries(dir);

    const int status = Shell(s.command + " 2>" + s.dir / "err");
    EXPECT_EQ(status, s.status);
    if (s.err != "*") {
        EXPECT_EQ(ReadFileBytes(s.dir / "err"), s.err);
    }
    const Snapshot after = Take(s.victim);
    ExpectKept(before, after, s.renamed);
    EXPECT_EQ(after.bytes, s.victim_bytes.value_or(before.bytes));
    for (const auto& [dir, names] : entries) EXPECT_EQ(DirEntries(dir), names) << dir;
    row.check(s);
}

INSTANTIATE_TEST_SUITE_P(Rows, CliAttack, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& row) {
                             return "Row" + std::to_string(row.index);
                         });

// Signals mid-run, with the result half written: whatever ends the process, the target stays
// and no file is left beside it.
pid_t StartTool(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {kTool};
    argv.insert(argv.end(), args.begin(), args.end());
    int error = 0;
    const pid_t pid = perekod::testing::Spawn(argv, {}, error);  // streams on /dev/null
    EXPECT_EQ(error, 0);
    return pid;
}

// Feeds the FIFO more than one output buffer, so that part of the result is on disk, and
// keeps it open: the tool waits for the rest.
int FeedHalf(const std::string& fifo) {
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    const std::string block(512 * 1024, 'x');
    if (fd >= 0 && ::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size()))
        ADD_FAILURE() << "cannot feed the FIFO";
    return fd;
}

const int kSignals[] = {SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, SIGTERM, SIGINT, SIGHUP, SIGKILL};

// A target with old contents and a FIFO to recode into it; Args() converts the FIFO into the
// target.  End() ends the run with a signal and checks that the target stays as it was and
// nothing is left beside it.
struct HalfWrittenRun {
    ScratchDir dir;
    std::string target = dir / "target.txt";
    std::string fifo = dir / "fifo";
    Snapshot before;
    std::set<std::string> entries;

    HalfWrittenRun() {
        WriteFileBytes(target, "old\n");
        before = Take(target);
        if (::mkfifo(fifo.c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo: " << std::strerror(errno);
        entries = DirEntries(dir.path());
    }
    std::vector<std::string> Args() const { return {"-f", "win", "-t", "koi", "-o", target, fifo}; }
    void End(pid_t pid, int signal_number, int writer) {
        ::kill(pid, signal_number);
        EXPECT_EQ(WaitExit(pid), 128 + signal_number);
        ::close(writer);
        EXPECT_EQ(DirEntries(dir.path()), entries);
        ExpectKept(before, Take(target), false);
    }
};

TEST(CliAttackSignals, TheRealToolLeavesNothingWhateverEndsIt) {
    for (const int signal_number : kSignals) {
        SCOPED_TRACE(::sigabbrev_np(signal_number));
        HalfWrittenRun run;
        const pid_t pid = StartTool(run.Args());
        const int writer = FeedHalf(run.fifo);
        EXPECT_TRUE(WaitForUnnamedFileIn(pid, run.dir.path())) << "the tool did not start writing";
        EXPECT_EQ(DirEntries(run.dir.path()), run.entries) << "the unfinished result has a name";
        run.End(pid, signal_number, writer);
    }
}

// Where the file system has no unnamed files, the result is a hidden named file while it is
// written: readable by the user alone, and removed by every catchable signal.  A forked copy
// of this process runs the tool that way.
TEST(CliAttackSignals, TheNamedTemporaryFileGoesWithEveryCatchableSignal) {
    for (const int signal_number : kSignals) {
        if (signal_number == SIGKILL) continue;  // cannot be caught: why unnamed files are used
        SCOPED_TRACE(::sigabbrev_np(signal_number));
        HalfWrittenRun run;
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            UseNamedTemporaryFiles(true);
            InstallInterruptCleanup();
            MemorySource in("");
            StringSink out;
            StringSink err;
            Console console{in, out, err};
            ::_exit(RunCli(run.Args(), console));
        }
        const int writer = FeedHalf(run.fifo);
        std::string temp;
        for (int i = 0; i < 500 && temp.empty(); ++i) {
            for (const std::string& name : DirEntries(run.dir.path()))
                if (name.rfind(".perekod-cli.", 0) == 0) temp = name;
            if (temp.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_FALSE(temp.empty()) << "no named temporary file appeared";
        struct stat st {};
        ASSERT_EQ(::stat((run.dir / temp).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u) << "others could read the unfinished result";
        run.End(pid, signal_number, writer);
    }
}

// The named stand-in of file systems without unnamed files keeps the old file's ACL,
// attributes and mode as well.
TEST(CliAttackSignals, TheNamedStandInKeepsTheAclAndAttributes) {
    ScratchDir dir;
    const std::string target = dir / "shared.txt";
    WriteFileBytes(target, "old\n");
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    if (!SetAcl(target, "u::rw-,u:65534:rw-,g::---,m::rw-,o::---"))
        GTEST_SKIP() << "the file system here has no ACLs";
    if (::setxattr(target.c_str(), "user.origin", "letters", 7, 0) != 0)
        GTEST_SKIP() << "the file system here has no user extended attributes";
    WriteFileBytes(dir / "in.txt", kText);
    const Snapshot before = Take(target);
    UseNamedTemporaryFiles(true);
    MemorySource in("");
    StringSink out;
    StringSink err;
    Console console{in, out, err};
    const int status = RunCli({"-f", "win", "-t", "koi", "-o", target, dir / "in.txt"}, console);
    UseNamedTemporaryFiles(false);
    EXPECT_EQ(status, kExitSuccess) << err.text;
    const Snapshot after = Take(target);
    ExpectKept(before, after, /*renamed=*/true);
    EXPECT_EQ(after.bytes, kRecoded);
    EXPECT_EQ(DirEntries(dir.path()), (std::set<std::string>{"in.txt", "shared.txt"}));
}

// A new file made through the named stand-in gets what `>` would give it: the umask's mode,
// or the directory's default ACL, which the umask does not narrow.
TEST(CliAttackSignals, ANewFileThroughTheNamedStandInGetsTheModeOfANewFile) {
    const struct {
        const char* default_acl;  // nullptr: none
        mode_t umask;
    } cases[] = {
        {nullptr, 022},
        {nullptr, 077},
        {"u::rw-,u:65534:rw-,g::r--,m::rw-,o::---", 022},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.default_acl != nullptr ? c.default_acl : "no default ACL");
        ScratchDir dir;
        if (c.default_acl != nullptr && !SetDefaultAcl(dir.path(), c.default_acl))
            GTEST_SKIP() << "the file system here has no ACLs";
        WriteFileBytes(dir / "in.txt", kText);
        const mode_t old_mask = ::umask(c.umask);
        const int ref = ::open((dir / "ref").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        ::close(ref);
        UseNamedTemporaryFiles(true);
        MemorySource in("");
        StringSink out;
        StringSink err;
        Console console{in, out, err};
        const int status =
            RunCli({"-f", "win", "-t", "koi", "-o", dir / "new.txt", dir / "in.txt"}, console);
        UseNamedTemporaryFiles(false);
        ::umask(old_mask);
        EXPECT_EQ(status, kExitSuccess) << err.text;
        const Snapshot made = Take(dir / "new.txt");
        const Snapshot want = Take(dir / "ref");
        EXPECT_EQ(made.mode, want.mode) << std::oct << made.mode << " for " << want.mode;
        EXPECT_EQ(made.acl, want.acl);
        EXPECT_EQ(made.bytes, kRecoded);
    }
}

// Names in messages: what a terminal shows is one line per message, in the quoting of
// coreutils, with no control character of the name reaching it.
TEST(CliAttackNames, NamesInMessagesAreQuotedAsCoreutilsDoes) {
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"plain-name_1.txt", "plain-name_1.txt"},
        {"/tmp/a/b", "/tmp/a/b"},
        {"Письмо.txt", "Письмо.txt"},
        {"", "''"},
        {"no\nsuch", "'no'$'\\n''such'"},
        {"\x1b[2J", "''$'\\033''[2J'"},
        {"end\n", "'end'$'\\n'"},
        {"a b", "'a b'"},
        {"it's", "\"it's\""},
        {"it's $HOME", "'it'\\''s $HOME'"},
        {"a:b", "'a:b'"},
        {"~user", "'~user'"},
        {"x~", "x~"},
        {"#1", "'#1'"},
        {"{", "'{'"},
        {"\xE0\xE1", "''$'\\340\\341'"},  // Windows-1251 bytes, no UTF-8
        {"tab\there", "'tab'$'\\t''here'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(QuotedName(c.name), c.shown);
    }
    // And the real tool, on a name that would clear the screen and split the message.
    ScratchDir dir;
    EXPECT_EQ(Shell("'" + kTool + "' -f win -t koi \"$(printf 'x\\n\\033[2J')\" 2>" + dir / "err"),
              1);
    EXPECT_EQ(ReadFileBytes(dir / "err"), "perekod-cli: 'x'$'\\n\\033''[2J': File not found\n");
}

TEST(CliAttackNames, CodesPastTheTableSayTheSystemsWords) {
    ScratchDir dir;
    ASSERT_EQ(::symlink("loop2", (dir / "loop1").c_str()), 0);
    ASSERT_EQ(::symlink("loop1", (dir / "loop2").c_str()), 0);
    ::mkdir((dir / "sub").c_str(), 0755);
    WriteFileBytes(dir / "in.txt", kText);
    const struct {
        std::string output;
        std::string message;
    } cases[] = {
        {dir / "loop1", "I/O error 1040 (Too many levels of symbolic links)"},
        {dir / "sub", "File access denied (Is a directory)"},
        {dir / "missing/out.txt", "File not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(Shell("'" + kTool + "' -f win -t koi -o '" + c.output + "' " + dir / "in.txt" +
                        " 2>" + dir / "err"),
                  1);
        EXPECT_EQ(ReadFileBytes(dir / "err"), "perekod-cli: " + c.output + ": " + c.message + "\n");
    }
}

}  // namespace
}  // namespace perekod::cli
