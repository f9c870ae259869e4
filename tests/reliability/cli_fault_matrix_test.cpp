// The fault matrix of perekod-cli: each row makes one file step of the real binary fail for
// real (no seam), as root, and checks what the run leaves: the message
// "perekod-cli: NAME: MESSAGE" on standard error, exit status 1, the input as it was, an
// existing -o target as it was and no temporary file beside it.
//
// Cells this machine cannot reach, and why:
//   - closing the -o output or standard output: close() of a local file (ext4, tmpfs, a
//     device) does not fail; only network file systems report late write errors there.
//   - EIO on a write: needs a failing block device (dm-error, a faulty loop device); the
//     only EIO reached here is a read (of /proc/self/mem).
//   - ENODEV: no node on this machine opens with it; a device without a driver gives ENXIO.
//   - EACCES: root passes every mode bit; EPERM (the immutable attribute) and EROFS stand
//     for "File access denied" instead.
//   - ENFILE: the system-wide table cannot be filled from a test.
//   - EMFILE when the binary creates the -o temporary file: the dynamic loader needs the
//     same descriptor before main(), so the binary cannot start one short.  A forked copy of
//     the test runs RunCli with RLIMIT_NOFILE lowered instead.  In a sanitized build the
//     binary's EMFILE row skips too (UBSan needs descriptors of its own); its in-process
//     twin runs.
// Rows that need a mount, chattr or mknod skip, with the reason, where those are refused.
// Rows marked "in-process too" run a second time through RunCli in this process, where the
// same failure must give the same report.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli/run.h"
#include "engine/streams.h"
#include "tests/support/process.h"
#include "tests/support/test_dirs.h"

namespace perekod {
namespace {

using testing::DirEntries;  // temporary files (".perekod-cli.XXXXXX") included
using testing::Fingerprint;
using testing::FingerprintOf;
using testing::ImmutableFile;
using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::SmallTmpfs;
using testing::WaitExit;
using testing::WriteFileBytes;
using Args = std::vector<std::string>;

// Windows-1251 text in CR LF lines, `size` bytes.
std::string Text(std::size_t size) {
    const std::string line = "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0! 0123456789\r\n";
    std::string text;
    while (text.size() < size) text += line;
    text.resize(size);
    return text;
}

// What a row sets up: the command and what must stay as it was.
struct Scene {
    explicit Scene(const ScratchDir& d) : dir(d) {}
    const ScratchDir& dir;
    std::string input;                   // a good input, always among the arguments
    Args args;                           // after "-f win -t koi"
    std::string in = "/dev/null";        // standard input; "": closed
    std::string out;                     // standard output; "": closed
    std::string shell;                   // a shell prelude (ulimit, trap) before exec
    int free_descriptors = -1;           // >= 0: run RunCli in a forked child with this many left
    std::string name;                    // NAME in the message
    std::optional<std::string> target;   // an existing -o target that must stay as it was
    std::vector<std::string> watch;      // directories whose entries must stay as they were
    std::optional<SmallTmpfs> fs;        // kept mounted for the run
    std::optional<ImmutableFile> fixed;  // kept immutable for the run

    // A file the run must leave alone as an -o target.
    std::string Target(const std::string& path) {
        WriteFileBytes(path, "the old result\r\n");
        target = path;
        return path;
    }
    // A small tmpfs, or the reason there is none.
    std::string Mount(std::size_t bytes) {
        std::string why;
        std::optional<SmallTmpfs> mounted = SmallTmpfs::Mount(bytes, why);
        if (!mounted) return why;
        fs.emplace(std::move(*mounted));
        watch.push_back(fs->path());
        return "";
    }
    std::string Immutable(const std::string& path, char attribute = 'i') {
        std::string why;
        std::optional<ImmutableFile> made = ImmutableFile::Make(path, why, attribute);
        if (!made) return why;
        fixed.emplace(std::move(*made));
        return "";
    }
};

struct Row {
    const char* id;    // the test's name
    const char* step;  // the file step that fails
    int error;         // the errno the system fails it with
    const char* message;
    // Prepares the scene; returns why the failure cannot be made here, or "".
    std::function<std::string(Scene&)> setup;
    // The row runs through RunCli in this process as well as through the binary.
    bool in_process_too = false;
};

enum class Way { Binary, InProcess };
constexpr bool kInProcessToo = true;

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.step << ", " << ::strerrorname_np(row.error);
}

// A character device whose major number no driver owns: opening it fails with ENXIO.
std::string DriverlessDevice(const std::string& path) {
    if (::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(240, 0)) != 0)
        return std::string("mknod is refused here: ") + std::strerror(errno);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd >= 0) {
        ::close(fd);
        return "character major 240 has a driver on this machine";
    }
    return "";
}

