#include "cli/run.h"

#include <fcntl.h>

#include <variant>

#include "cli/detect_input.h"
#include "cli/letter_converter.h"
#include "cli/mapped_input.h"
#include "cli/message_text.h"
#include "cli/output_file.h"
#include "cli/repair_sink.h"
#include "engine/recode.h"
#include "engine/text_codec.h"
#include "engine/transcode.h"
#include "engine/translit_reader.h"
#include "engine/utf8.h"
#include "fileio/background_writer.h"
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

TranscodeOptions TranscodeOptionsOf(const Options& o) {
    TranscodeOptions t;
    t.from = o.from;
    t.to = o.to;
    t.latin = o.latin;
    if (o.replace.has_value()) {
        t.unmappable = OnUnmappable::Replace;
        t.replace_invalid = true;
        t.replacement = DecodeUtf8(*o.replace).value();  // checked by the parser
    }
    if (o.approx) t.unmappable = OnUnmappable::Approximate;
    t.iconv_translit = o.iconv_translit;
    // iconv's //TRANSLIT//IGNORE (-c): what has no approximation is "?" still.
    t.unapproximated_as_question_mark = o.approx && o.replace.has_value() && o.replace->empty();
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

// An input whose code page detection could not tell.
struct Undetected {
    std::string_view reason;  // "empty", "binary", "not text"
};

std::string UndetectedMessage(const Undetected& u) {
    return "the code page cannot be detected (" +
           std::string(u.reason.empty() ? "not text" : u.reason) + "); name it with -f";
}

void Add(TranscodeStats& total, const TranscodeStats& more) {
    total.approximated += more.approximated;
    total.replaced += more.replaced;
    total.invalid += more.invalid;
    if (!total.first) total.first = more.first;
}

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
        BackgroundWriter writer(*target);
        WatchedSink sink(writer);
        sink_ = &sink;
        if (options_.action == Action::Repair) {
            // The repaired text, in UTF-8, goes through one transcoder into the target.
            TranscodeOptions t = TranscodeOptionsOf(options_);
            t.from = CodePage::Utf8;
            t.keep_bom = true;  // clean text comes out as it went in
            if (options_.latin) t.to = CodePage::Utf8;
            transcoder_.emplace(t, sink, SchemeEncoder());
        } else if (options_.from_auto) {
            // Each input gets a transcoder from its own page once it is detected.
        } else if (!options_.desktop()) {
            if (options_.letters_only) {
                letters_.emplace(options_.from,
                                 options_.latin ? std::nullopt : std::optional(options_.to),
                                 TranscodeOptionsOf(options_).line_ends, sink);
            } else {
                transcoder_.emplace(TranscodeOptionsOf(options_), sink, SchemeEncoder());
                if (options_.read_scheme != nullptr)
                    iso9_reader_.emplace(*options_.read_scheme, *transcoder_);
            }
        }
        bool input_failed = false;
        for (const std::string& input : options_.inputs) {
            const Outcome outcome = RecodeInput(input, sink);
            if (outcome == Outcome::Stopped && !file) {
                // On standard output, what came before the stop is written, as iconv does.
                try {
                    if (repair_reader_) repair_reader_->Flush();
                    if (repair_) repair_->EndOfText();
                    if (transcoder_) transcoder_->Flush();
                    writer.Finish();
                    Summary();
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
            writer.Finish();
        } catch (const IoError& e) {
            Complain(console_.err, OutputName(), MessageOf(e));
            return kExitFailure;
        }
        if (input_failed) {
            if (!file) Summary();  // of the inputs written (-o writes nothing then)
            return kExitFailure;
        }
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
    // The target's spelling stage where the target is a transliteration scheme; none (the
    // target page's own encoder) otherwise.
    std::unique_ptr<CharEncoder> SchemeEncoder() const {
        return options_.scheme != nullptr ? MakeSchemeEncoder(*options_.scheme) : nullptr;
    }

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

    // Sets up the conversion of the next input from `page`.
    void ReadFrom(CodePage page) {
        if (options_.action == Action::Repair) {
            TranscodeOptions t;
            t.from = page;
            t.to = CodePage::Utf8;
            t.replace_invalid = options_.replace.has_value();
            if (options_.replace.has_value()) t.replacement = DecodeUtf8(*options_.replace).value();
            t.undefined_as_c1 = true;  // garbled text often went through a browser
            t.keep_bom = true;
            repair_.emplace(*transcoder_);
            repair_reader_.emplace(t, *repair_);
            return;
        }
        if (transcoder_) {
            transcoder_->Flush();
            Add(retired_, transcoder_->stats());
            transcoder_.reset();
        }
        TranscodeOptions t = TranscodeOptionsOf(options_);
        t.from = page;
        if (options_.latin) t.to = page;
        transcoder_.emplace(t, *sink_, SchemeEncoder());
    }

    // One input: its page detected first where it is not given.  `file` is the input's file
    // (null for standard input).
    void ConvertInput(ByteSource& source, File* file, const std::string& name) {
        const int fd = file ? file->fd() : -1;
        if (!options_.from_auto) {
            if (options_.action == Action::Repair) ReadFrom(options_.from);
            return Convert(source, fd);
        }
        const DetectionInput in = file ? ReadDetectionInput(*file) : ReadDetectionHead(source);
        detected_on_ = in.samples.size() > 1       ? DetectedOn::Samples
                       : in.consumed && !in.at_end ? DetectedOn::Head
                                                   : DetectedOn::Whole;
        const Detection detection = Detect(in);
        // An empty input reads as nothing in every page: nothing to tell it by, and nothing to
        // convert (as ASCII is).
        const bool empty = detection.kind == DetectKind::Unknown && detection.reason == "empty";
        if (!Decided(detection) && !empty) throw Undetected{detection.reason};
        if (!options_.quiet && options_.action != Action::Repair)
            Complain(console_.err, name, empty ? "empty" : DetectedMessage(detection, in));
        ReadFrom(PageOf(detection));
        if (!in.consumed) return Convert(source, fd);  // read by pread(2): still at its start
        ReplaySource replay(in.bytes, source, in.at_end);
        Convert(replay, -1);
    }

    // One input through whichever converter the options chose.
    void Convert(ByteSource& source, int fd) {
        if (options_.desktop())
            return RecodeStream(source, *sink_, DesktopConversion(options_), buffers_);
        ByteSink& into = repair_reader_ ? static_cast<ByteSink&>(*repair_reader_)
                         : iso9_reader_ ? static_cast<ByteSink&>(*iso9_reader_)
                         : transcoder_  ? static_cast<ByteSink&>(*transcoder_)
                                        : *letters_;
        if (options_.line_ends == LineEndMode::Desktop) {
            RecodeStream(source, into, Conversion{&kIdentity, nullptr}, buffers_);
        } else if (fd < 0 || !console_.map_files || !FeedMapped(fd, into)) {
            const std::span<byte> read = buffers_.read();
            while (const std::size_t n = source.Read(read.data(), read.size()))
                into.Write(read.data(), n);
        }
        if (repair_reader_) {
            repair_reader_->EndOfText();
            repair_reader_->Flush();
            repair_->EndOfText();
            Add(retired_, repair_reader_->stats());  // invalid input replaced on the way in
        }
        if (iso9_reader_) {
            iso9_reader_->EndOfText();  // and the transcoder's
        } else if (transcoder_) {
            transcoder_->EndOfText();
        }
        if (letters_) letters_->EndOfText();
    }

    // The characters of an input written otherwise, for its summary; the next input's count
    // from nothing.
    void KeepStats(std::string name) {
        TranscodeStats s = std::exchange(retired_, {});
        if (transcoder_) Add(s, transcoder_->TakeStats());
        if (s.first) summaries_.emplace_back(std::move(name), std::move(s));
    }

    Outcome RecodeInput(const std::string& input, WatchedSink& sink) {
        detected_on_ = DetectedOn::Whole;
        repair_reader_.reset();
        repair_.reset();
        // (As iconv --verbose does: before the input, on standard error.)
        if (options_.verbose && options_.inputs_named) Say(console_.err, InputName(input) + ":\n");
        try {
            if (input == kStandardInput) {
                ConvertInput(console_.in, nullptr, InputName(input));
            } else {
                File file;
                if (const int error = File::OpenRead(input, file, /*wait_for_writer=*/true))
                    throw IoError::FromErrno(error);
                // Read-ahead for a front-to-back pass; a pipe or a device ignores the advice.
                ::posix_fadvise(file.fd(), 0, 0, POSIX_FADV_SEQUENTIAL);
                FileSource source(file);
                ConvertInput(source, &file, InputName(input));
                file.Close();
            }
            KeepStats(InputName(input));
            if (repair_ && !options_.quiet)
                Complain(console_.err, InputName(input), RepairReport(repair_->repairer()));
            return Outcome::Done;
        } catch (const Undetected& u) {
            Complain(console_.err, InputName(input), UndetectedMessage(u));
            return Outcome::InputFailed;
        } catch (const TranscodeError& e) {
            KeepStats(InputName(input));  // what was written before the stop
            Complain(console_.err, InputName(input), e.what());
            const bool invalid = e.incident().kind != Incident::Kind::Unmappable;
            // Read in the locale's page for want of -f, the input may well be in another.
            if (invalid && options_.from_locale)
                Say(console_.err, std::string(kProgram) + ": the input was read in the locale's " +
                                      std::string(CanonicalName(options_.from)) +
                                      "; -f names its code page, -f auto detects it\n");
            // A large input is detected by samples of it, a stream by its start: the rest may
            // be in another page.
            if (invalid && detected_on_ != DetectedOn::Whole)
                Say(console_.err,
                    std::string(kProgram) + ": the code page was detected on " +
                        (detected_on_ == DetectedOn::Samples ? "samples of the input"
                                                             : "the start of the input") +
                        ", and this part is in another; -f names its code page\n");
            Say(console_.err,
                std::string(kProgram) + ": " +
                    (invalid ? "--replace[=TEXT] writes U+FFFD (or TEXT) in its place, -c "
                               "drops it\n"
                             : "--approx writes the nearest character the target has; "
                               "--replace[=TEXT] writes TEXT (default ?); -c drops it\n"));
            return Outcome::Stopped;
        } catch (const IoError& e) {
            if (sink.failed()) {
                Complain(console_.err, OutputName(), MessageOf(e));
                return Outcome::OutputFailed;
            }
            KeepStats(InputName(input));
            Complain(console_.err, InputName(input), MessageOf(e));
            return Outcome::InputFailed;
        }
    }

    // For each input, how many of its characters were written otherwise, and where the first
    // was: a warning, which -q and -s (iconv's "suppress warnings") keep back.
    void Summary() const {
        if (options_.quiet) return;
        for (const auto& [name, stats] : summaries_) Complain(console_.err, name, SummaryOf(stats));
    }
    std::string SummaryOf(const TranscodeStats& s) const {
        // -c (--replace=, with no text) writes nothing in their place; with --approx, "?" for
        // the characters that have no approximation.
        const bool dropped = options_.replace.has_value() && options_.replace->empty();
        std::string text;
        const auto add = [&](std::uint64_t n, const std::string& what) {
            if (n == 0) return;
            if (!text.empty()) text += ", ";
            text += what;
        };
        add(s.approximated, Plural(s.approximated, "character", "characters") + " approximated");
        const char* done = dropped ? " dropped" : " replaced";
        add(s.replaced, Plural(s.replaced, "character", "characters") +
                            (dropped && !options_.approx ? " dropped" : " replaced"));
        add(s.invalid, Plural(s.invalid, "invalid sequence", "invalid sequences") + done);
        const Incident& first = *s.first;
        text += "; the first: ";
        if (first.kind == Incident::Kind::Unmappable) {
            text += "line " + std::to_string(first.position.line) + ", column " +
                    std::to_string(first.position.column) + ", " + CodePointName(first.code_point);
        } else {
            text += "offset " + std::to_string(first.offset) + ", " + HexBytes(first.bytes);
        }
        return text;
    }

    const Options& options_;
    Console& console_;
    RecodeBuffers buffers_;
    ByteSink* sink_ = nullptr;
    // Declared in the order the bytes pass: repair_reader_ writes into repair_, repair_ into
    // transcoder_, so they are destroyed before what they write into.
    std::optional<Transcoder> transcoder_;
    std::optional<RepairSink> repair_;           // --repair: the current input's repair
    std::optional<TranslitReader> iso9_reader_;  // -f latin-iso9: in front of transcoder_
    std::optional<Transcoder> repair_reader_;    // --repair: the current input into UTF-8
    TranscodeStats retired_;  // the input's stats from transcoders gone or not the output's
    std::optional<LetterConverter> letters_;
    std::vector<std::pair<std::string, TranscodeStats>> summaries_;  // by input, as they ended
    // -f auto: what the current input's page was detected on.
    enum class DetectedOn { Whole, Samples, Head } detected_on_ = DetectedOn::Whole;
};

// --detect: one line per input on standard output.
int DetectAll(const Options& options, Console& console) {
    bool all_decided = true;
    for (const std::string& input : options.inputs) {
        const std::string name =
            input == kStandardInput ? std::string(kStandardInputName) : QuotedName(input);
        std::string line;
        try {
            DetectionInput in;
            if (input == kStandardInput) {
                in = ReadDetectionHead(console.in);
            } else {
                File file;
                if (const int error = File::OpenRead(input, file, /*wait_for_writer=*/true))
                    throw IoError::FromErrno(error);
                in = ReadDetectionInput(file);
                file.Close();
            }
            const Detection detection = Detect(in);
            all_decided = all_decided && Decided(detection);
            line = name + ": " + Verdict(detection, in) + "\n";
        } catch (const IoError& e) {
            Complain(console.err, name, MessageOf(e));
            all_decided = false;
            continue;
        }
        try {
            console.out.Write(AsBytes(line).data(), line.size());
        } catch (const IoError& e) {
            Complain(console.err, kStandardOutputName, MessageOf(e));
            return kExitFailure;
        }
    }
    return all_decided ? kExitSuccess : kExitFailure;
}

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
    const ParseResult parsed = ParseArguments(args, console.locale_codeset);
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
        case Action::Usage:
            return Print(console, UsageText());
        case Action::Version:
            return Print(console, std::string(kProgram) + " " PEREKOD_VERSION "\n");
        case Action::List:
            return Print(console, NamesList());
        case Action::Detect:
            return DetectAll(options, console);
        case Action::Recode:
        case Action::Repair:
            break;
    }
    return Recoder(options, console).Run();
}

}  // namespace perekod::cli
