// The transcoder against glibc's iconv(3): every page to every page, Unicode both ways,
// invalid input, the byte-order marks, and reads cut at every position.
#include <gtest/gtest.h>

#include <clocale>
#include <random>
#include <string>
#include <vector>

#include "engine/approximations.h"
#include "engine/char_encoder.h"
#include "engine/codepage_tables.h"
#include "engine/text_codec.h"
#include "engine/transcode.h"
#include "engine/translit.h"
#include "engine/translit_table.h"
#include "tests/support/iconv_ref.h"
#include "tests/unicode/transcode_fixture.h"

namespace perekod {
namespace {

using testing::Iconv;
using testing::IconvName;
using testing::Pair;
using testing::Replacing;
using testing::SingleBytePages;
using testing::Transcode;

// Leaves out the bytes whose table entry is kNoChar, so the result is valid input that a run with
// the Stop policy gets through. For windows-1251 that means 98 is missing.
std::string AllBytes(CodePage page) {
    std::string bytes;
    for (unsigned b = 0; b < 256; ++b)
        if (UnicodeTable(page)[b] != kNoChar) bytes += static_cast<char>(b);
    return bytes;
}

// Utf16 is listed beside the two fixed byte orders because it behaves differently: it takes its
// order from a mark when read, and puts a mark before what it writes.
constexpr CodePage kUnicodePages[] = {CodePage::Utf8, CodePage::Utf16le, CodePage::Utf16be,
                                      CodePage::Utf16};

TEST(Transcode, EveryByteOfEveryPageToUnicodeAndBackAgreesWithIconv) {
    for (CodePage page : SingleBytePages()) {
        const std::string bytes = AllBytes(page);
        for (CodePage unicode : kUnicodePages) {
            SCOPED_TRACE(std::string(CanonicalName(page)) + " <-> " +
                         std::string(CanonicalName(unicode)));
            const std::optional<std::string> want =
                testing::Iconv(bytes, IconvName(page), IconvName(unicode));
            ASSERT_TRUE(want.has_value());
            // Reads of one byte split each UTF-16 unit and each multi-byte character, reads of
            // three fall out of step with two-byte units, and SIZE_MAX sets no limit of its own.
            for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, SIZE_MAX}) {
                const testing::Transcoded there = Transcode(bytes, Pair(page, unicode), chunk);
                EXPECT_EQ(there.error, std::nullopt);
                EXPECT_EQ(there.output, *want);
                // The way back starts from iconv's bytes and not from our own output, so that a
                // mistake made in both directions cannot cancel itself out. For Utf16 these bytes
                // begin with a mark, which must not turn up in the result.
                const testing::Transcoded back = Transcode(*want, Pair(unicode, page), chunk);
                EXPECT_EQ(back.error, std::nullopt);
                EXPECT_EQ(back.output, bytes);
            }
        }
    }
}

// With "?", and with nothing (-c drops what has no place and the undefined bytes).
TEST(Transcode, EveryPairOnAllBytesAgreesWithIconvReplacing) {
    for (CodePage from : SingleBytePages()) {
        std::string bytes;
        // Unlike AllBytes this keeps the bytes without a character, so the run meets invalid input
        // as well as unmappable characters; Replacing below sets a policy for both.
        for (unsigned b = 0; b < 256; ++b) bytes += static_cast<char>(b);  // undefined ones too
        for (CodePage to : kAllCodePages) {
            for (const char* replacement : {"?", ""}) {
                SCOPED_TRACE(std::string(CanonicalName(from)) + " -> " +
                             std::string(CanonicalName(to)) + ", replaced by \"" + replacement +
                             "\"");
                const std::optional<std::string> want =
                    testing::IconvReplacing(bytes, IconvName(from), IconvName(to), replacement);
                ASSERT_TRUE(want.has_value());
                TranscodeOptions options = Replacing(from, to);
                const std::string_view ascii = replacement;
                // The option holds code points while iconv's helper takes a char string, so the
                // ASCII text is widened one character at a time. The empty string becomes an empty
                // replacement, which drops the character.
                options.replacement.assign(ascii.begin(), ascii.end());
                for (std::size_t chunk : {std::size_t{7}, SIZE_MAX}) {
                    const testing::Transcoded got = Transcode(bytes, options, chunk);
                    EXPECT_EQ(got.error, std::nullopt);
                    EXPECT_EQ(got.output, *want);
                }
            }
        }
    }
}

TEST(Transcode, EveryCodePointOfThePagesFromUnicodeToEveryPageAgreesWithIconv) {
    const std::u32string& chars = testing::CodePointsOfThePages();
    for (CodePage from : kUnicodePages) {
        // The same characters are encoded anew for each source page, so the four inputs differ in
        // bytes but have to give the same text in a given target.
        const std::string text = testing::EncodeByIconv(chars, from);
        for (CodePage to : kAllCodePages) {
            SCOPED_TRACE(std::string(CanonicalName(from)) + " -> " +
                         std::string(CanonicalName(to)));
            const std::optional<std::string> want =
                testing::IconvReplacing(text, IconvName(from), IconvName(to), "?");
            ASSERT_TRUE(want.has_value());
            for (std::size_t chunk : {std::size_t{1}, std::size_t{5}, SIZE_MAX}) {
                const testing::Transcoded got = Transcode(text, Replacing(from, to), chunk);
                EXPECT_EQ(got.error, std::nullopt);
                EXPECT_EQ(got.output, *want);
            }
        }
    }
}