const std::string kLongName(300, 'n');

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
constexpr bool kSanitized = false;
#endif
// UBSan checks a type it has not met yet by writing the memory to a pipe of its own, so a
// sanitized binary whose descriptors run out reports false errors.
constexpr const char* kSanitizerNeedsDescriptors =
    "in a sanitized build the binary cannot run out of descriptors: the sanitizer needs two "
    "of its own (InputTooManyOpenFilesInProcess covers this cell)";

const Row kRows[] = {
    // Opening and reading an input.
    {"MissingInput", "open input", ENOENT, "File not found",
     [](Scene& s) -> std::string {
         s.args = {s.input, s.dir / "missing", "-o", s.Target(s.dir / "out.txt")};
         s.name = s.dir / "missing";
         return "";
     },
     kInProcessToo},
    {"InputThroughAFile", "open input", ENOTDIR, "Invalid filename",
     [](Scene& s) -> std::string {
         s.name = s.input + "/x";
         s.args = {s.input, s.name, "-o", s.Target(s.dir / "out.txt")};
         return "";
     }},
    {"InputNameTooLong", "open input", ENAMETOOLONG, "Invalid filename",
     [](Scene& s) -> std::string {
         s.name = s.dir / kLongName;
         s.args = {s.name, s.input, "-o", s.Target(s.dir / "out.txt")};
         return "";
     }},
    {"InputTooManyOpenFiles", "open input", EMFILE, "Too many open files",
     [](Scene& s) -> std::string {
         if (kSanitized) return kSanitizerNeedsDescriptors;
         // 0, 1, 2 and the output (its directory and the new file): the input finds no
         // descriptor left.
         s.shell = "ulimit -n 5";
         s.args = {"-o", s.Target(s.dir / "out.txt"), s.input};
         s.name = s.input;
         return "";
     }},
    {"InputTooManyOpenFilesInProcess", "open input", EMFILE, "Too many open files",
     [](Scene& s) -> std::string {
         // As above, in a forked copy of this process: two descriptors left, which the
         // output takes (its directory and the new file).
         s.free_descriptors = 2;
         s.args = {"-o", s.Target(s.dir / "out.txt"), s.input};
         s.name = s.input;
         return "";
     }},
    {"InputDeviceWithoutDriver", "open input", ENXIO, "Invalid drive",
     [](Scene& s) -> std::string {
         s.name = s.dir / "nodriver";
         s.args = {s.input, s.name, "-o", s.Target(s.dir / "out.txt")};
         return DriverlessDevice(s.name);
     }},
    {"InputIsADirectory", "read input", EISDIR, "File access denied (Is a directory)",
     [](Scene& s) -> std::string {
         ::mkdir((s.dir / "sub").c_str(), 0755);
         s.name = s.dir / "sub";
         s.args = {s.input, s.name, "-o", s.Target(s.dir / "out.txt")};
         return "";
     }},
    {"InputReadFails", "read input", EIO, "I/O error 1005 (Input/output error)",
     [](Scene& s) -> std::string {
         // Offset 0 of a process's memory is never mapped.
         s.name = "/proc/self/mem";
         s.args = {s.input, s.name, "-o", s.Target(s.dir / "out.txt")};
         return "";
     }},
    {"StandardInputIsADirectory", "read standard input", EISDIR,
     "File access denied (Is a directory)",
     [](Scene& s) -> std::string {
         ::mkdir((s.dir / "sub").c_str(), 0755);
         s.in = s.dir / "sub";
         s.name = "standard input";
         s.args = {s.input, "-", "-o", s.Target(s.dir / "out.txt")};
         return "";
     }},
    {"StandardInputClosed", "read standard input", EBADF, "I/O error 1009 (Bad file descriptor)",
     [](Scene& s) -> std::string {
         s.in = "";
         s.name = "standard input";
         s.args = {s.input, "-", "-o", s.Target(s.dir / "out.txt")};
         // The -o temporary file must not borrow descriptor 0: '-' would read it.
         return "";
     }},

    // Creating the -o output.
    {"OutputDirectoryMissing", "create -o", ENOENT, "File not found",
     [](Scene& s) -> std::string {
         s.name = s.dir / "no/such/out.txt";
         s.args = {s.input, "-o", s.name};
         return "";
     },
     kInProcessToo},
    {"OutputThroughAFile", "create -o", ENOTDIR, "Invalid filename",
     [](Scene& s) -> std::string {
         s.name = s.input + "/out.txt";
         s.args = {s.input, "-o", s.name};
         return "";
     },
     kInProcessToo},
    {"OutputNameTooLong", "create -o", ENAMETOOLONG, "Invalid filename",
     [](Scene& s) -> std::string {
         s.name = s.dir / kLongName;
         s.args = {s.input, "-o", s.name};
         return "";
     }},
    {"OutputIsADirectory", "create -o", EISDIR, "File access denied (Is a directory)",
     [](Scene& s) -> std::string {
         ::mkdir((s.dir / "sub").c_str(), 0755);
         WriteFileBytes(s.dir / "sub/keep", "keep");
         s.name = s.dir / "sub";
         s.args = {s.input, "-o", s.name};
         s.watch.push_back(s.dir / "sub");
         return "";
     },
     kInProcessToo},
    {"OutputDirectoryImmutable", "create -o temporary", EPERM, "File access denied",
     [](Scene& s) -> std::string {
         ::mkdir((s.dir / "locked").c_str(), 0755);
         s.name = s.Target(s.dir / "locked/out.txt");
         s.args = {s.input, "-o", s.name};
         s.watch.push_back(s.dir / "locked");
         return s.Immutable(s.dir / "locked");
     },
     kInProcessToo},
    // A directory that takes new names only: the old file's name cannot be taken over, and a
    // temporary name given there could not be removed again.
    {"OutputDirectoryAppendOnly", "replace -o", EPERM,
     "File access denied (its directory takes new names only)",
     [](Scene& s) -> std::string {
         ::mkdir((s.dir / "log").c_str(), 0755);
         s.name = s.Target(s.dir / "log/out.txt");
         s.args = {s.input, "-o", s.name};
         s.watch.push_back(s.dir / "log");
         return s.Immutable(s.dir / "log", 'a');
     },
     kInProcessToo},
    {"OutputReadOnlyMount", "create -o temporary", EROFS, "File access denied",
     [](Scene& s) -> std::string {
         if (std::string why = s.Mount(64 * 1024); !why.empty()) return why;
         s.name = s.Target(s.fs->path() + "out.txt");
         s.args = {s.input, "-o", s.name};
         return s.fs->MakeReadOnly() ? "" : "remounting the tmpfs read-only is refused here";
     }},
    {"OutputTooManyOpenFiles", "create -o temporary", EMFILE, "Too many open files",
     [](Scene& s) -> std::string {
         // The binary cannot reach this cell: its dynamic loader needs the descriptor that
         // the temporary file would take.  A forked copy of this process runs RunCli with
         // RLIMIT_NOFILE at its lowest free descriptor instead.
         s.free_descriptors = 0;
         s.name = s.Target(s.dir / "out.txt");
         s.args = {s.input, "-o", s.name};
         return "";
     }},
    {"OutputFifoWithoutReader", "open -o", ENXIO, "Invalid drive",
     [](Scene& s) -> std::string {
         s.name = s.dir / "fifo";
         s.args = {s.input, "-o", s.name};
         return ::mkfifo(s.name.c_str(), 0600) == 0 ? "" : "mkfifo failed";
     }},
    {"OutputDeviceWithoutDriver", "open -o", ENXIO, "Invalid drive",
     [](Scene& s) -> std::string {
         s.name = s.dir / "nodriver";
         s.args = {s.input, "-o", s.name};
         return DriverlessDevice(s.name);
     }},

    // Writing and renaming the -o output.
    {"OutputFileSystemFull", "write -o", ENOSPC, "Disk full",
     [](Scene& s) -> std::string {
         if (std::string why = s.Mount(256 * 1024); !why.empty()) return why;
         s.name = s.Target(s.fs->path() + "out.txt");
         s.fs->FillUp();
         s.args = {s.input, "-o", s.name};
         return "";
     }},
    {"OutputFileSizeLimit", "write -o", EFBIG, "Disk full",
     [](Scene& s) -> std::string {
         s.shell = "trap '' XFSZ; ulimit -f 8";  // 4 KiB (dash) or 8 KiB (bash)
         s.name = s.Target(s.dir / "out.txt");
         s.args = {s.input, "-o", s.name};
         return "";
     }},
    {"OutputFullDevice", "write -o", ENOSPC, "Disk full",
     [](Scene& s) -> std::string {
         s.name = "/dev/full";
         s.args = {s.input, "-o", s.name};
         return "";
     },
     kInProcessToo},
    {"OutputTargetImmutable", "rename -o", EPERM, "File access denied",
     [](Scene& s) -> std::string {
         // The temporary file is made and written; only replacing the target is refused.
         s.name = s.Target(s.dir / "out.txt");
         s.args = {s.input, "-o", s.name};
         return s.Immutable(s.name);
     }},

    // Writing standard output.
    {"StandardOutputFullDevice", "write standard output", ENOSPC, "Disk full",
     [](Scene& s) -> std::string {
         s.out = "/dev/full";
         s.name = "standard output";
         s.args = {s.input};
         return "";
     }},
    {"StandardOutputFileSystemFull", "write standard output", ENOSPC, "Disk full",
     [](Scene& s) -> std::string {
         if (std::string why = s.Mount(256 * 1024); !why.empty()) return why;
         s.out = s.fs->path() + "stdout";
         WriteFileBytes(s.out, "");
         s.fs->FillUp();
         s.name = "standard output";
         s.args = {s.input};
         return "";
     }},
    {"StandardOutputFileSizeLimit", "write standard output", EFBIG, "Disk full",
     [](Scene& s) -> std::string {
         s.shell = "trap '' XFSZ; ulimit -f 8";
         s.name = "standard output";
         s.args = {s.input};
         return "";
     }},
};

