// How Russian a decoded text looks: the language model of engine/detect_model.h applied to a
// stream of characters.  Detection scores each candidate code page's decoding with it, repair
// each chain of wrong decodings undone.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "engine/code_page.h"
#include "engine/codepage_tables.h"
#include "engine/detect_model.h"
#include "engine/unit_symbols.h"

namespace perekod {

// What the model knows of one character.  Russian letters are 1..33 (а..я, ё), with
// kUpperBit for the capital; everything else is kClassBase + a CharClass.
using Symbol = std::uint8_t;
inline constexpr Symbol kUpperBit = 0x40;
inline constexpr Symbol kClassBase = 0x80;

enum class CharClass : std::uint8_t {
    Space,             // space, tab
    LineEnd,           // LF, CR, VT, FF
    SentenceEnd,       // . ! ?
    AsciiPunct,        // ASCII punctuation and symbols
    Colon,             // :
    Digit,             // 0-9
    Latin,             // a-z
    LatinCapital,      // A-Z
    Opener,            // « „
    Closer,            // » ”
    Apostrophe,        // ’ (an apostrophe or a closing single quote)
    SingleQuote,       // ‘ ‚
    Quote,             // “ (opens in English, closes in Russian)
    Dash,              // – — …
    Mark,              // №
    NoBreakSpace,      // U+00A0
    Ukrainian,         // і
    UkrainianYi,       // ї є, which sound a [j] before the vowel
    UkrainianCapital,  // І Ї Є Ґ
    UkrainianGhe,      // ґ, rare even in Ukrainian
    OtherCyrillic,     // the rest of Cyrillic, and Kin's capitals
    Kin,               // ђ ѓ ѕ ј љ њ ћ ќ ў џ of Serbian, Macedonian and Belarusian
    LatinLetter,       // accented and other non-ASCII Latin letters
    Sign,              // ©, ±, ¤, €, ™, ‰ and the like
    Graphic,           // arrows, geometric shapes, vertical lines of box drawing
    Math,              // mathematical operators: √ ≈ ≤ ≠ ∞
    Box,               // box drawing with a horizontal arm, blocks and shades
    C1,                // U+0080..U+009F
    Control,           // C0 controls but the line ends and tab
    Nul,               // U+0000
    Other,             // any other script or symbol
    Invalid,           // a byte the page leaves undefined, broken UTF-8 or UTF-16
    Placeholder,       // ¤, the sign that stands for a currency not named, which text all but
                       // never holds and pages put where others have a letter
    ShortU,            // ў, read as Kin after a vowel and as OtherCyrillic elsewhere (see Feed())
};
inline constexpr int kCharClasses = 34;

constexpr Symbol ClassSymbol(CharClass c) {
    return static_cast<Symbol>(kClassBase + static_cast<std::uint8_t>(c));
}
constexpr bool IsRussianLetter(Symbol s) {
    return s < kClassBase && s != 0;
}

// The box drawing of the pages has its pieces' horizontal arms in the symbol: kBoxArms + 4 *
// left + right, each none, single, double or (blocks and shades) a block.  Other pieces are
// plain Box.
inline constexpr Symbol kBoxArms = 0xC0;
enum Arm : std::uint8_t { kNoArm, kSingleArm, kDoubleArm, kBlockSide };
constexpr bool IsBox(Symbol s) {
    return s == ClassSymbol(CharClass::Box) || (s >= kBoxArms && s < kBoxArms + 16);
}
constexpr bool HasArms(Symbol s) {
    return s >= kBoxArms && s < kBoxArms + 16;
}
constexpr int LeftArm(Symbol s) {
    return (s - kBoxArms) >> 2;
}
constexpr int RightArm(Symbol s) {
    return (s - kBoxArms) & 3;
}
constexpr Symbol BoxSymbol(int left, int right) {
    return static_cast<Symbol>(kBoxArms + 4 * left + right);
}
// The single-line and double-line pieces and the blocks; nullopt-like Box for the rest.
constexpr Symbol BoxPiece(char32_t c) {
    switch (c) {
        case 0x2500:
        case 0x252C:
        case 0x2534:
        case 0x253C:  // ─ ┬ ┴ ┼
            return BoxSymbol(kSingleArm, kSingleArm);
        case 0x250C:
        case 0x2514:
        case 0x251C:  // ┌ └ ├
            return BoxSymbol(kNoArm, kSingleArm);
        case 0x2510:
        case 0x2518:
        case 0x2524:  // ┐ ┘ ┤
            return BoxSymbol(kSingleArm, kNoArm);
        case 0x2550:  // ═
            return BoxSymbol(kDoubleArm, kDoubleArm);
        default:
            break;
    }
    // ╒╓╔ ╕╖╗ ╘╙╚ ╛╜╝ ╞╟╠ ╡╢╣: threes of one side's arm, the middle one single.
    if (c >= 0x2552 && c <= 0x2563) {
        const int arm = (c - 0x2552) % 3 == 1 ? kSingleArm : kDoubleArm;
        return (c - 0x2552) / 3 % 2 == 0 ? BoxSymbol(kNoArm, arm) : BoxSymbol(arm, kNoArm);
    }
    // ╤╥╦ ╧╨╩ ╪╫╬: both arms.
    if (c >= 0x2564 && c <= 0x256C) {
        const int arm = (c - 0x2564) % 3 == 1 ? kSingleArm : kDoubleArm;
        return BoxSymbol(arm, arm);
    }
    if (c >= 0x2580 && c <= 0x259F) return BoxSymbol(kBlockSide, kBlockSide);
    return ClassSymbol(CharClass::Box);
}

// Box drawing that has no horizontal arm: a column's rule stands alone between spaces.
constexpr bool IsVerticalLine(char32_t c) {
    return c == 0x2502 || c == 0x2503 || c == 0x2506 || c == 0x2507 || c == 0x250A || c == 0x250B ||
           c == 0x254E || c == 0x254F || c == 0x2551 || (c >= 0x2575 && c <= 0x257F && c % 2 == 1);
}

constexpr Symbol Classify(char32_t c) {
    if (c < 0x80) {
        if (c >= 'a' && c <= 'z') return ClassSymbol(CharClass::Latin);
        if (c >= 'A' && c <= 'Z') return ClassSymbol(CharClass::LatinCapital);
        if (c >= '0' && c <= '9') return ClassSymbol(CharClass::Digit);
        if (c == ' ' || c == '\t') return ClassSymbol(CharClass::Space);
        if (c >= '\n' && c <= '\r') return ClassSymbol(CharClass::LineEnd);
        if (c == '.' || c == '!' || c == '?') return ClassSymbol(CharClass::SentenceEnd);
        if (c == ':') return ClassSymbol(CharClass::Colon);
        if (c == 0) return ClassSymbol(CharClass::Nul);
        if (c < 0x20 || c == 0x7F) return ClassSymbol(CharClass::Control);
        return ClassSymbol(CharClass::AsciiPunct);
    }
    if (c >= 0x430 && c <= 0x44F) return static_cast<Symbol>(c - 0x430 + 1);
    if (c >= 0x410 && c <= 0x42F) return static_cast<Symbol>((c - 0x410 + 1) | kUpperBit);
    if (c == 0x451) return 33;
    if (c == 0x401) return 33 | kUpperBit;
    if (c == 0x404 || c == 0x406 || c == 0x407 || c == 0x490)
        return ClassSymbol(CharClass::UkrainianCapital);
    if (c == 0x454 || c == 0x457) return ClassSymbol(CharClass::UkrainianYi);
    if (c == 0x456) return ClassSymbol(CharClass::Ukrainian);
    if (c == 0x491) return ClassSymbol(CharClass::UkrainianGhe);
    if (c == 0x45E) return ClassSymbol(CharClass::ShortU);
    if (c >= 0x452 && c <= 0x45F && c != 0x45D) return ClassSymbol(CharClass::Kin);
    if (c >= 0x400 && c <= 0x52F) return ClassSymbol(CharClass::OtherCyrillic);
    if (c <= 0x9F) return ClassSymbol(CharClass::C1);
    if (c == 0xAB || c == 0x201E) return ClassSymbol(CharClass::Opener);
    if (c == 0xBB || c == 0x201D) return ClassSymbol(CharClass::Closer);
    if (c == 0x2019) return ClassSymbol(CharClass::Apostrophe);
    if (c == 0x2018 || c == 0x201A) return ClassSymbol(CharClass::SingleQuote);
    if (c == 0x201C) return ClassSymbol(CharClass::Quote);
    if (c == 0x2013 || c == 0x2014 || c == 0x2026) return ClassSymbol(CharClass::Dash);
    if (c == 0x2116) return ClassSymbol(CharClass::Mark);
    if (c == 0xA0) return ClassSymbol(CharClass::NoBreakSpace);
    if (c == 0xA4) return ClassSymbol(CharClass::Placeholder);
    if (c <= 0xBF || c == 0xD7 || c == 0xF7) return ClassSymbol(CharClass::Sign);
    if (c <= 0x24F) return ClassSymbol(CharClass::LatinLetter);
    if (c >= 0x2000 && c <= 0x218F) return ClassSymbol(CharClass::Sign);
    if (c >= 0x2500 && c <= 0x259F && !IsVerticalLine(c)) return BoxPiece(c);
    if (c >= 0x2200 && c <= 0x22FF) return ClassSymbol(CharClass::Math);
    if (c >= 0x2190 && c <= 0x25FF) return ClassSymbol(CharClass::Graphic);
    // U+FFFD stands where a decoder lost a character: a sign that the text is in UTF-8, and
    // its letters gone.
    if (c == 0xFFFD) return ClassSymbol(CharClass::Sign);
    // Beyond the supplementary ideographs nothing is text.
    if ((c >= 0xD800 && c <= 0xDFFF) || c >= 0x30000) return ClassSymbol(CharClass::Invalid);
    return ClassSymbol(CharClass::Other);
}

// Byte -> Symbol of a single-byte page; a byte the page leaves undefined is Invalid.
using SymbolTable = std::array<Symbol, 256>;
constexpr SymbolTable MakeSymbolTable(const std::array<char32_t, 256>& unicode) {
    SymbolTable table{};
    for (std::size_t b = 0; b < 256; ++b)
        table[b] = unicode[b] == kNoChar ? ClassSymbol(CharClass::Invalid) : Classify(unicode[b]);
    return table;
}

// What a symbol is of, for where the characters outside ASCII stand: ASCII but its letters
// (read alike in every page), a Latin letter, or anything else.
enum class Script : std::uint8_t { Ascii, Latin, Other };
constexpr std::array<Script, 256> MakeScripts() {
    std::array<Script, 256> scripts{};
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        const auto s = static_cast<Symbol>(i);
        if (s == ClassSymbol(CharClass::Latin) || s == ClassSymbol(CharClass::LatinCapital) ||
            s == ClassSymbol(CharClass::LatinLetter))
            scripts[i] = Script::Latin;
        else if ((s >= ClassSymbol(CharClass::Space) && s <= ClassSymbol(CharClass::Digit)) ||
                 s == ClassSymbol(CharClass::Control) || s == ClassSymbol(CharClass::Nul))
            scripts[i] = Script::Ascii;
        else
            scripts[i] = Script::Other;
    }
    return scripts;
}
inline constexpr std::array<Script, 256> kScripts = MakeScripts();

