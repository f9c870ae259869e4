// The letter table: where each of the 64 Russian letters А–Я, а–я (without Ё, ё) lies in
// Windows-1251, KOI8-R and DOS code page 866.  It is the one source of every byte map; the
// maps are derived from it at compile time.
#pragma once

#include <array>
#include <cstdint>

#include <stdexcept>

#include "engine/code_page.h"
#include "engine/line_string.h"

namespace perekod {

struct LetterRow {
    byte win;
    byte koi;
    byte dos;

    // The letter's byte in one of the three pages of the table (HasLetterTable); asking for
    // another page is a fault of the caller's, and fails the build where it is constant.
    constexpr byte In(CodePage page) const {
        switch (page) {
            case CodePage::Win1251:
                return win;
            case CodePage::Koi8r:
                return koi;
            case CodePage::Cp866:
                return dos;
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
                break;
        }
        throw std::logic_error("the letter table has no such code page");
    }
};

// clang-format off
inline constexpr std::array<LetterRow, 64> kLetterTable = {{
    {0xC0, 0xE1, 0x80}, {0xC1, 0xE2, 0x81}, {0xC2, 0xF7, 0x82}, {0xC3, 0xE7, 0x83},  // А Б В Г
    {0xC4, 0xE4, 0x84}, {0xC5, 0xE5, 0x85}, {0xC6, 0xF6, 0x86}, {0xC7, 0xFA, 0x87},  // Д Е Ж З
    {0xC8, 0xE9, 0x88}, {0xC9, 0xEA, 0x89}, {0xCA, 0xEB, 0x8A}, {0xCB, 0xEC, 0x8B},  // И Й К Л
    {0xCC, 0xED, 0x8C}, {0xCD, 0xEE, 0x8D}, {0xCE, 0xEF, 0x8E}, {0xCF, 0xF0, 0x8F},  // М Н О П
    {0xD0, 0xF2, 0x90}, {0xD1, 0xF3, 0x91}, {0xD2, 0xF4, 0x92}, {0xD3, 0xF5, 0x93},  // Р С Т У
    {0xD4, 0xE6, 0x94}, {0xD5, 0xE8, 0x95}, {0xD6, 0xE3, 0x96}, {0xD7, 0xFE, 0x97},  // Ф Х Ц Ч
    {0xD8, 0xFB, 0x98}, {0xD9, 0xFD, 0x99}, {0xDA, 0xFF, 0x9A}, {0xDB, 0xF9, 0x9B},  // Ш Щ Ъ Ы
    {0xDC, 0xF8, 0x9C}, {0xDD, 0xFC, 0x9D}, {0xDE, 0xE0, 0x9E}, {0xDF, 0xF1, 0x9F},  // Ь Э Ю Я
    {0xE0, 0xC1, 0xA0}, {0xE1, 0xC2, 0xA1}, {0xE2, 0xD7, 0xA2}, {0xE3, 0xC7, 0xA3},  // а б в г
    {0xE4, 0xC4, 0xA4}, {0xE5, 0xC5, 0xA5}, {0xE6, 0xD6, 0xA6}, {0xE7, 0xDA, 0xA7},  // д е ж з
    {0xE8, 0xC9, 0xA8}, {0xE9, 0xCA, 0xA9}, {0xEA, 0xCB, 0xAA}, {0xEB, 0xCC, 0xAB},  // и й к л
    {0xEC, 0xCD, 0xAC}, {0xED, 0xCE, 0xAD}, {0xEE, 0xCF, 0xAE}, {0xEF, 0xD0, 0xAF},  // м н о п
    {0xF0, 0xD2, 0xE0}, {0xF1, 0xD3, 0xE1}, {0xF2, 0xD4, 0xE2}, {0xF3, 0xD5, 0xE3},  // р с т у
    {0xF4, 0xC6, 0xE4}, {0xF5, 0xC8, 0xE5}, {0xF6, 0xC3, 0xE6}, {0xF7, 0xDE, 0xE7},  // ф х ц ч
    {0xF8, 0xDB, 0xE8}, {0xF9, 0xDD, 0xE9}, {0xFA, 0xDF, 0xEA}, {0xFB, 0xD9, 0xEB},  // ш щ ъ ы
    {0xFC, 0xD8, 0xEC}, {0xFD, 0xDC, 0xED}, {0xFE, 0xC0, 0xEE}, {0xFF, 0xD1, 0xEF},  // ь э ю я
}};
// clang-format on

// Ё and ё move in no byte map; only the transliteration knows them.
inline constexpr LetterRow kCapitalYo = {0xA8, 0xB3, 0xF0};
inline constexpr LetterRow kSmallYo = {0xB8, 0xA3, 0xF1};

// A byte map: the identity on all 256 values but for the letters it moves.
using ByteMap = std::array<byte, 256>;

constexpr ByteMap IdentityMap() {
    ByteMap map{};
    for (unsigned i = 0; i < 256; ++i) map[i] = static_cast<byte>(i);
    return map;
}

// Sends each letter's byte in `from` to the same letter's byte in `to`.
constexpr ByteMap MakeLetterMap(CodePage from, CodePage to) {
    ByteMap map = IdentityMap();
    for (const LetterRow& row : kLetterTable) map[row.In(from)] = row.In(to);
    return map;
}

inline constexpr ByteMap kKoiToWinMap = MakeLetterMap(CodePage::Koi8r, CodePage::Win1251);
inline constexpr ByteMap kWinToKoiMap = MakeLetterMap(CodePage::Win1251, CodePage::Koi8r);
inline constexpr ByteMap kWinToDosMap = MakeLetterMap(CodePage::Win1251, CodePage::Cp866);
inline constexpr ByteMap kDosToWinMap = MakeLetterMap(CodePage::Cp866, CodePage::Win1251);

}  // namespace perekod
