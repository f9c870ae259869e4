#include "cli/run.h"

#include <fcntl.h>

#include <variant>

#include "cli/message_text.h"
#include "cli/output_file.h"
#include "fileio/io_error.h"
#include "perekod_version.h"

namespace perekod::cli {
namespace {

constexpr std::string_view kProgram = "perekod-cli";
constexpr std::string_view kStandardInputName = "standard input";
constexpr std::string_view kStandardOutputName = "standard output";

// Writes to standard error; a failure there has nowhere to be reported.
void Say(ByteSink& err, const std::string& text) {
    try {
        err.Write(AsBytes(text).data(), text.size());
    } catch (const IoError&) {
    }
}

// "perekod-cli: NAME: MESSAGE"
void Complain(ByteSink& err, std::string_view name, std::string_view message) {
    Say(err, std::string(kProgram) + ": " + std::string(name) + ": " + std::string(message) + "\n");
}

// Remembers whether a write failed, to tell an output failure from an input failure.
class WatchedSink final : public ByteSink {
  public:
    explicit WatchedSink(ByteSink& inner) : inner_(inner) {}
    void Write(const byte* data, std::size_t n) override {
        try {
            inner_.Write(data, n);
        } catch (...) {
            failed_ = true;
            throw;
        }
    }
    bool failed() const { return failed_; }

  private:
    ByteSink& inner_;
    bool failed_ = false;
};

enum class Outcome { Done, InputFailed, OutputFailed };

class Recoder {
  public:
    Recoder(const Options& options, Console& console)
        : options_(options), console_(console), conversion_(ConversionFor(options.direction)) {}

    int Run() {
        if (!OutputIsNoInput()) return kExitFailure;
        std::optional<OutputFile> file;
        ByteSink* target = &console_.out;
        if (options_.output.has_value()) {
            try {
                file.emplace(*options_.output);
            } catch (const IoError& e) {
                Complain(console_.err, OutputName(), MessageOf(e));
                return kExitFailure;
            }
            target = &file->sink();
        }
        WatchedSink sink(*target);
        bool input_failed = false;
        for (const std::string& input : options_.inputs) {
            const Outcome outcome = RecodeInput(input, sink);
            if (outcome == Outcome::OutputFailed) return kExitFailure;  // `file` discards itself
            input_failed = input_failed || outcome == Outcome::InputFailed;
        }
        if (input_failed) return kExitFailure;
        if (file.has_value()) {
            try {
                file->Commit();
            } catch (const IoError& e) {
                Complain(console_.err, OutputName(), MessageOf(e));
                return kExitFailure;
            }
        }
        return kExitSuccess;
    }

  private:
    std::string OutputName() const {
        return options_.output.has_value() ? QuotedName(*options_.output)
                                           : std::string(kStandardOutputName);
    }

    // Recoding into one of the inputs would destroy it: refuse before anything is written.
    bool OutputIsNoInput() const {
        const std::optional<FileIdentity> output =
            options_.output.has_value() ? RegularFileAt(*options_.output) : console_.out_file;
        if (!output.has_value()) return true;
        for (const std::string& input : options_.inputs) {
            const std::optional<FileIdentity> identity =
                input == kStandardInput ? console_.in_file : RegularFileAt(input);
            if (identity == output) {
                Complain(console_.err, InputName(input), "input file is output file");
                return false;
            }
        }
        return true;
    }

    static std::string InputName(const std::string& input) {
        return input == kStandardInput ? std::string(kStandardInputName) : QuotedName(input);
    }

    Outcome RecodeInput(const std::string& input, WatchedSink& sink) {
        try {
            if (input == kStandardInput) {
                RecodeStream(console_.in, sink, conversion_, buffers_);
                return Outcome::Done;
            }
            File file;
            if (const int error = File::OpenRead(input, file, /*wait_for_writer=*/true))
                throw IoError::FromErrno(error);
            // Read-ahead for a front-to-back pass; a pipe or a device ignores the advice.
            ::posix_fadvise(file.fd(), 0, 0, POSIX_FADV_SEQUENTIAL);
            FileSource source(file);
            RecodeStream(source, sink, conversion_, buffers_);
            file.Close();
            return Outcome::Done;
        } catch (const IoError& e) {
            if (sink.failed()) {
                Complain(console_.err, OutputName(), MessageOf(e));
                return Outcome::OutputFailed;
            }
            Complain(console_.err, InputName(input), MessageOf(e));
            return Outcome::InputFailed;
        }
    }

    const Options& options_;
    Console& console_;
    Conversion conversion_;
    RecodeBuffers buffers_;  // one set for all the inputs
};

// Prints a text of the tool's own (help, version, directions) to standard output.
int Print(Console& console, const std::string& text) {
    try {
        console.out.Write(AsBytes(text).data(), text.size());
        return kExitSuccess;
    } catch (const IoError& e) {
        Complain(console.err, kStandardOutputName, MessageOf(e));
        return kExitFailure;
    }
}

}  // namespace

Conversion ConversionFor(Direction direction) {
    if (!direction.to.has_value()) return LatinConversion(direction.from);
    return LetterConversion(direction.from, *direction.to);
}

int RunCli(const std::vector<std::string>& args, Console& console) {
    const ParseResult parsed = ParseArguments(args);
    if (const auto* usage = std::get_if<UsageError>(&parsed)) {
        std::string text = std::string(kProgram) + ": " + usage->message;
        if (text.back() != '\n') text += '\n';
        Say(console.err,
            text + "Try '" + std::string(kProgram) + " --help' for more information.\n");
        return kExitUsage;
    }
    const Options& options = std::get<Options>(parsed);
    switch (options.action) {
        case Action::Help:
            return Print(console, HelpText());
        case Action::Version:
            return Print(console, std::string(kProgram) + " " PEREKOD_VERSION "\n");
        case Action::List:
            return Print(console, DirectionList());
        case Action::Recode:
            break;
    }
    return Recoder(options, console).Run();
}

}  // namespace perekod::cli
