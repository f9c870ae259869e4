// The command line of perekod-cli, parsed by a pure function: no I/O, no globals, so that it
// can be tested and fuzzed on its own.  GNU conventions: long options with `=VALUE` or the
// next argument, unambiguous prefixes of long options, bundled short options (`-lh`,
// `-fkoi`), options and inputs in any order, `--` ends the options.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/code_page.h"

namespace perekod::cli {

// The name that stands for standard input (and, with nothing given, is the only input).
inline constexpr std::string_view kStandardInput = "-";

enum class Action { Recode, List, Help, Version };

enum class LineEndMode : std::uint8_t {
    Keep,     // as they are
    Lf,       // CR LF, a lone CR and a lone LF each become LF
    Crlf,     // ... CR LF
    Cr,       // ... CR
    Desktop,  // the desktop program's line rules (CR or CR LF ends a line, Ctrl-Z the text)
};

struct Options {
    Action action = Action::Recode;
    CodePage from = CodePage::Win1251;
    CodePage to = CodePage::Koi8r;  // with `latin`: ignored
    bool latin = false;             // the target is latin
    bool letters_only = false;      // only the 64 letters move (the desktop program's rule)
    LineEndMode line_ends = LineEndMode::Keep;
    bool approx = false;
    std::optional<std::string> replace;  // --replace[=TEXT]: TEXT, "?" by default
    bool bom = false;
    std::optional<std::string> output;  // none: standard output
    std::vector<std::string> inputs;    // never empty for Recode

    // --desktop: byte for byte what the desktop program writes.
    bool desktop() const { return letters_only && line_ends == LineEndMode::Desktop; }
    friend bool operator==(const Options&, const Options&) = default;
};

struct UsageError {
    std::string message;  // one or more lines, without the program's name
};

using ParseResult = std::variant<Options, UsageError>;

// Parses the arguments that follow the program's name.
ParseResult ParseArguments(const std::vector<std::string>& args);

// The name of a target: a code page's canonical name, or "latin".
std::string TargetName(const Options& options);
// The name of a line-end mode as --line-ends takes it ("keep", "lf", ...).
std::string_view LineEndModeName(LineEndMode mode);

// The code pages with their aliases, one a line (-l).
std::string PageList();

// The text of --help.
std::string HelpText();

}  // namespace perekod::cli
