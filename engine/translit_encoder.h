// Spells text, given as Unicode code points, in a scheme's Latin letters, as UTF-8.  Every code
// point the scheme has no letter for is written as itself.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "engine/letter_case.h"
#include "engine/translit_scheme.h"

namespace perekod {

// Streams: the text may come in pieces of any size, cut anywhere.  The case of the source is
// kept: a capital spelled with several letters is all capitals next to another capital
// (ЩУКИН → SHCHUKIN, and at the end of an all-capital word: ЧАЩ → CHASHCH), and capitalised
// otherwise (Щукин → Shchukin; a word of one capital letter, Я → Ya).  To see the next code
// point, the last one of each piece is held back until the next piece or Finish().
class TranslitEncoder {
  public:
    // Throws std::invalid_argument for a table it cannot run (a spelling over 7 bytes, a
    // letter outside the Cyrillic block, a letter twice).
    explicit TranslitEncoder(const TranslitScheme& scheme);

    // The room one Feed of `n` code points, or a Finish (n = 0), needs: 8 bytes a code point.
    // A Feed spells at most `n` (the one held back and all but the last of `in`), each in at
    // most 7 bytes, and writes each with an 8-byte store, the bytes past the spelling to be
    // overwritten.
    static constexpr std::size_t MaxBytes(std::size_t n) { return 8 * (n > 0 ? n : 1); }

    // Spells `in` into `out`, which has room for MaxBytes(in.size()); returns the end of what
    // it wrote.
    char* Feed(std::span<const char32_t> in, char* out);
    // Spells the code point held back; the next Feed starts a new text.
    char* Finish(char* out);

    // The same, appended to `out`.
    void Feed(std::span<const char32_t> in, std::string& out);
    void Finish(std::string& out);

  private:
    static constexpr std::size_t kMaxSpelling = 7;
    static constexpr char32_t kTableEnd = 0x500;     // the hot table: ASCII to the Cyrillic block
    static constexpr unsigned kNeedsContext = 0x80;  // see SpellInContext

    // Up to 7 bytes of UTF-8 in memory order and, in the eighth byte, their count (or
    // kNeedsContext): one load and one 8-byte store write a spelling.
    using Packed = std::uint64_t;
    static constexpr int kCountShift = std::endian::native == std::endian::little ? 56 : 0;
    static unsigned CountByte(Packed p) { return static_cast<unsigned>(p >> kCountShift) & 0xFFu; }

    enum Form { kSmall, kCapitalised, kAllCapitals };
    struct Spellings {
        std::array<std::array<Packed, 3>, 2> text;  // [plain, alternative][Form]
        bool has_alt = false;
    };
    // What the context rules ask of a neighbour, one byte a code point.
    static constexpr unsigned char kUpper = 1, kLower = 2, kAltAfter = 4, kAltBefore = 8;

    static Packed Pack(std::string_view text);
    static char* Put(Packed text, char* out) {
        std::memcpy(out, &text, 8);
        return out + (CountByte(text) & 7u);
    }
    static char* PutUtf8(char32_t cp, char* out);
    unsigned char ClassOf(char32_t cp) const { return class_[cp < kTableEnd ? cp : kTableEnd]; }
    char* SpellPlain(const char32_t* begin, const char32_t* last, char* out) const;
    template <bool kLookBack>
    char* SpellWithRule(const char32_t* begin, const char32_t* last, char* out) const;
    char* Spell(char32_t cp, char32_t prev, char32_t next, char* out) const;
    char* SpellInContext(char32_t cp, char32_t prev, char32_t next, char* out) const;

    std::array<Packed, kTableEnd> hot_;  // the spelling, or kNeedsContext
    // The Cyrillic block: index in spellings_, of the capitals and small letters.
    std::array<unsigned char, 256> slot_;
    std::vector<Spellings> spellings_;
    // For a scheme with a rule: [code point][the rule's neighbour does not or does ask for
    // the alternative].  Only a small letter's pair differs.
    std::array<std::array<Packed, 2>, kTableEnd> by_rule_;
    std::array<unsigned char, kTableEnd + 1> alt_of_{};  // 1: the code point asks for it
    // By kUpper, kLower, kAltAfter, kAltBefore; the last entry for everything above.
    std::array<unsigned char, kTableEnd + 1> class_{};
    unsigned char alt_bit_ = 0;    // the scheme's rule: kAltAfter, kAltBefore or none
    bool rule_looks_back_ = true;  // at the code point before, not after

    bool holding_ = false;
    char32_t held_ = 0;
    char32_t prev_ = 0;  // the code point before the held one; 0 (no letter) at the start
};

}  // namespace perekod
