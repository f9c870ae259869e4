// Transliteration schemes of the published standards: one table of letters each, plus the
// context rule the standard states.  The tables live in translit_table_*.cpp, one a standard;
// TranslitEncoder and TranslitDecoder run them.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace perekod {

// One Cyrillic letter of a scheme: its small form (the capital is CapitalOf(small)) and its
// spellings in small and in capital letters, in UTF-8 ("shch", "SHCH").  The spelling of a
// capital in a capitalised word ("Shch") is the capital spelling's first letter followed by the
// rest of the small spelling.  `alt_lower` and `alt_upper` are the spellings the scheme's
// context rule asks for, empty when the letter has none.
struct SchemeLetter {
    char32_t small;
    std::string_view lower;
    std::string_view upper;
    std::string_view alt_lower = {};
    std::string_view alt_upper = {};
};

// Where a letter takes its alternative spelling.
enum class ContextPlace : unsigned char {
    None,
    // At the start of a word (after anything but a letter) and after one of `letters`.
    AtWordStartOrAfter,
    // Before one of `letters`.
    Before,
};

struct ContextRule {
    ContextPlace place = ContextPlace::None;
    std::u32string_view letters = {};  // small letters; their capitals count too
};

struct TranslitScheme {
    std::string_view name;      // the command line's target name: "latin-icao"
    std::string_view standard;  // the standard it follows, one line
    std::span<const SchemeLetter> letters;
    ContextRule rule;
    bool reversible;  // every spelling is one letter of its own: TranslitDecoder reads it back
};

// The schemes, one per standard.
extern const TranslitScheme kIcaoScheme;
extern const TranslitScheme kIso9Scheme;
extern const TranslitScheme kGostBScheme;
extern const TranslitScheme kBgnScheme;

// All of them, in the order they are listed.
std::span<const TranslitScheme* const> AllTranslitSchemes();
// Finds a scheme by its name, in any letter case.
const TranslitScheme* TranslitSchemeByName(std::string_view name);

// The capital of a small Cyrillic letter (U+0430..U+045F and the pairs of U+0460..U+04FF).
constexpr char32_t CapitalOf(char32_t small) {
    if (small >= 0x430 && small <= 0x44F) return small - 0x20;
    if (small >= 0x450 && small <= 0x45F) return small - 0x50;
    return small - 1;  // U+0460..U+04FF: capital, small, capital, small, ...
}

}  // namespace perekod
