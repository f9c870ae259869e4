/*
 * Keeps one Unicode-to-byte table per single-byte page and hands them out by reference. The tables
 * are constexpr objects with static duration, so no start-up code fills them and a returned
 * reference stays valid for the whole run.
 */
#include "engine/reverse_table.h"

namespace perekod {
namespace {

// Building at compile time also checks the data: a character from U+2600 up, or a page needing an
// eighth block, would index past an array in Add(), which a constant expression rejects.
constexpr ReverseTable kWin1251(codepage_tables::kWin1251);
constexpr ReverseTable kKoi8r(codepage_tables::kKoi8r);
constexpr ReverseTable kCp866(codepage_tables::kCp866);
constexpr ReverseTable kKoi8u(codepage_tables::kKoi8u);
constexpr ReverseTable kIso8859_5(codepage_tables::kIso8859_5);
constexpr ReverseTable kMacCyrillic(codepage_tables::kMacCyrillic);
constexpr ReverseTable kCp855(codepage_tables::kCp855);
constexpr ReverseTable kCp1125(codepage_tables::kCp1125);
constexpr ReverseTable kKoi8ru(codepage_tables::kKoi8ru);
constexpr ReverseTable kMacUkrainian(codepage_tables::kMacUkrainian);
constexpr ReverseTable kIsoIr111(codepage_tables::kIsoIr111);
constexpr ReverseTable kKoi8t(codepage_tables::kKoi8t);
constexpr ReverseTable kPt154(codepage_tables::kPt154);
constexpr ReverseTable kRk1048(codepage_tables::kRk1048);
constexpr ReverseTable kCp10007(codepage_tables::kCp10007);
constexpr ReverseTable kAscii(codepage_tables::kAscii);

}  // namespace

const ReverseTable& ReverseTableOf(CodePage page) {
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
        // Listed by name instead of under a default label, so a compiler that warns about
        // unhandled enumerators can point out a page added later.
        case CodePage::Utf8:
        case CodePage::Utf16le:
        case CodePage::Utf16be:
        case CodePage::Utf16:
            break;
    }
    // The UTF pages end up here and get the windows-1251 table with no sign of it, so a caller has
    // to tell them apart beforehand.
    return kWin1251;
}

}  // namespace perekod