// Scores a stream of symbols: letter trigrams with word boundaries, the case pattern of each
// word, a cost for each character that is not a Russian letter, and for a word that runs on
// from Russian into another alphabet.  Scores are log-probabilities in 1/kScale nat; higher is
// more Russian.
class TextScorer {
  public:
    void Feed(Symbol s) {
        // Belarusian's ў is a u that follows a vowel ("праўда", "воўк"), the last of the word
        // before too ("адна ў адну", "умовы ўкладаць"); after a consonant it is another page's
        // letter: cp866's ў is cp1125's і ("мўсто" for "місто").
        if (s == ClassSymbol(CharClass::ShortU))
            s = (IsRussianLetter(previous_) && IsVowel(previous_)) ||
                        previous_ == ClassSymbol(CharClass::Ukrainian) ||
                        (IsBlank(previous_) && vowel_before_blank_)
                    ? ClassSymbol(CharClass::Kin)
                    : ClassSymbol(CharClass::OtherCyrillic);
        if (IsBlank(s) && !IsBlank(previous_))
            vowel_before_blank_ = IsRussianLetter(previous_) && IsVowel(previous_);
        if (!apart_) {  // (once a character stood apart, the text is no Western page's)
            const Script k = kScripts[s], pk = kScripts[previous_];
            if (apart_pending_ && k != Script::Latin) apart_ = true;
            apart_pending_ = k == Script::Other && pk != Script::Latin;
            if (k == Script::Other) {
                if (pk != Script::Other) run_after_latin_ = pk == Script::Latin;
            } else if (k == Script::Latin && pk == Script::Other && run_after_latin_) {
                inside_latin_ = true;
            }
        }
        // Serbian, Macedonian and Belarusian write Russian's kin words with a few letters of their
        // own, inside a word: after two lower-case letters or more, before another or the word's
        // end ("мењање", "крајњу", "мој,").  Anywhere else such a letter is another page's
        // ("Џсевдо" for "Псевдо", "мј" for "мА", "флешѕ«”" for "флешПЗУ"), priced as any
        // letter of another alphabet.
        if (s == ClassSymbol(CharClass::Kin) && lower_run_ < 2)
            s = ClassSymbol(CharClass::OtherCyrillic);
        if (previous_ == ClassSymbol(CharClass::Kin) && !EndsKinLetter(s))
            score_ += kClassCost[static_cast<int>(CharClass::OtherCyrillic)] -
                      kClassCost[static_cast<int>(CharClass::Kin)];
        // A piece of box drawing with a horizontal arm, or a block, joins others of its kind:
        // alone among text it is more likely a letter of another page.
        if (IsBox(previous_) && !JoinsBox(before_previous_) && !JoinsBox(s))
            score_ += kDetachedCost;
        // Pieces side by side meet with arms of one kind (or none): "═╦═", "┐┌", not "╧╨╥".
        if (HasArms(previous_) && HasArms(s) && RightArm(previous_) != LeftArm(s))
            score_ += kDetachedCost;
        // A piece's side without a line's arm (none, or a block's) joins nothing: no letter or
        // digit stands flush against it ("╜N", "т╓", "чч▄▄"), as the arms of a heading's rule
        // do ("══Итог══").
        if ((HasArms(previous_) && RightArm(previous_) != kSingleArm &&
             RightArm(previous_) != kDoubleArm && IsWordChar(s)) ||
            (HasArms(s) && LeftArm(s) != kSingleArm && LeftArm(s) != kDoubleArm &&
             IsWordChar(previous_)))
            score_ += kDetachedCost;
        if (IsRussianLetter(s)) {
            int letter = s & ~kUpperBit;
            alphabet_ = length_ == 0 || (alphabet_ && FollowsInAlphabet(last_raw_, letter));
            last_raw_ = letter;
            if (letter == kYo) {
                letter = kYe;
                score_ += detect_model::kYoCost;
            }
            // A Ukrainian capital inside a word stands among capitals ("КИЇВ"), not before a
            // lower-case letter: there it is mac-cyrillic's ш read in cp1125.
            if (previous_ == ClassSymbol(CharClass::UkrainianCapital) && (s & kUpperBit) == 0 &&
                IsWordChar(before_previous_))
                score_ += kCapitalInsideCost;
            if (length_ == 0) {
                // A Ukrainian capital starts a word of its own ("Єли" is no "ли"): what follows
                // it is no Russian word, only letters the trigrams score.
                fragment_ = previous_ == ClassSymbol(CharClass::UkrainianCapital);
                // Ukrainian's ї and є are vowels that a vowel seldom follows (but ю, я: "своєю",
                // "надією"); Serbian's њ and љ, which other pages read so ("знање" as "знаїе"),
                // are followed by one.
                if (previous_ == ClassSymbol(CharClass::UkrainianYi) && IsOpenVowel(s))
                    score_ += kDetachedCost;
                if (initial_ && (s & kUpperBit) == 0) score_ += kDetachedCost;
                initial_ = false;
                if (OtherAlphabet(previous_)) score_ += kMixedScriptCost;
                // A dash, a closing quote or a sign does not touch the next word.
                if (TouchesNoWord(previous_)) score_ += kDetachedCost;
                // Least of all a sign between two letters ("им¤службы" for "имяслужбы").
                if (IsSign(previous_) && IsWordChar(before_previous_)) score_ += kDetachedCost;
                // A dash flush before a word is more often the word's first letter in another
                // page ("—работал" for "Сработал"); so is a ‘ or a “, since Russian quotes its
                // words with « » and „ “ ("‘копировать" for "Скопировать", "“чтите" for
                // "Учтите").
                if (previous_ == ClassSymbol(CharClass::Dash) ||
                    previous_ == ClassSymbol(CharClass::SingleQuote) ||
                    previous_ == ClassSymbol(CharClass::Quote))
                    score_ += kDetachedCost;
            }
            word_ += detect_model::kTrigram[Index(c1_, c2_, letter)];
            initials_ += detect_model::kAcronymLetter[static_cast<std::size_t>(letter)];
            if (length_ == 0) first_letter_ = letter;
            if (letter != c2_) {  // a run of one letter starts; the one before had two or more
                field_ = field_ && c1_ == c2_;
                field_initials_ += detect_model::kTrigram[Index(0, 0, letter)];
                ++runs_;
            } else if (letter == c1_) {
                // No word has one letter three times in a row ("ЩЭЭЭЭЭЛ" is a frame of another
                // page's box drawing), but a field to fill in (see EndWord()).
                word_ += kDetachedCost;
            }
            hash_ = (hash_ ^ static_cast<std::uint32_t>(letter)) * 16777619u;
            cased_hash_ = unit_symbols::HashStep(cased_hash_, s);
            c1_ = c2_;
            c2_ = letter;
            if (s & kUpperBit) {
                if (length_ == 0) first_upper_ = true;
                // Capitals after a lower-case letter, two or more ("ВоДСУТНоЙ").
                if (IsRussianLetter(previous_) && (previous_ & kUpperBit) != 0 &&
                    IsRussianLetter(before_previous_) && (before_previous_ & kUpperBit) == 0)
                    lower_then_upper_ = true;
                ++uppers_;
                // Nor does a capital stand after a Ukrainian lower-case letter ("іТ").
                if (IsKinLower(previous_)) score_ += kCapitalInsideCost;
            }
            ++length_;
            ++letters_;
            ukrainian_run_ = false;
        } else {
            // A Ukrainian capital stands after no lower-case letter ("возрастЄт"): Ukrainian
            // shares Russian's words.
            if (s == ClassSymbol(CharClass::UkrainianCapital) && IsLowerLetter(previous_))
                score_ += kCapitalInsideCost;
            // Ukrainian writes ї and є after a vowel or at a word's start, never after a
            // consonant (an apostrophe stands between: "п'є"): "архивї" is a closing quote in
            // another page.
            if (s == ClassSymbol(CharClass::UkrainianYi) &&
                (IsLatin(previous_) || (IsRussianLetter(previous_) && !IsVowel(previous_))))
                score_ += kMixedScriptCost;
            // A word of Ukrainian letters only ("в Ґ", "Є х", "її" for "чч") is likelier letters
            // of another page: Ukrainian writes most of its words with letters it shares with
            // Russian.  Charged once for a whole text (see EndText()), as a page's table lists
            // its letters.  (But for its "і", "and", after a word: "читати і писати".)
            if (IsWordChar(s)) {
                ukrainian_run_ = IsKinLetter(s) && (ukrainian_run_ || !IsWordChar(previous_));
            } else if (ukrainian_run_) {
                ukrainian_word_ = ukrainian_word_ || !ConjunctionI();
                ukrainian_run_ = false;
            }
            // Nor does a sign or box drawing touch the word before it, nor № (which stands before
            // its number); a letter of another alphabet neither ("ї·" is "ПЗ" in another page).
            const bool stands_apart =
                IsSign(s) || IsGraphic(s) || s == ClassSymbol(CharClass::Mark);
            if (length_ != 0) {
                EndWord();
                if (OtherAlphabet(s)) score_ += kMixedScriptCost;
                if (stands_apart) score_ += kDetachedCost;
            } else if (stands_apart && IsForeignLetter(previous_)) {
                score_ += kDetachedCost;
            }
            score_ += kClassCost[HasArms(s) ? static_cast<int>(CharClass::Box) : s - kClassBase];
            // Typography touches no letter of another alphabet either ("–Џ", "”ї").
            if (IsForeignLetter(s) && TouchesNoWord(previous_)) score_ += kDetachedCost;
            // An opening quote does not stand before a space, a closing one not after a space;
            // the quote that opens in English and closes in Russian not between two.
            if (IsBlank(s)) QuoteBeforeBlank();
            // Between the letters of "т. е." stand only blanks and periods; between a
            // preposition and its word only blanks.
            if (!IsBlank(s) && s != ClassSymbol(CharClass::SentenceEnd)) lone_letter_ = 0;
            if (!IsBlank(s) && s != ClassSymbol(CharClass::NoBreakSpace)) governing_ = 0;
            // A no-break space stands for a space, not next to one, nor to another no-break space
            // (koi8-r's double rule "══════" is windows-1251's no-break spaces).
            if ((IsBlank(s) && previous_ == ClassSymbol(CharClass::NoBreakSpace)) ||
                ((IsBlank(previous_) || previous_ == ClassSymbol(CharClass::NoBreakSpace)) &&
                 s == ClassSymbol(CharClass::NoBreakSpace)))
                score_ += kDetachedCost;
            if ((s == ClassSymbol(CharClass::Closer) || s == ClassSymbol(CharClass::Apostrophe)) &&
                IsBlank(previous_))
                score_ += kDetachedCost;
            // ...nor an opening one right after a letter ("А‚у" of another page's "ДјВу").
            if ((s == ClassSymbol(CharClass::Opener) || s == ClassSymbol(CharClass::SingleQuote)) &&
                IsWordChar(previous_))
                score_ += kDetachedCost;
            // Quotes come in pairs within a line.
            if (s == ClassSymbol(CharClass::Opener) || s == ClassSymbol(CharClass::Closer) ||
                s == ClassSymbol(CharClass::Quote)) {
                if (!line_quoted_)
                    closer_first_ = s == ClassSymbol(CharClass::Closer) && !IsBlank(previous_);
                line_quoted_ = true;
                quotes_ ^= 1;
            }
            // A single quote opened is closed by ’ (which alone is an apostrophe).
            if (s == ClassSymbol(CharClass::SingleQuote)) single_open_ = true;
            if (s == ClassSymbol(CharClass::Apostrophe)) single_open_ = false;
            if (s == ClassSymbol(CharClass::LineEnd)) EndLine(false);
            const bool stop = s == ClassSymbol(CharClass::SentenceEnd);
            const bool letter_stop = stop && LetterAlone();
            if (stop) {
                // Typography alone ends no sentence ("в. •." for "т. е."), but for a quote opening
                // on a period ("«.»"); nor does a mathematical sign ("≈." for "е.").
                if ((IsTypography(previous_) || previous_ == ClassSymbol(CharClass::Math)) &&
                    previous_ != ClassSymbol(CharClass::Opener) &&
                    (IsBlank(before_previous_) ||
                     before_previous_ == ClassSymbol(CharClass::SentenceEnd)))
                    score_ += kDetachedCost;
                if (IsRussianLetter(previous_)) word_ends_sentence_ = true;
            }
            // A letter alone before a period is an initial or an abbreviation, whatever it is as
            // a word (ё counts as е, as in the model), or the second of a pair ("т. е.").
            if (letter_stop) {
                const int letter = (previous_ & ~kUpperBit) == kYo ? kYe : previous_ & ~kUpperBit;
                const std::int64_t odds =
                    detect_model::kLetterBeforeStop[static_cast<std::size_t>(letter)];
                score_ += std::max(odds, last_pair_) - last_word_;
            }
            // An initial stands before a name, or before another initial ("А. С. Пушкин", "J. R.
            // R. Tolkien"): a capital alone and a period before anything else is likelier
            // another page's letter ("Р. Е." for "т. е.").  Abbreviations of one lower-case
            // letter come in pairs ("т. е.", "т. д."): see EndWord().
            if (!IsBlank(s)) {
                if (initial_ && s != ClassSymbol(CharClass::LatinCapital)) score_ += kDetachedCost;
                initial_ = letter_stop && (previous_ & kUpperBit) != 0;
            }
            // A sentence seldom ends in a word of one lower-case letter: the period after one is
            // an abbreviation's ("т. е.", "и т. д."), and the next word goes on the sentence.
            const bool abbreviation = letter_stop && (previous_ & kUpperBit) == 0;
            if ((stop && !abbreviation) || s == ClassSymbol(CharClass::LineEnd)) context_ = 0;
            // A Russian word right after a lower-case Latin one ("nginx — быстрый") takes its
            // case as inside a sentence; after a word in capitals ("INFO Ошибка") or after
            // punctuation ("Error: Файл") it may start one.  (ASCII runs may be skipped but for
            // their ends: the last letter tells the case.)
            if (s == ClassSymbol(CharClass::Latin)) {
                context_ = 1;
                after_latin_ = true;
            } else if (after_latin_ && !IsBlank(s) && s != ClassSymbol(CharClass::Dash)) {
                context_ = 0;
                after_latin_ = false;
            }
            // Typography does not come in runs ("——", "—–„’"); letters that a page reads as
            // punctuation often do.
            if (IsTypography(s) && IsTypography(previous_)) score_ += kDetachedCost;
            // What the text holds and how it ends (a Russian word tells EndWord()).  A colon at
            // the end leads in to what follows (a list, an example) as a whole sentence does.
            if (!IsBlank(s)) ends_sentence_ = stop || s == ClassSymbol(CharClass::Colon);
            if (IsWordChar(s)) {
                has_word_ = true;
                has_foreign_letter_ = has_foreign_letter_ || IsForeignLetter(s);
            } else if (s >= ClassSymbol(CharClass::Opener)) {
                has_typography_ = true;
            }
        }
        hanging_dash_ = s == ClassSymbol(CharClass::Dash) && IsBlank(previous_) &&
                        !IsBlank(before_previous_) &&
                        before_previous_ != ClassSymbol(CharClass::Colon);
        lower_run_ = IsLowerLetter(s) ? lower_run_ + 1 : 0;
        before_previous_ = previous_;
        previous_ = s;
    }
    // Ends the word in progress: at the end of the text or of one sample of it.
    void Finish() {
        if (apart_pending_) apart_ = true;
        apart_pending_ = false;
        if (length_ != 0) EndWord();
        if (IsBox(previous_) && !JoinsBox(before_previous_)) score_ += kDetachedCost;
        if (ukrainian_run_) ukrainian_word_ = ukrainian_word_ || !ConjunctionI();
        ukrainian_run_ = false;
        // Nor do initials end one.
        if (initial_) score_ += kDetachedCost;
        initial_ = false;
        // Nor does a no-break space end a text.
        if (previous_ == ClassSymbol(CharClass::NoBreakSpace)) score_ += kDetachedCost;
        // A dash after a word (or a comma) stands between it and the next one; the text does not
        // end there ("каждые —", "Debian, –").  (A dash alone after a colon is a value: "Итого:
        // —".)
        if (hanging_dash_) score_ += kDetachedCost;
        hanging_dash_ = false;
        QuoteBeforeBlank();
        EndLine(true);
        context_ = 0;
        lone_letter_ = 0;
        governing_ = 0;
        previous_ = before_previous_ = ClassSymbol(CharClass::Space);
        lower_run_ = 0;
    }

