#include "cli/options.h"

#include <algorithm>
#include <array>

#include "engine/char_encoder.h"
#include "engine/utf8.h"

namespace perekod::cli {
namespace {

constexpr std::string_view kLatinNames[] = {"latin", "translit"};

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

bool IsLatinName(std::string_view name) {
    return std::any_of(std::begin(kLatinNames), std::end(kLatinNames),
                       [&](std::string_view n) { return EqualsIgnoringCase(n, name); });
}

// The options, as getopt_long knows them.
enum class Id {
    From,
    To,
    Output,
    List,
    Help,
    Version,
    Approx,
    Replace,
    Bom,
    LineEnds,
    LettersOnly,
    Desktop
};
enum class Argument { None, Required, Optional };

struct KnownOption {
    Id id;
    char short_name;  // 0: none
    std::string_view long_name;
    Argument argument;
    std::string_view value_kind;
};

constexpr std::array<KnownOption, 12> kOptions = {{
    {Id::From, 'f', "from", Argument::Required, "a code page name"},
    {Id::To, 't', "to", Argument::Required, "a code page name"},
    {Id::Output, 'o', "output", Argument::Required, "a file name"},
    {Id::List, 'l', "list", Argument::None, ""},
    {Id::Help, 'h', "help", Argument::None, ""},
    {Id::Version, 0, "version", Argument::None, ""},
    {Id::Approx, 0, "approx", Argument::None, ""},
    {Id::Replace, 0, "replace", Argument::Optional, "a text"},
    {Id::Bom, 0, "bom", Argument::None, ""},
    {Id::LineEnds, 0, "line-ends", Argument::Required, "keep, lf, crlf, cr or desktop"},
    {Id::LettersOnly, 0, "letters-only", Argument::None, ""},
    {Id::Desktop, 0, "desktop", Argument::None, ""},
}};

std::string Spelling(const KnownOption& known) {
    std::string text;
    if (known.short_name != 0) text = std::string("-") + known.short_name + " (";
    text += "--" + std::string(known.long_name);
    if (known.short_name != 0) text += ")";
    return text;
}

struct Parser {
    std::optional<std::string> from, to, output, line_ends;
    Options options;
    bool help = false, version = false, list = false, desktop = false;

