// The command line of perekod-cli, parsed by a pure function: no I/O, no globals, so that it
// can be tested and fuzzed on its own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/code_page.h"

namespace perekod::cli {

// What a recode reads: one of the three code pages of the letter table; what it writes: one
// of them, or their Latin spelling (no code page).
struct Direction {
    CodePage from;
    std::optional<CodePage> to;  // none: Latin
    friend bool operator==(const Direction&, const Direction&) = default;
};

// The name that stands for the Latin target.
inline constexpr std::string_view kLatinName = "latin";

// Every direction the tool knows, in the order --list prints them: the desktop program's five
// modes first.
inline constexpr std::array<Direction, 9> kDirections = {{
    {CodePage::Koi8r, CodePage::Win1251},
    {CodePage::Win1251, CodePage::Koi8r},
    {CodePage::Win1251, CodePage::Cp866},
    {CodePage::Cp866, CodePage::Win1251},
    {CodePage::Win1251, std::nullopt},
    {CodePage::Koi8r, CodePage::Cp866},
    {CodePage::Cp866, CodePage::Koi8r},
    {CodePage::Koi8r, std::nullopt},
    {CodePage::Cp866, std::nullopt},
}};

bool IsSupported(Direction direction);

// The name the tool prints for a target ("koi8-r", "windows-1251", "cp866", "latin").
std::string_view TargetName(std::optional<CodePage> to);
// "koi8-r -> windows-1251"
std::string DirectionText(Direction direction);
// Every direction, one a line, each after `indent`.
std::string DirectionList(std::string_view indent = "");

// The name that stands for standard input (and, with nothing given, is the only input).
inline constexpr std::string_view kStandardInput = "-";

enum class Action { Recode, List, Help, Version };

struct Options {
    Action action = Action::Recode;
    Direction direction{CodePage::Win1251, CodePage::Koi8r};  // meaningful for Recode only
    std::optional<std::string> output;                        // none: standard output
    std::vector<std::string> inputs;                          // never empty for Recode
};

struct UsageError {
    std::string message;  // one or more lines, without the program's name
};

using ParseResult = std::variant<Options, UsageError>;

// Parses the arguments that follow the program's name.
ParseResult ParseArguments(const std::vector<std::string>& args);

// The text of --help.
std::string HelpText();

}  // namespace perekod::cli