    // Ends a whole text (after Finish()), scoring what only the whole tells.  A text is made of
    // words: typography with no letter or digit at all ("—", "■ ©") is more likely a word that
    // another page reads, but for valid UTF-8 (`signs_are_text`), whose signs and emoji are
    // text as they are ("×", "😀").  (A line of box drawing alone is common, so lines are not
    // scored so.)
    void EndText(bool signs_are_text = false) {
        if (has_typography_ && !has_word_ && !signs_are_text) score_ += kNoWordCost;
        // Once for the whole text: a code page's table lists its letters one by one.
        if (ukrainian_word_) score_ += kDetachedCost;
        // Words that do not end like a sentence are a piece cut from one: its first word was
        // scored as a sentence's first, and its case is that of a word anywhere ("ячейка
        // пуста", not "Ячейка пуста").  So is a word of one letter alone, with ASCII at most
        // around it ("с", "Error: с (code 42)"): a preposition cut from running text more often
        // than a capital starting a sentence.  A longer word alone is as often a heading or a
        // name, a word in capitals a field or a heading ("ДД.ММ.ГГГГ"), and a word of one
        // letter before others keeps a sentence's odds: "С помощью", "В файле".
        // (A letter alone ends a sentence only with a period of its own, "Я.": one further on
        // ends the English or code around it, "Error: у (code 42).")
        const bool letter_alone =
            words_ == 1 && first_bucket_ == 0 && !has_typography_ && !has_foreign_letter_;
        const bool cut = letter_alone ? !word_ends_sentence_ : !ends_sentence_;
        if ((letter_alone || (words_ >= 2 && first_bucket_ >= 1)) && first_pattern_ <= 1 && cut) {
            const auto bucket = static_cast<std::size_t>(first_bucket_);
            const auto pattern = static_cast<std::size_t>(first_pattern_);
            score_ += detect_model::kCaseFragment[bucket][pattern] -
                      detect_model::kCasePattern[0][bucket][pattern];
        }
        has_typography_ = has_word_ = has_foreign_letter_ = ukrainian_word_ = false;
        word_ends_sentence_ = false;
        words_ = 0;
        first_bucket_ = -1;
    }

