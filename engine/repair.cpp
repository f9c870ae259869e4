#include "engine/repair.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>

#include "engine/c1_controls.h"
#include "engine/code_page.h"
#include "engine/codepage_tables.h"
#include "engine/detect_model.h"
#include "engine/letter_case.h"
#include "engine/reverse_table.h"
#include "engine/text_codec.h"
#include "engine/text_score.h"
#include "engine/unit_symbols.h"
#include "engine/utf8.h"

namespace perekod {
namespace {

constexpr std::int64_t kNat = detect_model::kScale;
// A repair must gain this much over the text as it is, plus kGainPerChar for each character
// it changes: clean text is never made worse by a chain that only looks a little better.
constexpr std::int64_t kMinGain = 10 * kNat;
constexpr std::int64_t kGainPerChar = kNat / 4;
// Of a longer line only this much is searched for a chain.
constexpr std::size_t kSearchedPrefix = 4096;
// How much worse than the text as it is the first step of a chain of two may leave it.
constexpr std::int64_t kWorseFirstStep = 10 * kNat;
// A chain of two misreadings is less likely than one.
constexpr std::int64_t kSecondStepCost = 4 * kNat;
// ...and two of single-byte pages, neither UTF-8, least of all: each turns letters into
// letters, and the two together have many ways to make some other word of a line of
// letters ("абвгде АБВГДЕ" into "ПЯРСТУ пярсту").  Such a chain gains this much more.
constexpr std::int64_t kTwoPagesGain = 10 * kNat;
// A line that scores at least this well per Russian letter, with nothing odd in it, is clean.
constexpr std::int64_t kCleanPerLetter = -4 * kNat;
// Of the characters UTF-8 undone gives, at most one in this many Russian letters' worth may be
// odd (see Scored::Plausible()).
constexpr std::int64_t kLettersPerOddChar = 2;
// What a repair gives must read as Russian: at least this well per non-ASCII character.
constexpr std::int64_t kPlausiblePerChar = -11 * kNat / 2;
// ...and a piece of box drawing at least this well (the frames and tables of DOS text).
constexpr std::int64_t kPlausiblePerBox = -7 * kNat;
// A line with letters repaired by a chain that no earlier line showed has this many or more
// ("«text» èëè" is "или"), and one more where only Russian letters change into others with no
// ASCII word around: fewer are as likely a word written so ("янв" is no garbled "зла", "авг"
// no "рту").
constexpr std::int64_t kMinLettersAlone = 3;
constexpr std::int64_t kMinLettersAmongLetters = 4;
// Where most of a text's long lines (this many characters outside ASCII or more) were
// repaired, the text is garbled throughout and their chains are its own: a short line they fit
// ("РћРє" of "Ок", "дБ" of "Да") needs only this much gain, and to read as Russian this well per
// non-ASCII character (a short word's ends weigh on few letters).  In a text garbled in places
// a short line is judged as any other.
constexpr std::int64_t kLongLine = 12;
constexpr std::int64_t kMinGainOwn = 2 * kNat;
constexpr std::int64_t kPlausibleOwnPerChar = -10 * kNat;

constexpr std::array<Charset, 7> kWritten = {
    Charset::Utf8,      Charset::Win1251,     Charset::Koi8r, Charset::Cp866,
    Charset::Iso8859_5, Charset::MacCyrillic, Charset::Koi8u,
};
constexpr std::array<Charset, 7> kReadAs = {
    Charset::Win1251,   Charset::Koi8r,       Charset::Cp866, Charset::Win1252,
    Charset::Iso8859_5, Charset::MacCyrillic, Charset::Koi8u,
};

const std::array<char32_t, 256>& ByteTable(Charset c) {
    switch (c) {
        case Charset::Win1251:
            return UnicodeTable(CodePage::Win1251);
        case Charset::Koi8r:
            return UnicodeTable(CodePage::Koi8r);
        case Charset::Cp866:
            return UnicodeTable(CodePage::Cp866);
        case Charset::Iso8859_5:
            return UnicodeTable(CodePage::Iso8859_5);
        case Charset::MacCyrillic:
            return UnicodeTable(CodePage::MacCyrillic);
        case Charset::Koi8u:
            return UnicodeTable(CodePage::Koi8u);
        case Charset::Win1252:
            return detect_model::kWindows1252;
        case Charset::Utf8:
            break;
    }
    return UnicodeTable(CodePage::Win1251);
}

// Unicode -> byte of one single-byte page.  With `c1`, a byte the page leaves undefined is
// reached from the C1 control of its number (the browsers' reading); for windows-1252 every
// byte of 80..9F is, as ISO-8859-1 (a database's or a script's "latin1") reads them.
using Encoder = ReverseTable;

Encoder MakeEncoder(Charset charset, bool c1) {
    Encoder encoder(c1 ? WithC1Controls(ByteTable(charset)) : ByteTable(charset));
    if (c1 && charset == Charset::Win1252)
        for (char32_t b = 0x80; b <= 0x9F; ++b) encoder.Add(b, static_cast<byte>(b));
    return encoder;
}

// The encoders of every page a text was read as, C1 controls and all (UTF-8's place holds
// windows-1251's, unused), built once per repair.
struct PageEncoders {
    std::vector<Encoder> with_c1;
    PageEncoders() {
        for (std::size_t i = 0; i < 8; ++i)
            with_c1.push_back(MakeEncoder(static_cast<Charset>(i), true));
    }
};

// Text -> bytes in `charset`; false where it cannot hold a character.
bool Encode(std::u32string_view text, Charset charset, const Encoder* encoder, std::string& out) {
    out.clear();
    if (charset == Charset::Utf8) {
        for (char32_t c : text) AppendUtf8(out, c);
        return true;
    }
    for (char32_t c : text) {
        const int b = encoder->ByteOf(c);
        if (b < 0) return false;
        out.push_back(static_cast<char>(b));
    }
    return true;
}

// Bytes -> text; `c1`: an undefined byte becomes the C1 control of its number, else a failure.
bool Decode(std::string_view bytes, Charset charset, bool c1, std::u32string& out) {
    out.clear();
    if (charset == Charset::Utf8) {
        auto text = DecodeUtf8(bytes);
        if (!text) return false;
        out = std::move(*text);
        return true;
    }
    const auto& table = ByteTable(charset);
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        char32_t c = table[b];
        if (c == kNoChar) {
            if (!c1) return false;
            c = b;
        }
        out.push_back(c);
    }
    return true;
}

std::size_t Index(Charset c) {
    return static_cast<std::size_t>(c);
}

// How much rarer a misreading through each page is, as a log-prior in model units (the order of
// the Charset enumerators).
constexpr std::array<std::int64_t, 8> kCharsetCost = {
    0, 0, kNat / 4, kNat / 2, 2 * kNat, 3 * kNat, 5 * kNat / 2, kNat / 2,
};
std::int64_t Cost(Misreading m) {
    return kCharsetCost[Index(m.written)] + kCharsetCost[Index(m.read_as)];
}

// Garbled text saved in its page again loses the C1 controls of the bytes the page leaves
// undefined ("?"), and a strict decoder makes U+FFFD of them.  In UTF-8 the lead byte left
// before tells where: the lost byte is an undefined one that completes a Russian letter with it
// (windows-1251: D0 98 "И"; windows-1252: D0 81 "Ё", D0 90 "А", D0 9D "Н", D1 81 "с", D1 8D
// "э", D1 8F "я"), where several do, the ones that make the word read best.  `lost`: where `bytes`
// has "?" for U+FFFD, each of which must be found; false where one is not.
bool FindLostBytes(std::string& bytes, Charset read_as, std::span<const std::size_t> lost) {
    const auto& table = ByteTable(read_as);
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const auto is_lost = [&](std::size_t i) {
        return i > 0 && bytes[i] == '?' && at(i - 1) >= 0xC2 && at(i - 1) <= 0xDF;
    };
    // The bytes that may stand for a lost one after `lead`.
    const auto candidates = [&](unsigned lead) {
        std::vector<char> out;
        for (unsigned b = 0x80; b < 0xC0; ++b) {
            const auto letter = static_cast<char32_t>(((lead & 0x1F) << 6) | (b & 0x3F));
            if (table[b] == kNoChar && IsRussianLetter(Classify(letter)))
                out.push_back(static_cast<char>(b));
        }
        return out;
    };
    // Few words lose more than a few letters; beyond this many readings, the first is taken.
    constexpr std::size_t kMaxReadings = 256;
    for (std::size_t i = 1; i < bytes.size(); ++i) {
        if (!is_lost(i)) continue;
        // The word: the bytes outside ASCII around, and the lost ones among them.
        std::size_t from = i - 1, to = i + 1;
        while (from > 0 && (at(from - 1) >= 0x80 || is_lost(from - 1))) --from;
        while (to < bytes.size() && (at(to) >= 0x80 || is_lost(to))) ++to;
        std::vector<std::size_t> places;
        std::vector<std::vector<char>> choices;
        std::size_t readings = 1;
        for (std::size_t k = i; k < to; ++k) {
            if (!is_lost(k)) continue;
            std::vector<char> c = candidates(at(k - 1));
            if (c.empty()) continue;
            if (readings * c.size() > kMaxReadings) c.resize(1);
            readings *= c.size();
            places.push_back(k);
            choices.push_back(std::move(c));
        }
        std::vector<char> best;
        std::int64_t best_score = 0;
        for (std::size_t r = 0; r < readings; ++r) {
            std::size_t rest = r;
            for (std::size_t k = 0; k < places.size(); ++k) {
                bytes[places[k]] = choices[k][rest % choices[k].size()];
                rest /= choices[k].size();
            }
            std::int64_t score = ScoreText(
                DecodeLossy(std::string_view(bytes).substr(from, to - from), CodePage::Utf8));
            // The scorer reads "Ё" as "Е", at the price of writing it where it is due; a guessed
            // one pays that again, for most words with "Е" have no "Ё" (else "СТРОКЁ", read as
            // "строке", wins over "СТРОКА").
            for (std::size_t place : places)
                if (at(place - 1) == 0xD0 && at(place) == 0x81) score += detect_model::kYoCost;
            if (best.empty() || score > best_score) {
                best.clear();
                for (std::size_t place : places) best.push_back(bytes[place]);
                best_score = score;
            }
        }
        for (std::size_t k = 0; k < places.size(); ++k) bytes[places[k]] = best[k];
        i = to;
    }
    // Every U+FFFD found its byte: none is left as "?".
    return std::all_of(lost.begin(), lost.end(), [&](std::size_t p) { return bytes[p] != '?'; });
}

bool UndoWith(const PageEncoders& enc, std::u32string_view text, Misreading m, std::string& bytes,
              std::u32string& out) {
    if (m.read_as == Charset::Utf8)
        return Encode(text, m.read_as, nullptr, bytes) && Decode(bytes, m.written, false, out);
    const Encoder& e = enc.with_c1[Index(m.read_as)];
    if (Encode(text, m.read_as, &e, bytes) && Decode(bytes, m.written, false, out)) return true;
    // Some bytes may have been lost.
    if (m.written != Charset::Utf8 || std::none_of(text.begin(), text.end(), [](char32_t c) {
            return c == '?' || c == kReplacementCharacter;
        }))
        return false;
    std::vector<std::size_t> lost;
    bytes.clear();
    for (char32_t c : text) {
        const int b = c == kReplacementCharacter ? '?' : e.ByteOf(c);
        if (b < 0) return false;
        if (c == kReplacementCharacter) lost.push_back(bytes.size());
        bytes.push_back(static_cast<char>(b));
    }
    return FindLostBytes(bytes, m.read_as, lost) && Decode(bytes, m.written, false, out);
}

struct Scored {
    std::int64_t score = 0;
    std::int64_t own_score = 0;  // of the characters as they are (see ScoreAsItIs())
    std::int64_t letters = 0;
    std::int64_t odd = 0;     // characters that Russian text does not have
    bool mixed_case = false;  // a word like "рТЙЧЕФ"
    std::int64_t non_ascii = 0;
    std::int64_t quotes_and_dashes = 0;  // of them, Russian's own typography: « » „ “ — –
    std::int64_t box = 0;                // ...and box drawing
    bool loose_box = false;              // box drawing of no frame (see BoxDrawingHolds())
    bool LooksClean() const {
        // (So is a line of a frame or a table: box drawing that holds, and no letter.)
        if (letters == 0 && box != 0 && box == non_ascii && !loose_box) return true;
        return odd == 0 && !mixed_case && score >= kCleanPerLetter * letters;
    }
    // Reads as Russian: mostly Russian letters (but for its quotes, dashes and box drawing), no
    // odd characters, letters that fit together.  Box drawing comes back from one misreading
    // undone (a DOS frame read in another page); two make it of letters too easily.
    // A few odd characters come back with UTF-8 undone, which leaves no doubt of itself: the
    // arrows, mathematical signs, emoji and stress marks of a text ("Стрелка → вправо").
    bool Plausible(int steps, std::int64_t per_char = kPlausiblePerChar,
                   bool utf8_undone = false) const {
        return PlausibleShape(steps, utf8_undone) && (box == 0 || !loose_box) &&
               score >= per_char * (non_ascii - box) + kPlausiblePerBox * box;
    }
    // The part of that the characters' counts tell, before the line is scored.
    bool PlausibleShape(int steps, bool utf8_undone) const {
        const bool odd_ok = odd == 0 || (utf8_undone && odd * kLettersPerOddChar <= letters);
        return odd_ok && (box == 0 || steps == 1) &&
               letters * 10 >= (non_ascii - quotes_and_dashes - box) * 6;
    }
};

bool IsPiece(char32_t c) {
    return c >= 0x2500 && c <= 0x259F;  // box drawing, blocks and shades
}

// Box drawing is of a frame, a table or a picture: each piece with arms joined to a neighbour by
// one ("╔══╗", "└─ Итог"; upright rules stand anywhere, "║ Меню ║", "│Имя│"), blocks and shades in
// runs of three or more ("▓▓▒▒"), or one piece standing apart between spaces (a table of the
// characters: "знак ╦ ставят"); and a line of nothing else is three pieces or more.  A piece or
// two that join nothing are letters that another page made of them ("▄│▌" of "мГн", "╛│" of "мБ",
// "5 ▄▓" of "5 мВ").
bool BoxDrawingHolds(std::u32string_view text) {
    constexpr Symbol kBlock = BoxSymbol(kBlockSide, kBlockSide);
    const auto blank = [](char32_t c) { return c == ' ' || c == '\t'; };
    std::size_t pieces = 0, run = 0;  // run: pieces with arms, each joined to the one before
    std::size_t run_start = 0;
    bool only_pieces = true;
    Symbol last = 0;
    // Whether the run that ends before `end` holds.
    const auto run_holds = [&](std::size_t end) {
        if (run == 1)
            return (run_start == 0 || blank(text[run_start - 1])) &&
                   (end == text.size() || blank(text[end]));
        return !(last == kBlock && run == 2);
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        const Symbol sym = IsPiece(c) ? Classify(c) : ClassSymbol(CharClass::Space);
        if (HasArms(sym) && run != 0 && RightArm(last) != kNoArm &&
            RightArm(last) == LeftArm(sym)) {
            ++run;
        } else {
            if (run != 0 && !run_holds(i)) return false;
            run = HasArms(sym) ? 1 : 0;
            run_start = i;
        }
        last = sym;
        pieces += IsPiece(c);
        only_pieces = only_pieces && (IsPiece(c) || blank(c));
    }
    return (run == 0 || run_holds(text.size())) && !(only_pieces && pieces < 3);
}

// A line's characters counted, without the model: all a chain's text needs to be turned away
// as no Russian but its score (see Scored::PlausibleShape()).
class LineCounter {
  public:
    void Add(char32_t c, Symbol sym) {
        s_.non_ascii += c >= 0x80;
        s_.quotes_and_dashes +=
            sym == ClassSymbol(CharClass::Opener) || sym == ClassSymbol(CharClass::Closer) ||
            sym == ClassSymbol(CharClass::Quote) || sym == ClassSymbol(CharClass::Dash);
        const bool box = IsPiece(c);
        s_.box += box;
        if (IsRussianLetter(sym)) {
            ++s_.letters;
            if (sym & kUpperBit) {
                if (word_len_ == 0) first_upper_ = true;
                ++word_upper_;
            }
            ++word_len_;
            word_hash_ = unit_symbols::HashStep(word_hash_, sym);
            return;
        }
        EndWord();
        // Characters Russian text does not have; but ASCII's controls (a terminal's escapes, a
        // bell) read alike in every page and tell no reading, box drawing is what DOS text
        // draws its frames and tables with, and a European name keeps its letters ("Bokmål",
        // "Zürich"; the Latin letters count against the Russian ones, as any character does).
        const bool european =
            (c >= 0xC0 && c <= 0x17F && c != 0xD7 && c != 0xF7) || (c >= 0x218 && c <= 0x21B);
        if (c >= 0x80 && !box && !european && sym >= ClassSymbol(CharClass::OtherCyrillic) &&
            sym != ClassSymbol(CharClass::Sign))
            ++s_.odd;
    }
    Scored Done() {
        EndWord();
        return s_;
    }

