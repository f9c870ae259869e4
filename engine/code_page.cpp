/*
 * Holds the names of each code page and looks them up in both directions. NamesTable maps a page
 * to its array, and the public functions are thin readers of it: the first entry is the printed
 * name, the whole span is the alias list, and a search over every page turns a name back into a
 * page. The arrays are constants with static storage, so the spans and views handed out stay valid
 * for the whole run.
 */
#include "engine/code_page.h"

#include <algorithm>

namespace perekod {
namespace {

// Our own names first (the first is the canonical one), then every alias glibc's iconv knows
// the page by (a test reads them from its gconv-modules).
constexpr std::string_view kWin1251[] = {"windows-1251", "cp1251", "win", "1251", "ms-cyrl"};
// New aliases go after the first entry: putting one in front would change the printed name, and
// with it what the page's encoder reports as its Name.
constexpr std::string_view kKoi8r[] = {"koi8-r", "koi8r", "koi", "cskoi8r"};
constexpr std::string_view kCp866[] = {"cp866", "ibm866", "866", "dos", "csibm866"};
constexpr std::string_view kKoi8u[] = {"koi8-u", "koi8u"};
constexpr std::string_view kIso8859_5[] = {
    "iso-8859-5", "iso8859-5",       "iso88595", "iso_8859-5", "cyrillic", "csisolatincyrillic",
    "iso-ir-144", "iso_8859-5:1988", "8859_5",   "ibm915",     "cp915",    "osf00010005"};
constexpr std::string_view kMacCyrillic[] = {"mac-cyrillic", "maccyrillic", "x-mac-cyrillic"};
constexpr std::string_view kCp855[] = {"cp855", "ibm855", "855", "csibm855", "osf10020357"};
constexpr std::string_view kCp1125[] = {"cp1125", "1125", "ruscii", "ibm848"};
constexpr std::string_view kKoi8ru[] = {"koi8-ru", "koi8ru"};
constexpr std::string_view kMacUkrainian[] = {"mac-ukrainian", "macukrainian",    "mac-uk",
                                              "macuk",         "x-mac-ukrainian", "cp10017"};
constexpr std::string_view kIsoIr111[] = {"iso-ir-111", "ecma-cyrillic", "csiso111ecmacyrillic",
                                          "ecmacyrillic"};
constexpr std::string_view kKoi8t[] = {"koi8-t"};
constexpr std::string_view kPt154[] = {"pt154", "ptcp154", "cp154", "csptcp154"};
constexpr std::string_view kRk1048[] = {"rk1048", "strk1048-2002", "kz-1048", "cskz1048"};
// Kept apart from the mac-cyrillic names because this page has its own table; moving an alias
// between the two would change how text is converted.
constexpr std::string_view kCp10007[] = {"cp10007", "ms-mac-cyrillic", "msmaccyrillic"};
// glibc's names (its built-in ones too) and the IANA aliases iconv users write.
constexpr std::string_view kAscii[] = {
    "ascii",  "us-ascii",  "ansi_x3.4-1968", "iso646-us",       "csascii",
    "646",    "us",        "ansi_x3.4-1986", "iso-ir-6",        "cp367",
    "ibm367", "ansi_x3.4", "osf00010020",    "iso_646.irv:1991"};
constexpr std::string_view kUtf8[] = {"utf-8",           "utf8",       "iso-10646/utf8",
                                      "iso-10646/utf-8", "iso-ir-193", "osf05010001"};
constexpr std::string_view kUtf16le[] = {"utf-16le", "utf16le"};
constexpr std::string_view kUtf16be[] = {"utf-16be", "utf16be"};
// The plain names select the page whose byte order is settled by a mark, so they can't be merged
// with the "le" or "be" lists.
constexpr std::string_view kUtf16[] = {"utf-16", "utf16", "unicode"};

constexpr std::span<const std::string_view> NamesTable(CodePage page) {
    switch (page) {
        case CodePage::Win1251:
            return kWin1251;
        case CodePage::Koi8r:
            return kKoi8r;
        case CodePage::Cp866:
            return kCp866;
        case CodePage::Koi8u:
            return kKoi8u;
        case CodePage::Iso8859_5:
            return kIso8859_5;
        case CodePage::MacCyrillic:
            return kMacCyrillic;
        case CodePage::Cp855:
            return kCp855;
        case CodePage::Cp1125:
            return kCp1125;
        case CodePage::Koi8ru:
            return kKoi8ru;
        case CodePage::MacUkrainian:
            return kMacUkrainian;
        case CodePage::IsoIr111:
            return kIsoIr111;
        case CodePage::Koi8t:
            return kKoi8t;
        case CodePage::Pt154:
            return kPt154;
        case CodePage::Rk1048:
            return kRk1048;
        case CodePage::Cp10007:
            return kCp10007;
        case CodePage::Ascii:
            return kAscii;
        case CodePage::Utf8:
            return kUtf8;
        case CodePage::Utf16le:
            return kUtf16le;
        case CodePage::Utf16be:
            return kUtf16be;
        case CodePage::Utf16:
            return kUtf16;
    }
    // Reached just by a value outside the enumerators, such as one cast from a number. The span is
    // then still not empty, which CanonicalName needs for front().
    return kWin1251;
}

// Folds A..Z alone and doesn't depend on the locale; other bytes must match exactly. Sizes are
// compared first because std::equal reads as many characters of `b` as `a` has.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

std::string_view CanonicalName(CodePage page) {
    return NamesTable(page).front();
}

std::span<const std::string_view> NamesOf(CodePage page) {
    return NamesTable(page);
}

std::optional<CodePage> CodePageByName(std::string_view name) {
    // The first match wins, in the order of kAllCodePages, so an alias put in two lists would go
    // to the earlier page. The whole name must match: "KOI8-R" finds Koi8r, while "koi8 r", a name
    // with spaces around it or an empty one finds nothing.
    for (CodePage page : kAllCodePages)
        for (std::string_view candidate : NamesTable(page))
            if (EqualsIgnoringCase(candidate, name)) return page;
    return std::nullopt;
}

}  // namespace perekod