    // The score so far; Finish() first for a complete one.
    std::int64_t Score() const { return score_; }
    // Russian letters seen.
    std::int64_t Letters() const { return letters_; }
    // Whether the text reads as a Western page's: no character outside ASCII stood apart from
    // Latin letters, and some stood inside a Latin word ("GrьЯe aus Mьnchen" of "Grüße aus
    // München"), where a page's text has words of its own ("%liд %liс" has them after a format).
    bool LatinWordsOnly() const { return !apart_ && inside_latin_; }
    void Add(std::int64_t cost) { score_ += cost; }

  private:
    // Costs in 1/kScale nat, the model's units.
    static constexpr int kNat = detect_model::kScale;
    static constexpr int kMixedScriptCost = -5 * kNat;
    static constexpr int kDetachedCost = -4 * kNat;
    static constexpr auto kClassCost = std::to_array<std::int16_t>({
        // ASCII reads the same in every candidate but UTF-16, and costs nothing.
        0,           // Space
        0,           // LineEnd
        0,           // SentenceEnd
        0,           // AsciiPunct
        0,           // Colon
        0,           // Digit
        0,           // Latin
        0,           // LatinCapital
        -4 * kNat,   // Opener
        -4 * kNat,   // Closer
        -4 * kNat,   // Apostrophe
        -5 * kNat,   // SingleQuote
        -4 * kNat,   // Quote
        -4 * kNat,   // Dash
        -4 * kNat,   // Mark
        -4 * kNat,   // NoBreakSpace
        -6 * kNat,   // Ukrainian
        -6 * kNat,   // UkrainianYi
        -6 * kNat,   // UkrainianCapital
        -10 * kNat,  // UkrainianGhe: Ukrainian writes і four hundred times as often
        -14 * kNat,  // OtherCyrillic: no part of Russian or its kin's words
        -7 * kNat,   // Kin: inside a word (see Feed())
        -8 * kNat,   // LatinLetter
        -7 * kNat,   // Sign
        -6 * kNat,   // Graphic
        -6 * kNat,   // Math
        -6 * kNat,   // Box
        -12 * kNat,  // C1
        -9 * kNat,   // Control
        -14 * kNat,  // Nul
        -9 * kNat,   // Other
        -14 * kNat,  // Invalid
        -14 * kNat,  // Placeholder
        -7 * kNat,   // ShortU: as Kin or OtherCyrillic (see Feed())
    });
    static_assert(kClassCost.size() == kCharClasses);

