// Spells text, given as Unicode code points, in a scheme's Latin letters, as UTF-8.  Every code
// point the scheme has no letter for is written as itself.
#pragma once

#include <array>
#include <cstddef>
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

    // The most bytes one Feed of `n` code points, or a Finish (n = 0), writes, with the few
    // bytes past its end that it may scribble on.
    static constexpr std::size_t MaxBytes(std::size_t n) { return (n + 1) * kMaxSpelling + 8; }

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
    static constexpr char32_t kTableEnd = 0x500;  // the hot table: ASCII to the Cyrillic block
    static constexpr unsigned char kNeedsContext = 0x80;

    // Up to 7 bytes of UTF-8 and, in the last byte, their count: one 8-byte store writes it.
    struct Packed {
        std::array<unsigned char, 8> bytes{};
        std::size_t size() const { return bytes[7] & 7u; }
    };
    enum Form { kSmall, kCapitalised, kAllCapitals };
    struct Spellings {
        std::array<Packed, 3> plain;  // by Form
        std::array<Packed, 3> alt;
        bool has_alt = false;
    };

    static Packed Pack(std::string_view text);
    static char* Put(const Packed& text, char* out);
    static char* PutUtf8(char32_t cp, char* out);
    LetterCase Case(char32_t cp) const { return cp < kTableEnd ? case_[cp] : LetterCase::None; }
    bool InRule(char32_t cp) const { return cp < kTableEnd && in_rule_[cp]; }
    char* Spell(char32_t cp, char32_t prev, char32_t next, char* out) const;
    char* SpellInContext(char32_t cp, char32_t prev, char32_t next, char* out) const;

    ContextPlace place_;
    std::array<Packed, kTableEnd> hot_;       // text, or kNeedsContext
    std::array<unsigned char, 256> slot_;     // the Cyrillic block: index in spellings_
    std::vector<Spellings> spellings_;        // of the capitals and small letters
    std::array<LetterCase, kTableEnd> case_;  // letter case by CaseOf
    std::array<bool, kTableEnd> in_rule_{};   // the context rule's letters

    bool holding_ = false;
    char32_t held_ = 0;
    char32_t prev_ = 0;  // the code point before the held one; 0 (no letter) at the start
};

}  // namespace perekod
