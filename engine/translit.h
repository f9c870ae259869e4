// Latin transliteration of Russian text, word by word.
#pragma once

#include <array>

#include "engine/letter_table.h"
#include "engine/line_string.h"

namespace perekod {

// The Latin text of one byte: 0 to 2 bytes.
struct LatinText {
    std::uint8_t size;
    std::array<char, 2> text;

    Bytes view() const { return {reinterpret_cast<const byte*>(text.data()), size}; }
};

// Texts of the 64 letters in the order of kLetterTable, then of Ё and ё.
// clang-format off
inline constexpr std::array<LatinText, 66> kLatinLetters = {{
    {1, {'A'}}, {1, {'B'}}, {1, {'V'}}, {1, {'G'}}, {1, {'D'}}, {1, {'E'}}, {1, {'G'}}, {1, {'Z'}},
    {1, {'I'}}, {2, {'I', 'j'}}, {1, {'K'}}, {1, {'L'}}, {1, {'M'}}, {1, {'N'}}, {1, {'O'}},
    {1, {'P'}}, {1, {'R'}}, {1, {'S'}}, {1, {'T'}}, {1, {'U'}}, {1, {'F'}}, {1, {'H'}}, {1, {'C'}},
    {2, {'C', 'h'}}, {2, {'S', 'h'}}, {2, {'S', 'h'}}, {1, {'`'}}, {1, {'I'}}, {0, {}},
    {1, {'E'}}, {1, {'U'}}, {2, {'J', 'a'}},
    {1, {'a'}}, {1, {'b'}}, {1, {'v'}}, {1, {'g'}}, {1, {'d'}}, {1, {'e'}}, {1, {'g'}}, {1, {'z'}},
    {1, {'i'}}, {2, {'i', 'j'}}, {1, {'k'}}, {1, {'l'}}, {1, {'m'}}, {1, {'n'}}, {1, {'o'}},
    {1, {'p'}}, {1, {'r'}}, {1, {'s'}}, {1, {'t'}}, {1, {'u'}}, {1, {'f'}}, {1, {'h'}}, {1, {'c'}},
    {2, {'c', 'h'}}, {2, {'s', 'h'}}, {2, {'s', 'h'}}, {1, {'`'}}, {1, {'i'}}, {0, {}},
    {1, {'e'}}, {1, {'u'}}, {2, {'j', 'a'}},
    {1, {'E'}}, {1, {'e'}},  // Ё ё
}};
// clang-format on

// The Latin text of every byte of a code page: the 66 letters get theirs, every other byte
// stands for itself.
using LatinMap = std::array<LatinText, 256>;

constexpr LatinMap MakeLatinMap(CodePage page) {
    LatinMap map{};
    for (unsigned i = 0; i < 256; ++i) map[i] = {1, {static_cast<char>(i)}};
    for (std::size_t i = 0; i < kLetterTable.size(); ++i)
        map[kLetterTable[i].In(page)] = kLatinLetters[i];
    map[kCapitalYo.In(page)] = kLatinLetters[64];
    map[kSmallYo.In(page)] = kLatinLetters[65];
    return map;
}

inline constexpr LatinMap kWinLatinMap = MakeLatinMap(CodePage::Win1251);

// The Latin text of a Windows-1251 byte.
inline Bytes TranslitChar(byte b) {
    return kWinLatinMap[b].view();
}

// Replaces the word in `s` by its transliteration, cut to `capacity`.
void TranslitWord(LineString& s, std::uint8_t capacity);

// Replaces the line in `s` by its words' transliterations, one blank apart, cut to
// `capacity`, blanks at both ends trimmed.
void TranslitLine(LineString& s, std::uint8_t capacity);

}  // namespace perekod