    // Takes one option with its value; returns an error message or nothing.
    std::optional<std::string> Take(const KnownOption& known, std::optional<std::string> value) {
        const auto once = [&](std::optional<std::string>& slot) -> std::optional<std::string> {
            if (slot.has_value() && *slot != *value)
                return "option " + Spelling(known) + " is given twice";
            if (value->empty())
                return "option " + Spelling(known) + " needs " + std::string(known.value_kind);
            slot = std::move(value);
            return std::nullopt;
        };
        switch (known.id) {
            case Id::From:
                return once(from);
            case Id::To:
                return once(to);
            case Id::Output:
                return once(output);
            case Id::LineEnds:
                return once(line_ends);
            case Id::List:
                list = true;
                break;
            case Id::Help:
                help = true;
                break;
            case Id::Version:
                version = true;
                break;
            case Id::Approx:
                options.approx = true;
                break;
            case Id::Replace:
                options.replace = value.value_or("?");
                if (options.replace->empty()) return std::string("--replace needs a text after =");
                break;
            case Id::Bom:
                options.bom = true;
                break;
            case Id::LettersOnly:
                options.letters_only = true;
                break;
            case Id::Desktop:
                desktop = true;
                break;
        }
        return std::nullopt;
    }
};

std::string NameList() {
    return "the code page names are:\n" + PageList();
}

std::optional<std::string> CheckPageName(const std::optional<std::string>& name, bool target) {
    if (!name.has_value() || CodePageByName(*name).has_value()) return std::nullopt;
    if (IsLatinName(*name)) {
        if (target) return std::nullopt;
        return "latin is a target only; " + NameList();
    }
    return "unknown code page '" + *name + "'; " + NameList();
}

std::optional<LineEndMode> LineEndModeByName(std::string_view name) {
    if (name == "keep") return LineEndMode::Keep;
    if (name == "lf") return LineEndMode::Lf;
    if (name == "crlf") return LineEndMode::Crlf;
    if (name == "cr") return LineEndMode::Cr;
    if (name == "desktop") return LineEndMode::Desktop;
    return std::nullopt;
}

bool IsUnicodePage(CodePage page) {
    return !IsSingleByte(page);
}

bool IsValidUtf8(std::string_view text) {
    const byte* p = reinterpret_cast<const byte*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        const Sequence s = DecodeUtf8(p + i, text.size() - i);
        if (s.status != SequenceStatus::Ok) return false;
        i += s.length;
    }
    return true;
}

// The checks that need the whole command line.
std::optional<std::string> Validate(Parser& p) {
    Options& o = p.options;
    if (!p.from.has_value()) return std::string("the source code page is missing (-f FROM)");
    if (!p.to.has_value()) return std::string("the target code page is missing (-t TO)");
    o.from = *CodePageByName(*p.from);
    o.latin = !CodePageByName(*p.to).has_value();
    o.to = o.latin ? o.from : *CodePageByName(*p.to);
    if (p.line_ends.has_value()) {
        const std::optional<LineEndMode> mode = LineEndModeByName(*p.line_ends);
        if (!mode)
            return "unknown line ends '" + *p.line_ends + "'; they are keep, lf, crlf, cr, desktop";
        o.line_ends = *mode;
    }
    if (p.desktop) {
        if (p.line_ends.has_value() && o.line_ends != LineEndMode::Desktop)
            return std::string(
                       "--desktop keeps the desktop program's line rules; drop --line-ends=") +
                   *p.line_ends;
        o.letters_only = true;
        o.line_ends = LineEndMode::Desktop;
    }
    const std::string what = p.desktop ? "--desktop" : "--letters-only";
    if (o.letters_only) {
        if (!HasLetterTable(o.from) || (!o.latin && !HasLetterTable(o.to)))
            return what +
                   " moves letters between koi8-r, windows-1251 and cp866 (or into latin) only";
        if (!o.latin && o.from == o.to) return what + " needs two different code pages";
        if (o.approx || o.replace || o.bom)
            return what + " moves only the letters: --approx, --replace and --bom do not apply";
    }
    if (o.line_ends == LineEndMode::Desktop &&
        (o.from == CodePage::Utf16le || o.from == CodePage::Utf16be || o.from == CodePage::Utf16))
        return std::string("--line-ends=desktop reads single-byte or utf-8 text only");
    const CodePage written = o.latin ? o.from : o.to;
    if (o.bom && !IsUnicodePage(written))
        return "--bom: " + std::string(CanonicalName(written)) + " has no byte-order mark";
    if (o.replace.has_value()) {
        if (!IsValidUtf8(*o.replace)) return std::string("the --replace text is not valid UTF-8");
        const std::unique_ptr<CharEncoder> target =
            o.latin ? MakeLatinEncoder(o.from) : MakePageEncoder(o.to);
        const byte* text = reinterpret_cast<const byte*>(o.replace->data());
        for (std::size_t i = 0; i < o.replace->size();) {
            const Sequence s = DecodeUtf8(text + i, o.replace->size() - i);
            if (!target->CanEncode(s.code_point))
                return "the --replace text \"" + *o.replace + "\" has no place in " + TargetName(o);
            i += s.length;
        }
    }
    return std::nullopt;
}

}  // namespace

ParseResult ParseArguments(const std::vector<std::string>& args) {
    Parser p;
    bool only_inputs = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (only_inputs || arg.size() < 2 || arg[0] != '-') {  // "-" is standard input
            p.options.inputs.push_back(arg);
            continue;
        }
        if (arg == "--") {
            only_inputs = true;
            continue;
        }
        std::optional<std::string> error;
        if (arg[1] == '-') {
            // --name, --name=value, or an unambiguous prefix of a name.
            const std::size_t eq = arg.find('=');
            const std::string_view name = std::string_view(arg).substr(
                2, eq == std::string::npos ? std::string::npos : eq - 2);
            const KnownOption* match = nullptr;
            int matches = 0;
            for (const KnownOption& known : kOptions) {
                if (known.long_name == name) {
                    match = &known;
                    matches = 1;
                    break;
                }
                if (!name.empty() && known.long_name.starts_with(name)) {
                    match = &known;
                    ++matches;
                }
            }
            const std::string shown = arg.substr(0, eq);
            if (matches == 0) return UsageError{"unknown option '" + shown + "'"};
            if (matches > 1) return UsageError{"option '" + shown + "' is ambiguous"};
            std::optional<std::string> value;
            if (eq != std::string::npos) {
                if (match->argument == Argument::None)
                    return UsageError{"option '--" + std::string(match->long_name) +
                                      "' takes no value"};
                value = arg.substr(eq + 1);
            } else if (match->argument == Argument::Required) {
                if (i + 1 == args.size())
                    return UsageError{"option --" + std::string(match->long_name) + " needs " +
                                      std::string(match->value_kind)};
                value = args[++i];
            }
            error = p.Take(*match, std::move(value));
        } else {
            // Bundled short options: flags, and at most one that takes a value, last.
            for (std::size_t k = 1; k < arg.size() && !error; ++k) {
                const auto known =
                    std::find_if(kOptions.begin(), kOptions.end(), [&](const KnownOption& s) {
                        return s.short_name != 0 && s.short_name == arg[k];
                    });
                if (known == kOptions.end())
                    return UsageError{"unknown option '-" + std::string(1, arg[k]) + "'"};
                if (known->argument == Argument::None) {
                    error = p.Take(*known, std::nullopt);
                    continue;
                }
                std::string value = arg.substr(k + 1);
                if (value.empty()) {
                    if (i + 1 == args.size())
                        return UsageError{"option -" + std::string(1, arg[k]) + " needs " +
                                          std::string(known->value_kind)};
                    value = args[++i];
                }
                error = p.Take(*known, std::move(value));
                break;
            }
        }
        if (!error) error = CheckPageName(p.from, false);
        if (!error) error = CheckPageName(p.to, true);
        if (error) return UsageError{*error};
    }
    Options& o = p.options;
    if (p.help || p.version || p.list) {
        o.action = p.help ? Action::Help : p.version ? Action::Version : Action::List;
        return o;
    }
    if (const std::optional<std::string> error = Validate(p)) return UsageError{*error};
    if (p.output.has_value() && *p.output != kStandardInput) o.output = std::move(p.output);
    if (o.inputs.empty()) o.inputs.emplace_back(kStandardInput);
    return o;
}

