// Small texts that show what each direction of the desktop program's rules (--desktop) does, with
// expectations taken from iconv's charts of the code pages rather than from the program's own
// tables.
#pragma once

#include <array>
#include <string>

#include "engine/code_page.h"

namespace perekod::cli::testing {

// The 64 letters that move, А to Я and а to я without Ё and ё, in UTF-8.
inline constexpr const char* kMovingLetters =
    "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюя";

// Text in a code page, from UTF-8.
std::string InPage(CodePage page, const std::string& utf8);

// One line of every byte value but CR and Ctrl-Z (LF included), ended by CR LF.
std::string EveryByteLine();

using ByteTable = std::array<unsigned char, 256>;
// What a direction between two code pages must make of each byte: each of the 64 letters of
// `from` becomes the same letter of `to`; every other byte stays.
ByteTable ExpectedTable(CodePage from, CodePage to);
std::string Apply(const ByteTable& table, const std::string& bytes);

// The six directions between the three pages of the letter table.
struct LetterDirection {
    CodePage from;
    CodePage to;
};
inline constexpr LetterDirection kLetterDirections[] = {
    {CodePage::Koi8r, CodePage::Win1251}, {CodePage::Win1251, CodePage::Koi8r},
    {CodePage::Win1251, CodePage::Cp866}, {CodePage::Cp866, CodePage::Win1251},
    {CodePage::Koi8r, CodePage::Cp866},   {CodePage::Cp866, CodePage::Koi8r},
};

// A pangram with Ё, ё and blanks to tidy, and its Latin spelling (each with CR LF).
inline constexpr const char* kLatinSource =
    "  Съешь же ещё этих   мягких французских булок, да выпей чаю. ЁЖ  \r\n";
inline constexpr const char* kLatinResult =
    "S`esh ge eshe etih mjagkih francuzskih bulok, da vipeij chau. EG\r\n";

}  // namespace perekod::cli::testing