TEST(Transcode, AllOfUnicodeBetweenTheUnicodePagesAgreesWithIconv) {
    std::u32string chars;
    // Takes each code point from U+0001 through U+3000 and from there each 97th, which keeps the
    // text short and still reaches the planes above U+FFFF. Surrogates are left out because they
    // are not characters and no UTF may encode them.
    for (char32_t c = 1; c <= 0x10FFFF; c += (c < 0x3000 ? 1 : 97))
        if (c < 0xD800 || c > 0xDFFF) chars += c;
    for (CodePage from : kUnicodePages) {
        const std::string text = testing::EncodeByIconv(chars, from);
        for (CodePage to : kUnicodePages) {
            SCOPED_TRACE(std::string(CanonicalName(from)) + " -> " +
                         std::string(CanonicalName(to)));
            // An odd read size: the second read begins at offset 4093, in the middle of a UTF-16
            // unit, the third at an even offset again.
            const testing::Transcoded got = Transcode(text, Pair(from, to), 4093);
            EXPECT_EQ(got.error, std::nullopt);
            // The output is compared with the optional itself, so the test also fails where iconv
            // refuses the text.
            EXPECT_EQ(got.output, testing::Iconv(text, IconvName(from), IconvName(to)));
        }
    }
}

// Long runs go through the vector loops (blocks of 16 and 32 bytes): mixtures of ASCII, the
// pages' characters and characters without a byte, at every alignment.
TEST(Transcode, LongMixedRunsAgreeWithIconv) {
    const std::u32string& chars = testing::CodePointsOfThePages();
    // A fixed seed makes each run draw the same texts, so a round named in a failure can be
    // repeated.
    std::mt19937 rng(12345);
    for (int round = 0; round < 6; ++round) {
        std::u32string text;
        while (text.size() < 6000) {
            // Even rounds draw 0 to 5: half letters from U+0410 to U+044F, half printable ASCII
            // from U+0020 to U+007E. Odd rounds draw 0 to 7, so a quarter of their characters come
            // from the two rarer kinds, which may lack a byte in the target and interrupt a run.
            const auto kind = rng() % (round % 2 == 0 ? 6u : 8u);  // even rounds: plain
            // Mostly letters and ASCII, as Russian text is; now and then anything.
            if (kind < 3)
                text += static_cast<char32_t>(0x410 + rng() % 64);
            else if (kind < 6)
                text += static_cast<char32_t>(0x20 + rng() % 95);
            else if (kind == 6)
                text += chars[rng() % chars.size()];
            else
                text += U"\u00AB\u2014\u0451\u20AC\U0001F600"[rng() % 5];
        }
        const std::string utf8 = testing::EncodeByIconv(text, CodePage::Utf8);
        for (CodePage to : SingleBytePages()) {
            SCOPED_TRACE(std::string(CanonicalName(to)) + " round " + std::to_string(round));
            const std::optional<std::string> want =
                testing::IconvReplacing(utf8, "UTF-8", IconvName(to), "?");
            EXPECT_EQ(Transcode(utf8, Replacing(CodePage::Utf8, to), 4096 + 7).output, want);
            // An empty replacement makes the output shorter than the characters read, a different
            // case for the loops than one "?" for each character.
            TranscodeOptions dropping = Replacing(CodePage::Utf8, to);
            dropping.replacement.clear();
            EXPECT_EQ(Transcode(utf8, dropping, 4096 + 7).output,
                      testing::IconvReplacing(utf8, "UTF-8", IconvName(to), ""));
            // And back from the page to UTF-8.
            EXPECT_EQ(Transcode(*want, Pair(to, CodePage::Utf8)).output,
                      testing::Iconv(*want, IconvName(to), "UTF-8"));
        }
    }
}

// Between the Unicode pages the loops take four characters at a time where they can (runs of
// ASCII, of Russian's two-byte forms): mixtures of those with the other lengths of UTF-8 and
// surrogate pairs, read in pieces that cut them anywhere.
TEST(Transcode, MixedRunsBetweenTheUnicodePagesAgreeWithIconv) {
    std::mt19937 rng(2024);
    // The edges of the UTF-8 lengths are here: U+0080 and U+07FF are the first and last of two
    // bytes, U+0800 the first of three and U+10FFFF the last of four. The last two characters are
    // surrogate pairs in UTF-16.
    const std::u32string others = U"\u0080\u00E9\u07FF\u0800\u20AC\uFFFD\U0001F600\U0010FFFF";
    for (int round = 0; round < 4; ++round) {
        std::u32string text;
        while (text.size() < 5000) {
            const auto kind = rng() % 10;
            // The kind is drawn once for the whole run of 1 to 9 characters, so stretches of one
            // kind come out both shorter and longer than a step of four and begin at varying
            // alignments.
            const std::size_t run = 1 + rng() % 9;
            for (std::size_t k = 0; k < run; ++k) {
                if (kind < 4)
                    text += static_cast<char32_t>(0x410 + rng() % 64);
                else if (kind < 8)
                    text += static_cast<char32_t>(0x20 + rng() % 95);
                else
                    text += others[rng() % others.size()];
            }
        }
        for (CodePage from : kUnicodePages) {
            const std::string input = testing::EncodeByIconv(text, from);
            for (CodePage to : kUnicodePages) {
                SCOPED_TRACE(std::string(CanonicalName(from)) + " -> " +
                             std::string(CanonicalName(to)) + " round " + std::to_string(round));
                const std::optional<std::string> want =
                    Iconv(input, IconvName(from), IconvName(to));
                // The small reads cut characters and surrogate pairs again and again, while the
                // large one leaves long stretches for the loops; the result must not depend on
                // which of them did the work.
                for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{4099}})
                    EXPECT_EQ(Transcode(input, Pair(from, to), chunk).output, want) << chunk;
            }
        }
    }
}

