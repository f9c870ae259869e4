// Which code points the transliteration takes for letters, and their case: the ASCII and
// Latin-1 letters and the Cyrillic block.  Anything else counts as a word's end.
#pragma once

namespace perekod {

enum class LetterCase : unsigned char { None, Lower, Upper, Caseless };

constexpr bool IsAsciiLetter(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr LetterCase CaseOf(char32_t cp) {
    if (cp >= 'A' && cp <= 'Z') return LetterCase::Upper;
    if (cp >= 'a' && cp <= 'z') return LetterCase::Lower;
    if (cp >= 0xC0 && cp <= 0xFF) {
        if (cp == 0xD7 || cp == 0xF7) return LetterCase::None;   // × ÷
        if (cp == 0xDF || cp == 0xFF) return LetterCase::Lower;  // ß ÿ
        return cp < 0xDF ? LetterCase::Upper : LetterCase::Lower;
    }
    if (cp >= 0x400 && cp <= 0x42F) return LetterCase::Upper;
    if (cp >= 0x430 && cp <= 0x45F) return LetterCase::Lower;
    // The rest of the block pairs capital and small letters, with a few marks and signs.
    if ((cp >= 0x460 && cp <= 0x481) || (cp >= 0x48A && cp <= 0x4BF) ||
        (cp >= 0x4D0 && cp <= 0x4FF))
        return cp % 2 == 0 ? LetterCase::Upper : LetterCase::Lower;
    if (cp == 0x4C0) return LetterCase::Upper;
    if (cp >= 0x4C1 && cp <= 0x4CE) return cp % 2 == 1 ? LetterCase::Upper : LetterCase::Lower;
    if (cp == 0x4CF) return LetterCase::Lower;
    return LetterCase::None;
}

}  // namespace perekod