  private:
    // (A unit's symbol is of mixed case as it is: "кБ", "МГц".)
    void EndWord() {
        if (word_upper_ != 0 && word_upper_ != word_len_ && !(first_upper_ && word_upper_ == 1) &&
            !unit_symbols::IsUnit(word_hash_))
            s_.mixed_case = true;
        word_upper_ = word_len_ = 0;
        first_upper_ = false;
        word_hash_ = unit_symbols::kHashStart;
    }

    Scored s_;
    int word_upper_ = 0, word_len_ = 0;
    bool first_upper_ = false;
    std::uint32_t word_hash_ = unit_symbols::kHashStart;
};

Scored CountLine(std::u32string_view text) {
    LineCounter counter;
    for (char32_t c : text) counter.Add(c, Classify(c));
    return counter.Done();
}

// The line scored, its counts taken already.
Scored ScoreLine(std::u32string_view text, Scored counted) {
    TextScorer scorer;
    for (char32_t c : text) scorer.Feed(Classify(c));
    scorer.Finish();
    counted.score = counted.own_score = scorer.Score();
    counted.loose_box = counted.box != 0 && !BoxDrawingHolds(text);
    return counted;
}
// The line counted and scored.
Scored ScoreLine(std::u32string_view text) {
    LineCounter counter;
    TextScorer scorer;
    for (char32_t c : text) {
        const Symbol sym = Classify(c);
        scorer.Feed(sym);
        counter.Add(c, sym);
    }
    scorer.Finish();
    Scored s = counter.Done();
    s.score = s.own_score = scorer.Score();
    s.loose_box = s.box != 0 && !BoxDrawingHolds(text);
    return s;
}

// Ukrainian, Serbian and Macedonian write with Russian's letters but for a few of their own:
// read as their Russian kin (і и, є е, ґ г, ј й, љ л, ћ ч, џ ж...), a line of theirs scores about
// as a Russian one would.  So a line is judged as it is: a Ukrainian or Serbian word is no
// garbling of a Russian one ("відео" of "БЁДЕН", koi8-r read as windows-1251; "је" of "Ке",
// mac-cyrillic read so).  (Not Belarusian's ў: cp866 reads windows-1251's ч as it.)
char32_t RussianKin(char32_t c) {
    if (c < 0x400 || c > 0x491 || (c >= U'А' && c <= U'я')) return c;
    // Each letter of their own (small) above its Russian kin.
    constexpr std::u32string_view kOwn = U"іїєґђѓѕјљњћќџ";
    constexpr std::u32string_view kKin = U"ииегдгзйлнчкж";
    // The capitals stand 0x50 below their small letters (Ґ and ґ next to each other).
    const bool capital = (c >= 0x400 && c <= 0x40F) || c == 0x490;
    const char32_t small = c == 0x490 ? 0x491 : capital ? c + 0x50 : c;
    const std::size_t at = kOwn.find(small);
    if (at != std::u32string_view::npos) return capital ? kKin[at] - 0x20 : kKin[at];
    return c;
}

// A line as it is: the better of its own score and its score with those letters read as their
// Russian kin, where that reading has no word in mixed case and nothing odd (garbling brings
// such letters too, in "Рњ" for "М").
Scored ScoreAsItIs(std::u32string_view line) {
    Scored own = ScoreLine(line);
    // (Reading a letter as its kin joins words at most, and a word in mixed case stays so in
    // a longer one: most garbled lines need not be scored twice.)
    if (own.LooksClean() || own.mixed_case ||
        std::none_of(line.begin(), line.end(), [](char32_t c) { return RussianKin(c) != c; }))
        return own;
    std::u32string kin(line);
    for (char32_t& c : kin) c = RussianKin(c);
    Scored as_kin = ScoreLine(kin);
    if (as_kin.score <= own.score || as_kin.mixed_case || as_kin.odd != 0) return own;
    as_kin.own_score = own.score;
    return as_kin;
}

// Whether `after`, of the length of `before`, changed a Russian letter of it, or `before` has
// none (true, too, where the lengths differ: a UTF-8 step changes every letter).  A sign flush
// against a Russian letter that becomes one counts as a letter changed: pages that hold the
// letters alike misread just those ("дл¤" is windows-1251's "для" read as mac-cyrillic).  (Not a
// letter of a kin language: "Ўлчами" is Uzbek, no "Шлчами" misread.)
bool ChangesLetters(std::u32string_view before, std::u32string_view after) {
    if (before.size() != after.size()) return true;
    const auto letter = [&](std::size_t i) {
        return i < before.size() && IsRussianLetter(Classify(before[i]));
    };
    bool letters = false;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (!letter(i)) {
            const Symbol s = Classify(before[i]);
            if (before[i] != after[i] &&
                (s == ClassSymbol(CharClass::Sign) || s == ClassSymbol(CharClass::Placeholder)) &&
                IsRussianLetter(Classify(after[i])) && ((i > 0 && letter(i - 1)) || letter(i + 1)))
                return true;
            continue;
        }
        if (before[i] != after[i]) return true;
        letters = true;
    }
    return !letters;
}