std::string TargetName(const Options& options) {
    return options.latin ? "latin" : std::string(CanonicalName(options.to));
}

std::string_view LineEndModeName(LineEndMode mode) {
    switch (mode) {
        case LineEndMode::Keep:
            return "keep";
        case LineEndMode::Lf:
            return "lf";
        case LineEndMode::Crlf:
            return "crlf";
        case LineEndMode::Cr:
            return "cr";
        case LineEndMode::Desktop:
            return "desktop";
    }
    return "keep";
}

std::string PageList() {
    std::string text;
    for (CodePage page : kAllCodePages) {
        const auto names = NamesOf(page);
        text += "  " + std::string(names.front()) + " (also";
        for (std::size_t i = 1; i < names.size(); ++i)
            text += (i == 1 ? " " : ", ") + std::string(names[i]);
        text += ")\n";
    }
    text += "  latin (also translit), as a target only\n";
    return text;
}

std::string HelpText() {
    return "Usage: perekod-cli -f FROM -t TO [OPTION...] [INPUT ...]\n"
           "       perekod-cli -l | --list\n"
           "       perekod-cli -h | --help\n"
           "       perekod-cli --version\n"
           "\n"
           "Converts text from one code page to another: every character to its place in the\n"
           "target, line ends as they are.\n"
           "\n"
           "  -f, --from FROM        the code page of the input\n"
           "  -t, --to TO            the code page of the output, or latin (the Russian letters\n"
           "                         in Latin, every other character as in the input)\n"
           "  -o, --output OUTPUT    write to OUTPUT, replacing it only when the whole run\n"
           "                         succeeded (default: standard output)\n"
           "      --approx           write a character the target lacks as the nearest one it\n"
           "                         has (\" for << >>, - for a dash, ... for an ellipsis), else "
           "?\n"
           "      --replace[=TEXT]   write TEXT (default ?) for a character the target lacks,\n"
           "                         and U+FFFD (or TEXT) for input that is not valid\n"
           "      --bom              start a UTF-8 or UTF-16 output with a byte-order mark\n"
           "      --line-ends=MODE   keep (default), lf, crlf or cr: every line of the output\n"
           "                         ends so (CR LF, a lone CR and a lone LF each end a line);\n"
           "                         desktop: the desktop program's line rules\n"
           "      --letters-only     move only the 64 letters A-Ya, a-ya and leave every other\n"
           "                         byte (koi8-r, windows-1251, cp866 and latin)\n"
           "      --desktop          --letters-only --line-ends=desktop: byte for byte what the\n"
           "                         desktop program writes (perekod-cli 1.x)\n"
           "  -l, --list             print the code pages and their aliases, one a line\n"
           "  -h, --help             print this help\n"
           "      --version          print the version\n"
           "\n"
           "By default the run stops at the first character the target lacks, and at input\n"
           "that is not valid in its code page, and says where.  With no INPUT, or where INPUT\n"
           "is -, standard input is read.  Several inputs are converted one after another, each\n"
           "as a text of its own.\n"
           "\n"
           "The code pages:\n" +
           PageList() +
           "\n"
           "Exit status: 0 success, 1 an input or the output failed or the run stopped, 2 a\n"
           "usage error.\n";
}

}  // namespace perekod::cli