// ...and a broken sequence anywhere inside such a run stops the loops at its first byte, which
// the replacement takes the place of.
TEST(Transcode, ABrokenSequenceInsideALongRunStopsAtItsFirstByte) {
    const std::string run =
        "съешь же ещё этих мягких французских булок and more ASCII after it, да выпей чаю";
    // The ways a sequence can break: a continuation without a lead, a wrong second byte, an
    // overlong form, a lead followed by another character, a wrong third byte, an encoded
    // surrogate, and three bytes of four. The single D0 is broken by what comes after it, which is
    // the start of a character at each place tried.
    const std::string broken[] = {"\x80",      "\xC3(",        "\xC0\xAF",    "\xD0",
                                  "\xE2\x82z", "\xED\xA0\x80", "\xF0\x9F\x98"};
    for (std::size_t kind = 0; kind < std::size(broken); ++kind) {
        const std::string& bad = broken[kind];
        // Offsets inside a character are skipped, because a fault put there would also break that
        // character and move the stop. At offset 1, between the two bytes of "с" (D1 81),
        // inserting C3 would leave D1 invalid at offset 0, and inserting 80 would even complete a
        // valid letter.
        for (std::size_t at = 0; at <= 40; ++at) {
            // At a character's start of the run.
            if (at < run.size() && (static_cast<unsigned char>(run[at]) & 0xC0) == 0x80) continue;
            // A whole further run follows, so that plenty of valid text lies beyond the fault even
            // at the largest offset.
            const std::string input = run.substr(0, at) + bad + run.substr(at) + run;
            for (CodePage to : {CodePage::Utf16le, CodePage::Utf16be}) {
                SCOPED_TRACE("broken " + std::to_string(kind) + " at " + std::to_string(at) +
                             " into " + std::string(CanonicalName(to)));
                const testing::Transcoded stopped = Transcode(input, Pair(CodePage::Utf8, to));
                ASSERT_TRUE(stopped.incident.has_value());
                EXPECT_EQ(stopped.incident->offset, at);
                // The text before the fault must be there completely, with nothing of the fault or
                // of what follows. This relies on the fixture flushing after an error.
                EXPECT_EQ(stopped.output, Iconv(run.substr(0, at), "UTF-8", IconvName(to)));
            }
        }
    }
}

// ---- Invalid input: the offset and the bytes, the replacement, and reads cut anywhere.

struct InvalidCase {
    const char* name;
    CodePage from;
    std::string input;
    std::string message;   // with the policy Stop
    // Kept in UTF-8 whatever the target is; the test converts it to the target's encoding with
    // iconv.
    std::string replaced;  // to UTF-8 with --replace
};

// The replaced texts fix how many U+FFFD a fault gives: one for the longest start of a possible
// character, then decoding resumes at the next byte. E0 80 80 gives three, since 80 cannot follow
// E0, while F0 9F 98 before "z" gives one. In UTF-16 an unpaired surrogate gives one, and of two
// high surrogates before a low one the second still pairs, giving U+10000.
const std::vector<InvalidCase>& InvalidCases() {
    // Inputs containing NUL are built with an explicit length, because a bare literal would end at
    // the first NUL. Literals are split where a hex digit follows an escape: "\xD8" joined to "A"
    // would be read as one longer escape.
    static const std::vector<InvalidCase> cases = {
        {"broken pair", CodePage::Utf8, "A\xC3(", "offset 1: invalid utf-8 input: C3", "A\uFFFD("},
        {"lone continuation", CodePage::Utf8, "\x80z", "offset 0: invalid utf-8 input: 80",
         "\uFFFDz"},
        {"overlong slash", CodePage::Utf8, "\xC0\xAF", "offset 0: invalid utf-8 input: C0",
         "\uFFFD\uFFFD"},
        {"overlong three", CodePage::Utf8, "x\xE0\x80\x80", "offset 1: invalid utf-8 input: E0",
         "x\uFFFD\uFFFD\uFFFD"},
        {"surrogate", CodePage::Utf8, "\xED\xA0\x80", "offset 0: invalid utf-8 input: ED",
         "\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", CodePage::Utf8, "\xF4\x90\x80\x80", "offset 0: invalid utf-8 input: F4",
         "\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"F5 lead", CodePage::Utf8, "\xF5\x80", "offset 0: invalid utf-8 input: F5",
         "\uFFFD\uFFFD"},
        {"three of four", CodePage::Utf8, "\xF0\x9F\x98z",
         "offset 0: invalid utf-8 input: F0 9F 98", "\uFFFDz"},
        {"cut at the end", CodePage::Utf8, "ab\xE2\x82",
         "offset 2: utf-8 input cut short at its end: E2 82", "ab\uFFFD"},
        {"four cut at the end", CodePage::Utf8, "\xD0\xB0\xF0\x9F\x98",
         "offset 2: utf-8 input cut short at its end: F0 9F 98", "\u0430\uFFFD"},
        {"odd length", CodePage::Utf16le, std::string("A\0B", 3),
         "offset 2: utf-16le input cut short at its end: 42", "A\uFFFD"},
        {"lone high surrogate", CodePage::Utf16le,
         std::string("\0\xD8"
                     "A\0",
                     4),
         "offset 0: invalid utf-16le input: 00 D8", "\uFFFDA"},
        {"lone low surrogate", CodePage::Utf16be, std::string("\0A\xDC\0", 4),
         "offset 2: invalid utf-16be input: DC 00", "A\uFFFD"},
        {"high surrogate at the end", CodePage::Utf16le, std::string("A\0\0\xD8", 4),
         "offset 2: utf-16le input cut short at its end: 00 D8", "A\uFFFD"},
        {"two high surrogates", CodePage::Utf16le, std::string("\0\xD8\0\xD8\0\xDC", 6),
         "offset 0: invalid utf-16le input: 00 D8", "\uFFFD\U00010000"},
        {"after a mark", CodePage::Utf16, std::string("\xFE\xFF\xDC\0", 4),
         "offset 2: invalid utf-16 input: DC 00", "\uFFFD"},
        {"undefined byte", CodePage::Win1251,
         "a\x98"
         "b",
         "offset 1: invalid windows-1251 input: 98", "a\uFFFDb"},
    };
    return cases;
}

