// ISO 9 read back: its Latin letters into Cyrillic, on its own examples and on all of
// fortunes-ru.
#include <gtest/gtest.h>

#include <string>

#include "engine/translit_decoder.h"
#include "engine/translit_encoder.h"
#include "tests/support/code_points.h"
#include "tests/support/fortunes.h"

namespace perekod {
namespace {

using testing::CodePoints;
using testing::Utf8;

std::u32string ToLatin(std::u32string_view text) {
    TranslitEncoder encoder(kIso9Scheme);
    std::string out;
    encoder.Feed(text, out);
    encoder.Finish(out);
    return CodePoints(out);
}

std::u32string FromLatin(std::u32string_view latin, std::size_t piece = SIZE_MAX) {
    TranslitDecoder decoder(kIso9Scheme);
    std::u32string out;
    for (std::size_t i = 0; i < latin.size(); i += piece) decoder.Feed(latin.substr(i, piece), out);
    decoder.Finish(out);
    return out;
}

std::string FromLatin(std::string_view latin) {
    return Utf8(FromLatin(std::u32string_view(CodePoints(latin))));
}

TEST(Iso9Decoder, ReadsTheLatinLettersBack) {
    struct Case {
        const char* latin;
        const char* cyrillic;
    };
    const Case cases[] = {
        {"Ŝukin ŜUKIN ŝukin", "Щукин ЩУКИН щукин"},
        {"Ûrij Âblokov Ëlka Èho Žènʹ", "Юрий Яблоков Ёлка Эхо Жэнь"},
        {"Hruŝëv Cyplënok Čajka Šiškin", "Хрущёв Цыплёнок Чайка Шишкин"},
        {"G\u0300runt Ïžak Êvropa Kiïv Mìnsʹk Ŭshod", "Ґрунт Їжак Європа Київ Мінськ Ўсход"},
        // The primes have no case: they take their neighbours'.
        {"Podʺezd OBʺËM PODʺEZD obʺëm", "Подъезд ОБЪЁМ ПОДЪЕЗД объём"},
        {"VEŜʹ Veŝʹ VEŜʹ.", "ВЕЩЬ Вещь ВЕЩЬ."},
        // Two letters cannot tell a capitalised word from an all-capital one: capitalised.
        {"Lʹ", "Ль"},
        // A grave accent after anything but g is left alone; q, w, x are no ISO 9 letters.
        {"g\u0300 a\u0300 \u0300 qwx", "ґ а\u0300 \u0300 qwx"},
        {"№ 5, 1999 — «ʺ»", "№ 5, 1999 — «ъ»"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FromLatin(std::string_view(c.latin)), c.cyrillic) << c.latin;
}

// Every letter of the table comes back, small and capital, wherever a piece ends.
TEST(Iso9Decoder, EveryLetterComesBackInPieces) {
    std::u32string small, capital;
    for (const SchemeLetter& letter : kIso9Scheme.letters) {
        small += letter.small;
        capital += CapitalOf(letter.small);
    }
    const std::u32string text = small + U" " + capital + U" " + capital[0] + small;
    const std::u32string latin = ToLatin(text);
    for (const std::size_t piece : {1u, 2u, 3u, 5u, 1000u})
        EXPECT_EQ(Utf8(FromLatin(latin, piece)), Utf8(text)) << "pieces of " << piece;
}

// The other schemes spell letters with several Latin letters or the same way: not readable.
TEST(Iso9Decoder, RefusesSchemesThatDoNotReadBack) {
    for (const TranslitScheme* scheme : AllTranslitSchemes()) {
        if (scheme == &kIso9Scheme) continue;
        EXPECT_FALSE(scheme->reversible) << scheme->name;
        EXPECT_THROW(TranslitDecoder{*scheme}, std::invalid_argument) << scheme->name;
    }
    const SchemeLetter same[] = {{U'е', "e", "E"}, {U'э', "e", "E"}};
    const TranslitScheme scheme{"x", "x", same, {}, true};
    EXPECT_THROW(TranslitDecoder{scheme}, std::invalid_argument);
}

// The round trip on real text.  Cyrillic comes back as it was; a Latin letter of the source
// that ISO 9 uses comes back as the Cyrillic letter it spells, exactly as reading the source
// itself would make it.  ISO 9 gives Ъ and Ь no case, so the only letters allowed to differ
// are those whose case their neighbours do not show (полЬзователь).
TEST(Iso9Decoder, RoundTripOnAllFortunes) {
    const std::vector<testing::FortuneFile> files = testing::ReadFortunes();
    if (files.empty())
        GTEST_SKIP() << "fortunes-ru is not installed (" << testing::kFortunesDir << ")";
    const auto is_sign = [](char32_t c) {
        return c == U'ъ' || c == U'ь' || c == U'Ъ' || c == U'Ь';
    };
    std::size_t signs = 0, capital_signs = 0, unshown = 0;
    for (const testing::FortuneFile& file : files) {
        const std::u32string back = FromLatin(ToLatin(file.text));
        const std::u32string want = FromLatin(std::u32string_view(file.text));
        ASSERT_EQ(back.size(), want.size()) << file.name;
        for (std::size_t i = 0; i < back.size(); ++i) {
            if (is_sign(want[i])) {
                ++signs;
                if (want[i] == U'Ъ' || want[i] == U'Ь') ++capital_signs;
            }
            if (back[i] == want[i]) continue;
            ++unshown;
            const auto line_start =
                want.rfind(U'\n', i) == std::u32string::npos ? 0 : want.rfind(U'\n', i) + 1;
            const std::u32string_view line =
                std::u32string_view(want).substr(line_start, want.find(U'\n', i) - line_start);
            const bool other_case =
                (want[i] == U'ъ' && back[i] == U'Ъ') || (want[i] == U'Ъ' && back[i] == U'ъ') ||
                (want[i] == U'ь' && back[i] == U'Ь') || (want[i] == U'Ь' && back[i] == U'ь');
            ASSERT_TRUE(other_case) << file.name << ": " << Utf8(line);
        }
    }
    std::cout << files.size() << " files; Ъ and Ь: " << signs << ", " << capital_signs
              << " of them capitals, " << unshown << " in a case their neighbours do not show\n";
}

}  // namespace
}  // namespace perekod
