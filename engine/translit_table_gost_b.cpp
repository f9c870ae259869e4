// GOST 7.79-2000 system B: the ASCII spelling of the same standard (Щукин → Shhukin).  Its one
// context rule: Ц is "c" before i, e, y and j (the letters whose spelling starts with one of
// them) and "cz" everywhere else.  Ъ is two grave accents, Ь one.  The Ukrainian and Belarusian
// letters Ґ, Є, І, Ї, Ў are the table's too (І as in Ukrainian and Belarusian: "i").
#include "engine/translit_scheme.h"

namespace perekod {
namespace {

constexpr SchemeLetter kLetters[] = {
    {U'а', "a", "A"},   {U'б', "b", "B"},   {U'в', "v", "V"},     {U'г', "g", "G"},
    {U'д', "d", "D"},   {U'е', "e", "E"},   {U'ё', "yo", "YO"},   {U'ж', "zh", "ZH"},
    {U'з', "z", "Z"},   {U'и', "i", "I"},   {U'й', "j", "J"},     {U'к', "k", "K"},
    {U'л', "l", "L"},   {U'м', "m", "M"},   {U'н', "n", "N"},     {U'о', "o", "O"},
    {U'п', "p", "P"},   {U'р', "r", "R"},   {U'с', "s", "S"},     {U'т', "t", "T"},
    {U'у', "u", "U"},   {U'ф', "f", "F"},   {U'х', "x", "X"},     {U'ц', "cz", "CZ", "c", "C"},
    {U'ч', "ch", "CH"}, {U'ш', "sh", "SH"}, {U'щ', "shh", "SHH"}, {U'ъ', "``", "``"},
    {U'ы', "y`", "Y`"}, {U'ь', "`", "`"},   {U'э', "e`", "E`"},   {U'ю', "yu", "YU"},
    {U'я', "ya", "YA"}, {U'ґ', "g`", "G`"}, {U'є', "ye", "YE"},   {U'і', "i", "I"},
    {U'ї', "yi", "YI"}, {U'ў', "u`", "U`"},
};

}  // namespace

const TranslitScheme kGostBScheme = {"latin-gost-b",
                                     "GOST 7.79-2000 system B, ASCII",
                                     kLetters,
                                     {ContextPlace::Before, U"еёийыэюяєії"},
                                     false};

}  // namespace perekod
