/*
 * Turns Latin text back into Cyrillic code points with tables built once from the scheme. Feed
 * replaces a code point by direct lookup where one entry settles it, and asks ReadInContext where
 * a following mark or the neighbours' case decides. The last code point of a piece is usually
 * held, together with the two before it, so cutting the text differently gives the same result.
 * Finish must end each text: it reads the held code point and clears the state for the next one.
 */
#include "engine/translit_decoder.h"

#include <stdexcept>

#include "engine/text_codec.h"

namespace perekod {
namespace {

bool IsCombiningMark(char32_t cp) {
    return cp >= 0x300 && cp <= 0x36F;
}

}  // namespace

TranslitDecoder::TranslitDecoder(const TranslitScheme& scheme) {
    if (!scheme.reversible) throw std::invalid_argument("the scheme does not read back");
    // Marks code points already claimed by a letter. A second letter with the same one-code-point
    // spelling fails both tests in add() and reaches the last throw.
    std::array<bool, kTableEnd> taken{};
    for (char32_t cp = 0; cp < kTableEnd; ++cp) {
        // Each code point starts as itself, which lets anything that is no spelling pass through
        // unchanged.
        hot_[cp] = single_[cp] = cp;
        case_[cp] = CaseOf(cp);
    }
    const auto add = [&](std::string_view text, char32_t letter, LetterCase letter_case) {
        const std::u32string spelling = DecodeUtf8(text).value();  // the scheme's own tables
        if (spelling.size() == 1 && spelling[0] < kTableEnd && !taken[spelling[0]]) {
            const char32_t cp = spelling[0];
            taken[cp] = true;
            single_[cp] = letter;
            case_[cp] = letter_case;
            // A caseless spelling stores the small letter in `single_`; ReadInContext makes it a
            // capital when the neighbours call for that.
            hot_[cp] = letter_case == LetterCase::Caseless ? kNeedsContext : letter;
            return;
        }
        if (spelling.size() == 2 && spelling[0] < kTableEnd && IsCombiningMark(spelling[1])) {
            for (const Combined& c : combined_) {
                if (c.base == spelling[0] && c.mark == spelling[1])
                    throw std::invalid_argument("two letters with one spelling");
            }
            // The base may also spell a letter alone. Its `single_` entry stays, for when the mark
            // does not follow.
            combined_.push_back({spelling[0], spelling[1], letter});
            return;
        }
        throw std::invalid_argument("a spelling that does not read back");
    };
    for (const SchemeLetter& letter : scheme.letters) {
        if (letter.lower == letter.upper) {
            add(letter.lower, letter.small, LetterCase::Caseless);
        } else {
            add(letter.lower, letter.small, LetterCase::Lower);
            add(letter.upper, CapitalOf(letter.small), LetterCase::Upper);
        }
    }
    // A base letter of a combined spelling waits for its next code point.
    for (const Combined& c : combined_) hot_[c.base] = kNeedsContext;
}

char32_t* TranslitDecoder::Read(char32_t cp, char32_t prev2, char32_t prev, char32_t next,
                                bool& took_next, char32_t* out) const {
    if (cp >= kTableEnd) {
        *out++ = cp;
        return out;
    }
    if (hot_[cp] != kNeedsContext) {
        *out++ = hot_[cp];
        return out;
    }
    return ReadInContext(cp, prev2, prev, next, took_next, out);
}

char32_t* TranslitDecoder::ReadInContext(char32_t cp, char32_t prev2, char32_t prev, char32_t next,
                                         bool& took_next, char32_t* out) const {
    // Pairs are tried first: g with U+0300 after it gives one letter and uses up both code points,
    // while g before anything else falls through to `single_`.
    for (const Combined& c : combined_) {
        if (c.base == cp && c.mark == next) {
            took_next = true;
            *out++ = c.letter;
            return out;
        }
    }
    char32_t letter = single_[cp];
    // For the Ъ of ОБЪЁМ both neighbours are capitals, so it becomes one too. For the Ь of ВЕЩЬ
    // nothing follows, and `prev2` decides. After a single capital at the end of a word the letter
    // stays small.
    if (case_[cp] == LetterCase::Caseless && Case(prev) == LetterCase::Upper) {
        const LetterCase after = Case(next);
        if (after == LetterCase::Upper ||
            (after == LetterCase::None && Case(prev2) == LetterCase::Upper))
            letter = CapitalOf(letter);
    }
    *out++ = letter;
    return out;
}

char32_t* TranslitDecoder::Feed(std::span<const char32_t> in, char32_t* out) {
    if (in.empty()) return out;
    const char32_t* p = in.data();
    const char32_t* const end = p + in.size();
    // The held code point now has its successor. If it takes that as its mark, `p` moves on and
    // the history shifts twice, once for each code point.
    if (holding_) {
        bool took = false;
        out = Read(held_, prev2_, prev_, *p, took, out);
        holding_ = false;
        prev2_ = prev_;
        prev_ = held_;
        if (took) {
            prev2_ = prev_;
            prev_ = *p++;
        }
    }
    const char32_t* const begin = p;
    // Looks back across the start of the piece: at `begin` itself, 1 back is `prev_` and 2 back is
    // `prev2_`; one code point further in, 2 back is `prev_`.
    const auto before = [&](const char32_t* at, std::size_t k) {  // k = 1 or 2 back from `at`
        const auto inside = static_cast<std::size_t>(at - begin);
        if (inside >= k) return at[-static_cast<std::ptrdiff_t>(k)];
        return inside + 1 == k ? prev_ : prev2_;
    };
    // Stops one short of the end so that p[1] can be read.
    for (; p + 1 < end; ++p) {
        const char32_t cp = *p;
        if (cp >= kTableEnd) {
            *out++ = cp;
            continue;
        }
        if (hot_[cp] != kNeedsContext) [[likely]] {
            *out++ = hot_[cp];
            continue;
        }
        bool took = false;
        out = ReadInContext(cp, before(p, 2), before(p, 1), p[1], took, out);
        if (took) ++p;
    }
    // Both values are worked out before either member changes, since before() may read `prev_` and
    // `prev2_`.
    const char32_t new_prev = before(p, 1);
    const char32_t new_prev2 = before(p, 2);
    prev_ = new_prev;
    prev2_ = new_prev2;
    // `p` equals `end` when a pair used up the last code point; then nothing is held.
    if (p < end) {
        held_ = *p;
        holding_ = true;
    }
    return out;
}

char32_t* TranslitDecoder::Finish(char32_t* out) {
    if (holding_) {
        bool took = false;
        // The 0 stands for the end of the text: it matches no mark, so a held base reads as its
        // single letter.
        out = Read(held_, prev2_, prev_, 0, took, out);
    }
    holding_ = false;
    prev_ = prev2_ = 0;
    return out;
}

void TranslitDecoder::Feed(std::span<const char32_t> in, std::u32string& out) {
    const std::size_t size = out.size();
    out.resize(size + MaxCodePoints(in.size()));
    char32_t* end = Feed(in, out.data() + size);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

void TranslitDecoder::Finish(std::u32string& out) {
    const std::size_t size = out.size();
    out.resize(size + MaxCodePoints(0));
    char32_t* end = Finish(out.data() + size);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

}  // namespace perekod