// Whether `text` has a Russian word of two different letters or more.
bool HasWordOfTwoLetters(std::u32string_view text) {
    char32_t first = 0;  // of the word in progress; 0 between words
    for (const char32_t c : text) {
        if (!IsRussianLetter(Classify(c))) {
            first = 0;
        } else if (first == 0) {
            first = c;
        } else if (c != first) {
            return true;
        }
    }
    return false;
}

std::size_t Changed(std::u32string_view a, std::u32string_view b) {
    std::size_t n = std::max(a.size(), b.size()) - std::min(a.size(), b.size());
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) n += a[i] != b[i];
    return n;
}

struct LineRepair {
    std::u32string text;
    std::vector<Misreading> chain;  // in the order the misreadings happened
};

// The search for one line's repair.  Each misreading undone must make the text clearly better
// than it was before that step, and what comes out must read as Russian.
class LineSearch {
  public:
    LineSearch(const PageEncoders& enc, std::u32string_view line, const Scored& original)
        : enc_(enc), line_(line), original_(original), best_score_(original.score) {}

    // The chains tried are the text's own (see kMinGainOwn).
    void TrustOwnChains() {
        min_gain_ = kMinGainOwn;
        plausible_per_char_ = kPlausibleOwnPerChar;
    }

    // Every chain of one or two misreadings.
    void All() {
        for (Charset read_as : kReadAs)
            for (Charset written : kWritten)
                if (written != read_as) Try({written, read_as}, true);
    }
    // Only `chain` (in the order the misreadings happened).
    void Only(std::span<const Misreading> chain) {
        if (chain.size() == 1) {
            Try(chain[0], false);
        } else if (chain.size() == 2) {
            // The whole chain alone: its last step by itself is another chain ("Рё" of "и"
            // garbled twice is no repair of a text garbled twice).
            std::u32string first;
            std::int64_t first_score = 0;
            if (UndoLast(chain[1], first, first_score, /*candidate=*/false))
                TryEarlier(chain[0], chain[1], first, first_score);
        }
    }
    std::optional<LineRepair>& Best() { return best_; }

