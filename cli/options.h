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
#include "engine/translit_scheme.h"

namespace perekod::cli {

// The name that stands for standard input (and, with nothing given, is the only input).
inline constexpr std::string_view kStandardInput = "-";

enum class Action {
    Recode,
    Detect,  // --detect: name the code page of each input
    Repair,  // --repair: undo the wrong decodings of garbled text
    List,
    Help,
    Usage,  // --usage: the synopsis of --help alone
    Version
};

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
    // -f auto (and --repair without -f): each input's page is detected first.
    bool from_auto = false;
    // -f not given: the locale's page, as in iconv.
    bool from_locale = false;
    CodePage to = CodePage::Koi8r;  // with `latin`: ignored
    bool latin = false;             // the target is latin
    // The target is a published standard's scheme (`to` is then utf-8, what it writes).
    const TranslitScheme* scheme = nullptr;
    // The source is a reversible scheme's Latin text (`from` is then utf-8, what it reads).
    const TranslitScheme* read_scheme = nullptr;
    bool letters_only = false;  // only the 64 letters move (the desktop program's rule)
    LineEndMode line_ends = LineEndMode::Keep;
    bool approx = false;
    bool iconv_translit = false;  // TO//TRANSLIT: with approx, glibc's transliterations alone
    std::optional<std::string> replace;  // --replace[=TEXT]: TEXT, "?" by default
    bool bom = false;
    bool quiet = false;                 // -q: no word on what was detected or repaired
    bool verbose = false;               // --verbose: each named input's name as it is read
    bool inputs_named = false;          // inputs were given (else standard input alone)
    std::optional<std::string> output;  // none: standard output
    std::vector<std::string> inputs;    // never empty for Recode, Detect, Repair

    // --desktop: byte for byte what the desktop program writes.
    bool desktop() const { return letters_only && line_ends == LineEndMode::Desktop; }
    friend bool operator==(const Options&, const Options&) = default;
};

struct UsageError {
    std::string message;  // one or more lines, without the program's name
};

using ParseResult = std::variant<Options, UsageError>;

// Parses the arguments that follow the program's name.  `locale_codeset` is the code page of
// the locale (nl_langinfo(CODESET)), which -f and -t stand for where they are not given, as in
// iconv; empty: none, and -f and -t must be given.
ParseResult ParseArguments(const std::vector<std::string>& args,
                           std::string_view locale_codeset = {});

// The name of a target: a code page's canonical name, "latin" or a scheme's name.
std::string TargetName(const Options& options);
// The name of a line-end mode as --line-ends takes it ("keep", "lf", ...).
std::string_view LineEndModeName(LineEndMode mode);

// The code pages with their aliases, one a line, and the schemes with their standards (the
// names that a usage error lists).
std::string PageList();
// What -l prints: a code page's names, or a scheme's name, a tab and its standard, one a line.
std::string NamesList();

// The text of --help, and its synopsis alone (--usage).
std::string HelpText();
std::string UsageText();

}  // namespace perekod::cli
