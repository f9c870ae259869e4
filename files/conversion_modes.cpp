/*
 * Holds the mode table, built on the first call and shared by reference afterwards, and finds a
 * mode's conversion by searching it.
 */
#include "files/conversion_modes.h"

#include <stdexcept>

namespace perekod {

const std::array<ModeItem, 5>& ModeItems() {
    static const std::array<ModeItem, 5> items = {{
        {KoiToWin, LetterConversion(CodePage::Koi8r, CodePage::Win1251), "KOI8-R", "Windows"},
        {WinToKoi, LetterConversion(CodePage::Win1251, CodePage::Koi8r), "Windows", "KOI8-R"},
        {WinToDos, LetterConversion(CodePage::Win1251, CodePage::Cp866), "Windows", "DOS"},
        {DosToWin, LetterConversion(CodePage::Cp866, CodePage::Win1251), "DOS", "Windows"},
        {WinToLatin, LatinConversion(CodePage::Win1251), "Windows", "\"Птичий\""},
    }};
    return items;
}

// The search compares the mode member, not the array position, so a value such as 5 matches no
// item and throws.
Conversion ConversionOf(ConversionMode mode) {
    for (const ModeItem& item : ModeItems())
        if (item.mode == mode) return item.conversion;
    throw std::out_of_range("no conversion mode has this index");
}

}  // namespace perekod