    static constexpr int kYe = 6, kYo = 33;  // the symbols of е and ё
    static constexpr int kAlphabetRunMinLength = 5;
    // Whether letter `b` follows `a` in the alphabet (ё between е and ж, or left out).
    static constexpr bool FollowsInAlphabet(int a, int b) {
        if (a == kYo) return b == kYe + 1;
        if (b == kYo) return a == kYe;
        return b == a + 1;
    }
    static constexpr int kCapitalInsideCost = -8 * kNat;
    static constexpr int kNoWordCost = -8 * kNat;
    static constexpr int kGovernedFloor = -2 * kNat;

    static constexpr bool TouchesNoWord(Symbol s) {
        return s == ClassSymbol(CharClass::Dash) || s == ClassSymbol(CharClass::Closer) ||
               s == ClassSymbol(CharClass::Apostrophe) || IsSign(s) || IsGraphic(s);
    }
    static constexpr bool IsGraphic(Symbol s) {
        return JoinsBox(s) || s == ClassSymbol(CharClass::Math);
    }
    // What a piece of box drawing stands among in a frame or a picture: other pieces, their
    // vertical lines, arrows and shapes; not a mathematical sign ("√▐" is mac-cyrillic "ЦП" in
    // koi8-r).
    static constexpr bool JoinsBox(Symbol s) {
        return s == ClassSymbol(CharClass::Graphic) || IsBox(s);
    }
    // Letters outside ASCII that are not Russian.
    static constexpr bool IsForeignLetter(Symbol s) {
        return s == ClassSymbol(CharClass::LatinLetter) ||
               s == ClassSymbol(CharClass::OtherCyrillic) || IsKinLetter(s);
    }
    // Whether the last symbol is Ukrainian's "і" alone, after a word of Russian letters.
    bool ConjunctionI() const {
        return words_ != 0 && previous_ == ClassSymbol(CharClass::Ukrainian) &&
               !IsWordChar(before_previous_);
    }
    // Whether the last symbol is a Russian letter that is a word of its own.
    bool LetterAlone() const { return IsRussianLetter(previous_) && !IsWordChar(before_previous_); }
    // A letter of any alphabet, or a digit.
    static constexpr bool IsWordChar(Symbol s) {
        return IsRussianLetter(s) || IsLatin(s) || s == ClassSymbol(CharClass::Digit) ||
               IsForeignLetter(s);
    }
    // The letters of Russian's kin that Russian has not: Ukrainian's capitals and the
    // lower-case ones below.
    static constexpr bool IsKinLetter(Symbol s) {
        return IsKinLower(s) || s == ClassSymbol(CharClass::UkrainianCapital);
    }
    // Ukrainian's lower-case letters, and those of Russian's other kin.
    static constexpr bool IsKinLower(Symbol s) {
        return s == ClassSymbol(CharClass::Ukrainian) || s == ClassSymbol(CharClass::UkrainianYi) ||
               s == ClassSymbol(CharClass::UkrainianGhe) || s == ClassSymbol(CharClass::Kin);
    }
    // What may follow a kin's letter inside a word: a lower-case letter, or the word's end.
    static constexpr bool EndsKinLetter(Symbol s) {
        return IsLowerLetter(s) || IsBlank(s) || s == ClassSymbol(CharClass::AsciiPunct) ||
               s == ClassSymbol(CharClass::SentenceEnd) || s == ClassSymbol(CharClass::Colon);
    }
    // A lower-case letter of Russian or its kin.
    static constexpr bool IsLowerLetter(Symbol s) {
        return (IsRussianLetter(s) && (s & kUpperBit) == 0) || IsKinLower(s);
    }
    // а е и о у ы э ю я ё, either case.
    static constexpr bool IsVowel(Symbol s) {
        constexpr std::uint64_t kVowels = 1ull << 1 | 1ull << 6 | 1ull << 9 | 1ull << 15 |
                                          1ull << 20 | 1ull << 28 | 1ull << 30 | 1ull << 31 |
                                          1ull << 32 | 1ull << 33;
        return (kVowels >> (s & ~kUpperBit) & 1) != 0;
    }