// (Into UTF-8 and UTF-16 of either order: each pair of Unicode pages has a loop of its own.)
TEST(Transcode, InvalidInputStopsWithItsOffsetAndBytesAtEveryReadBoundary) {
    for (const InvalidCase& c : InvalidCases()) {
        SCOPED_TRACE(c.name);
        for (CodePage to : {CodePage::Utf8, CodePage::Utf16le, CodePage::Utf16be}) {
            SCOPED_TRACE(CanonicalName(to));
            const std::string replaced_text =
                Iconv(c.replaced, "UTF-8", IconvName(to)).value_or("(no text)");
            // Goes from single bytes up to the whole input in one read. A sequence cut between two
            // reads must be held back until the next byte, or the end of the text, decides whether
            // it is broken; "cut short at its end" may be reported only in the latter case.
            for (std::size_t chunk = 1; chunk <= c.input.size(); ++chunk) {
                SCOPED_TRACE(chunk);
                const testing::Transcoded stopped = Transcode(c.input, Pair(c.from, to), chunk);
                EXPECT_EQ(stopped.error, c.message);
                const testing::Transcoded replaced =
                    Transcode(c.input, Replacing(c.from, to), chunk);
                EXPECT_EQ(replaced.error, std::nullopt);
                EXPECT_EQ(replaced.output, replaced_text);
                ASSERT_TRUE(replaced.stats.first.has_value());
                // The run that goes on records its first incident in the statistics, and that has
                // to be the very place where the stopping run gave up.
                EXPECT_EQ(replaced.stats.first->offset, stopped.incident->offset);
            }
        }
    }
}

TEST(Transcode, AByteThePageLeavesUndefinedCanReadAsBrowsersReadIt) {
    // windows-1251's 98 as U+0098, in the byte loops (a long run) and the general path alike.
    std::string run(100, '\xE0');
    // The byte has 50 letters before it and 49 after it, so a fast loop is interrupted in the
    // middle and has text to resume on.
    run[50] = '\x98';
    for (CodePage to : {CodePage::Utf8, CodePage::Utf16le, CodePage::Iso8859_5}) {
        SCOPED_TRACE(CanonicalName(to));
        TranscodeOptions options = Pair(CodePage::Win1251, to);
        options.undefined_as_c1 = true;
        const testing::Transcoded got = Transcode(run, options, 7);
        EXPECT_EQ(got.error, std::nullopt);
        // The expected text is joined from three pieces because iconv's CP1251 has no character
        // for 98 either: 50 letters, then U+0098 converted from its UTF-8 form C2 98, then 49
        // letters.
        std::string want = *Iconv(std::string(50, '\xE0'), "CP1251", IconvName(to));
        want += *Iconv("\xC2\x98", "UTF-8", IconvName(to));
        want += *Iconv(std::string(49, '\xE0'), "CP1251", IconvName(to));
        EXPECT_EQ(got.output, want);
        // The same byte without the option still stops the run, so the reading as a control
        // character has to be asked for.
        EXPECT_TRUE(Transcode(run, Pair(CodePage::Win1251, to)).error.has_value());
    }
}

TEST(Transcode, InvalidInputToAPageWithoutReplacementCharacterGetsTheText) {
    TranscodeOptions options = Replacing(CodePage::Utf8, CodePage::Koi8r);
    // koi8-r has no byte for U+FFFD, so the invalid FF is written as this text. D0 B0 FF D0 B1
    // becomes C1, then "<?>", then C2, and FF counts as invalid input.
    options.replacement = U"<?>";
    const testing::Transcoded got = Transcode("\xD0\xB0\xFF\xD0\xB1", options);
    EXPECT_EQ(got.output, "\xC1<?>\xC2");
    EXPECT_EQ(got.stats.invalid, 1u);
}

TEST(Transcode, ValidSequencesCutByEveryReadBoundaryAreWhole) {
    // Holds characters of one, two, three and four bytes, 13 bytes in all. A read size of k puts a
    // cut after byte k, so sizes 1 to 12 try each place inside the text and 13 leaves it whole.
    const std::string text = "a\xD0\xB0\xE2\x80\x94\xF0\x9F\x98\x80z\xC2\xA0";
    for (CodePage to : {CodePage::Utf8, CodePage::Utf16be}) {
        const std::optional<std::string> want = testing::Iconv(text, "UTF-8", IconvName(to));
        for (std::size_t chunk = 1; chunk <= text.size(); ++chunk) {
            const testing::Transcoded got = Transcode(text, Pair(CodePage::Utf8, to), chunk);
            EXPECT_EQ(got.error, std::nullopt) << chunk;
            EXPECT_EQ(got.output, want) << chunk;
        }
    }
}

// ---- Characters without a place in the target.

TEST(Transcode, UnmappableCharacterStopsWithItsLineAndColumn) {
    // Lines end at CR LF, a lone CR and a lone LF; the column counts characters.
    const std::string text = "\xD0\xB0\r\n\xD0\xB1\r\xD0\xB2\n\xD0\xB3\xD0\xB4 \xE2\x80\x94!";
    for (std::size_t chunk = 1; chunk <= text.size(); ++chunk) {
        const testing::Transcoded got =
            Transcode(text, Pair(CodePage::Utf8, CodePage::Koi8r), chunk);
        EXPECT_EQ(got.error, "line 4, column 4: \"\u2014\" (U+2014) has no place in koi8-r")
            << chunk;
    }
    // B9 is "№" in windows-1251. With single-byte reads the CR and the LF arrive apart here too,
    // this time from a single-byte page.
    const testing::Transcoded single =
        Transcode("ab\r\n\xB9\xA0", Pair(CodePage::Win1251, CodePage::Koi8r), 1);
    EXPECT_EQ(single.error, "line 2, column 1: \"\u2116\" (U+2116) has no place in koi8-r");
    // Reads of 3 bytes split the unit of the CR itself (0D, then 00), so both the unit and the
    // pending CR have to survive from one read to the next.
    const testing::Transcoded utf16 = Transcode(std::string("a\0\r\0\n\0\x14\x20", 8),
                                                Pair(CodePage::Utf16le, CodePage::Cp866), 3);
    EXPECT_EQ(utf16.error, "line 2, column 1: \"\u2014\" (U+2014) has no place in cp866");
    // A control character is named by its number alone, without the quoted form the other messages
    // have. windows-1251 uses byte 85 for "…", so U+0085 has no byte there.
    const testing::Transcoded control =
        Transcode("\xC2\x85", Pair(CodePage::Utf8, CodePage::Win1251));
    EXPECT_EQ(control.error, "line 1, column 1: U+0085 has no place in windows-1251");
}