  private:
    // Chains of other pages often undo a line alike (koi8-r and koi8-u, windows-1251 and
    // mac-cyrillic hold most letters alike): each text is scored once (see TryEarlier()).
    const Scored& ScoreOf(const std::u32string& text) {
        auto [it, added] = scored_.try_emplace(text);
        if (added) it->second = ScoreLine(text);
        return it->second;
    }

    // Whether a step's result reads as Russian.  UTF-8 undone leaves a mark no clean text has
    // (it changes the length: "РЇРЅРІ" is "янв"), and what it gives needs only read as a short
    // word does.
    bool PlausibleStep(const Scored& scored, int steps, std::u32string_view before,
                       std::u32string_view after) const {
        const bool utf8_undone = before.size() != after.size();
        return scored.Plausible(steps, utf8_undone ? kPlausibleOwnPerChar : plausible_per_char_,
                                utf8_undone);
    }
    bool ClearGain(std::u32string_view before, std::int64_t before_score, std::u32string_view after,
                   std::int64_t after_score) const {
        const auto changed = static_cast<std::int64_t>(Changed(before, after));
        return after_score - before_score >= min_gain_ + kGainPerChar * changed;
    }

    // Undoes `last`; the result is a repair of its own where `candidate`.
    bool UndoLast(Misreading last, std::u32string& first, std::int64_t& first_score,
                  bool candidate = true) {
        if (!UndoWith(enc_, line_, last, bytes_, first) || first == line_) return false;
        const Scored& scored = ScoreOf(first);
        first_score = scored.score - Cost(last);
        if (candidate && first_score > best_score_ && PlausibleStep(scored, 1, line_, first) &&
            ClearGain(line_, original_.score, first, first_score)) {
            best_score_ = first_score;
            best_ = LineRepair{first, {last}};
        }
        return true;
    }