    // а е и о у ы э, either case.
    static constexpr bool IsOpenVowel(Symbol s) {
        constexpr std::uint64_t kOpen =
            1ull << 1 | 1ull << 6 | 1ull << 9 | 1ull << 15 | 1ull << 20 | 1ull << 28 | 1ull << 30;
        return (kOpen >> (s & ~kUpperBit) & 1) != 0;
    }

    static constexpr bool IsTypography(Symbol s) {
        return (s >= ClassSymbol(CharClass::Opener) && s <= ClassSymbol(CharClass::Mark)) ||
               IsSign(s);
    }
    static constexpr bool IsSign(Symbol s) {
        return s == ClassSymbol(CharClass::Sign) || s == ClassSymbol(CharClass::Placeholder);
    }
    // A letter that, touching a Russian one, makes a word of two alphabets.  Ukrainian and
    // Belarusian letters share their words with the Russian ones.
    static constexpr bool OtherAlphabet(Symbol s) {
        return IsLatin(s) || s == ClassSymbol(CharClass::LatinLetter) ||
               s == ClassSymbol(CharClass::OtherCyrillic);
    }
    static constexpr bool IsLatin(Symbol s) {
        return s == ClassSymbol(CharClass::Latin) || s == ClassSymbol(CharClass::LatinCapital);
    }

