// ICAO Doc 9303 "Machine Readable Travel Documents", part 3, the transliteration of Cyrillic
// characters: the spelling of names in Russian passports since 2014 (Щукин → SHCHUKIN,
// Юрий → IURII).  Plain ASCII; Ъ is IE, Ь is left out.  The Ukrainian and Belarusian letters
// Ґ, Є, І, Ї, Ў are the table's too.
#include "engine/translit_scheme.h"

namespace perekod {
namespace {

constexpr SchemeLetter kLetters[] = {
    {U'а', "a", "A"},   {U'б', "b", "B"},   {U'в', "v", "V"},       {U'г', "g", "G"},
    {U'д', "d", "D"},   {U'е', "e", "E"},   {U'ё', "e", "E"},       {U'ж', "zh", "ZH"},
    {U'з', "z", "Z"},   {U'и', "i", "I"},   {U'й', "i", "I"},       {U'к', "k", "K"},
    {U'л', "l", "L"},   {U'м', "m", "M"},   {U'н', "n", "N"},       {U'о', "o", "O"},
    {U'п', "p", "P"},   {U'р', "r", "R"},   {U'с', "s", "S"},       {U'т', "t", "T"},
    {U'у', "u", "U"},   {U'ф', "f", "F"},   {U'х', "kh", "KH"},     {U'ц', "ts", "TS"},
    {U'ч', "ch", "CH"}, {U'ш', "sh", "SH"}, {U'щ', "shch", "SHCH"}, {U'ъ', "ie", "IE"},
    {U'ы', "y", "Y"},   {U'ь', "", ""},     {U'э', "e", "E"},       {U'ю', "iu", "IU"},
    {U'я', "ia", "IA"}, {U'ґ', "g", "G"},   {U'є', "ie", "IE"},     {U'і', "i", "I"},
    {U'ї', "i", "I"},   {U'ў', "u", "U"},
};

}  // namespace

const TranslitScheme kIcaoScheme = {
    "latin-icao", "ICAO Doc 9303 (Russian passports since 2014), ASCII", kLetters, {}, false};

}  // namespace perekod