// ...and deep in a long text, past the pieces the loops work in, from each Unicode page: the
// place of the first when the run stops there, and when it goes on.
TEST(Transcode, AnUnmappableCharacterFarIntoATextHasItsLineAndColumnFromEachUnicodePage) {
    std::string utf8;
    for (int line = 1; line < 2000; ++line) utf8 += "Строка " + std::to_string(line) + ", ещё\r\n";
    utf8 += "двухтысячная — с тире — и «кавычками»\n";
    for (CodePage from : kUnicodePages) {
        const std::string input = Iconv(utf8, "UTF-8", IconvName(from)).value();
        for (std::size_t chunk : {std::size_t{4099}, SIZE_MAX}) {
            SCOPED_TRACE(std::string(CanonicalName(from)) + " in pieces of " +
                         std::to_string(chunk));
            EXPECT_EQ(Transcode(input, Pair(from, CodePage::Koi8r), chunk).error,
                      "line 2000, column 14: \"\u2014\" (U+2014) has no place in koi8-r");
            // Here the run goes on past the first dash, and stats.first has to keep that place
            // while three more characters are replaced after it.
            const testing::Transcoded replaced =
                Transcode(input, Replacing(from, CodePage::Cp866), chunk);
            ASSERT_TRUE(replaced.stats.first.has_value());
            EXPECT_EQ(replaced.stats.first->position.line, 2000u);
            EXPECT_EQ(replaced.stats.first->position.column, 14u);
            EXPECT_EQ(replaced.stats.replaced, 4u);  // cp866 has no « » either
            EXPECT_EQ(replaced.output,
                      testing::IconvReplacing(input, IconvName(from), "CP866", "?"));
        }
    }
}

TEST(Transcode, ApproximationsAndTheirCounts) {
    struct Case {
        CodePage to;
        std::string input;  // UTF-8
        std::string want;   // UTF-8 of what the target gets
        // Both count source characters and not what is written for them: "…" becomes three dots
        // but adds 1. In the first case «, », —, № and … make 5; cp866 has a byte for "№", so the
        // second has 4.
        std::uint64_t approximated, replaced;
    };
    // An approximation may be empty and still counts as one: in the last case the dropped accent
    // and "é" make 2. A character without any falls back to the replacement and counts as
    // replaced, as "☃" does.
    const Case cases[] = {
        {CodePage::Koi8r, "«Ёлка» — №5…", "\"Ёлка\" - N5...", 5, 0},
        {CodePage::Cp866, "«Ёлка» — №5…", "\"Ёлка\" - №5...", 4, 0},
        // A narrow or a figure no-break space is a no-break space where the target has one.
        {CodePage::Win1251, "a\u202Fb\u2212c\u2603", "a\u00A0b-c?", 2, 1},
        {CodePage::Cp866, "1\u20071\u202F000", "1\u00A01\u00A0000", 2, 0},
        {CodePage::Ascii, "1\u202F000", "1 000", 1, 0},
        {CodePage::Koi8r, "Ґанок, їжак", "Ганок, iжак", 2, 0},
        {CodePage::Win1251, "╔═╗║└─┘", "+=+|+-+", 7, 0},
        // glibc's transliterations: a stress accent dropped, é as e; ☃ has none.
        {CodePage::Win1251, "Уда\u0301р в café ☃", "Удар в cafe ?", 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        TranscodeOptions options = Pair(CodePage::Utf8, c.to);
        options.unmappable = OnUnmappable::Approximate;
        // Reads of two bytes cut each three-byte character, such as the dash or the "№", so
        // approximations are also looked up for characters put together from two reads.
        const testing::Transcoded got = Transcode(c.input, options, 2);
        EXPECT_EQ(got.error, std::nullopt);
        // The output is in the target's page; converting it back to UTF-8 lets the table above
        // hold all expectations in one encoding.
        EXPECT_EQ(testing::Iconv(got.output, IconvName(c.to), "UTF-8"), c.want);
        EXPECT_EQ(got.stats.approximated, c.approximated);
        EXPECT_EQ(got.stats.replaced, c.replaced);
    }
}

// Where the table has no approximation of its own, --approx writes what glibc's iconv writes
// for //TRANSLIT in the C.UTF-8 locale, whose transliterations are the fallback: "é" as "e",
// "ß" as "ss", a combining accent dropped ("уда́р" as "удар"), else "?".
TEST(Transcode, ApproximationsOutsideTheTableAreGlibcsTransliterations) {
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr)
        GTEST_SKIP() << "no C.UTF-8 locale here, whose transliterations iconv would use";
    std::size_t checked = 0;
    for (const translit_table::Entry& e : translit_table::kEntries) {
        // The table's own approximation is ours ("—" is "-", not "--").
        const Approximations ours = ApproximationsOf(e.c);
        const translit_table::Text& first = translit_table::kTexts[e.first];
        // Compares the address as well as the count: the entry is tested only if ApproximationsOf
        // returns the generated table's own text out of kPool. A text from elsewhere, even one
        // spelled alike, means that another source takes precedence for this character, and glibc
        // need not agree with it.
        if (ours.count != e.count || ours.texts[0].data() != translit_table::kPool + first.at)
            continue;
        // The neighbours make the width of the result visible: a dropped character gives "xy", one
        // spelled with two letters gives four characters.
        const std::string text = "x" + ToUtf8(std::u32string(1, e.c)) + "y";
        for (CodePage to : {CodePage::Ascii, CodePage::Koi8r, CodePage::Win1251, CodePage::Cp866}) {
            TranscodeOptions options = Pair(CodePage::Utf8, to);
            options.unmappable = OnUnmappable::Approximate;
            const testing::Transcoded got = Transcode(text, options);
            const std::string translit = std::string(IconvName(to)) + "//TRANSLIT";
            const std::optional<std::string> want = testing::Iconv(text, "UTF-8", translit.c_str());
            ASSERT_TRUE(want.has_value());
            EXPECT_EQ(got.output, *want)
                << std::hex << "U+" << static_cast<unsigned>(e.c) << " -> " << CanonicalName(to);
            ++checked;
        }
    }
    // The locale belongs to the whole process, so it is set back to "C", the one a program starts
    // in, for the tests that run after this.
    std::setlocale(LC_CTYPE, "C");
    // Guards against passing with nothing tested, as would happen if the address check above
    // skipped each entry.
    EXPECT_NE(checked, 0u) << "no transliteration of glibc's was checked";
}

