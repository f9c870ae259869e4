/*
 * Checks the spelling of Windows-1251 Cyrillic in Latin letters, first byte by byte, then for
 * whole lines and single words. The tables fix the text of each letter, and the line and word
 * cases rest on those texts. Lines and words are rewritten in place, so a case builds a
 * LineString, passes it with a capacity and compares what it then holds. Cyrillic literals go
 * through Win first, because the engine takes one byte per letter.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/translit.h"
#include "tests/support/cp1251.h"

namespace perekod {
namespace {

using testing::Win;

TEST(TranslitChar, EveryLetterHasItsText) {
    const std::string small = Win("абвгдеёжзийклмнопрстуфхцчшщъыьэюя");
    const std::string capital = Win("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ");
    const char* small_texts[] = {"a", "b", "v",  "g",  "d",  "e", "e", "g", "z", "i", "ij",
                                 "k", "l", "m",  "n",  "o",  "p", "r", "s", "t", "u", "f",
                                 "h", "c", "ch", "sh", "sh", "`", "i", "",  "e", "u", "ja"};
    const char* capital_texts[] = {"A", "B", "V",  "G",  "D",  "E", "E", "G", "Z", "I", "Ij",
                                   "K", "L", "M",  "N",  "O",  "P", "R", "S", "T", "U", "F",
                                   "H", "C", "Ch", "Sh", "Sh", "`", "I", "",  "E", "U", "Ja"};
    // The loop indexes the strings and tables up to 32, so a wrong length must end the test here.
    ASSERT_EQ(small.size(), 33u);
    for (std::size_t i = 0; i < 33; ++i) {
        EXPECT_EQ(AsChars(TranslitChar(static_cast<byte>(small[i]))), small_texts[i]) << i;
        EXPECT_EQ(AsChars(TranslitChar(static_cast<byte>(capital[i]))), capital_texts[i]) << i;
    }
}

TEST(TranslitChar, EveryOtherByteStandsForItself) {
    const std::string letters =
        Win("абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ");
    // The counter is wider than a byte: a byte would wrap from 255 to 0 and never end the loop.
    for (unsigned v = 0; v < 256; ++v) {
        if (letters.find(static_cast<char>(v)) != std::string::npos) continue;
        const Bytes t = TranslitChar(static_cast<byte>(v));
        ASSERT_EQ(t.size(), 1u) << v;
        EXPECT_EQ(t[0], v);
    }
}

TEST(TranslitLine, SpellsWordsAndTidiesBlanks) {
    struct Case {
        std::string in;
        std::string out;
    };
    // A letter with no text leaves its blanks behind: "а ь б" keeps both and gives "a  b", though
    // a plain run of blanks shrinks to one. At either end the leftover blank is trimmed, so "ь а"
    // gives "a".
    const Case cases[] = {
        {Win("Привет, мир!"), "Privet, mir!"},
        {Win("Съешь же ещё этих мягких французских булок, да выпей чаю."),
         "S`esh ge eshe etih mjagkih francuzskih bulok, da vipeij chau."},
        {Win("  Щука   и  ёж  "), "Shuka i eg"},
        {Win("ЖЁЛТЫЙ"), "GELTIIj"},
        {Win("Юля"), "Ulja"},
        {Win("я"), "ja"},
        {Win("Я"), "Ja"},
        {"Windows 3.1", "Windows 3.1"},
        {Win("№ 5"), Win("№ 5")},
        {Win("a\tб"), "a\tb"},
        {"\t", "\t"},
        {"   ", ""},
        {Win("ь"), ""},
        {Win("а ь б"), "a  b"},
        {Win("ь а"), "a"},
        {Win("а ь"), "a"},
        {"", ""},
    };
    for (const Case& c : cases) {
        LineString s(c.in);
        TranslitLine(s, 255);
        EXPECT_EQ(s.text(), c.out) << c.out;
    }
}

TEST(TranslitLine, CutsAtTheCapacityAsTheBuiltTextGrows) {
    const std::string sh = Win("ш");
    struct Case {
        std::string in;
        unsigned capacity;
        std::string out;
    };
    std::string sh200;
    for (int i = 0; i < 200; ++i) sh200 += sh;
    std::string sh127;
    for (int i = 0; i < 127; ++i) sh127 += "sh";
    // The built text stops one byte short of the capacity, then loses a blank at its end. For "abc
    // def", 5 leaves "abc " and so "abc", while 6 leaves "abc d"; the 127 pairs of the first row
    // make 254 bytes. Capacity 0 must give an empty line, not wrap below zero.
    const Case cases[] = {
        {sh200.substr(0, 255), 255, sh127},  // a line holds 255 bytes at most
        {std::string(252, 'a') + " " + sh, 255, std::string(252, 'a') + " s"},
        {std::string(253, 'a') + " " + sh, 255, std::string(253, 'a')},
        {"abc def", 4, "abc"},
        {"abc def", 5, "abc"},
        {"abc def", 6, "abc d"},
        {"abc", 0, ""},
        {"abc", 1, ""},
    };
    for (const Case& c : cases) {
        LineString s(c.in);
        TranslitLine(s, static_cast<std::uint8_t>(c.capacity));
        EXPECT_EQ(s.text(), c.out) << c.capacity;
    }
}

TEST(TranslitWord, TrimsThenSpellsWithinTheCapacity) {
    LineString s(" " + Win("щи") + " ");
    TranslitWord(s, 255);
    EXPECT_EQ(s.text(), "shi");
    LineString cut(Win("ща"));
    TranslitWord(cut, 1);  // a two-letter text past the capacity keeps its first letter
    // Here the capacity counts in full: 1 keeps one byte, where TranslitLine with 1 keeps none.
    EXPECT_EQ(cut.text(), "s");
    LineString blanks("   ");
    TranslitWord(blanks, 255);
    EXPECT_TRUE(blanks.empty());
}

}  // namespace
}  // namespace perekod