    void TryEarlier(Misreading earlier, Misreading last, const std::u32string& first,
                    std::int64_t first_score) {
        if (!UndoWith(enc_, first, earlier, bytes_, second_) || second_ == first) return;
        // Each misreading of a text with Russian letters changed some of them: a step that
        // only turns signs into letters ("•••" into "еее") undoes none.
        if (!ChangesLetters(first, second_)) return;
        // Most chains of two give no Russian at all, which the characters' counts tell before
        // the model scores them.
        auto found = scored_.find(second_);
        if (found == scored_.end()) {
            const Scored counted = CountLine(second_);
            if (!counted.PlausibleShape(2, first.size() != second_.size())) return;
            found = scored_.emplace(second_, ScoreLine(second_, counted)).first;
        }
        const Scored& scored = found->second;
        const bool two_pages = line_.size() == first.size() && first.size() == second_.size();
        const std::int64_t score = scored.score - kSecondStepCost - Cost(last) - Cost(earlier) -
                                   (two_pages ? kTwoPagesGain : 0);
        // The step's own gain is of the texts alone; the priors of the chain count against the
        // line as it is.
        if (score > best_score_ && PlausibleStep(scored, 2, first, second_) &&
            ClearGain(first, first_score + Cost(last), second_, scored.score) &&
            ClearGain(line_, original_.score, second_, score)) {
            best_score_ = score;
            best_ = LineRepair{second_, {earlier, last}};
        }
    }