// ...and a character of the Basic Multilingual Plane that has no approximation has none in
// glibc's either: the generated table missed none (entries with a comment after them, once).
TEST(Transcode, WhatHasNoApproximationHasNoneInGlibc) {
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr)
        GTEST_SKIP() << "no C.UTF-8 locale here, whose transliterations iconv would use";
    std::size_t checked = 0;
    // Runs from U+00A0 through U+FFFD and so stops before the noncharacters U+FFFE and U+FFFF.
    // Surrogates are skipped because they cannot be encoded in UTF-8.
    for (char32_t c = 0xA0; c < 0xFFFE; ++c) {
        if ((c >= 0xD800 && c <= 0xDFFF) || ApproximationsOf(c).count != 0) continue;
        const std::string text = "x" + ToUtf8(std::u32string(1, c)) + "y";
        // No character of this range is ASCII, so iconv can write nothing but a transliteration or
        // "?". "x?y" therefore proves that glibc has no transliteration either.
        const std::optional<std::string> want = testing::Iconv(text, "UTF-8", "ASCII//TRANSLIT");
        ASSERT_TRUE(want.has_value());
        EXPECT_EQ(*want, "x?y") << std::hex << "U+" << static_cast<unsigned>(c);
        ++checked;
    }
    std::setlocale(LC_CTYPE, "C");
    EXPECT_NE(checked, 0u);
}

// TO//TRANSLIT writes what glibc's iconv writes, every character of the BMP into each page
// ("«" as "<<", "—" as "--", what has no transliteration as "?").
TEST(Transcode, IconvTranslitWritesWhatIconvWrites) {
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr)
        GTEST_SKIP() << "no C.UTF-8 locale here, whose transliterations iconv would use";
    std::u32string text;
    // Each character gets a line to itself, so the character of line k, counted from 0, is text[2
    // * k]. The newlines also bring the two outputs back into step after transliterations of
    // different lengths.
    for (char32_t c = 0xA0; c < 0xFFFE; ++c)
        if (c < 0xD800 || c > 0xDFFF) text += std::u32string{c, U'\n'};
    const std::string utf8 = ToUtf8(text);
    for (CodePage to : {CodePage::Ascii, CodePage::Koi8r, CodePage::Cp866, CodePage::Win1251,
                        CodePage::Iso8859_5, CodePage::MacCyrillic}) {
        SCOPED_TRACE(CanonicalName(to));
        TranscodeOptions options = Pair(CodePage::Utf8, to);
        options.unmappable = OnUnmappable::Approximate;
        options.iconv_translit = true;
        const std::string got = Transcode(utf8, options, 4096 + 7).output;
        const std::optional<std::string> want =
            Iconv(utf8, "UTF-8", (std::string(IconvName(to)) + "//TRANSLIT").c_str());
        ASSERT_TRUE(want.has_value());
        // Line by line, to name the characters.
        std::size_t a = 0, b = 0, line = 0, wrong = 0;
        // Ten differences are enough to show a pattern; going on could report tens of thousands of
        // lines.
        while (a < got.size() && b < want->size() && wrong < 10) {
            const std::size_t ea = got.find('\n', a), eb = want->find('\n', b);
            if (got.substr(a, ea - a) != want->substr(b, eb - b)) {
                ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(text[2 * line]) << ": "
                              << got.substr(a, ea - a) << " vs " << want->substr(b, eb - b);
                ++wrong;
            }
            a = ea + 1, b = eb + 1, ++line;
        }
        // The loop ends with the shorter of the two texts, so this catches lines that the other
        // has beyond that point.
        EXPECT_EQ(got.size(), want->size());
    }
    std::setlocale(LC_CTYPE, "C");
}

// Between two single-byte pages the approximations are worked out once per byte; they must
// be what the character-by-character path writes, counts included.
TEST(Transcode, ApproximationsBetweenSingleBytePagesAreThoseOfEveryOtherPath) {
    for (CodePage from : SingleBytePages()) {
        std::string text;
        // Bytes without a character are left out, as they would stop iconv and both runs: Pair
        // sets no replacement for invalid input. Three rounds make the text long enough for each
        // byte to come up again after its approximation was first worked out.
        for (int round = 0; round < 3; ++round) text += AllBytes(from) + "\r\n";
        const std::string utf8 = *testing::Iconv(text, IconvName(from), "UTF-8");
        for (CodePage to : SingleBytePages()) {
            SCOPED_TRACE(std::string(CanonicalName(from)) + " -> " +
                         std::string(CanonicalName(to)));
            TranscodeOptions direct = Pair(from, to);
            direct.unmappable = OnUnmappable::Approximate;
            TranscodeOptions via_utf8 = Pair(CodePage::Utf8, to);
            via_utf8.unmappable = OnUnmappable::Approximate;
            // Both runs read 100 bytes at a time, but the UTF-8 text takes more bytes for the same
            // characters, so the cuts fall at different characters. Neither output nor counts may
            // show it.
            const testing::Transcoded a = Transcode(text, direct, 100);
            const testing::Transcoded b = Transcode(utf8, via_utf8, 100);
            EXPECT_EQ(a.output, b.output);
            EXPECT_EQ(a.stats.approximated, b.stats.approximated);
            EXPECT_EQ(a.stats.replaced, b.stats.replaced);
        }
    }
}

