// UTF-8 that goes on in another page: broken sequences found as iconv(3) finds them, in every
// place of a block, and the lines that are not UTF-8 taken out.
#include "engine/mixed_utf8.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>

#include "tests/support/iconv_ref.h"

namespace perekod {
namespace {

using testing::IconvRefusal;

bool AnyBroken(std::string_view text) {
    return AnyBrokenUtf8(std::span(&text, 1), 0, 0);
}

TEST(MixedUtf8, BrokenSequencesAsIconvFindsThem) {
    // Letters, ASCII, two-, three- and four-byte characters; ASCII at the end, so that no change
    // below leaves a character merely cut short there.
    const std::string text = "Ёжик — в «тумане» 😀 ещё, да? Лес\tшумит ы; €5 ‰ ЭЮЯ эюя!!!!";
    ASSERT_FALSE(AnyBroken(text));
    const unsigned char bytes[] = {0x80, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0,
                                   0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF, 'a'};
    for (std::size_t at = 0; at + 4 < text.size(); ++at) {
        for (unsigned char b : bytes) {
            std::string replaced = text, inserted = text;
            replaced[at] = static_cast<char>(b);
            inserted.insert(at, 1, static_cast<char>(b));
            for (const std::string& s : {replaced, inserted})
                EXPECT_EQ(AnyBroken(s), IconvRefusal(s, "UTF-8", "UTF-32LE").has_value())
                    << "byte " << int{b} << " at " << at;
        }
    }
    // Overlong forms and surrogates.
    for (const char* bad : {"\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"})
        EXPECT_TRUE(AnyBroken(std::string("Привет ") + bad + " мир")) << bad;
}

TEST(MixedUtf8, SamplesMayStartAndEndInsideACharacter) {
    const std::string word = "Привет";
    // From the middle of the input: cut at either end, or from an offset on.
    const std::string_view samples[] = {word, std::string_view(word).substr(1),
                                        std::string_view(word).substr(0, 3)};
    EXPECT_FALSE(AnyBrokenUtf8(samples, 0, 0));
    EXPECT_FALSE(AnyBrokenUtf8(samples, 1, 0));
    EXPECT_FALSE(AnyBrokenUtf8(samples, 0, 2));
    // But the first sample starts the input: a continuation byte there is broken.
    EXPECT_TRUE(AnyBroken(std::string_view(word).substr(1)));
}

TEST(MixedUtf8, TheLinesOfAnotherPage) {
    const std::string utf8 = "Запись журнала в UTF-8.\n";
    const std::string koi =
        testing::Iconv("Запись журнала в KOI8-R, длинная, в ней много букв.\n", "UTF-8", "KOI8-R")
            .value();
    const std::string stray = "Файл сохранён\xB9 в папке.\n";
    const std::string text = utf8 + koi + stray + utf8 + koi;
    const std::string_view one = text;
    EXPECT_EQ(LinesOfAnotherPage(std::span(&one, 1)), koi + koi);
    // A line that starts in UTF-8 and goes on in the page: only the page's bytes tell which.
    const std::string joined = "Первые слова, " + koi;
    const std::string_view line = joined;
    EXPECT_EQ(LinesOfAnotherPage(std::span(&line, 1)), " , " + koi);
    // As many UTF-8 characters as broken bytes is no line of another page, wherever a
    // character falls between two blocks of the scan (here at byte 15).
    const std::string even = std::string(13, 'a') + "ЁЖ\xFF\xFF\n";
    const std::string with_even = koi + even;
    const std::string_view both = with_even;
    EXPECT_EQ(LinesOfAnotherPage(std::span(&both, 1)), koi);
    // Too few bytes of another page to tell which; stray bytes alone are none.
    const std::string word = utf8 + testing::Iconv("слово", "UTF-8", "KOI8-R").value() + "\n";
    const std::string_view few[] = {word, stray};
    EXPECT_EQ(LinesOfAnotherPage(few), "");
}

}  // namespace
}  // namespace perekod
