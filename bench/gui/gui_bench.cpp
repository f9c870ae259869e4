// Benchmarks of the desktop program, headless:
//  * filling one pane to its capacity (long lines, and empty lines), and the memory of two
//    full panes;
//  * open + recode + show the result for a 100 MiB CR LF file, a 100 MiB LF-only file and a
//    100 MiB single line ended by Ctrl-Z (PEREKOD_ROAD_MIB sets another size).
// Prints wall times and the peak resident set size.  Run: build/release/bench/gui/gui_bench
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "files/work_file.h"
#include "ui/startup.h"
#include "ui/taboutbox.h"
#include "ui/tform1.h"
#include "widgets/text_pane.h"

using namespace perekod;

namespace {

constexpr std::size_t kMiB = 1024 * 1024;

double CurrentRssMiB() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    long pages = 0;
    long resident = 0;
    if (statm != nullptr) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
           static_cast<double>(kMiB);
}

double PeakRssMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Closes every message box as soon as it shows (the large-file messages, "Готово").
void AnswerBoxesAtOnce(QObject* owner) {
    auto* timer = new QTimer(owner);
    timer->setInterval(1);
    QObject::connect(timer, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->accept();
    });
    timer->start();
}

void WriteLines(const std::string& path, std::size_t total, const std::string& line) {
    std::ofstream out(path, std::ios::binary);
    for (std::size_t written = 0; written < total; written += line.size()) out << line;
}

double FillPane(std::size_t line_length, qsizetype* lines_taken) {
    TextPane pane;
    const std::string line(line_length, 'x');
    QElapsedTimer clock;
    clock.start();
    qsizetype n = 0;
    try {
        for (;; ++n) pane.Lines().Append(AsBytes(line));
    } catch (const PaneFullError&) {
    }
    pane.Lines().Flush();
    *lines_taken = n;
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

void RoadFor(TForm1& form, const std::string& path, const char* what) {
    QElapsedTimer clock;
    clock.start();
    form.OD1.FileName = QString::fromStdString(path);
    try {
        form.ShowSourceFile();  // the open command's work once the dialog has given the name
    } catch (const PaneFullError&) {
        // A full pane: the error report's box, in the program.
    }
    const double open_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    form.N8->setEnabled(true);
    form.N8->trigger();  // recode, show the result, "Готово"
    const double total_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    std::printf(
        "%-28s open+show %7.1f ms, + recode+show result %7.1f ms, total %7.1f ms;"
        " panes %lld + %lld lines; peak RSS %.0f MiB\n",
        what, open_ms, total_ms - open_ms, total_ms,
        static_cast<long long>(form.Memo1->Lines().Count()),
        static_cast<long long>(form.Memo2->Lines().Count()), PeakRssMiB());
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    PrepareApplication();
    AnswerBoxesAtOnce(&app);

    qsizetype lines = 0;
    std::printf("pane capacity: %lld characters, %lld lines\n",
                static_cast<long long>(kPaneCharacterCapacity),
                static_cast<long long>(kPaneLineCapacity));
    for (const std::size_t length : {std::size_t{255}, std::size_t{80}, std::size_t{0}}) {
        const double ms = FillPane(length, &lines);
        std::printf("fill one pane, %3zu-byte lines: %7.1f ms (%lld lines)\n", length, ms,
                    static_cast<long long>(lines));
    }
    for (const std::size_t length : {std::size_t{255}, std::size_t{80}, std::size_t{0}}) {
        const double base = CurrentRssMiB();
        auto left = std::make_unique<TextPane>();
        auto right = std::make_unique<TextPane>();
        const std::string line(length, 'x');
        for (TextPane* pane : {left.get(), right.get()}) {
            try {
                for (;;) pane->Lines().Append(AsBytes(line));
            } catch (const PaneFullError&) {
            }
            pane->Lines().Flush();
        }
        std::printf("two full panes, %3zu-byte lines: RSS %.0f MiB (%.0f MiB before them)\n",
                    length, CurrentRssMiB(), base);
    }

    // A directory of this run's own: it is removed whole at the end.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("perekod-gui-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    SetWorkDir(dir.string() + "/");
    const std::string crlf = (dir / "crlf.txt").string();
    const std::string lf = (dir / "lf.txt").string();
    const std::string single = (dir / "single.txt").string();
    // The size of the road's inputs: 100 MiB, or PEREKOD_ROAD_MIB (bench/scale uses 1024).
    const std::size_t road_mib =
        qEnvironmentVariableIsSet("PEREKOD_ROAD_MIB")
            ? static_cast<std::size_t>(qEnvironmentVariableIntValue("PEREKOD_ROAD_MIB"))
            : 100;
    // KOI8-R letters and ASCII, 64 bytes a line.
    std::string koi_line;
    while (koi_line.size() < 62) koi_line += "\xf0\xd2\xc9\xd7\xc5\xd4 world ";
    koi_line.resize(62);
    WriteLines(crlf, road_mib * kMiB, koi_line + "\r\n");
    WriteLines(lf, road_mib * kMiB, koi_line + "\n");
    // One single line without CR or LF, ended by Ctrl-Z.
    WriteLines(single, road_mib * kMiB, koi_line + "  ");
    std::ofstream(single, std::ios::binary | std::ios::app) << '\x1A';

    {
        TForm1 form;
        TAboutBox about;
        AboutBox = &about;
        form.show();
        const std::string size = std::to_string(road_mib) + " MiB, ";
        RoadFor(form, crlf, (size + "CR LF lines:").c_str());
        RoadFor(form, lf, (size + "LF only:").c_str());
        RoadFor(form, single, (size + "one line, Ctrl-Z:").c_str());
        AboutBox = nullptr;
        form.close();
    }
    std::filesystem::remove_all(dir);
    return 0;
}
