// UTF-8 into every single-byte page against glibc's iconv(3), aimed at the vector loops: they
// take 64 bytes at a time (AVX-512) and 32 after them (AVX2, and all of it with
// PEREKOD_NO_AVX512, as CMakeLists.txt runs these once more), finish in the next block a
// character that a block cuts, and must stop at exactly the character that needs a decision
// (invalid, cut short, or without a byte in the page), wherever that lies in or across their
// blocks.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/codepage_tables.h"
#include "engine/transcode.h"
#include "tests/support/iconv_ref.h"
#include "tests/unicode/transcode_fixture.h"

namespace perekod {
namespace {

using testing::IconvName;
using testing::SingleBytePages;

std::string Utf8(std::u32string_view text) {
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

bool Has(CodePage page, char32_t c) {
    for (char32_t in : UnicodeTable(page))
        if (in == c) return true;
    return false;
}

// Russian prose as the vector loop sees it most: letters, ё, spaces, punctuation, dashes,
// quotes, CR LF (those that `page` has); its other characters now and then.
std::string Prose(std::mt19937& rng, std::size_t chars, CodePage page) {
    static const char32_t kCommon[] = {U' ',      U' ',      U',',      U'.',      U'\r',
                                       U'\n',     U'\u2014', U'\u2013', U'\u0451', U'\u0401',
                                       U'\u00AB', U'\u00BB', U'\u00A0', U'\u201E', U'\u201C',
                                       U'\u2026', U'1',      U'Z'};
    std::u32string text;
    while (text.size() < chars) {
        const unsigned kind = rng() % 16;
        if (kind < 10) {
            // Russian letters, or Latin ones where the page has none (ascii).
            const auto letter = static_cast<char32_t>(0x410 + rng() % 64);
            text += Has(page, letter) ? letter : U'a' + letter % 26;
        } else if (kind < 15) {
            const char32_t c = kCommon[rng() % std::size(kCommon)];
            if (c < 0x80 || Has(page, c)) text += c;
        } else {
            const char32_t c = UnicodeTable(page)[rng() % 256];
            if (c != kNoChar) text += c;
        }
    }
    return Utf8(text);
}

// Stopped at the character that needs a decision, with all before it written: as iconv
// refuses it.
void ExpectStopsAsIconv(const std::string& input, CodePage to, std::size_t chunk) {
    const testing::Transcoded got =
        testing::Transcode(input, testing::Pair(CodePage::Utf8, to), chunk);
    // glibc's UTF-8 to UTF-16 says where the input is bad by the standard.
    std::optional<std::size_t> refused = testing::IconvRefusal(input, "UTF-8", IconvName(to));
    const std::optional<std::size_t> bad = testing::IconvRefusal(input, "UTF-8", "UTF-16LE");
    if (bad && (!refused || *bad < *refused)) refused = bad;
    if (!refused.has_value()) {
        EXPECT_EQ(got.error, std::nullopt);
        EXPECT_EQ(got.output, testing::Iconv(input, "UTF-8", IconvName(to)));
        return;
    }
    ASSERT_TRUE(got.incident.has_value()) << *refused;
    EXPECT_EQ(got.incident->offset, *refused);
    EXPECT_EQ(got.output, testing::Iconv(input.substr(0, *refused), "UTF-8", IconvName(to)));
}

// What stops the vector loop, or takes it off its table: characters it takes in other
// places, characters no page has, invalid and cut sequences (each followed by the start of
// a character, as the prose around it has).
struct Intruder {
    const char* name;
    std::string bytes;
    int invalid;  // the replacements it stands for where it is invalid (its maximal subparts)
};

const std::vector<Intruder>& Intruders() {
    static const std::vector<Intruder> all = {
        {"lone continuation", "\x80", 1},
        {"D0 alone", "\xD0", 1},
        {"D1 alone", "\xD1", 1},
        {"C2 alone", "\xC2", 1},
        {"E2 80 alone", "\xE2\x80", 1},
        {"E2 94 alone", "\xE2\x94", 1},
        {"F0 9F 98 alone", "\xF0\x9F\x98", 1},
        {"overlong C0 AF", "\xC0\xAF", 2},
        {"overlong E0 80 80", "\xE0\x80\x80", 3},
        {"surrogate ED A0 80", "\xED\xA0\x80", 3},
        {"F5", "\xF5\x80\x80\x80", 4},
        {"FF", "\xFF", 1},
        {"U+0462 (no page)", "\xD1\xA2", 0},
        {"U+047F (no page)", "\xD1\xBF", 0},
        {"U+00E9", "\xC3\xA9", 0},
        {"U+0490", "\xD2\x90", 0},
        {"U+2030 per mille", "\xE2\x80\xB0", 0},
        {"U+2002 en space", "\xE2\x80\x82", 0},
        {"U+20AC euro", "\xE2\x82\xAC", 0},
        {"U+2116 numero", "\xE2\x84\x96", 0},
        {"U+2500 box", "\xE2\x94\x80", 0},
        {"U+1F600", "\xF0\x9F\x98\x80", 0},
    };
    return all;
}

// The prose before and after are valid, so iconv replaces them as perekod does; the
// intruder, where invalid, is one "?" a maximal subpart (glibc's skips byte by byte).
std::string ReplacedByIconv(const std::string& before, const Intruder& intruder,
                            const std::string& after, CodePage to) {
    const auto replaced = [&](const std::string& text) {
        return testing::IconvReplacing(text, "UTF-8", IconvName(to), "?").value_or("<iconv>");
    };
    const std::string middle = intruder.invalid > 0
                                   ? std::string(static_cast<std::size_t>(intruder.invalid), '?')
                                   : replaced(intruder.bytes);
    return replaced(before) + middle + replaced(after);
}

TEST(Utf8ToSingle, AnIntruderAtEveryOffsetOfThreeBlocksStopsWhereIconvDoes) {
    std::mt19937 rng(2024);
    for (CodePage to : SingleBytePages()) {
        const std::string prose = Prose(rng, 240, to);
        // Character boundaries of the prose, over the first three blocks of 64 and a little
        // more (and so the blocks of 32 that follow a block of 64).
        std::vector<std::size_t> starts;
        for (std::size_t k = 0; k < prose.size() && k < 3 * 64 + 8; ++k)
            if ((static_cast<unsigned char>(prose[k]) & 0xC0) != 0x80) starts.push_back(k);
        for (const Intruder& intruder : Intruders()) {
            for (std::size_t at : starts) {
                SCOPED_TRACE(std::string(CanonicalName(to)) + ", " + intruder.name + " at " +
                             std::to_string(at));
                const std::string before = prose.substr(0, at), after = prose.substr(at);
                const std::string input = before + intruder.bytes + after;
                ExpectStopsAsIconv(input, to, SIZE_MAX);
                EXPECT_EQ(testing::Transcode(input, testing::Replacing(CodePage::Utf8, to)).output,
                          ReplacedByIconv(before, intruder, after, to));
            }
        }
    }
}

TEST(Utf8ToSingle, AnIntruderAtTheEndOfTheInputIsLeftToTheCarry) {
    std::mt19937 rng(7);
    for (CodePage to : SingleBytePages()) {
        const std::string prose = Prose(rng, 80, to);
        for (const Intruder& intruder : Intruders()) {
            for (std::size_t cut = 1; cut <= intruder.bytes.size(); ++cut) {
                SCOPED_TRACE(std::string(CanonicalName(to)) + ", " + intruder.name + ", first " +
                             std::to_string(cut) + " bytes");
                const std::string input = prose + intruder.bytes.substr(0, cut);
                for (std::size_t chunk :
                     {std::size_t{33}, std::size_t{64}, std::size_t{97}, SIZE_MAX})
                    ExpectStopsAsIconv(input, to, chunk);
            }
        }
    }
}

TEST(Utf8ToSingle, ReadsCutAtEveryPositionKeepTheCharactersWhole) {
    std::mt19937 rng(99);
    for (CodePage to : SingleBytePages()) {
        SCOPED_TRACE(CanonicalName(to));
        const std::string input = Prose(rng, 200, to);
        const std::optional<std::string> want = testing::Iconv(input, "UTF-8", IconvName(to));
        ASSERT_TRUE(want.has_value());
        for (std::size_t chunk = 1; chunk <= 200; ++chunk) {
            const testing::Transcoded got =
                testing::Transcode(input, testing::Pair(CodePage::Utf8, to), chunk);
            EXPECT_EQ(got.error, std::nullopt) << chunk;
            EXPECT_EQ(got.output, want) << chunk;
        }
    }
}

// Long random texts: every character of U+0080..U+07FF and U+2000..U+25FF that a page may
// have (and many it lacks), four-byte characters and invalid bytes among Russian prose, with
// reads of several sizes; stopped, and replaced throughout.
TEST(Utf8ToSingle, RandomTextsAgreeWithIconv) {
    std::mt19937 rng(31337);
    for (CodePage to : SingleBytePages()) {
        for (int round = 0; round < 12; ++round) {
            SCOPED_TRACE(std::string(CanonicalName(to)) + " round " + std::to_string(round));
            std::string input;
            // The rarer intruders in the later rounds, so that some texts run long before.
            const auto rarity = static_cast<std::uint32_t>(20 + 40 * round);
            while (input.size() < 4000) {
                const std::uint32_t kind = static_cast<std::uint32_t>(rng()) % rarity;
                if (kind == 0) {
                    // Not those whose maximal subpart is longer than a byte (see above).
                    const Intruder& intruder = Intruders()[rng() % Intruders().size()];
                    if (intruder.invalid == 0 ||
                        static_cast<std::size_t>(intruder.invalid) == intruder.bytes.size())
                        input += intruder.bytes;
                } else if (kind == 1) {
                    input += Utf8(std::u32string(1, static_cast<char32_t>(0x80 + rng() % 0x780)));
                } else if (kind == 2) {
                    input += Utf8(std::u32string(1, static_cast<char32_t>(0x2000 + rng() % 0x600)));
                } else if (kind == 3) {
                    input += Utf8(U"\U0001F600");
                } else {
                    input += Prose(rng, 1, to);
                }
            }
            const std::optional<std::string> want =
                testing::IconvReplacing(input, "UTF-8", IconvName(to), "?");
            for (std::size_t chunk : {std::size_t{37}, std::size_t{4096}, SIZE_MAX}) {
                EXPECT_EQ(
                    testing::Transcode(input, testing::Replacing(CodePage::Utf8, to), chunk).output,
                    want)
                    << chunk;
                ExpectStopsAsIconv(input, to, chunk);
            }
        }
    }
}

// The line and column of a stop far into the text, past the pieces that the fast loop
// counts while they are in the cache: as counted here, character by character.
TEST(Utf8ToSingle, AStopFarIntoTheTextHasItsLineAndColumn) {
    std::mt19937 rng(5);
    const std::string prose = Prose(rng, 30000, CodePage::Koi8r);  // about 50 KiB
    for (std::size_t at : {std::size_t{0}, std::size_t{16383}, std::size_t{16384},
                           std::size_t{32769}, prose.size() - 1, prose.size()}) {
        while (at < prose.size() && (static_cast<unsigned char>(prose[at]) & 0xC0) == 0x80) ++at;
        std::uint64_t line = 1, column = 1;
        for (std::size_t k = 0; k < at; ++k) {
            const char c = prose[k];
            if (c == '\n' && k > 0 && prose[k - 1] == '\r') continue;
            if (c == '\r' || c == '\n') {
                ++line;
                column = 1;
            } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
                ++column;
            }
        }
        const std::string input = prose.substr(0, at) + "\xE2\x80\x94" + prose.substr(at);
        for (std::size_t chunk : {std::size_t{4096}, std::size_t{20000}, SIZE_MAX}) {
            SCOPED_TRACE("at " + std::to_string(at) + ", reads of " + std::to_string(chunk));
            const testing::Transcoded got =
                testing::Transcode(input, testing::Pair(CodePage::Utf8, CodePage::Koi8r), chunk);
            ASSERT_TRUE(got.incident.has_value());
            EXPECT_EQ(got.incident->offset, at);
            EXPECT_EQ(got.incident->position.line, line);
            EXPECT_EQ(got.incident->position.column, column);
        }
    }
}

}  // namespace
}  // namespace perekod
