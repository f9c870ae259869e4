// perekod-cli: converts text between the Cyrillic code pages, UTF-8 and UTF-16, spells it in
// Latin, tells its code page and repairs it, for batch work and pipes.
#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <unistd.h>

#include <clocale>
#include <string>
#include <vector>

#include "cli/interrupt_cleanup.h"
#include "cli/message_text.h"
#include "cli/run.h"
#include "cli/standard_streams.h"
#include "engine/streams.h"
#include "fileio/file_io.h"
#include "fileio/io_error.h"

int main(int argc, char** argv) {
    using namespace perekod;
    // A file-size limit then fails the write ("Disk full") instead of killing the process.
    ::signal(SIGXFSZ, SIG_IGN);
    cli::InstallInterruptCleanup();

    cli::StandardStreams standard;
    ::posix_fadvise(STDIN_FILENO, 0, 0, POSIX_FADV_SEQUENTIAL);
    ByteSink& err = standard.err();
    cli::Console console{standard.in(), standard.out(), err, cli::RegularFileOf(STDIN_FILENO),
                         cli::RegularFileOf(STDOUT_FILENO)};
    // The locale's code page, the default of -f and -t as in iconv; nothing else of the
    // locale is used.  (A locale that is not installed leaves the C locale's, ASCII.)
    std::setlocale(LC_CTYPE, "");
    console.locale_codeset = ::nl_langinfo(CODESET);
    std::setlocale(LC_CTYPE, "C");

    int status = cli::RunCli(std::vector<std::string>(argv + 1, argv + argc), console);
    // Some file systems report a failed write only when the file is closed.
    try {
        standard.CloseOutput();
    } catch (const IoError& e) {
        if (status == cli::kExitSuccess) {
            const std::string text =
                std::string("perekod-cli: standard output: ") + cli::MessageOf(e) + "\n";
            try {
                err.Write(AsBytes(text).data(), text.size());
            } catch (const IoError&) {  // nowhere left to say it
            }
            status = cli::kExitFailure;
        }
    }
    return status;
}
