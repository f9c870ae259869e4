#include "engine/reverse_table.h"

namespace perekod {
namespace {

constexpr ReverseTable kWin1251(codepage_tables::kWin1251);
constexpr ReverseTable kKoi8r(codepage_tables::kKoi8r);
constexpr ReverseTable kCp866(codepage_tables::kCp866);
constexpr ReverseTable kKoi8u(codepage_tables::kKoi8u);
constexpr ReverseTable kIso8859_5(codepage_tables::kIso8859_5);
constexpr ReverseTable kMacCyrillic(codepage_tables::kMacCyrillic);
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
        case CodePage::Ascii:
            return kAscii;
        case CodePage::Utf8:
        case CodePage::Utf16le:
        case CodePage::Utf16be:
        case CodePage::Utf16:
            break;
    }
    return kWin1251;
}

}  // namespace perekod
