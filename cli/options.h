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

namespace perekod::cli {

// What text can be recoded from and to: the three code pages, and Latin (a target only).
enum class Charset : std::uint8_t { Win1251, Koi8r, Cp866, Latin };

struct Direction {
    Charset from;
    Charset to;
    friend bool operator==(const Direction&, const Direction&) = default;
};

// Every direction the tool knows, in the order --list prints them: the desktop program's five
// modes first.
inline constexpr std::array<Direction, 9> kDirections = {{
    {Charset::Koi8r, Charset::Win1251},
    {Charset::Win1251, Charset::Koi8r},
    {Charset::Win1251, Charset::Cp866},
    {Charset::Cp866, Charset::Win1251},
    {Charset::Win1251, Charset::Latin},
    {Charset::Koi8r, Charset::Cp866},
    {Charset::Cp866, Charset::Koi8r},
    {Charset::Koi8r, Charset::Latin},
    {Charset::Cp866, Charset::Latin},
}};

bool IsSupported(Direction direction);

// The name the tool prints for a charset ("koi8-r", "windows-1251", "cp866", "latin").
std::string_view CanonicalName(Charset charset);
// Finds a charset by its name or one of its aliases, in any letter case.
std::optional<Charset> CharsetByName(std::string_view name);
// "koi8-r -> windows-1251"
std::string DirectionText(Direction direction);
// Every direction, one a line, each after `indent`.
std::string DirectionList(std::string_view indent = "");

// The name that stands for standard input (and, with nothing given, is the only input).
inline constexpr std::string_view kStandardInput = "-";

enum class Action { Recode, List, Help, Version };

struct Options {
    Action action = Action::Recode;
    Direction direction{Charset::Win1251, Charset::Koi8r};  // meaningful for Recode only
    std::optional<std::string> output;                      // none: standard output
    std::vector<std::string> inputs;                        // never empty for Recode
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
