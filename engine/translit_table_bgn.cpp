// BGN/PCGN 1947, the romanization of Russian of the US Board on Geographic Names and the
// Permanent Committee on Geographical Names, used on maps and in the English-language press
// (Щукин → Shchukin, Юрий → Yuriy).  Its context rule: Е and Ё are "ye" and "yë" at the start
// of a word and after a vowel, Й, Ъ or Ь, "e" and "ë" elsewhere.  The optional middle dot (t·s
// for тс, y·a for ыа) is left out.  Ъ and Ь are the double and the single prime, written as the
// modifier letters U+02BA and U+02B9, which keep a word one word for searching and line breaking.
// Only the 33 Russian letters: other Cyrillic letters are left as they are.
#include "engine/translit_scheme.h"

namespace perekod {
namespace {

constexpr SchemeLetter kLetters[] = {
    {U'а', "a", "A"},
    {U'б', "b", "B"},
    {U'в', "v", "V"},
    {U'г', "g", "G"},
    {U'д', "d", "D"},
    {U'е', "e", "E", "ye", "YE"},
    {U'ё', "ë", "Ë", "yë", "YË"},
    {U'ж', "zh", "ZH"},
    {U'з', "z", "Z"},
    {U'и', "i", "I"},
    {U'й', "y", "Y"},
    {U'к', "k", "K"},
    {U'л', "l", "L"},
    {U'м', "m", "M"},
    {U'н', "n", "N"},
    {U'о', "o", "O"},
    {U'п', "p", "P"},
    {U'р', "r", "R"},
    {U'с', "s", "S"},
    {U'т', "t", "T"},
    {U'у', "u", "U"},
    {U'ф', "f", "F"},
    {U'х', "kh", "KH"},
    {U'ц', "ts", "TS"},
    {U'ч', "ch", "CH"},
    {U'ш', "sh", "SH"},
    {U'щ', "shch", "SHCH"},
    {U'ъ', "ʺ", "ʺ"},
    {U'ы', "y", "Y"},
    {U'ь', "ʹ", "ʹ"},
    {U'э', "e", "E"},
    {U'ю', "yu", "YU"},
    {U'я', "ya", "YA"},
};

}  // namespace

const TranslitScheme kBgnScheme = {"latin-bgn",
                                   "BGN/PCGN 1947 romanization of Russian",
                                   kLetters,
                                   {ContextPlace::AtWordStartOrAfter, U"аеёиоуыэюяйъь"},
                                   false};

}  // namespace perekod