    static constexpr bool IsBlank(Symbol s) {
        return s == ClassSymbol(CharClass::Space) || s == ClassSymbol(CharClass::LineEnd);
    }
    // A line ends: its quotes should have paired up, but for a quotation that a text cut from
    // a longer one starts inside ("выпуске»" of "«Сведения о выпуске»": its first quote closes
    // one after a word).
    void EndLine(bool text_end) {
        if (quotes_ != 0 && !(first_line_ && closer_first_)) score_ += kDetachedCost;
        if (single_open_) score_ += kDetachedCost;
        quotes_ = 0;
        single_open_ = line_quoted_ = closer_first_ = false;
        first_line_ = text_end;
    }
    // A blank (or the end) follows: an opening quote before it, or a quote standing alone
    // between blanks, is no quote.
    void QuoteBeforeBlank() {
        if (previous_ == ClassSymbol(CharClass::Opener) ||
            ((previous_ == ClassSymbol(CharClass::Quote) ||
              previous_ == ClassSymbol(CharClass::SingleQuote) ||
              previous_ == ClassSymbol(CharClass::Apostrophe)) &&
             IsBlank(before_previous_)))
            score_ += kDetachedCost;
    }
    // Whether a word of this hash may be in the dictionary: most words outside it are turned
    // away by one load, before the search.
    static bool InDictionaryFilter(std::uint32_t hash) {
        const std::uint32_t top = hash >> (32 - detect_model::kFilterBits);
        return (detect_model::kDictionaryFilter[top / 64] >> (top % 64) & 1u) != 0;
    }
    static constexpr std::size_t Index(int a, int b, int c) {
        return static_cast<std::size_t>((a * detect_model::kSymbols + b) * detect_model::kSymbols +
                                        c);
    }
    void EndWord() {
        word_ += detect_model::kTrigram[Index(c1_, c2_, 0)] + detect_model::kOutOfDictionary;
        const bool known = !fragment_ && length_ <= detect_model::kKnownMaxLength &&
                           detect_model::KnownForm(hash_);
        if (length_ <= detect_model::kKnownMaxLength)
            word_ += known ? detect_model::kKnownForm : detect_model::kUnknownForm;
        if (!fragment_ && InDictionaryFilter(hash_)) {
            const auto& hashes = detect_model::kDictionaryHash;
            const auto* it = std::lower_bound(hashes.begin(), hashes.end(), hash_);
            if (it != hashes.end() && *it == hash_)
                word_ = std::max<std::int64_t>(
                    word_,
                    detect_model::kDictionaryLogP[static_cast<std::size_t>(it - hashes.begin())]);
        }
        // A field to fill in ("ДД", "ГГГГ"), or fields run together ("ГГГГММДД", "ччмм"): each
        // of its letters written twice or more.
        if (field_ && c1_ == c2_ &&
            length_ <= (runs_ == 1 ? 1 : 2) * detect_model::kRepeatedMaxLength)
            word_ = std::max<std::int64_t>(word_, detect_model::kRepeatedLetters + field_initials_);
        // The alphabet's letters in a row ("абвгде", "АБВГДЕЁЖЗ"): a font's or a keyboard's
        // sample, a list's marks, as likely as a field.
        if (alphabet_ && length_ >= kAlphabetRunMinLength)
            word_ = std::max<std::int64_t>(word_,
                                           detect_model::kRepeatedLetters +
                                               detect_model::kTrigram[Index(0, 0, first_letter_)]);
        // A letter alone after one: "т е", "и т" (of "т. е.", "и т. д." with their periods left
        // out) as often as the model's pairs have them.
        const int lone = length_ == 1 && uppers_ == 0 ? first_letter_ : 0;
        last_pair_ = detect_model::kNoPair;
        if (lone != 0 && lone_letter_ != 0) {
            last_pair_ = detect_model::kLonePair[static_cast<std::size_t>(
                lone_letter_ * detect_model::kSymbols + lone)];
            word_ = std::max(word_, last_pair_);
        }
        lone_letter_ = lone;
        // An abbreviation: in capitals its letters are those abbreviations have ("ЦП", "ОЗУ");
        // in lower case it is a form off the trigrams' ways ("млн", "шт").
        bool acronym = false;
        if (length_ >= 2 && length_ <= detect_model::kAbbreviationMaxLength) {
            if (uppers_ == length_) {
                acronym = detect_model::kAcronym + initials_ > word_;
                if (acronym) word_ = detect_model::kAcronym + initials_;
            } else if (uppers_ == 0 && known)
                word_ = std::max<std::int64_t>(word_, detect_model::kShortForm);
        }
        int pattern = 3;  // mixed
        if (uppers_ == 0)
            pattern = 0;
        else if (first_upper_ && uppers_ == 1)
            pattern = 1;
        else if (uppers_ == length_)
            pattern = 2;
        // A unit's symbol ("кБ", "МГц") has its case as its letters: as likely as an
        // abbreviation, whatever its case.
        const bool unit = pattern == 3 && unit_symbols::IsUnit(cased_hash_);
        if (unit) word_ = std::max<std::int64_t>(word_, detect_model::kAcronym);
        score_ += word_;
        last_word_ = word_;
        word_ = 0;
        initials_ = 0;
        field_ = true;
        field_initials_ = 0;
        runs_ = 0;
        hash_ = kHashStart;
        cased_hash_ = unit_symbols::kHashStart;
        // After a letter alone, a preposition, a word ends in the case the preposition governs:
        // "с ним", "в нём", not "с это" (which is "— это" in another page).  An abbreviation
        // keeps its form ("к ЦП", "в КиБ"), and a letter alone after one is more often a name or
        // a placeholder ("с В") than a word.  A rare ending costs at most kGovernedFloor: words
        // run together where a text's other words are left out.
        if (governing_ != 0 && length_ >= 2 && pattern <= 1)
            score_ += std::max<std::int64_t>(
                kGovernedFloor,
                detect_model::kAfterLetter[static_cast<std::size_t>(
                    ((governing_ - 1) * detect_model::kSymbols + c1_) * detect_model::kSymbols +
                    c2_)]);
        // (A capital alone inside a sentence is a name or a placeholder: "ldap С".)
        governing_ = length_ == 1 && (uppers_ == 0 || context_ == 0)
                         ? detect_model::kAfterLetterRow[static_cast<std::size_t>(first_letter_)]
                         : 0;
        const int bucket =
            length_ < detect_model::kLengthBuckets ? length_ - 1 : detect_model::kLengthBuckets - 1;
        if (!unit)
            score_ += detect_model::kCasePattern[static_cast<std::size_t>(
                context_)][static_cast<std::size_t>(bucket)][static_cast<std::size_t>(pattern)];
        has_word_ = true;
        ends_sentence_ = false;
        if (words_++ == 0 && context_ == 0) {  // the text's first word
            first_bucket_ = bucket;
            first_pattern_ = pattern;
        }
        // A word that starts in lower case has no capital further on ("задаЮт"): the mixed
        // words of Russian are abbreviations that start with one ("КиБ", "МГц").
        if (pattern == 3 && !first_upper_ && !unit) score_ += kCapitalInsideCost;
        // ...nor does one that starts with a capital go on in capitals after a lower-case letter
        // ("ВоДСУТНоЙ" of a misread text), but for one ("КиБ", "МакКартни").
        if (lower_then_upper_ && first_upper_) score_ += kCapitalInsideCost;
        lower_then_upper_ = false;
        // An acronym stands among lower-case words ("ЦП см"), a word in capitals among others
        // ("НЕ ТРОГАТЬ").
        context_ = pattern == 3 || acronym ? 1 : pattern + 1;
        after_latin_ = false;
        c1_ = c2_ = 0;
        length_ = uppers_ = 0;
        first_upper_ = false;
    }

