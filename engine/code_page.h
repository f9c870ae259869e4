// The code pages perekod knows: one type for the engine, the command line and the desktop
// program.  A switch over it lists every page, so the compiler finds a page left out.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace perekod {

enum class CodePage : std::uint8_t {
    // The desktop program's three pages, the only ones with a letter table.
    Win1251,
    Koi8r,
    Cp866,
    // Further single-byte Cyrillic pages.
    Koi8u,
    Iso8859_5,
    MacCyrillic,
    // The other Cyrillic pages: DOS (855; 1125, Ukrainian), KOI8 (RU, Belarusian and Ukrainian;
    // T, Tajik), the Mac's Ukrainian, ECMA's, Kazakh (PT154, RK1048), and Microsoft's table of
    // the Mac's Cyrillic (10007: the older Mac OS one, "¢" where mac-cyrillic has "Ґ").
    Cp855,
    Cp1125,
    Koi8ru,
    MacUkrainian,
    IsoIr111,
    Koi8t,
    Pt154,
    Rk1048,
    Cp10007,
    // ASCII: the bytes below 0x80; each above is invalid input and no character above U+007F
    // has a place (what iconv calls ASCII, and what --detect names a text without them).
    Ascii,
    // Unicode.
    Utf8,
    Utf16le,
    Utf16be,
    Utf16,  // input: the byte-order mark decides, little-endian without one; output: LE + BOM
};

inline constexpr std::array<CodePage, 20> kAllCodePages = {
    CodePage::Win1251,   CodePage::Koi8r,        CodePage::Cp866,    CodePage::Koi8u,
    CodePage::Iso8859_5, CodePage::MacCyrillic,  CodePage::Cp855,    CodePage::Cp1125,
    CodePage::Koi8ru,    CodePage::MacUkrainian, CodePage::IsoIr111, CodePage::Koi8t,
    CodePage::Pt154,     CodePage::Rk1048,       CodePage::Cp10007,  CodePage::Ascii,
    CodePage::Utf8,      CodePage::Utf16le,      CodePage::Utf16be,  CodePage::Utf16,
};

// One byte a character, all 256 of them mapped to Unicode.
constexpr bool IsSingleByte(CodePage page) {
    switch (page) {
        case CodePage::Win1251:
        case CodePage::Koi8r:
        case CodePage::Cp866:
        case CodePage::Koi8u:
        case CodePage::Iso8859_5:
        case CodePage::MacCyrillic:
        case CodePage::Cp855:
        case CodePage::Cp1125:
        case CodePage::Koi8ru:
        case CodePage::MacUkrainian:
        case CodePage::IsoIr111:
        case CodePage::Koi8t:
        case CodePage::Pt154:
        case CodePage::Rk1048:
        case CodePage::Cp10007:
        case CodePage::Ascii:
            return true;
        case CodePage::Utf8:
        case CodePage::Utf16le:
        case CodePage::Utf16be:
        case CodePage::Utf16:
            return false;
    }
    return false;
}

// The pages of the 64-letter table (the desktop program's rule).
constexpr bool HasLetterTable(CodePage page) {
    switch (page) {
        case CodePage::Win1251:
        case CodePage::Koi8r:
        case CodePage::Cp866:
            return true;
        case CodePage::Koi8u:
        case CodePage::Iso8859_5:
        case CodePage::MacCyrillic:
        case CodePage::Cp855:
        case CodePage::Cp1125:
        case CodePage::Koi8ru:
        case CodePage::MacUkrainian:
        case CodePage::IsoIr111:
        case CodePage::Koi8t:
        case CodePage::Pt154:
        case CodePage::Rk1048:
        case CodePage::Cp10007:
        case CodePage::Ascii:
        case CodePage::Utf8:
        case CodePage::Utf16le:
        case CodePage::Utf16be:
        case CodePage::Utf16:
            return false;
    }
    return false;
}

// The name a page is printed with ("koi8-r", "windows-1251", "utf-8", ...).
std::string_view CanonicalName(CodePage page);
// The canonical name first, then the aliases.
std::span<const std::string_view> NamesOf(CodePage page);
// Finds a page by its name or one of its aliases, in any letter case.
std::optional<CodePage> CodePageByName(std::string_view name);

}  // namespace perekod