int RunInProcess(const Args& args, StringSink& err, StringSink& out) {
    MemorySource in("");
    cli::Console console{in, out, err};
    return cli::RunCli(args, console);
}

int RunInProcess(const Args& args, StringSink& err) {
    StringSink out;
    return RunInProcess(args, err, out);
}

// Runs the tool in a forked child whose RLIMIT_NOFILE leaves `s.free_descriptors` free.
int RunForkedShortOfDescriptors(const Scene& s, const std::string& err) {
    const int err_fd = ::open(err.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (err_fd < 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        Args args = {"--desktop", "-f", "win", "-t", "koi"};
        args.insert(args.end(), s.args.begin(), s.args.end());
        // A clean run first, into another file, so that a sanitizer has met every type
        // before the descriptors run out.
        Args warm = args;
        for (std::size_t i = 0; i + 1 < warm.size(); ++i)
            if (warm[i] == "-o") warm[i + 1] = s.dir / "warm-up.txt";
        StringSink ignored;
        if (RunInProcess(warm, ignored) != 0) ::_exit(102);
        ::unlink((s.dir / "warm-up.txt").c_str());
        // And failed ones, for the error types.
        RunInProcess({"--desktop", "-f", "win", "-t", "koi", s.dir / "missing"}, ignored);
        RunInProcess({"--desktop", "-f", "win", "-t", "koi", "-o", s.dir / "no/such/file"},
                     ignored);

        const int lowest = ::dup(err_fd);
        ::close(lowest);
        const rlim_t allowed = static_cast<rlim_t>(lowest + s.free_descriptors);
        const rlimit limit{allowed, allowed};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(100);
        StringSink text;
        const int status = RunInProcess(args, text);
        if (::write(err_fd, text.text.data(), text.text.size()) < 0) ::_exit(101);
        ::_exit(status);
    }
    ::close(err_fd);
    return WaitExit(pid);
}

// Runs the binary through /bin/sh (for the prelude) with its standard streams on files;
// returns the exit status, or 128 + the signal that ended it.
int RunBinary(const Scene& s, const std::string& err) {
    if (s.free_descriptors >= 0) return RunForkedShortOfDescriptors(s, err);
    std::vector<std::string> argv = {"/bin/sh",
                                     "-c",
                                     (s.shell.empty() ? "" : s.shell + "; ") + "exec \"$0\" \"$@\"",
                                     PEREKOD_CLI_BINARY,
                                     "--desktop",
                                     "-f",
                                     "win",
                                     "-t",
                                     "koi"};
    argv.insert(argv.end(), s.args.begin(), s.args.end());
    // Descriptors the test inherited (ctest's among them) must not count against a limit.
    int error = 0;
    return WaitExit(testing::Spawn(argv, {s.in, s.out, err, true}, error));
}

// One row run one way.
struct Case {
    const Row* row;
    Way way;
};

void PrintTo(const Case& c, std::ostream* os) {
    PrintTo(*c.row, os);
    if (c.way == Way::InProcess) *os << ", in-process";
}

std::vector<Case> Cases() {
    std::vector<Case> cases;
    for (const Row& row : kRows) cases.push_back({&row, Way::Binary});
    for (const Row& row : kRows)
        if (row.in_process_too) cases.push_back({&row, Way::InProcess});
    return cases;
}

// Runs the scene's command; standard error ends up in the file `err`.
int RunCase(const Scene& s, Way way, const std::string& err) {
    if (way == Way::Binary) return RunBinary(s, err);
    Args args = {"-f", "win", "-t", "koi"};
    args.insert(args.end(), s.args.begin(), s.args.end());
    StringSink text;
    StringSink out;
    const int status = RunInProcess(args, text, out);
    EXPECT_EQ(out.text, "") << "standard output carried something";
    WriteFileBytes(err, text.text);
    return status;
}

class CliFaultMatrix : public ::testing::TestWithParam<Case> {};

TEST_P(CliFaultMatrix, TheFailureIsReportedAndNothingIsHarmed) {
    const Row& row = *GetParam().row;
    ScratchDir dir;
    const std::string err = dir / "stderr";
    Scene s(dir);
    s.input = dir / "in.txt";
    s.out = dir / "stdout";
    WriteFileBytes(s.input, Text(64 * 1024));
    WriteFileBytes(s.out, "");
    WriteFileBytes(err, "");
    s.watch.push_back(dir.path());
    if (const std::string why = row.setup(s); !why.empty()) GTEST_SKIP() << why;

    const Fingerprint input_before = FingerprintOf(s.input);
    std::optional<Fingerprint> target_before;
    if (s.target) target_before = FingerprintOf(*s.target);
    std::map<std::string, std::set<std::string>> entries_before;
    for (const std::string& d : s.watch) entries_before[d] = DirEntries(d);

    const int status = RunCase(s, GetParam().way, err);

    EXPECT_EQ(status, 1);
    EXPECT_EQ(ReadFileBytes(err), "perekod-cli: " + s.name + ": " + row.message + "\n");
    EXPECT_TRUE(FingerprintOf(s.input) == input_before) << "the input changed";
    if (s.target) {
        EXPECT_TRUE(FingerprintOf(*s.target) == *target_before) << "the target changed";
    }
    for (const auto& [d, names] : entries_before)
        EXPECT_EQ(DirEntries(d), names) << "in " << d << " (a temporary file left?)";
}

INSTANTIATE_TEST_SUITE_P(RealFailures, CliFaultMatrix, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& c) {
                             return std::string(c.param.row->id) +
                                    (c.param.way == Way::InProcess ? "InProcess" : "");
                         });