    void Try(Misreading last, bool deeper) {
        std::u32string first;
        std::int64_t first_score = 0;
        if (!UndoLast(last, first, first_score) || !deeper) return;
        // A first step that makes the text much worse is not the start of a chain: undoing
        // the later misreading of two leaves text that is still garbled, but less so.  (Worse
        // than the line's own score: Ukrainian and Serbian letters come with garbling too,
        // "Рњ" for "М".)
        if (first_score < original_.own_score - kWorseFirstStep) return;
        // Pages that hold the line's characters alike undo it alike: the earlier misreadings of
        // a text already tried at no worse a score can give nothing better.
        for (const auto& [text, score] : deeper_tried_)
            if (score >= first_score && text == first) return;
        deeper_tried_.emplace_back(first, first_score);
        for (Charset read_as : kReadAs)
            for (Charset written : kWritten)
                if (written != read_as) TryEarlier({written, read_as}, last, first, first_score);
    }

    const PageEncoders& enc_;
    std::u32string_view line_;
    const Scored original_;
    std::int64_t min_gain_ = kMinGain;
    std::int64_t plausible_per_char_ = kPlausiblePerChar;
    std::int64_t best_score_;
    std::optional<LineRepair> best_;
    std::string bytes_;
    std::u32string second_;
    std::vector<std::pair<std::u32string, std::int64_t>> deeper_tried_;
    std::unordered_map<std::u32string, Scored> scored_;
};

std::int64_t RussianLetters(std::u32string_view text) {
    return std::count_if(text.begin(), text.end(),
                         [](char32_t c) { return IsRussianLetter(Classify(c)); });
}

// The line undone by the chains that repaired earlier lines; `trusted`: they are the text's own.
std::optional<LineRepair> RepairWithKnownChains(const PageEncoders& enc, std::u32string_view line,
                                                const Scored& original,
                                                const std::vector<RepairResult::Undone>& known,
                                                bool trusted) {
    LineSearch search(enc, line, original);
    if (trusted) search.TrustOwnChains();
    for (const RepairResult::Undone& u : known) search.Only(u.chain);
    return std::move(search.Best());
}

bool MayBeGarbled(std::u32string_view line, Scored& original) {
    if (std::all_of(line.begin(), line.end(), [](char32_t c) { return c < 0x80; })) return false;
    original = ScoreAsItIs(line);
    return !original.LooksClean();
}

// Whether a repair that keeps the line's length (single-byte pages alone) mends Russian text.
// A letter or two that another single-byte page reads as others is too little to tell
// garbling by, unless the chain is the file's own (RepairLine tries those first): "дБ" is no
// "Да" garbled.  (UTF-8
// read as a page leaves more: "Р”Р°" is; a frame's line has no letter: "╔═══╗".)
bool SameLengthRepairHolds(std::u32string_view line, std::u32string_view text) {
    const std::int64_t letters = RussianLetters(text);
    // What changed: Russian letters of the line, and anything but a letter into a letter.
    bool letter_changed = false, other_changed = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == text[i]) continue;
        const bool was_letter = IsRussianLetter(Classify(line[i]));
        letter_changed = letter_changed || was_letter;
        other_changed = other_changed || !was_letter || !IsRussianLetter(Classify(text[i]));
    }
    // (Among ASCII words and numbers a short word is as likely one garbled: "Hex ХКХ None"
    // is "Hex или None".)
    const bool alone = std::none_of(line.begin(), line.end(), [](char32_t c) {
        return c < 0x80 && std::isalnum(static_cast<unsigned char>(c));
    });
    const bool letters_only = letter_changed && !other_changed && alone;
    if (letters > 0 && letters < (letters_only ? kMinLettersAmongLetters : kMinLettersAlone))
        return false;
    // A repair that leaves the line's Russian letters as they were mends no Russian text:
    // Belarusian's "ў" is no mac-cyrillic "Ґ" misread.
    if (!ChangesLetters(line, text)) return false;
    // ...nor are a character or two that come back as no letter at all: "AБc" is no "A│c".
    const auto non_ascii =
        std::count_if(line.begin(), line.end(), [](char32_t c) { return c >= 0x80; });
    if (letters == 0 && non_ascii < kMinLettersAlone) return false;
    // ...nor letters that make no word of two: "è" among Italian words is no "и" misread,
    // "¿¿¿" no "ППП".
    if (letters > 0 && !HasWordOfTwoLetters(text)) return false;
    // ...nor are Latin letters that each stand in a word of ASCII letters a Russian text
    // garbled, whose words have their letters outside ASCII in every page: "EXPRESIÓN" is no
    // "EXPRESI”N" misread.  (Some of its words may run on from ASCII ones, "IPадрес" as
    // "IPàäðåñ"; one ASCII letter before one ends a terminal's colour, "\e[31mÎøèáêà".)
    const auto ascii_letter = [&](std::size_t i) {
        return i < line.size() && IsAsciiLetter(line[i]);
    };
    bool latin_changed = false, apart = false;
    for (std::size_t i = 0; i < line.size() && !apart; ++i) {
        if (line[i] == text[i] || Classify(line[i]) != ClassSymbol(CharClass::LatinLetter))
            continue;
        latin_changed = true;
        apart = !((i > 1 && ascii_letter(i - 1) && ascii_letter(i - 2)) ||
                  (ascii_letter(i + 1) && ascii_letter(i + 2)));
    }
    if (latin_changed && !apart) return false;
    // ...nor Cyrillic look-alikes typed into Latin words that come back as signs: "comрlete"
    // is no "com“lete" misread.  (Letters that come back as letters may be a word run on from
    // an ASCII one, as above.)
    bool russian_changed = false, into_letter_or_apart = false;
    for (std::size_t i = 0; i < line.size() && !into_letter_or_apart; ++i) {
        if (line[i] == text[i] || !IsRussianLetter(Classify(line[i]))) continue;
        russian_changed = true;
        const bool in_latin_word = (i > 0 && ascii_letter(i - 1)) || ascii_letter(i + 1);
        into_letter_or_apart = !in_latin_word || IsRussianLetter(Classify(text[i]));
    }
    return !russian_changed || into_letter_or_apart;
}

