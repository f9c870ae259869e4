// Reads the Latin spelling of a reversible scheme (ISO 9) back into Cyrillic: code points in,
// code points out.  Every code point that is no scheme spelling stays as it is, so a Latin word
// of the source comes back in Cyrillic letters too.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "engine/letter_case.h"
#include "engine/translit_scheme.h"

namespace perekod {

// Streams like TranslitEncoder, holding back the last code point of each piece.  A spelling
// without case (ISO 9's primes for Ъ and Ь) takes the case of its neighbours: a capital between
// two capitals, or at the end of a word after two capitals (ОБЪЁМ, ВЕЩЬ), a small letter
// otherwise.
class TranslitDecoder {
  public:
    // Throws std::invalid_argument for a scheme whose spellings do not read back: one that is
    // not `reversible`, a spelling of more than a letter and one combining mark, two letters
    // with the same spelling.
    explicit TranslitDecoder(const TranslitScheme& scheme);

    // The most code points one Feed of `n` code points, or a Finish (n = 0), writes.
    static constexpr std::size_t MaxCodePoints(std::size_t n) { return n + 1; }

    char32_t* Feed(std::span<const char32_t> in, char32_t* out);
    char32_t* Finish(char32_t* out);

    void Feed(std::span<const char32_t> in, std::u32string& out);
    void Finish(std::u32string& out);

  private:
    static constexpr char32_t kTableEnd = 0x300;  // the scheme's spellings are all below
    static constexpr char32_t kNeedsContext = 0x80000000u;

    // A letter spelled with a base letter and a combining mark (ISO 9's g̀ for ґ).
    struct Combined {
        char32_t base;
        char32_t mark;
        char32_t letter;
    };

    LetterCase Case(char32_t cp) const { return cp < kTableEnd ? case_[cp] : LetterCase::None; }
    // Reads `cp`; sets `took_next` when it took `next` with it.
    char32_t* Read(char32_t cp, char32_t prev2, char32_t prev, char32_t next, bool& took_next,
                   char32_t* out) const;
    char32_t* ReadInContext(char32_t cp, char32_t prev2, char32_t prev, char32_t next,
                            bool& took_next, char32_t* out) const;

    std::array<char32_t, kTableEnd> hot_;     // the letter, or kNeedsContext
    std::array<char32_t, kTableEnd> single_;  // the letter a lone code point spells
    std::array<LetterCase, kTableEnd> case_;  // of the Latin letters
    std::vector<Combined> combined_;

    bool holding_ = false;
    char32_t held_ = 0;
    char32_t prev_ = 0;   // the code point before the held one
    char32_t prev2_ = 0;  // and the one before that
};

}  // namespace perekod
