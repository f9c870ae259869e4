/*
 * Writes code points as UTF-8 in a scheme's Latin letters, from spellings the constructor packs
 * into 8-byte words. Feed spells the code point held from the piece before, then all but the last
 * of the new piece, through SpellPlain or, for a scheme with a context rule, SpellWithRule. Both
 * turn to SpellInContext when a table entry says that the neighbours decide. Finish must end each
 * text, or its last code point stays unwritten. A packed spelling is stored eight bytes wide
 * whatever its length, so the output needs the room MaxBytes gives, not just the final size.
 */
#include "engine/translit_encoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

#include "engine/utf8.h"

namespace perekod {
namespace {

// The first letter of a UTF-8 spelling, with the combining marks that follow it.
std::size_t FirstLetterSize(std::string_view text) {
    // Counts bytes, not code points: for c with U+030C (63 CC 8C) the first step gives 1, the mark
    // adds 2, and the result is 3.
    std::size_t i = 0;
    const auto next = [&] {
        const auto b = static_cast<unsigned char>(text[i]);
        i += b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    };
    if (text.empty()) return 0;
    next();
    // U+0300..U+036F: CC 80..CD AF.
    while (i + 1 < text.size() && (static_cast<unsigned char>(text[i]) == 0xCC ||
                                   static_cast<unsigned char>(text[i]) == 0xCD))
        next();
    // The limit matters for a sequence cut short, where the lead byte would carry `i` past the
    // end.
    return std::min(i, text.size());
}

// "Shch" from "shch" and "SHCH".
std::string Capitalised(std::string_view lower, std::string_view upper) {
    // The two strings are measured separately, since the cases of a letter may differ in UTF-8
    // length.
    std::string out(upper.substr(0, FirstLetterSize(upper)));
    out += lower.substr(FirstLetterSize(lower));
    return out;
}

}  // namespace

// "sh" becomes 73 68 00 00 00 00 00 02: the text in memory order, then the count in the last byte,
// where CountByte finds it on either byte order.
TranslitEncoder::Packed TranslitEncoder::Pack(std::string_view text) {
    if (text.size() > kMaxSpelling) throw std::invalid_argument("spelling over 7 bytes");
    std::array<unsigned char, 8> bytes{};
    std::copy(text.begin(), text.end(), bytes.begin());
    bytes[7] = static_cast<unsigned char>(text.size());
    return std::bit_cast<Packed>(bytes);
}

TranslitEncoder::TranslitEncoder(const TranslitScheme& scheme) {
    // `alt_bit_` is the class bit a neighbour must carry to call for the alternative spelling.
    // Left at 0, it turns the rule off and makes Feed use SpellPlain.
    switch (scheme.rule.place) {
        case ContextPlace::None:
            break;
        case ContextPlace::AtWordStartOrAfter:
            alt_bit_ = kAltAfter;
            break;
        case ContextPlace::Before:
            alt_bit_ = kAltBefore;
            rule_looks_back_ = false;
            break;
    }
    // The loop runs one past the table: the extra entry gets the class of code point 0 and serves
    // everything from kTableEnd up.
    for (char32_t cp = 0; cp <= kTableEnd; ++cp) {
        const LetterCase c = CaseOf(cp < kTableEnd ? cp : 0);
        class_[cp] = c == LetterCase::Upper   ? kUpper
                     : c == LetterCase::Lower ? kLower
                     : c == LetterCase::None  ? kAltAfter  // the start of a word
                                              : 0;
    }
    // By default a code point spells itself; below 0x500 that takes at most two bytes.
    for (char32_t cp = 0; cp < kTableEnd; ++cp) {
        char utf8[4];
        const char* end = PutUtf8(cp, utf8);
        hot_[cp] = Pack({utf8, static_cast<std::size_t>(end - utf8)});
    }
    // Both bits can be set whatever the rule, because only `alt_bit_` is ever tested. The capital
    // gets them too, so the rule works in either case.
    for (const char32_t small : scheme.rule.letters) {
        if (small >= kTableEnd) throw std::invalid_argument("a rule letter outside the table");
        class_[small] |= kAltAfter | kAltBefore;
        class_[CapitalOf(small)] |= kAltAfter | kAltBefore;
    }
    // 0xFF means that no letter has this place, which is how a repeated letter is noticed.
    slot_.fill(0xFF);
    for (const SchemeLetter& letter : scheme.letters) {
        const char32_t capital = CapitalOf(letter.small);
        if (letter.small < 0x400 || letter.small >= kTableEnd ||
            CaseOf(letter.small) != LetterCase::Lower || CaseOf(capital) != LetterCase::Upper)
            throw std::invalid_argument("not a small Cyrillic letter");
        if (slot_[letter.small - 0x400] != 0xFF) throw std::invalid_argument("a letter twice");
        // Without a rule the alternative spellings are ignored, even if the scheme lists them.
        const bool has_alt = !letter.alt_lower.empty() && alt_bit_ != 0;
        const std::string title = Capitalised(letter.lower, letter.upper);
        const std::string alt_title = Capitalised(letter.alt_lower, letter.alt_upper);
        const Spellings s{{{{Pack(letter.lower), Pack(title), Pack(letter.upper)},
                            {Pack(letter.alt_lower), Pack(alt_title), Pack(letter.alt_upper)}}},
                          has_alt};
        slot_[letter.small - 0x400] = static_cast<unsigned char>(spellings_.size());
        slot_[capital - 0x400] = static_cast<unsigned char>(spellings_.size());
        spellings_.push_back(s);

        // A small letter needs context only if it has an alternative. A capital also needs it when
        // its two capital forms differ: "Shch" and "SHCH" do, while a one-letter spelling such as
        // "B" is the same in both and is stored directly.
        const Packed context = Packed{kNeedsContext} << kCountShift;
        hot_[letter.small] = has_alt ? context : s.text[0][kSmall];
        hot_[capital] = has_alt || title != letter.upper ? context : s.text[0][kAllCapitals];
    }
    for (char32_t cp = 0; cp <= kTableEnd; ++cp) alt_of_[cp] = (class_[cp] & alt_bit_) ? 1 : 0;
    // Each pair starts as two copies of the `hot_` entry. The next loop gives small letters with
    // an alternative their two ready spellings, which leaves only capitals flagged kNeedsContext
    // here.
    for (char32_t cp = 0; cp < kTableEnd; ++cp) by_rule_[cp] = {hot_[cp], hot_[cp]};
    for (const SchemeLetter& letter : scheme.letters) {
        const Spellings& s = spellings_[slot_[letter.small - 0x400]];
        if (s.has_alt) by_rule_[letter.small] = {s.text[0][kSmall], s.text[1][kSmall]};
    }
}

char* TranslitEncoder::PutUtf8(char32_t cp, char* out) {
    // Surrogates and values above U+10FFFF have no UTF-8 form, so they are replaced to keep the
    // output well formed.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacementCharacter;
    return out + EncodeUtf8(cp, reinterpret_cast<byte*>(out));
}

char* TranslitEncoder::Spell(char32_t cp, char32_t prev, char32_t next, char* out) const {
    if (cp >= kTableEnd) return PutUtf8(cp, out);
    const Packed text = hot_[cp];
    if (CountByte(text) & kNeedsContext) return SpellInContext(cp, prev, next, out);
    return Put(text, out);
}

// Few branches: which neighbour a rule asks about, and the case of a capital, come from tables.
char* TranslitEncoder::SpellInContext(char32_t cp, char32_t prev, char32_t next, char* out) const {
    // Only letters of the scheme are flagged kNeedsContext, so `cp` lies in the Cyrillic block and
    // its slot is filled. Calling this for any other code point would index out of bounds.
    const Spellings& s = spellings_[slot_[cp - 0x400]];
    const unsigned alt = s.has_alt && (ClassOf(rule_looks_back_ ? prev : next) & alt_bit_) ? 1 : 0;
    const unsigned before = ClassOf(prev), after = ClassOf(next);
    // A capital: all capitals before a capital, capitalised before a small letter, and at the
    // end of a word as the letter before it.
    Form form = kSmall;
    if (class_[cp] & kUpper) {
        // For the last Щ of ЧАЩ, `after` is the class of 0, neither kUpper nor kLower, and
        // `before` has kUpper, so the result is all capitals. For Я alone `before` lacks kUpper
        // too, and the form is capitalised.
        const bool all_caps = (after & kUpper) || (!(after & kLower) && (before & kUpper));
        form = all_caps ? kAllCapitals : kCapitalised;
    }
    return Put(s.text[alt][form], out);
}

// The code points [begin, last) of a scheme without a context rule.
char* TranslitEncoder::SpellPlain(const char32_t* begin, const char32_t* last, char* out) const {
    constexpr Packed kFlags = Packed{kNeedsContext} << kCountShift;
    const char32_t* p = begin;
    while (p < last) {
        // Two plain code points a turn, while they come.
        while (last - p >= 2) {
            const char32_t a = p[0], b = p[1];
            // The OR is never less than either value, so a code point outside the table is caught.
            // It may also reach 0x500 with both inside, as 0x100 | 0x400 does; that pair just
            // takes the slower path below.
            if ((a | b) >= kTableEnd) break;
            const Packed ta = hot_[a], tb = hot_[b];
            if ((ta | tb) & kFlags) break;
            // `ta` must be stored first: the store of `tb` begins right after its text and
            // overwrites the unused bytes behind it.
            out = Put(tb, Put(ta, out));
            p += 2;
        }
        if (p == last) break;
        // Then one of any kind.
        out = Spell(*p, p == begin ? prev_ : p[-1], p[1], out);
        ++p;
    }
    return out;
}

// The same with a rule: each code point takes its spelling from the pair by whether its
// neighbour asks for the alternative, without a branch.  Looking back, that answer is carried
// from the code point before.
template <bool kLookBack>
char* TranslitEncoder::SpellWithRule(const char32_t* begin, const char32_t* last, char* out) const {
    // An empty range has to leave here, as the next line reads `*begin` and begin[1]. Elsewhere
    // p[1] may be `*last`, the code point Feed is about to hold.
    if (begin == last) return out;
    out = Spell(*begin, prev_, begin[1], out);  // its code point before is not in the piece
    const unsigned char* const alt_of = alt_of_.data();
    const std::array<Packed, 2>* const by_rule = by_rule_.data();
    // When looking back, this is the first code point's answer for the second; when looking ahead,
    // it is replaced before use.
    unsigned alt = alt_of[std::min(*begin, kTableEnd)];
    for (const char32_t* p = begin + 1; p < last; ++p) {
        const char32_t cp = *p;
        if (cp >= kTableEnd) [[unlikely]] {
            out = PutUtf8(cp, out);
            alt = alt_of[kTableEnd];
            continue;
        }
        if constexpr (!kLookBack) alt = alt_of[std::min(p[1], kTableEnd)];
        // `alt` must be read before the next line changes it: looking back, it still tells of the
        // code point before `cp`, and only then takes the answer of `cp` for the one after.
        const Packed text = by_rule[cp][alt];
        if constexpr (kLookBack) alt = alt_of[cp];
        if (CountByte(text) & kNeedsContext) [[unlikely]]
            out = SpellInContext(cp, p[-1], p[1], out);
        else
            out = Put(text, out);
    }
    return out;
}

char* TranslitEncoder::Feed(std::span<const char32_t> in, char* out) {
    if (in.empty()) return out;
    const char32_t* const begin = in.data();
    // Points at the last code point itself, not past it: it is only looked at here, as the
    // neighbour of the one before it.
    const char32_t* const last = begin + in.size() - 1;
    if (holding_) {
        out = Spell(held_, prev_, *begin, out);
        // Must come before the calls below, which take `prev_` as the neighbour of `*begin`.
        prev_ = held_;
    }
    if (!alt_bit_)
        out = SpellPlain(begin, last, out);
    else if (rule_looks_back_)
        out = SpellWithRule<true>(begin, last, out);
    else
        out = SpellWithRule<false>(begin, last, out);
    // In a piece of one code point nothing else was spelled, so `prev_` stays as set above.
    if (last != begin) prev_ = last[-1];
    held_ = *last;
    holding_ = true;
    return out;
}

char* TranslitEncoder::Finish(char* out) {
    // The 0 counts as no letter, so a held capital is treated as the end of a word.
    if (holding_) out = Spell(held_, prev_, 0, out);
    holding_ = false;
    prev_ = 0;
    return out;
}

void TranslitEncoder::Feed(std::span<const char32_t> in, std::string& out) {
    const std::size_t size = out.size();
    // Grows the string to the worst case, writes in place and then cuts it back to the end Feed
    // returns, so earlier contents of `out` stay in front.
    out.resize(size + MaxBytes(in.size()));
    char* end = Feed(in, out.data() + size);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

void TranslitEncoder::Finish(std::string& out) {
    const std::size_t size = out.size();
    // MaxBytes(0) is 8, the room for one full store, even if nothing is held.
    out.resize(size + MaxBytes(0));
    char* end = Finish(out.data() + size);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

}  // namespace perekod