// Every chain of one or two misreadings on a line that may be garbled.
std::optional<LineRepair> SearchAllChains(const PageEncoders& enc, std::u32string_view line,
                                          const Scored& original) {
    // Each misreading undone makes one character of each outside ASCII (a page's byte) or fewer
    // (UTF-8's bytes): a line with one gives no word (SameLengthRepairHolds()), and the search
    // is for nothing.
    if (original.non_ascii < 2) return std::nullopt;
    // A long line: the chain is found on its start, then checked on the whole of it.
    if (line.size() > kSearchedPrefix) {
        // Cut at a blank: a cut inside one character's garbled ones ("С‚" of "т") leaves a
        // start that no chain gives back.
        std::size_t cut = line.substr(0, kSearchedPrefix).find_last_of(U" \t");
        if (cut == std::u32string_view::npos || cut == 0) cut = kSearchedPrefix;
        const std::u32string_view start = line.substr(0, cut);
        LineSearch probe(enc, start, ScoreAsItIs(start));
        probe.All();
        if (!probe.Best()) return std::nullopt;
        LineSearch search(enc, line, original);
        search.Only(probe.Best()->chain);
        return std::move(search.Best());
    }
    LineSearch search(enc, line, original);
    search.All();
    if (search.Best() && search.Best()->text.size() == line.size() &&
        !SameLengthRepairHolds(line, search.Best()->text))
        return std::nullopt;
    // A letter alone that UTF-8 undone gives is too little as well, unless the chain is the
    // file's own (above): "яо" is no "я" read twice in other pages.
    if (search.Best() && search.Best()->text.size() != line.size() &&
        RussianLetters(search.Best()->text) == 1)
        return std::nullopt;
    return std::move(search.Best());
}

// What the full search found on lines met before: a text's lines repeat (a table's rules, a
// log's messages), and the search depends on the line alone.  Short lines only, and a bounded
// number of them.
class SearchMemory {
  public:
    std::optional<LineRepair> Search(const PageEncoders& enc, std::u32string_view line,
                                     const Scored& original) {
        if (line.size() > kMaxLine) return SearchAllChains(enc, line, original);
        const std::u32string key(line);
        if (const auto it = found_.find(key); it != found_.end()) return it->second;
        if (found_.size() >= kMaxLines) found_.clear();
        return found_.emplace(key, SearchAllChains(enc, line, original)).first->second;
    }

  private:
    static constexpr std::size_t kMaxLine = 256;
    static constexpr std::size_t kMaxLines = 1024;  // 2 MiB at most, keys and texts
    std::unordered_map<std::u32string, std::optional<LineRepair>> found_;
};

// Repairs one line.  The chains that repaired earlier lines are tried first: a file garbled
// once is garbled alike on every line, and the full search is for the lines they do not fit.
std::optional<LineRepair> RepairLine(const PageEncoders& enc, SearchMemory& memory,
                                     std::u32string_view line,
                                     const std::vector<RepairResult::Undone>& known, bool trusted) {
    Scored original;
    if (!MayBeGarbled(line, original)) return std::nullopt;
    std::optional<LineRepair> own = RepairWithKnownChains(enc, line, original, known, trusted);
    // A known chain that leaves the line garbled still ("ПРЕТБФПТХ", koi8-r read as
    // windows-1251, of a line garbled twice) undid only the last of its misreadings.
    Scored after;
    if (own && !MayBeGarbled(own->text, after)) return own;
    std::optional<LineRepair> found = memory.Search(enc, line, original);
    // Where the search's text does not read clean either (a word or two: "и" garbled twice,
    // which one misreading undone leaves "Рё"), the file's own chain has it.
    if (own && found && MayBeGarbled(found->text, after)) return own;
    return found ? std::move(found) : std::move(own);
}

// Calls `f(line, ending)` for each line of `text` (the ending: LF, CR LF, a CR alone, or
// nothing at the end) while it returns true; returns whether it always did.
template <class F>
bool ForEachLine(std::u32string_view text, F&& f) {
    while (!text.empty()) {
        const std::size_t body = std::min(text.find_first_of(U"\r\n"), text.size());
        std::size_t next = body;
        if (next < text.size()) {
            const bool crlf =
                text[next] == U'\r' && next + 1 < text.size() && text[next + 1] == U'\n';
            next += crlf ? 2u : 1u;
        }
        if (!f(text.substr(0, body), text.substr(body, next - body))) return false;
        text.remove_prefix(next);
    }
    return true;
}

}  // namespace

std::string_view CharsetName(Charset charset) {
    switch (charset) {
        case Charset::Utf8:
            return CanonicalName(CodePage::Utf8);
        case Charset::Win1251:
            return CanonicalName(CodePage::Win1251);
        case Charset::Koi8r:
            return CanonicalName(CodePage::Koi8r);
        case Charset::Cp866:
            return CanonicalName(CodePage::Cp866);
        case Charset::Iso8859_5:
            return CanonicalName(CodePage::Iso8859_5);
        case Charset::MacCyrillic:
            return CanonicalName(CodePage::MacCyrillic);
        case Charset::Koi8u:
            return CanonicalName(CodePage::Koi8u);
        case Charset::Win1252:
            return "windows-1252";
    }
    return "?";
}