    static constexpr std::uint32_t kHashStart = 2166136261u;
    std::int64_t score_ = 0;
    std::int64_t word_ = 0;       // the word in progress
    std::int64_t initials_ = 0;   // its letters' scores as letters of an abbreviation
    std::int64_t last_word_ = 0;  // the last word's score, its case aside
    // The last word's odds as the second letter of a pair ("т. е."); kNoPair if it is none.
    std::int64_t last_pair_ = detect_model::kNoPair;
    // The last word if it was a lower-case letter alone, with only blanks and . ! ? since.
    int lone_letter_ = 0;
    // The last word's row + 1 in detect_model::kAfterLetter if it was a letter alone, with only
    // blanks since; 0 if none.
    int governing_ = 0;
    std::uint32_t hash_ = kHashStart;
    std::uint32_t cased_hash_ = unit_symbols::kHashStart;  // over the letters with their case
    std::int64_t letters_ = 0;
    int c1_ = 0, c2_ = 0;
    int length_ = 0, uppers_ = 0;
    int first_letter_ = 0;   // of the word in progress
    bool alphabet_ = false;  // ...whose letters so far follow each other in the alphabet
    int last_raw_ = 0;       // ...whose last letter is this (ё as itself)
    // Whether each run of one letter in it so far is two letters or more, how many runs there
    // are and the log P of their letters as a word's first.
    bool field_ = true;
    int runs_ = 0;
    std::int64_t field_initials_ = 0;
    bool first_upper_ = false;
    bool lower_then_upper_ = false;  // two capitals after a lower-case letter inside the word
    int context_ = 0;                // of the next word's case: see detect_model::kCasePattern
    bool after_latin_ = false;       // context_ was set by a Latin word
    Symbol previous_ = ClassSymbol(CharClass::Space);
    Symbol before_previous_ = ClassSymbol(CharClass::Space);
    int lower_run_ = 0;                // lower-case letters in a row, the last symbol's included
    bool vowel_before_blank_ = false;  // the blanks before the symbol follow a vowel
    bool apart_ = false;               // a character outside ASCII stood apart from Latin ones
    bool apart_pending_ = false;       // the last symbol is outside ASCII, after no Latin letter
    bool run_after_latin_ = false;     // the last run outside ASCII started after a Latin letter
    bool inside_latin_ = false;        // a run outside ASCII stood between Latin letters
    int quotes_ = 0;                   // 1 while the double quotes of the line are odd in number
    bool line_quoted_ = false;         // the line has had a double quote
    bool closer_first_ = false;        // ...and the first was a closing one after no blank
    bool first_line_ = true;           // the line is the first of the text
    bool single_open_ = false;         // a single quote of the line waits for its ’
    bool hanging_dash_ = false;        // the last symbol is a dash after a blank, after no colon
    int words_ = 0;                    // Russian words since the last EndText()
    int first_bucket_ = -1, first_pattern_ = 0;  // the case of the first, scored at a start
    bool ends_sentence_ = false;                 // the last symbol but blanks is . ! ? or :
    bool word_ends_sentence_ = false;            // a Russian word has had . ! or ? right after it
    bool has_word_ = false;                      // a letter or digit since the last EndText()
    bool has_typography_ = false;      // a character outside ASCII that is no letter, since then
    bool has_foreign_letter_ = false;  // a letter outside ASCII and Russian, since then
    bool ukrainian_run_ = false;       // the letters and digits before are Ukrainian letters only
    bool ukrainian_word_ = false;      // such a word has ended since the last EndText()
    bool initial_ = false;             // the last symbols but blanks are a capital alone and .
    bool fragment_ = false;            // the word in progress follows a Ukrainian capital
};

// The whole score of a Unicode text.
std::int64_t ScoreText(std::u32string_view text);

}  // namespace perekod