// With -o, standard output carries nothing: whatever is wrong with it must not fail the run.
struct UnusedOutputRow {
    const char* id;
    const char* out;  // standard output; "": closed
};

const UnusedOutputRow kUnusedOutputRows[] = {
    {"FullDevice", "/dev/full"},
    {"Closed", ""},
};

void PrintTo(const UnusedOutputRow& row, std::ostream* os) {
    *os << row.id;
}

class CliUnusedStandardOutput : public ::testing::TestWithParam<UnusedOutputRow> {};

TEST_P(CliUnusedStandardOutput, DoesNotFailTheRun) {
    const UnusedOutputRow& row = GetParam();
    ScratchDir dir;
    Scene s(dir);
    s.input = dir / "in.txt";
    WriteFileBytes(s.input, Text(64 * 1024));
    const Fingerprint input_before = FingerprintOf(s.input);
    s.out = dir / "stdout";
    s.args = {s.input, "-o", dir / "want.txt"};
    ASSERT_EQ(RunBinary(s, dir / "stderr"), 0) << ReadFileBytes(dir / "stderr");

    s.out = row.out;
    s.args = {s.input, "-o", dir / "out.txt"};
    EXPECT_EQ(RunBinary(s, dir / "stderr"), 0);
    EXPECT_EQ(ReadFileBytes(dir / "stderr"), "");
    EXPECT_TRUE(ReadFileBytes(dir / "out.txt") == ReadFileBytes(dir / "want.txt"));
    EXPECT_TRUE(FingerprintOf(s.input) == input_before) << "the input changed";
    EXPECT_EQ(DirEntries(dir.path()),
              (std::set<std::string>{"in.txt", "out.txt", "stderr", "stdout", "want.txt"}));
}

