// ISO 9:1995, the same as GOST 7.79-2000 system A: one Latin letter for each Cyrillic letter,
// with diacritics, so the text reads back unchanged (Щукин → Ŝukin).  Ъ and Ь are the modifier
// letters double prime and prime (U+02BA, U+02B9).  The Ukrainian and Belarusian letters
// Ґ (G with a combining grave accent), Є, І, Ї, Ў are the table's too.
#include "engine/translit_scheme.h"

namespace perekod {
namespace {

constexpr SchemeLetter kLetters[] = {
    {U'а', "a", "A"}, {U'б', "b", "B"},
    {U'в', "v", "V"}, {U'г', "g", "G"},
    {U'д', "d", "D"}, {U'е', "e", "E"},
    {U'ё', "ë", "Ë"}, {U'ж', "ž", "Ž"},
    {U'з', "z", "Z"}, {U'и', "i", "I"},
    {U'й', "j", "J"}, {U'к', "k", "K"},
    {U'л', "l", "L"}, {U'м', "m", "M"},
    {U'н', "n", "N"}, {U'о', "o", "O"},
    {U'п', "p", "P"}, {U'р', "r", "R"},
    {U'с', "s", "S"}, {U'т', "t", "T"},
    {U'у', "u", "U"}, {U'ф', "f", "F"},
    {U'х', "h", "H"}, {U'ц', "c", "C"},
    {U'ч', "č", "Č"}, {U'ш', "š", "Š"},
    {U'щ', "ŝ", "Ŝ"}, {U'ъ', "ʺ", "ʺ"},
    {U'ы', "y", "Y"}, {U'ь', "ʹ", "ʹ"},
    {U'э', "è", "È"}, {U'ю', "û", "Û"},
    {U'я', "â", "Â"}, {U'ґ', "g\u0300", "G\u0300"},
    {U'є', "ê", "Ê"}, {U'і', "ì", "Ì"},
    {U'ї', "ï", "Ï"}, {U'ў', "ŭ", "Ŭ"},
};

}  // namespace

const TranslitScheme kIso9Scheme = {
    "latin-iso9",
    "ISO 9:1995 = GOST 7.79-2000 system A, UTF-8 with diacritics, reversible",
    kLetters,
    {},
    true};

}  // namespace perekod