TEST(Transcode, TheSummaryNamesTheFirstSubstitution) {
    TranscodeOptions options = Pair(CodePage::Utf8, CodePage::Koi8r);
    options.unmappable = OnUnmappable::Replace;
    options.replacement = U"[]";
    const testing::Transcoded got = Transcode("ok\nok \u2014 \u2014\n\u2014", options, 4);
    EXPECT_EQ(got.output, "ok\nok [] []\n[]");
    // Counts the three dashes once each, although each was written as two characters.
    EXPECT_EQ(got.stats.replaced, 3u);
    ASSERT_TRUE(got.stats.first.has_value());
    EXPECT_EQ(got.stats.first->code_point, U'\u2014');
    EXPECT_EQ(got.stats.first->position.line, 2u);
    EXPECT_EQ(got.stats.first->position.column, 4u);
}

// ---- Byte-order marks.

TEST(Transcode, ByteOrderMarks) {
    struct Case {
        const char* name;
        CodePage from, to;
        // Asks for a mark in the output. CodePage::Utf16 writes one even without it, as the koi8-r
        // case below shows.
        bool bom;
        std::string input, want;
        std::size_t chunk;
    };
    // Reads of 1 to 3 bytes cut the mark itself, so its first bytes have to be held until it is
    // complete. If the text ends before that, as with EF BB, they are ordinary input again: a
    // sequence cut short, which becomes one U+FFFD.
    const Case cases[] = {
        {"utf-8 mark dropped", CodePage::Utf8, CodePage::Win1251, false, "\xEF\xBB\xBF\xD0\xB0",
         "\xE0", 1},
        {"utf-8 mark dropped, utf-8 out", CodePage::Utf8, CodePage::Utf8, false, "\xEF\xBB\xBFx",
         "x", 2},
        {"utf-8 mark written on request", CodePage::Win1251, CodePage::Utf8, true, "\xE0",
         "\xEF\xBB\xBF\xD0\xB0", SIZE_MAX},
        {"a lone EF BB is no mark", CodePage::Utf8, CodePage::Utf8, false, "\xEF\xBB", "\uFFFD", 1},
        {"utf-16 out: little-endian with a mark", CodePage::Koi8r, CodePage::Utf16, false, "\xC1",
         std::string("\xFF\xFE\x30\x04", 4), SIZE_MAX},
        {"utf-16 in: big-endian by its mark", CodePage::Utf16, CodePage::Utf8, false,
         std::string("\xFE\xFF\x04\x30", 4), "\xD0\xB0", 1},
        {"utf-16 in: little-endian without one", CodePage::Utf16, CodePage::Utf8, false,
         std::string("\x30\x04", 2), "\xD0\xB0", 1},
        {"utf-16le mark dropped", CodePage::Utf16le, CodePage::Cp866, false,
         std::string("\xFF\xFE\x30\x04", 4), "\xA0", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replacing matters for the EF BB case, which would stop under Pair; the other inputs have
        // nothing to replace.
        TranscodeOptions options = Replacing(c.from, c.to);
        options.bom = c.bom;
        const testing::Transcoded got = Transcode(c.input, options, c.chunk);
        EXPECT_EQ(got.error, std::nullopt);
        EXPECT_EQ(got.output, c.want);
    }
}

TEST(Transcode, EachTextDropsItsOwnMarkAndTheOutputHasOne) {
    StringSink sink;
    TranscodeOptions options = Pair(CodePage::Utf8, CodePage::Utf16);
    Transcoder transcoder(options, sink);
    for (const char* text : {"\xEF\xBB\xBF"
                             "a",
                             "\xEF\xBB\xBF"
                             "b"}) {
        transcoder.Write(AsBytes(text).data(), std::string_view(text).size());
        // EndOfText is what separates the two texts: the next Write begins a new one, whose
        // leading EF BB BF is taken as a mark again. The output stays one stream, with its single
        // FF FE at the very start.
        transcoder.EndOfText();
    }
    transcoder.Flush();
    // The length is given because the expected bytes contain NULs: FF FE, then 61 00 and 62 00.
    EXPECT_EQ(sink.text, std::string("\xFF\xFE"
                                     "a\0b\0",
                                     6));
}

// ---- Latin: the desktop program's letters from any page, all else in the source's page.

TEST(Transcode, LatinSpellsTheLettersAsTheDesktopProgramAndKeepsTheRest) {
    std::string win, want;
    for (unsigned b = 0; b < 256; ++b) {
        // 98 has no character in windows-1251 and would stop the run.
        if (b == 0x98) continue;
        win += static_cast<char>(b);
        // The expectation is built byte by byte from TranslitChar, which takes windows-1251 bytes,
        // independently of the transcoder's own loops.
        want += AsChars(TranslitChar(static_cast<byte>(b)));
    }
    TranscodeOptions options = Pair(CodePage::Win1251, CodePage::Win1251);
    options.latin = true;
    EXPECT_EQ(Transcode(win, options, 5).output, want);
    EXPECT_EQ(Transcode(win + win + win, options).output, want + want + want);  // runs of 8
    // From every single-byte page as the general path, character by character, spells it.
    for (CodePage page : SingleBytePages()) {
        SCOPED_TRACE(CanonicalName(page));
        std::string bytes;
        for (int round = 0; round < 3; ++round) bytes += AllBytes(page);
        TranscodeOptions from_page = Pair(page, page);
        from_page.latin = true;
        StringSink general;
        // Passing the encoder in explicitly leads through the general path, while Transcode with
        // the same options is free to use the faster loops. The two must write the same bytes, so
        // this one serves as the reference.
        Transcoder one_by_one(from_page, general, MakeLatinEncoder(page));
        one_by_one.Write(AsBytes(bytes).data(), bytes.size());
        one_by_one.EndOfText();
        one_by_one.Flush();
        EXPECT_EQ(Transcode(bytes, from_page).output, general.text);
        EXPECT_EQ(Transcode(bytes, from_page, 7).output, general.text);
    }
    // ...and from UTF-8: runs of letters (four at a time), of other two-byte forms and of
    // longer ones, and a broken sequence at the end, where both stop.
    std::mt19937 rng(7);
    // Two-byte characters outside the range U+0410 to U+044F, then two of three bytes and one of
    // four, so that a step over four letters meets each length it cannot take.
    const std::u32string others = U"«»ёЁіЇ\u00E9\u0500—№\U0001F600";
    std::u32string text;
    while (text.size() < 5000) {
        const auto kind = rng() % 3;
        // A run of 1 to 9 characters of one kind, so that the loops are entered and left at
        // changing distances.
        for (std::size_t k = 1 + rng() % 9; k > 0; --k)
            text += kind == 0   ? static_cast<char32_t>(0x410 + rng() % 64)
                    : kind == 1 ? static_cast<char32_t>(0x20 + rng() % 95)
                                : others[rng() % others.size()];
    }
    // D0 needs a second byte that never comes. The fault is noticed at the end of the text, after
    // all the valid characters have been written.
    const std::string utf8 = testing::EncodeByIconv(text, CodePage::Utf8) + "ok\xD0";
    TranscodeOptions from_utf8 = Pair(CodePage::Utf8, CodePage::Utf8);
    from_utf8.latin = true;
    // Repeats by hand what the fixture does, since Transcode has no way to pass an encoder: the
    // error is caught and the flush comes after it, so that the output before the stop is kept for
    // comparison.
    testing::Transcoded general;
    {
        StringSink sink;
        Transcoder one_by_one(from_utf8, sink, MakeLatinEncoder(CodePage::Utf8));
        try {
            one_by_one.Write(AsBytes(utf8).data(), utf8.size());
            one_by_one.EndOfText();
        } catch (const TranscodeError& e) {
            general.error = e.what();
        }
        one_by_one.Flush();
        general.output = sink.text;
    }
    // Without this, two runs that both overlooked the cut character would agree and pass.
    ASSERT_TRUE(general.error.has_value());
    for (std::size_t chunk : {std::size_t{7}, SIZE_MAX}) {
        const testing::Transcoded got = Transcode(utf8, from_utf8, chunk);
        EXPECT_EQ(got.output, general.output) << chunk;
        EXPECT_EQ(got.error, general.error) << chunk;
    }
    for (CodePage page : {CodePage::Utf8, CodePage::Utf16be}) {
        SCOPED_TRACE(CanonicalName(page));
        // Just the source changes; `to` is still windows-1251 from above. The expected text is
        // nevertheless in the source's encoding, because in this mode the source's page decides
        // what is written.
        options.from = page;
        const std::optional<std::string> source = testing::Iconv(win, "CP1251", IconvName(page));
        const std::optional<std::string> expected = testing::Iconv(want, "CP1251", IconvName(page));
        EXPECT_EQ(Transcode(*source, options, 5).output, expected);
    }
}

// ---- A target of its own: code points in, bytes out, with the run's policy around it.

class AsciiHexEncoder final : public CharEncoder {
  public:
    // The largest character accepted is U+1FFF, written "<1FFF>": 6 bytes, and snprintf's closing
    // NUL makes 7, which fits in 8.
    std::size_t MaxBytesPerChar() const override { return 8; }
    // Takes characters up to the first one that CanEncode refuses and returns how many it took,
    // with the bytes produced in `written`. The refused character is left to the caller, whose
    // policy decides between stopping and substituting.
    std::size_t Encode(const char32_t* chars, std::size_t n, byte* out,
                       std::size_t& written) override {
        std::size_t i = 0, w = 0;
        for (; i < n && CanEncode(chars[i]); ++i) {
            if (chars[i] < 0x80) {
                out[w++] = static_cast<byte>(chars[i]);
            } else {
                // The count returned leaves out the closing NUL, so the next character overwrites
                // it: U+0430 adds 6 to `w`.
                w += static_cast<std::size_t>(std::snprintf(reinterpret_cast<char*>(out + w), 9,
                                                            "<%04X>",
                                                            static_cast<unsigned>(chars[i])));
            }
        }
        written = w;
        return i;
    }
    // The limit lies between the characters of the test: U+00A9 and U+0430 are accepted, U+2014 is
    // refused.
    bool CanEncode(char32_t c) const override { return c < 0x2000; }
    // The dot shows in the output that this ran once, after the last character.
    std::size_t Finish(byte* out) override {
        out[0] = '.';
        return 1;
    }
    // Stands in the error message where a page's name would be.
    std::string Name() const override { return "hex"; }
};

TEST(Transcode, ATargetOfItsOwnPlugsIn) {
    TranscodeOptions options = Pair(CodePage::Koi8r, CodePage::Utf8);
    options.unmappable = OnUnmappable::Approximate;
    StringSink sink;
    // The encoder handed over takes the place of the one for `to`, so hex forms are written
    // although the options say UTF-8. Under Approximate "©" still comes out as <00A9>: the encoder
    // accepts it, so no approximation is needed.
    Transcoder transcoder(options, sink, std::make_unique<AsciiHexEncoder>());
    const std::string text = "a\xC1\xBF";  // a, а, ©
    transcoder.Write(AsBytes(text).data(), text.size());
    transcoder.EndOfText();
    transcoder.Flush();
    EXPECT_EQ(sink.text, "a<0430><00A9>.");
    options.unmappable = OnUnmappable::Stop;
    StringSink none;
    const std::string dash = "a\n\xE2\x80\x94";
    options.from = CodePage::Utf8;
    Transcoder from_utf8(options, none, std::make_unique<AsciiHexEncoder>());
    try {
        // The error has to come out of Write itself: neither EndOfText nor Flush follows, and a
        // Write that returns reaches FAIL.
        from_utf8.Write(AsBytes(dash).data(), dash.size());
        FAIL() << "no stop";
    } catch (const TranscodeError& e) {
        EXPECT_STREQ(e.what(), "line 2, column 1: \"\u2014\" (U+2014) has no place in hex");
    }
}

}  // namespace
}  // namespace perekod