INSTANTIATE_TEST_SUITE_P(WithOutputFile, CliUnusedStandardOutput,
                         ::testing::ValuesIn(kUnusedOutputRows),
                         [](const ::testing::TestParamInfo<UnusedOutputRow>& row) {
                             return std::string(row.param.id);
                         });

// A directory that takes new names only still takes a new file: it is given its name at once,
// with no temporary name to remove.
TEST(CliAppendOnly, ANewFileIsMadeInADirectoryThatTakesNewNamesOnly) {
    ScratchDir dir;
    const std::string log = dir / "log";
    ::mkdir(log.c_str(), 0755);
    const std::string input = dir / "in.txt";
    WriteFileBytes(input, Text(4096));
    std::string why;
    std::optional<ImmutableFile> append_only = ImmutableFile::Make(log, why, 'a');
    if (!append_only) GTEST_SKIP() << why;
    EXPECT_EQ(testing::Shell("'" + std::string(PEREKOD_CLI_BINARY) + "' -f win -t koi -o " + log +
                             "/out.txt " + input),
              0);
    EXPECT_EQ(DirEntries(log), (std::set<std::string>{"out.txt"}));
    EXPECT_EQ(ReadFileBytes(log + "/out.txt").size(), 4096u);
}

// A machine that stops dead (the power, a panic) just after -o replaced a file: the file is
// the old text or the new one, never empty.  ext4 without auto_da_alloc gives a renamed file
// its blocks only when it writes them back, so a rename committed first (commit=1: the
// journal each second) names an empty file unless the data was flushed before it.  The
// shutdown ioctl stops the file system as a crash does, without writing back.
TEST(CliCrash, AReplacedFileIsTheOldTextOrTheNewAfterACrash) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a file system image needs root";
    ScratchDir dir;
    const std::string image = dir / "ext4.img";
    const std::string mnt = dir / "mnt";
    ::mkdir(mnt.c_str(), 0700);
    if (testing::Shell("truncate -s 64M " + image + " && mkfs.ext4 -q -F " + image +
                       " >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "mkfs.ext4 cannot make an image here";
    if (testing::Shell("mount -o loop,noauto_da_alloc,commit=1 " + image + " " + mnt +
                       " 2>/dev/null") != 0)
        GTEST_SKIP() << "a loop device cannot be mounted here";
    const std::string target = mnt + "/doc.txt";
    const std::string old_text(2 << 20, 'o');
    WriteFileBytes(target, old_text);
    ::sync();
    const std::string input = dir / "in.txt";
    WriteFileBytes(input, Text(2 << 20));
    EXPECT_EQ(testing::Shell("'" + std::string(PEREKOD_CLI_BINARY) + "' -f win -t koi -o " +
                             target + " " + input),
              0);
    const std::string new_text = ReadFileBytes(target);
    // Long enough for the journal to commit the rename (commit=1), not for the write-back.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const int fd = ::open(mnt.c_str(), O_RDONLY | O_DIRECTORY);
    constexpr unsigned long kShutdown = _IOR('X', 125, std::uint32_t);  // EXT4_IOC_SHUTDOWN
    std::uint32_t no_log_flush = 2;  // EXT4_GOING_FLAGS_NOLOGFLUSH
    const bool stopped = fd >= 0 && ::ioctl(fd, kShutdown, &no_log_flush) == 0;
    if (fd >= 0) ::close(fd);
    ::umount(mnt.c_str());
    if (!stopped) GTEST_SKIP() << "the file system cannot be shut down here";
    ASSERT_EQ(testing::Shell("mount -o loop " + image + " " + mnt), 0);
    const std::string after = ReadFileBytes(target);
    ::umount(mnt.c_str());
    EXPECT_TRUE(after == old_text || after == new_text)
        << "after the crash the file has " << after.size() << " bytes";
}

}  // namespace
}  // namespace perekod
