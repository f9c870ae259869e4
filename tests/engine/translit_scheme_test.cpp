// The four standard schemes: each letter that needs care, in all three cases, the context
// rules, the text they leave alone, and text that comes in pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/translit_encoder.h"
#include "tests/support/code_points.h"
#include "tests/support/fortunes.h"

namespace perekod {
namespace {

using testing::CodePoints;
using testing::Utf8;

std::string Spell(const TranslitScheme& scheme, std::u32string_view text) {
    TranslitEncoder encoder(scheme);
    std::string out;
    encoder.Feed(text, out);
    encoder.Finish(out);
    return out;
}

std::string Spell(const TranslitScheme& scheme, std::string_view utf8) {
    return Spell(scheme, CodePoints(utf8));
}

struct Case {
    const char* in;
    const char* out;
};

void ExpectSpellings(const TranslitScheme& scheme, std::initializer_list<Case> cases) {
    for (const Case& c : cases) EXPECT_EQ(Spell(scheme, std::string_view(c.in)), c.out) << c.in;
}

// Passport spellings: Щукин and Юрий as the document's own examples, Ъ as IE, Ь left out.
TEST(TranslitIcao, SpellsNamesAsInPassports) {
    ExpectSpellings(
        kIcaoScheme,
        {
            {"Щукин", "Shchukin"},
            {"ЩУКИН", "SHCHUKIN"},
            {"щукин", "shchukin"},
            {"ЮРИЙ", "IURII"},
            {"Юрий", "Iurii"},
            {"Ярослав Ёлкин", "Iaroslav Elkin"},
            {"ЕЛЬЦИН Эдуард", "ELTSIN Eduard"},
            {"Объедков ОБЪЕДКОВ", "Obieedkov OBIEEDKOV"},
            {"Хрущёв ХРУЩЁВ", "Khrushchev KHRUSHCHEV"},
            {"Цой Рыбаков Чайка Шишкин Жуков", "Tsoi Rybakov Chaika Shishkin Zhukov"},
            {"ВЕЩЬ", "VESHCH"},
            {"Ёё Ее Ээ Йй Ъъ Ьь Ыы Хх Цц Щщ", "Ee Ee Ee Ii Ieie  Yy Khkh Tsts Shchshch"},
            {"Їжак Ґанок Європа Мінськ Ўсход", "Izhak Ganok Ievropa Minsk Uskhod"},
        });
}

// ISO 9 = GOST 7.79 system A: one letter for one letter, the case always that of the source.
TEST(TranslitIso9, SpellsOneLetterForOne) {
    ExpectSpellings(
        kIso9Scheme,
        {
            {"Щукин", "Ŝukin"},
            {"ЩУКИН", "ŜUKIN"},
            {"щукин", "ŝukin"},
            {"Юрий Яблоков", "Ûrij Âblokov"},
            {"Ёлка Эхо Жэнь", "Ëlka Èho Žènʹ"},
            {"Подъезд ОБЪЁМ", "Podʺezd OBʺËM"},
            {"Хрущёв Цыплёнок Чайка Шишкин", "Hruŝëv Cyplënok Čajka Šiškin"},
            {"Ёё Ее Ээ Йй Ъъ Ьь Ыы Хх Цц Щщ", "Ëë Ee Èè Jj ʺʺ ʹʹ Yy Hh Cc Ŝŝ"},
            {"Ґрунт Їжак Європа Київ Мінськ Ўсход", "G\u0300runt Ïžak Êvropa Kiïv Mìnsʹk Ŭshod"},
            {"Я", "Â"},
        });
}

// GOST 7.79 system B in ASCII, with its rule for Ц: "c" before i, e, y, j, "cz" elsewhere.
TEST(TranslitGostB, SpellsInAsciiWithTheRuleForTse) {
    ExpectSpellings(
        kGostBScheme,
        {
            {"Щукин", "Shhukin"},
            {"ЩУКИН", "SHHUKIN"},
            {"щукин", "shhukin"},
            {"Юрий Яблоков Ёж", "Yurij Yablokov Yozh"},
            {"Подъезд ПОДЪЕЗД Эхо ЭХО", "Pod``ezd POD``EZD E`xo E`XO"},
            {"Рыба Хрущёв", "Ry`ba Xrushhyov"},
            {"Царь ЦАРЬ Цирк ЦИРК Цех Цыган", "Czar` CZAR` Cirk CIRK Cex Cy`gan"},
            {"отец Цюрих ЦЮРИХ Цапля", "otecz Cyurix CYURIX Czaplya"},
            {"ц и ц-е", "cz i cz-e"},  // the letter after must follow at once
            {"Ёё Ее Ээ Йй Ъъ Ьь Ыы Хх Цц Щщ", "Yoyo Ee E`e` Jj ```` `` Y`y` Xx Czcz Shhshh"},
            {"Ґанок Європа Київ Цікаво", "G`anok Yevropa Kiyiv Cikavo"},
        });
}

// The rule names Cyrillic letters; the standard states it by their Latin spelling.  The two must
// name the same letters.
TEST(TranslitGostB, RuleForTseNamesTheLettersSpelledWithIEYJ) {
    std::u32string spelled;
    for (const SchemeLetter& letter : kGostBScheme.letters) {
        if (std::string_view("ieyj").find(letter.lower[0]) != std::string_view::npos)
            spelled += letter.small;
    }
    std::u32string rule(kGostBScheme.rule.letters);
    std::sort(spelled.begin(), spelled.end());
    std::sort(rule.begin(), rule.end());
    EXPECT_EQ(Utf8(rule), Utf8(spelled));
}

// BGN/PCGN: Е and Ё are ye and yë at the start of a word and after a vowel, Й, Ъ or Ь.
TEST(TranslitBgn, SpellsYeWhereTheRuleSays) {
    ExpectSpellings(
        kBgnScheme,
        {
            {"Щукин", "Shchukin"},
            {"ЩУКИН", "SHCHUKIN"},
            {"щукин", "shchukin"},
            {"Юрий Ельцин ЕЛЬЦИН", "Yuriy Yelʹtsin YELʹTSIN"},
            {"Горбачёв Хрущёв Фёдор", "Gorbachëv Khrushchëv Fëdor"},
            {"Ёлка ЁЛКА ёлка", "Yëlka YËLKA yëlka"},
            {"Объём Подъезд Пьеса Муравьёв", "Obʺyëm Podʺyezd Pʹyesa Muravʹyëv"},
            {"Достоевский Майер Чайковский", "Dostoyevskiy Mayyer Chaykovskiy"},
            {"Поэт Эхо ЭХО Рыба Цой", "Poet Ekho EKHO Ryba Tsoy"},
            {"по-ельцински «Ель» 1е", "po-yelʹtsinski «Yelʹ» 1ye"},
            {"ЕЩЁ её Её", "YESHCHË yeyë Yeyë"},
            {"Ёё Ее Ээ Йй Ъъ Ьь Ыы Хх Цц Щщ", "Yëyë Yeye Ee Yy ʺʺ ʹʹ Yy Khkh Tsts Shchshch"},
            // Only the Russian letters: the Ukrainian ones stay Cyrillic.
            {"Київ", "Kiїv"},
        });
}

// A capital spelled with several letters is all capitals next to another capital and
// capitalised otherwise, in every scheme: the same rule, so one table.
TEST(TranslitCase, SeveralLettersForACapitalFollowTheWord) {
    struct CaseOfScheme {
        const TranslitScheme* scheme;
        const char* in;
        const char* out;
    };
    const CaseOfScheme cases[] = {
        {&kBgnScheme, "ЩИ Щи щи", "SHCHI Shchi shchi"},
        {&kBgnScheme, "ЧАЩ Чащ ЧАЩА", "CHASHCH Chashch CHASHCHA"},  // the end of a word
        {&kBgnScheme, "Я Ж. Ю.Ш.", "Ya Zh. Yu.Sh."},  // a word of one capital: capitalised
        {&kBgnScheme, "Щ", "Shch"},
        {&kBgnScheme, "ПрямойХ", "PryamoyKh"},              // a capital after a small letter
        {&kBgnScheme, "ЩUKIN Щukin", "SHCHUKIN Shchukin"},  // Latin letters count too
        {&kBgnScheme, "ЖЖ ЖЖЖ", "ZHZH ZHZHZH"},
        {&kIcaoScheme, "ЮЛЯ Юля Я", "IULIA Iulia Ia"},
        {&kIcaoScheme, "ЪЕ", "IEE"},
        {&kGostBScheme, "ЁЖ Ёж Ё", "YOZH Yozh Yo"},
        {&kGostBScheme, "ЦЫ Цы", "CY` Cy`"},
        {&kIso9Scheme, "ЩИ Щи Щ", "ŜI Ŝi Ŝ"},
    };
    for (const CaseOfScheme& c : cases)
        EXPECT_EQ(Spell(*c.scheme, std::string_view(c.in)), c.out)
            << c.scheme->name << ": " << c.in;
}

// Everything that is not one of a scheme's letters comes out as itself, in UTF-8.
TEST(TranslitSchemes, LeaveEveryOtherCharacterAlone) {
    std::u32string others;
    for (char32_t cp = 0; cp < 0x400; ++cp) others += cp;      // ASCII, Latin, Greek, ...
    for (char32_t cp = 0x460; cp < 0x490; ++cp) others += cp;  // old Cyrillic letters
    for (const char32_t cp : {0x2116u, 0x20ACu, 0xFFFDu, 0xFFFFu, 0x1F600u, 0x10FFFFu})
        others += static_cast<char32_t>(cp);
    const std::string expected = Utf8(others);
    for (const TranslitScheme* scheme : AllTranslitSchemes())
        EXPECT_EQ(Spell(*scheme, std::u32string_view(others)), expected) << scheme->name;
}

// A code point that is no character (a surrogate, or above U+10FFFF) becomes U+FFFD.
TEST(TranslitSchemes, ReplaceWhatIsNoCharacter) {
    const std::u32string in = {U'a', 0xD800, 0xDFFF, 0x110000, 0xFFFFFFFF, U'щ'};
    EXPECT_EQ(Spell(kBgnScheme, std::u32string_view(in)), "a\uFFFD\uFFFD\uFFFD\uFFFDshch");
}

// The context rules look one letter back and one ahead, wherever the text is cut.
TEST(TranslitSchemes, TextInPiecesSpellsAsAWhole) {
    const std::u32string sample = CodePoints(
        "ЩУКИН Щукин щукин ЧАЩ Я ЁЛКА Ёлка подъезд ОБЪЁМ воробьёв Майер Цирк отец "
        "ЦЮРИХ ВЕЩЬ ЕЩЁ её Ґрунт «Ель» ь");
    std::vector<std::u32string> texts = {sample};
    for (testing::FortuneFile& f : testing::ReadFortunes()) {
        texts.push_back(std::move(f.text));
        if (texts.size() == 4) break;
    }
    for (const TranslitScheme* scheme : AllTranslitSchemes()) {
        for (const std::u32string& text : texts) {
            const std::string whole = Spell(*scheme, std::u32string_view(text));
            for (const std::size_t piece : {1u, 2u, 3u, 7u, 64u}) {
                TranslitEncoder encoder(*scheme);
                std::string out;
                for (std::size_t i = 0; i < text.size(); i += piece)
                    encoder.Feed(std::u32string_view(text).substr(i, piece), out);
                encoder.Feed({}, out);  // an empty piece changes nothing
                encoder.Finish(out);
                ASSERT_EQ(out, whole) << scheme->name << ", pieces of " << piece;
            }
        }
        // Every cut of the sample into two pieces.
        for (std::size_t cut = 0; cut <= sample.size(); ++cut) {
            TranslitEncoder encoder(*scheme);
            std::string out;
            encoder.Feed(std::u32string_view(sample).substr(0, cut), out);
            encoder.Feed(std::u32string_view(sample).substr(cut), out);
            encoder.Finish(out);
            ASSERT_EQ(out, Spell(*scheme, std::u32string_view(sample)))
                << scheme->name << ", cut at " << cut;
        }
    }
}

// After Finish, the next text starts afresh: at the start of a word, nothing held back.
TEST(TranslitSchemes, FinishStartsANewText) {
    TranslitEncoder encoder(kBgnScheme);
    std::string out;
    encoder.Feed(std::u32string_view(U"вое"), out);
    encoder.Finish(out);
    encoder.Finish(out);  // twice: nothing more
    encoder.Feed(std::u32string_view(U"е"), out);
    encoder.Finish(out);
    EXPECT_EQ(out, "voyeye");
}

// The raw interface stays within MaxBytes, the longest spellings and code points at the end
// of each piece (the buffers are exactly that long, for AddressSanitizer to check).
TEST(TranslitSchemes, WriteWithinMaxBytes) {
    const std::u32string worst = U"ЩЩЩЩщщ\U0010FFFF\U0010FFFFЁЁЩ";
    for (const TranslitScheme* scheme : AllTranslitSchemes()) {
        for (std::size_t piece = 1; piece <= worst.size(); ++piece) {
            TranslitEncoder encoder(*scheme);
            std::string out;
            for (std::size_t i = 0; i < worst.size(); i += piece) {
                const std::u32string_view in = std::u32string_view(worst).substr(i, piece);
                std::vector<char> buffer(TranslitEncoder::MaxBytes(in.size()));
                char* end = encoder.Feed(in, buffer.data());
                ASSERT_LE(end, buffer.data() + buffer.size());
                out.append(buffer.data(), end);
            }
            std::vector<char> last(TranslitEncoder::MaxBytes(0));
            out.append(last.data(), encoder.Finish(last.data()));
            EXPECT_EQ(out, Spell(*scheme, std::u32string_view(worst))) << scheme->name;
        }
    }
}

TEST(TranslitSchemes, AreFoundByNameInAnyCase) {
    EXPECT_EQ(TranslitSchemeByName("latin-iso9"), &kIso9Scheme);
    EXPECT_EQ(TranslitSchemeByName("LATIN-BGN"), &kBgnScheme);
    EXPECT_EQ(TranslitSchemeByName("Latin-Gost-B"), &kGostBScheme);
    EXPECT_EQ(TranslitSchemeByName("latin-icao"), &kIcaoScheme);
    EXPECT_EQ(TranslitSchemeByName("latin"), nullptr);  // the desktop scheme is not one of these
    EXPECT_EQ(TranslitSchemeByName("latin-iso"), nullptr);
}

// A table the encoder cannot run is refused when it is built, not while it runs.
TEST(TranslitSchemes, RefuseBrokenTables) {
    const SchemeLetter too_long[] = {{U'щ', "shchshch", "SHCHSHCH"}};
    const SchemeLetter twice[] = {{U'а', "a", "A"}, {U'а', "b", "B"}};
    const SchemeLetter capital[] = {{U'А', "a", "A"}};
    const SchemeLetter latin[] = {{U'a', "a", "A"}};
    for (const std::span<const SchemeLetter> letters :
         {std::span<const SchemeLetter>(too_long), std::span<const SchemeLetter>(twice),
          std::span<const SchemeLetter>(capital), std::span<const SchemeLetter>(latin)}) {
        const TranslitScheme scheme{"x", "x", letters, {}, false};
        EXPECT_THROW(TranslitEncoder{scheme}, std::invalid_argument);
    }
}

}  // namespace
}  // namespace perekod