std::string Describe(std::span<const Misreading> chain) {
    std::string out;
    for (const Misreading& m : chain) {
        if (!out.empty()) out += ", then ";
        out += CharsetName(m.written);
        out += " read as ";
        out += CharsetName(m.read_as);
    }
    return out;
}

std::u32string Misread(std::u32string_view text, Misreading m, bool& ok) {
    std::string bytes;
    std::u32string out;
    const Encoder e = MakeEncoder(m.written, false);
    ok = Encode(text, m.written, &e, bytes) && Decode(bytes, m.read_as, true, out);
    return out;
}

std::u32string Undo(std::u32string_view text, Misreading m, bool& ok) {
    std::string bytes;
    std::u32string out;
    const Encoder e = MakeEncoder(m.read_as, true);
    ok = Encode(text, m.read_as, &e, bytes) && Decode(bytes, m.written, false, out);
    return out;
}

struct LineRepairer::Workspace {
    const PageEncoders encoders;
    SearchMemory searches;
};

LineRepairer::LineRepairer() : workspace_(std::make_unique<Workspace>()) {}
LineRepairer::~LineRepairer() = default;

bool LineRepairer::Repair(std::u32string_view line, std::u32string& out) {
    ++lines_;
    const auto non_ascii =
        std::count_if(line.begin(), line.end(), [](char32_t c) { return c >= 0x80; });
    if (non_ascii != 0) ++lines_non_ascii_;
    const bool long_line = non_ascii >= kLongLine;
    long_lines_ += long_line;
    auto repaired =
        RepairLine(workspace_->encoders, workspace_->searches, line, undone_, Trusted());
    if (!repaired) return false;
    long_repaired_ += long_line;
    Count(repaired->chain);
    out = std::move(repaired->text);
    return true;
}

bool LineRepairer::RepairAgain(std::u32string_view line, std::u32string& out) {
    Scored original;
    if (undone_.empty() || !MayBeGarbled(line, original)) return false;
    auto repaired = RepairWithKnownChains(workspace_->encoders, line, original, undone_, Trusted());
    if (!repaired) return false;
    Count(repaired->chain);
    out = std::move(repaired->text);
    return true;
}

bool LineRepairer::Trusted() const {
    return long_repaired_ * 2 > long_lines_;
}

void LineRepairer::Count(const std::vector<Misreading>& chain) {
    ++lines_repaired_;
    auto it = std::find_if(undone_.begin(), undone_.end(),
                           [&](const RepairResult::Undone& u) { return u.chain == chain; });
    if (it == undone_.end()) {
        undone_.push_back({chain, 1});
    } else {
        ++it->lines;
        // Keep the most useful chain first: it is tried first on the next line.
        while (it != undone_.begin() && (it - 1)->lines < it->lines) {
            std::iter_swap(it, it - 1);
            --it;
        }
    }
}

std::vector<RepairResult::Undone> LineRepairer::Undone() const {
    return undone_;
}

RepairResult RepairText(std::u32string_view text) {
    LineRepairer repairer;
    RepairResult result;
    result.text.reserve(text.size());
    std::u32string repaired, again;
    // The lines before the first repaired one, held until it shows the text's chain.
    std::vector<std::pair<std::u32string_view, std::u32string_view>> held;
    bool holding = true;
    ForEachLine(text, [&](std::u32string_view line, std::u32string_view ending) {
        if (!repairer.Repair(line, repaired)) {
            if (holding) {
                held.emplace_back(line, ending);
            } else {
                result.text += line;
                result.text += ending;
            }
            return true;
        }
        for (const auto& [before, before_ending] : held) {
            if (repairer.RepairAgain(before, again))
                result.text += again;
            else
                result.text += before;
            result.text += before_ending;
        }
        held.clear();
        holding = false;
        result.text += repaired;
        result.text += ending;
        return true;
    });
    for (const auto& [line, ending] : held) {
        result.text += line;
        result.text += ending;
    }
    result.undone = repairer.Undone();
    result.lines = repairer.lines();
    result.lines_repaired = repairer.lines_repaired();
    result.lines_non_ascii = repairer.lines_non_ascii();
    return result;
}

namespace {

// Whether every line of `text` is ASCII or reads as clean Russian: then nothing is garbled, and
// the search (and the encoders it is built on) is not needed.
bool AllLinesClean(std::u32string_view text) {
    return ForEachLine(text, [](std::u32string_view line, std::u32string_view) {
        return std::all_of(line.begin(), line.end(), [](char32_t c) { return c < 0x80; }) ||
               ScoreAsItIs(line).LooksClean();
    });
}

}  // namespace

std::optional<Garbling> FindGarbling(std::u32string_view text) {
    if (AllLinesClean(text)) return std::nullopt;
    const RepairResult r = RepairText(text);
    if (r.undone.empty() || r.lines_non_ascii == 0) return std::nullopt;
    Garbling g;
    g.chain = r.undone.front().chain;
    g.percent = static_cast<int>(100 * r.undone.front().lines / r.lines_non_ascii);
    // Under one line in a hundred is no garbled text but a few short lines that read better in
    // another page ("Авг" as "Рту"): repair misjudges about one clean line in five thousand.
    if (g.percent == 0) return std::nullopt;
    return g;
}

}  // namespace perekod
