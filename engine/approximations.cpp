/*
 * Finds replacement texts for a character the target cannot write, as a short list with the
 * preferred one first. ApproximationsOf asks its sources in turn: code for two special spaces and
 * for box drawing, then kTable, then the glibc entries of translit_table. The first source that
 * knows the character ends the search, so candidates from different sources are never mixed.
 * Nothing here knows the target; choosing among the candidates is left to the caller. The results
 * are views of string literals or of translit_table's pool, so no text is copied.
 */
#include "engine/approximations.h"

#include <algorithm>
#include <array>

#include "engine/translit_table.h"

namespace perekod {
namespace {

struct Approximation {
    char32_t c;
    std::u32string_view text;
};

// Sorted by code point.  Box drawing (U+2500..U+257F) is handled by shape below.
constexpr Approximation kTable[] = {
    {0x00A0, U" "},    // no-break space
    {0x00A4, U"$"},    // currency sign
    {0x00A6, U"|"},    // broken bar
    {0x00A9, U"(C)"},  // ©
    {0x00AB, U"\""},   // «
    {0x00AD, U"-"},    // soft hyphen
    {0x00AE, U"(R)"},  // ®
    {0x00B0, U"o"},    // °
    {0x00B1, U"+-"},   // ±
    {0x00B5, U"u"},    // µ
    {0x00B7, U"."},    // ·
    {0x00BB, U"\""},   // »
    {0x00D7, U"x"},    // ×
    {0x00F7, U":"},    // ÷
    {0x0401, U"Е"},    // Ё, where the target has no Ё
    {0x0404, U"Е"},    // Є
    {0x0405, U"S"},    // Ѕ
    {0x0406, U"I"},    // І
    {0x0407, U"I"},    // Ї
    {0x0408, U"J"},    // Ј
    {0x040E, U"У"},    // Ў
    {0x0451, U"е"},    // ё
    {0x0454, U"е"},    // є
    {0x0455, U"s"},    // ѕ
    {0x0456, U"i"},    // і
    {0x0457, U"i"},    // ї
    {0x0458, U"j"},    // ј
    {0x045E, U"у"},    // ў
    {0x0490, U"Г"},    // Ґ
    {0x0491, U"г"},    // ґ
    {0x2002, U" "},    // en space ... hair space
    {0x2003, U" "},   {0x2004, U" "}, {0x2005, U" "}, {0x2006, U" "},
    {0x2008, U" "},   {0x2009, U" "}, {0x200A, U" "}, {0x2010, U"-"},  // hyphen
    {0x2011, U"-"},                                                    // non-breaking hyphen
    {0x2012, U"-"},                                                    // figure dash
    {0x2013, U"-"},                                                    // –
    {0x2014, U"-"},                                                    // —
    {0x2015, U"-"},                                                    // horizontal bar
    {0x2018, U"'"},                                                    // ‘
    {0x2019, U"'"},                                                    // ’
    {0x201A, U","},                                                    // ‚
    {0x201B, U"'"},                                                    // ‛
    {0x201C, U"\""},                                                   // “
    {0x201D, U"\""},                                                   // ”
    {0x201E, U"\""},                                                   // „
    {0x201F, U"\""},                                                   // ‟
    {0x2020, U"+"},                                                    // †
    {0x2022, U"*"},                                                    // •
    {0x2026, U"..."},                                                  // …
    {0x2030, U"%o"},                                                   // ‰
    {0x2032, U"'"},                                                    // ′
    {0x2033, U"\""},                                                   // ″
    {0x2039, U"<"},                                                    // ‹
    {0x203A, U">"},                                                    // ›
    {0x20AC, U"EUR"},                                                  // €
    {0x2116, U"N"},                                                    // №
    {0x2122, U"TM"},                                                   // ™
    {0x2212, U"-"},                                                    // minus sign
    {0x2219, U"."},                                                    // bullet operator
    {0x221A, U"V"},                                                    // √
    {0x2248, U"~"},                                                    // ≈
    {0x2260, U"!="},                                                   // ≠
    {0x2264, U"<="},                                                   // ≤
    {0x2265, U">="},                                                   // ≥
    {0x2580, U"#"},                                                    // block elements
    {0x2584, U"#"},   {0x2588, U"#"}, {0x258C, U"#"}, {0x2590, U"#"},
    {0x2591, U"#"},   {0x2592, U"#"}, {0x2593, U"#"}, {0x25A0, U"#"},  // ■
};

constexpr bool Sorted() {
    // Neighbours are compared with >=, so a code point listed twice fails just as a misplaced one
    // does.
    for (std::size_t i = 1; i < std::size(kTable); ++i)
        if (kTable[i - 1].c >= kTable[i].c) return false;
    return true;
}
// The binary search in ApproximationsOf depends on this order. An entry added in the wrong place
// stops the build instead of making lookups miss.
static_assert(Sorted());

// Box drawing by shape: lines are - = | and everything that joins them is +.
std::u32string_view BoxDrawing(char32_t c) {
    // The caller has already checked the range U+2500 to U+257F; any other value would come out as
    // + too. For example U+2550 gives =, while the corner U+2554 has no case of its own and gives
    // +.
    switch (c) {
        case 0x2500:
        case 0x2501:
            return U"-";
        case 0x2550:
            return U"=";
        case 0x2502:
        case 0x2503:
        case 0x2551:
            return U"|";
        default:
            return U"+";
    }
}

// Makes a complete answer of one text, leaving the caller no second choice.
Approximations One(std::u32string_view text) {
    Approximations a;
    a.texts[0] = text;
    a.count = 1;
    return a;
}

}  // namespace

Approximations ApproximationsOf(char32_t c, bool iconv_only) {
    // With iconv_only this whole block is skipped, so U+2014 goes straight to the glibc entries
    // although kTable has a text for it.
    if (!iconv_only) {
        // The no-break spaces of numbers ("1 000") stay unbreakable where the target has one.
        if (c == 0x2007 || c == 0x202F) {
            // Two candidates in order: U+00A0 at index 0 from One, then the plain space at index
            // 1, which leaves count at 2. A target without U+00A0 can still take the second.
            Approximations a = One(U"\u00A0");
            a.texts[a.count++] = U" ";
            return a;
        }
        // Must come before the table search, because kTable holds no entries for this range and
        // the character would otherwise fall through to glibc's.
        if (c >= 0x2500 && c <= 0x257F) return One(BoxDrawing(c));
        const auto* it =
            std::lower_bound(std::begin(kTable), std::end(kTable), c,
                             [](const Approximation& a, char32_t x) { return a.c < x; });
        // lower_bound gives the first entry not below c, which need not be c itself: for U+00E9 it
        // stops at U+00F7, the test fails and the search goes on below. A hit returns the table's
        // text alone, without glibc's alternatives behind it.
        if (it != std::end(kTable) && it->c == c) return One(it->text);
    }
    // glibc's transliterations, for what the table leaves out.
    using translit_table::kEntries;
    // The same kind of search, so kEntries has to be sorted by c as well.
    const auto* entry =
        std::lower_bound(std::begin(kEntries), std::end(kEntries), c,
                         [](const translit_table::Entry& e, char32_t x) { return e.c < x; });
    Approximations a;
    // An unknown character yields a count of 0, an empty range for the caller's loop. That differs
    // from one candidate with empty text, which drops the character.
    if (entry == std::end(kEntries) || entry->c != c) return a;
    // The loop below writes to texts without a bounds check; this keeps a table with more
    // alternatives than the array has slots from compiling.
    static_assert(translit_table::kMaxAlternatives <= std::tuple_size_v<decltype(a.texts)>);
    for (std::size_t i = 0; i < entry->count; ++i) {
        // An entry owns count consecutive elements of kTexts starting at first, and their order
        // becomes the order of preference. Each element gives an offset into kPool and a length.
        const translit_table::Text& t = translit_table::kTexts[entry->first + i];
        a.texts[a.count++] = std::u32string_view(translit_table::kPool + t.at, t.size);
    }
    return a;
}

}  // namespace perekod
