/*
 * Checks how a line is trimmed and cut into words, with the delimiters given as a set of
 * characters. The trims and the numbered lookups work on LineString, while the cursor walks the
 * words of a plain byte sequence in one pass. A lookup returns whether the word exists and writes
 * it, cut to a capacity, into an output that may be the line itself. A blank means the space
 * character alone, so tabs and the no-break space count as text.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/words.h"

namespace perekod {
namespace {

TEST(Trims, BlanksOnlyAtTheEnds) {
    struct Case {
        const char* in;
        const char* trimmed;
        const char* left;
        const char* right;
    };
    const Case cases[] = {
        {"", "", "", ""},
        {"   ", "", "", ""},
        {" a b ", "a b", "a b ", " a b"},
        {"\tx", "\tx", "\tx", "\tx"},          // a tab is no blank
        {"x\xA0", "x\xA0", "x\xA0", "x\xA0"},  // nor the no-break space
        {"  a", "a", "a", "  a"},
    };
    for (const Case& c : cases) {
        // The trims change their argument, so each one gets its own copy.
        LineString s(c.in), l(c.in), r(c.in);
        TrimSpaces(s);
        TrimLeftSpaces(l);
        TrimRightSpaces(r);
        EXPECT_EQ(s.text(), c.trimmed) << '"' << c.in << '"';
        EXPECT_EQ(l.text(), c.left) << '"' << c.in << '"';
        EXPECT_EQ(r.text(), c.right) << '"' << c.in << '"';
    }
}

TEST(Trims, SetMembersOnlyAtTheEnds) {
    const CharSet comma_hyphen{',', '-'};
    LineString s("-,a-b,-");
    // Both members go in whatever order they come. The inner hyphen stays, since trimming stops at
    // the first character outside the set.
    TrimSet(comma_hyphen, s);
    EXPECT_EQ(s.text(), "a-b");
    LineString only(",-,");
    TrimSet(comma_hyphen, only);
    EXPECT_TRUE(only.empty());
    LineString left("-,a-"), right("-a,-");
    TrimLeftSet(comma_hyphen, left);
    TrimRightSet(comma_hyphen, right);
    EXPECT_EQ(left.text(), "a-");
    EXPECT_EQ(right.text(), "-a");
}

struct WordCase {
    const char* line;
    CharSet delims;
    unsigned n;
    unsigned capacity;
    // Needed beside the word, because a found word may still be empty: one made only of blanks, or
    // one cut to capacity 0.
    bool found;
    const char* word;
};

TEST(NthWord, FindsWordsAsTheirDelimitersCutThem) {
    const CharSet blank = WordDelimiters;
    const CharSet blank_comma{' ', ','};
    const CharSet comma{','};
    const WordCase cases[] = {
        {"alpha beta gamma", blank, 1, 255, true, "alpha"},
        {"alpha beta gamma", blank, 3, 255, true, "gamma"},
        {"alpha beta gamma", blank, 4, 255, false, ""},
        {"  alpha   beta ", blank, 2, 255, true, "beta"},
        {"", blank, 1, 255, false, ""},
        {"    ", blank, 1, 255, false, ""},
        {"    ", comma, 1, 255, false, ""},
        {"alpha beta", blank, 1, 3, true, "alp"},
        {"alpha beta", blank, 1, 0, true, ""},
        {",,one,,two,, ", blank_comma, 2, 255, true, "two"},
        {"a, ,b", comma, 2, 255, true, ""},  // a word of one blank: found, empty
        {"a, ,b", comma, 3, 255, true, "b"},
        {", ,a", comma, 1, 255, true, "a"},  // delimiters and blanks alternating at an end
        {"a b", comma, 1, 255, true, "a b"},
        {"a\tb", blank, 1, 255, true, "a\tb"},  // tabs do not separate
        {"alpha", blank, 0, 255, false, ""},    // words count from 1
    };
    for (const WordCase& c : cases) {
        const LineString line(c.line);
        // Old text in the output shows that a failed search clears it: word 4 of "alpha beta
        // gamma" must leave an empty string.
        LineString word("stale");
        EXPECT_EQ(NthWord(c.delims, line, static_cast<std::uint8_t>(c.n), word,
                          static_cast<std::uint8_t>(c.capacity)),
                  c.found)
            << '"' << c.line << "\" N=" << c.n;
        EXPECT_EQ(word.text(), c.word) << '"' << c.line << "\" N=" << c.n;
        EXPECT_EQ(line.text(), c.line);  // never changed
    }
}

TEST(LocateWord, CutsToCapacityBeforeTrimmingBlanks) {
    // With the comma alone as delimiter, a word may hold blanks: cut first, then trimmed.
    LineString word;
    // Word 2 is "  abc"; cut to 3 it is "  a", which trims to "a". Trimming first would give
    // "abc".
    EXPECT_TRUE(LocateWord(CharSet{','}, LineString("x,  abc"), 2, word, 3));
    EXPECT_EQ(word.text(), "a");
}

TEST(LocateWord, MayWriteTheWordOverItsOwnLine) {
    LineString s("one two three");
    // Output and input are one object here, so clearing the output before the word is copied out
    // would lose the text.
    EXPECT_TRUE(LocateWord(WordDelimiters, s, 2, s, 255));
    EXPECT_EQ(s.text(), "two");
    LineString t("  one two");
    EXPECT_TRUE(NthWord(WordDelimiters, t, 1, t, 255));
    EXPECT_EQ(t.text(), "one");
}

TEST(WordCursor, WalksEveryWordOnce) {
    const std::string line = "  a bb   ccc d ";
    WordCursor cursor(WordDelimiters, AsBytes(line));
    std::string seen;
    Bytes word;
    while (cursor.Next(word)) seen += "[" + std::string(AsChars(word)) + "]";
    // An empty word would show as "[]", so this also proves that repeated and trailing blanks
    // yield none.
    EXPECT_EQ(seen, "[a][bb][ccc][d]");
}

}  // namespace
}  // namespace perekod
