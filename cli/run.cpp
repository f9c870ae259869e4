#include "cli/run.h"

#include <fcntl.h>

#include <variant>

#include "cli/letter_converter.h"
#include "cli/mapped_input.h"
#include "cli/message_text.h"
#include "cli/output_file.h"
#include "engine/recode.h"
#include "engine/transcode.h"
#include "engine/utf8.h"
#include "fileio/file_streams.h"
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

std::u32string DecodeText(std::string_view utf8) {
    std::u32string text;
    const byte* p = reinterpret_cast<const byte*>(utf8.data());
    for (std::size_t i = 0; i < utf8.size();) {
        const Sequence s = DecodeUtf8(p + i, utf8.size() - i);
        if (s.status != SequenceStatus::Ok) break;  // checked by the parser
        text += s.code_point;
        i += s.length;
    }
    return text;
}

TranscodeOptions TranscodeOptionsOf(const Options& o) {
    TranscodeOptions t;
    t.from = o.from;
    t.to = o.to;
    t.latin = o.latin;
    if (o.replace.has_value()) {
        t.unmappable = OnUnmappable::Replace;
        t.replace_invalid = true;
        t.replacement = DecodeText(*o.replace);
    }
    if (o.approx) t.unmappable = OnUnmappable::Approximate;
    t.bom = o.bom;
    switch (o.line_ends) {
        case LineEndMode::Lf:
            t.line_ends = LineEnds::Lf;
            break;
        case LineEndMode::Crlf:
            t.line_ends = LineEnds::Crlf;
            break;
        case LineEndMode::Cr:
            t.line_ends = LineEnds::Cr;
            break;
        case LineEndMode::Keep:
        case LineEndMode::Desktop:  // the desktop line rules run before the transcoder
            break;
    }
    return t;
}

// The conversion of the desktop program's engine.
Conversion DesktopConversion(const Options& o) {
    if (o.latin) return LatinConversion(o.from);
    return LetterConversion(o.from, o.to);
}

// Only the line rules of the desktop program: every byte as it is.
constexpr ByteMap kIdentity = IdentityMap();

