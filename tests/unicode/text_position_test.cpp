// Line and column counted piece by piece: every split of texts whose line ends fall on and
// across the vector loops' blocks of 32 and 64 bytes, against a count character by character.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/text_position.h"

namespace perekod {
namespace {

TextPosition Expected(const std::string& text, std::size_t at, bool utf8) {
    TextPosition p;
    for (std::size_t k = 0; k < at; ++k) {
        const char c = text[k];
        if (c == '\n' && k > 0 && text[k - 1] == '\r') continue;
        if (c == '\r' || c == '\n') {
            ++p.line;
            p.column = 1;
        } else if (!utf8 || (static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++p.column;
        }
    }
    return p;
}

TEST(TextPosition, EveryPieceSizeAgreesWithACountCharacterByCharacter) {
    std::mt19937 rng(11);
    // Mostly line ends, so that CR LF pairs straddle every block boundary somewhere.
    const char* const pieces[] = {"\r\n", "\r", "\n", "a", "\xD0\xB0", "\r\r\n\n"};
    for (const CodePage page : {CodePage::Koi8r, CodePage::Utf8}) {
        const bool utf8 = page == CodePage::Utf8;
        for (int round = 0; round < 40; ++round) {
            std::string text;
            while (text.size() < 300) text += pieces[rng() % std::size(pieces)];
            const auto* bytes = reinterpret_cast<const byte*>(text.data());
            for (std::size_t piece : {1u, 31u, 32u, 33u, 63u, 64u, 65u, 129u, 300u}) {
                SCOPED_TRACE(std::string(utf8 ? "utf-8" : "koi8-r") + ", round " +
                             std::to_string(round) + ", pieces of " + std::to_string(piece));
                PositionCounter counter(page, false);
                for (std::size_t at = 0; at < text.size(); at += piece) {
                    const std::size_t n = std::min(piece, text.size() - at);
                    counter.Advance(bytes + at, n);
                    // Where a UTF-8 character is cut, the next piece's first byte is no start.
                    const std::size_t next = at + n;
                    if (utf8 && next < text.size() &&
                        (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80)
                        continue;
                    const TextPosition got = counter.PositionAt(bytes + next, 0);
                    const TextPosition want = Expected(text, next, utf8);
                    ASSERT_EQ(got.line, want.line) << "after " << next << " bytes";
                    ASSERT_EQ(got.column, want.column) << "after " << next << " bytes";
                }
            }
        }
    }
}

}  // namespace
}  // namespace perekod