std::string Plural(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

enum class Outcome { Done, InputFailed, OutputFailed, Stopped };

class Recoder {
  public:
    Recoder(const Options& options, Console& console) : options_(options), console_(console) {}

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
        if (!options_.desktop()) {
            if (options_.letters_only) {
                letters_.emplace(options_.from,
                                 options_.latin ? std::nullopt : std::optional(options_.to),
                                 TranscodeOptionsOf(options_).line_ends, sink);
            } else {
                transcoder_.emplace(TranscodeOptionsOf(options_), sink);
            }
        }
        bool input_failed = false;
        for (const std::string& input : options_.inputs) {
            const Outcome outcome = RecodeInput(input, sink);
            if (outcome == Outcome::Stopped && !file) {
                // On standard output, what came before the stop is written, as iconv does.
                try {
                    if (transcoder_) transcoder_->Flush();
                } catch (const IoError&) {
                }
            }
            if (outcome == Outcome::OutputFailed || outcome == Outcome::Stopped)
                return kExitFailure;  // `file` discards itself
            input_failed = input_failed || outcome == Outcome::InputFailed;
        }
        try {
            if (transcoder_) transcoder_->Flush();
            if (letters_) letters_->Flush();
        } catch (const IoError& e) {
            Complain(console_.err, OutputName(), e.what());
            return kExitFailure;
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
        Summary();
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

    // One input through whichever converter the options chose.
    void Convert(ByteSource& source, int fd) {
        if (options_.desktop())
            return RecodeStream(source, *sink_, DesktopConversion(options_), buffers_);
        ByteSink& into = transcoder_ ? static_cast<ByteSink&>(*transcoder_) : *letters_;
        if (options_.line_ends == LineEndMode::Desktop) {
            RecodeStream(source, into, Conversion{&kIdentity, nullptr}, buffers_);
        } else if (fd < 0 || !console_.map_files || !FeedMapped(fd, into)) {
            const std::span<byte> read = buffers_.read();
            while (const std::size_t n = source.Read(read.data(), read.size()))
                into.Write(read.data(), n);
        }
        if (transcoder_) transcoder_->EndOfText();
        if (letters_) letters_->EndOfText();
    }

    Outcome RecodeInput(const std::string& input, WatchedSink& sink) {
        sink_ = &sink;
        const bool had_first = transcoder_ && transcoder_->stats().first.has_value();
        try {
            if (input == kStandardInput) {
                Convert(console_.in, -1);
            } else {
                File file;
                if (const int error = File::OpenRead(input, file, /*wait_for_writer=*/true))
                    throw IoError::FromErrno(error);
                // Read-ahead for a front-to-back pass; a pipe or a device ignores the advice.
                ::posix_fadvise(file.fd(), 0, 0, POSIX_FADV_SEQUENTIAL);
                FileSource source(file);
                Convert(source, file.fd());
                file.Close();
            }
            if (!had_first && transcoder_ && transcoder_->stats().first)
                first_input_ = InputName(input);
            return Outcome::Done;
        } catch (const TranscodeError& e) {
            Complain(console_.err, InputName(input), e.what());
            const bool invalid = e.incident().kind != Incident::Kind::Unmappable;
            Say(console_.err,
                std::string(kProgram) + ": " +
                    (invalid ? "--replace[=TEXT] writes U+FFFD (or TEXT) in its place\n"
                             : "--approx writes the nearest character the target has; "
                               "--replace[=TEXT] writes TEXT (default ?)\n"));
            return Outcome::Stopped;
        } catch (const IoError& e) {
            if (sink.failed()) {
                Complain(console_.err, OutputName(), MessageOf(e));
                return Outcome::OutputFailed;
            }
            Complain(console_.err, InputName(input), MessageOf(e));
            return Outcome::InputFailed;
        }
    }

    // How many characters were written otherwise, and where the first was.
    void Summary() const {
        if (!transcoder_) return;
        const TranscodeStats& s = transcoder_->stats();
        if (!s.first) return;
        std::string text;
        const auto add = [&](std::uint64_t n, const std::string& what) {
            if (n == 0) return;
            if (!text.empty()) text += ", ";
            text += what;
        };
        add(s.approximated, Plural(s.approximated, "character", "characters") + " approximated");
        add(s.replaced, Plural(s.replaced, "character", "characters") + " replaced");
        add(s.invalid, Plural(s.invalid, "invalid sequence", "invalid sequences") + " replaced");
        const Incident& first = *s.first;
        text += "; the first: ";
        if (first.kind == Incident::Kind::Unmappable) {
            text += "line " + std::to_string(first.position.line) + ", column " +
                    std::to_string(first.position.column) + ", " + CodePointName(first.code_point);
        } else {
            text += "offset " + std::to_string(first.offset) + ", " + HexBytes(first.bytes);
        }
        Complain(console_.err, first_input_, text);
    }

    const Options& options_;
    Console& console_;
    RecodeBuffers buffers_;
    ByteSink* sink_ = nullptr;
    std::optional<Transcoder> transcoder_;
    std::optional<LetterConverter> letters_;
    std::string first_input_;
};

// Prints a text of the tool's own (help, version, the code pages) to standard output.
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
        case Action::List: {
            std::string list;
            for (CodePage page : kAllCodePages) {
                const auto names = NamesOf(page);
                list += std::string(names.front());
                for (std::size_t i = 1; i < names.size(); ++i) list += " " + std::string(names[i]);
                list += "\n";
            }
            return Print(console, list + "latin translit\n");
        }
        case Action::Recode:
            break;
    }
    return Recoder(options, console).Run();
}

}  // namespace perekod::cli
