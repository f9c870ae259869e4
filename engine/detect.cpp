#include "engine/detect.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/codepage_tables.h"
#include "engine/letter_case.h"
#include "engine/mixed_utf8.h"
#include "engine/repair.h"
#include "engine/text_codec.h"
#include "engine/text_score.h"
#include "engine/utf8.h"

namespace perekod {
namespace {

constexpr std::int64_t kNat = detect_model::kScale;

// The single-byte pages, the more common first: where two of them read the input the same,
// the first one is the answer.
constexpr std::array<CodePage, 7> kSingleBytePages = {
    CodePage::Win1251,   CodePage::Koi8r, CodePage::Cp866,  CodePage::MacCyrillic,
    CodePage::Iso8859_5, CodePage::Koi8u, CodePage::Cp1125,
};
constexpr std::array<SymbolTable, 7> kSymbolTables = {
    MakeSymbolTable(UnicodeTable(CodePage::Win1251)),
    MakeSymbolTable(UnicodeTable(CodePage::Koi8r)),
    MakeSymbolTable(UnicodeTable(CodePage::Cp866)),
    MakeSymbolTable(UnicodeTable(CodePage::MacCyrillic)),
    MakeSymbolTable(UnicodeTable(CodePage::Iso8859_5)),
    MakeSymbolTable(UnicodeTable(CodePage::Koi8u)),
    MakeSymbolTable(UnicodeTable(CodePage::Cp1125)),
};
// How much more often one meets each page, as a log-prior in model units.
constexpr std::array<std::int64_t, 7> kSingleBytePrior = {
    0, -kNat / 4, -kNat / 2, -kNat, -kNat, -5 * kNat / 2, -4 * kNat,
};
// A byte-order mark all but decides.
constexpr std::int64_t kBomBonus = 30 * kNat;
// UTF-8 is the commonest encoding of text now: where its reading and a page's are alike in
// score ("х", D1 85, is "С…" in windows-1251), it wins.
constexpr std::int64_t kUtf8Prior = kNat;
// A candidate this far behind the best is out for good.
constexpr std::int64_t kPruneMargin = 40 * kNat;
// Below this average per non-ASCII character no page gives text.
constexpr std::int64_t kNotTextPerChar = -15 * kNat;
// Below this average per non-ASCII character the best reading is no plain Russian: the text
// may be garbled, and each page's reading is scored as repair would leave it.
constexpr std::int64_t kGarbledPerChar = -9 * kNat / 2;
// Below this, with nothing that repair makes better, a long text is no Russian at all: another
// script's page read in a Cyrillic one (EUC-JP, cp1255, Kazakh's pt154), letters strung
// together at random.
constexpr std::int64_t kNotRussianPerChar = -8 * kNat;
// How much of the input that check reads, and what each misreading undone costs.  Each
// reading is first repaired on a start of kGarbledFirstPiece: the readings that fall far behind
// there are out, as in the plain race.
constexpr std::size_t kGarbledPiece = 4096;
constexpr std::size_t kGarbledFirstPiece = 1024;
constexpr std::int64_t kMisreadingCost = 12 * kNat;
// A few words are too few to tell garbling by.
constexpr std::int64_t kGarbledMinChars = 16;
// Blocks grow from kFirstBlock to kMaxBlock: most inputs are decided within the first few
// hundred bytes (the wrong pages' readings of most texts fall behind in the first 64), and a
// long one costs few rounds of pruning.
constexpr std::size_t kFirstBlock = 64;
constexpr std::size_t kMaxBlock = 16384;
constexpr std::int64_t kThreeByteCost = -8 * kNat;
constexpr std::int64_t kTwoByteForeignCost = -4 * kNat;
constexpr std::int64_t kRareLatinCost = -8 * kNat;
constexpr std::int64_t kBrokenUtf8Cost = -16 * kNat;

enum class Decoder : std::uint8_t { SingleByte, Utf8, Utf16le, Utf16be };

struct Candidate {
    CodePage page = CodePage::Utf8;
    Decoder decoder = Decoder::SingleByte;
    const SymbolTable* table = nullptr;
    std::int64_t prior = 0;
    TextScorer scorer;
    std::int64_t non_ascii = 0;  // characters from non-ASCII bytes (units for UTF-16)
    std::int64_t broken = 0;     // UTF-8: the bytes of broken sequences
    bool long_char = false;      // UTF-8: a character of four bytes, or three that are no word
    int carry = -1;              // UTF-16: the first byte of a unit split between blocks
    bool live = true;
    // Out for good, whatever its score: a page that valid UTF-8 rules out (see RuledOutByUtf8).
    bool ruled_out = false;
    // ASCII runs may be skipped when every candidate reads ASCII alike (no UTF-16 among them).
    bool skip_ascii = true;

    std::int64_t Total() const { return scorer.Score() + prior; }
};

// The end of the run of ASCII bytes that starts at `i`.
std::size_t AsciiRunEnd(const unsigned char* p, std::size_t i, std::size_t n) {
    while (i + 8 <= n) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        if ((word & 0x8080808080808080ull) != 0) break;
        i += 8;
    }
    while (i < n && p[i] < 0x80) ++i;
    return i;
}

// ASCII reads the same in every page but UTF-16: inside a run of it only the first byte (which
// ends a word) and the last two (the next word touches the last; ". " before it starts a
// sentence) make a difference between the candidates.
template <typename FeedAscii>
std::size_t SkipAsciiRun(const unsigned char* p, std::size_t i, std::size_t n, FeedAscii feed) {
    const std::size_t end = AsciiRunEnd(p, i, n);
    feed(p[i]);
    if (end - i > 2) feed(p[end - 2]);
    if (end - i > 1) feed(p[end - 1]);
    return end;
}

void FeedSingleByte(Candidate& c, const unsigned char* p, std::size_t n) {
    const SymbolTable& table = *c.table;
    const auto feed = [&](unsigned char b) { c.scorer.Feed(table[b]); };
    std::size_t i = 0;
    while (i < n) {
        if (p[i] < 0x80 && c.skip_ascii) {
            i = SkipAsciiRun(p, i, n, feed);
            continue;
        }
        c.non_ascii += p[i] >> 7;
        feed(p[i++]);
    }
}

// Where a block lies in the input: a sample taken from the middle of the input may start and end
// inside a UTF-8 sequence, the input itself not.
struct BlockPlace {
    bool cut_start = false;  // the first block of a sample that is not the input's start
    bool cut_end = false;    // the last block of a sample that is not the input's end
};

// Latin Extended-B and the phonetic alphabet but the letters of living languages' alphabets:
// Romanian's ș ț, Vietnamese's ơ ư, Pinyin's tone marks, Azerbaijani's ə.
constexpr bool IsRareLatin(char32_t c) {
    if (c < 0x180 || c > 0x2AF) return false;
    return !((c >= 0x218 && c <= 0x21B) || c == 0x1A0 || c == 0x1A1 || c == 0x1AF || c == 0x1B0 ||
             (c >= 0x1CD && c <= 0x1DC) || c == 0x18F || c == 0x259);
}

// The pictographs of the supplementary planes: U+1F000..U+1FAFF.
constexpr bool IsEmoji(char32_t c) {
    return c >= 0x1F000 && c <= 0x1FAFF;
}

// Blocks end before an ASCII byte or at the end of a sample, so no UTF-8 sequence is split
// between two blocks of one sample.
void FeedUtf8(Candidate& c, const unsigned char* p, std::size_t n, BlockPlace place) {
    std::size_t i = 0;
    if (place.cut_start)
        while (i < n && i < 3 && (p[i] & 0xC0) == 0x80) ++i;
    while (i < n) {
        const unsigned b0 = p[i];
        if (b0 < 0x80) {
            const auto feed = [&](unsigned char b) { c.scorer.Feed(Classify(b)); };
            if (c.skip_ascii) {
                i = SkipAsciiRun(p, i, n, feed);
            } else {
                feed(p[i++]);
            }
            continue;
        }
        const Sequence s = DecodeUtf8(p + i, n - i);
        const bool cut = s.status == SequenceStatus::Incomplete;
        if (cut && place.cut_end) return;
        ++c.non_ascii;
        if (s.status != SequenceStatus::Ok) {
            // Each byte of a broken sequence is one error, and UTF-8 text all but never has one:
            // a single-byte page's lone letter is not UTF-8's broken one ("к ЦП", "* vtН").
            c.scorer.Feed(ClassSymbol(CharClass::Invalid));
            c.scorer.Add(kBrokenUtf8Cost);
            // (A character cut at the end is no byte of another page: the input may be a head.)
            if (!cut) ++c.broken;
            ++i;
            continue;
        }
        const char32_t cp = s.code_point;
        const std::size_t len = s.length;
        // (cp866 reads a three-byte character as a lower-case word where both its continuation
        // bytes are A0..AF: "⨡" is "тиб".)
        const auto lower866 = [](unsigned char b) { return b >= 0xA0 && b <= 0xAF; };
        c.long_char =
            c.long_char || len == 4 || (len == 3 && !(lower866(p[i + 1]) && lower866(p[i + 2])));
        const Symbol sym = Classify(cp);
        c.scorer.Feed(sym);
        // Russian text in UTF-8 is two bytes a letter; a three-byte character outside the
        // punctuation is more likely three letters of a single-byte page.  (Not an emoji's four:
        // F0 9F is "рЯ" or "ЁЯ" where it reads as letters, no Russian word's start.)
        if (len >= 3 && sym >= ClassSymbol(CharClass::Sign) && !IsEmoji(cp))
            c.scorer.Add(kThreeByteCost * static_cast<std::int64_t>(len - 2));
        // Nor does it have letters of other alphabets, which two letters of a page make; least
        // of all the Latin letters past Western and Central Europe's, and phonetics': that class
        // holds hundreds where a page has a few, and two capitals of iso-8859-5 make one of them
        // ("ЦП" is C6 BF, "ƿ").  A Latin letter inside a Latin word is that word's ("Österreich";
        // windows-1251 would read "Г–sterreich").
        const bool latin = cp <= 0x2AF;  // Latin-1's letters to the phonetic alphabet's
        if (len == 2 && !(latin && (IsAsciiLetter(i > 0 ? p[i - 1] : 0) ||
                                    IsAsciiLetter(i + len < n ? p[i + len] : 0)))) {
            if (sym == ClassSymbol(CharClass::LatinLetter) || sym == ClassSymbol(CharClass::Other))
                c.scorer.Add(kTwoByteForeignCost);
            if (IsRareLatin(cp)) c.scorer.Add(kRareLatinCost);
        }
        i += len;
    }
}

void FeedUtf16(Candidate& c, const unsigned char* p, std::size_t n) {
    const bool big = c.decoder == Decoder::Utf16be;
    std::size_t i = 0;
    const auto unit = [&](unsigned a, unsigned b) { return big ? (a << 8 | b) : (b << 8 | a); };
    if (c.carry >= 0 && n > 0) {
        const char32_t u = unit(static_cast<unsigned>(c.carry), p[0]);
        if (u >= 0x80) ++c.non_ascii;
        c.scorer.Feed(u >= 0xD800 && u <= 0xDFFF ? ClassSymbol(CharClass::Other) : Classify(u));
        c.carry = -1;
        i = 1;
    }
    for (; i + 1 < n; i += 2) {
        const char32_t u = unit(p[i], p[i + 1]);
        if (u >= 0x80) ++c.non_ascii;
        // Surrogates come in pairs; a pair is some character outside Russian.
        c.scorer.Feed(u >= 0xD800 && u <= 0xDFFF ? ClassSymbol(CharClass::Other) : Classify(u));
    }
    if (i < n) c.carry = p[i];
}

void Feed(Candidate& c, const unsigned char* p, std::size_t n, BlockPlace place) {
    switch (c.decoder) {
        case Decoder::SingleByte:
            FeedSingleByte(c, p, n);
            break;
        case Decoder::Utf8:
            FeedUtf8(c, p, n, place);
            break;
        case Decoder::Utf16le:
        case Decoder::Utf16be:
            FeedUtf16(c, p, n);
            break;
    }
}

struct Stats {
    std::size_t bytes = 0;
    std::size_t high = 0;
    std::size_t nul = 0;
    std::size_t cyrillic_high = 0;  // 0x04 bytes: the high byte of UTF-16's Cyrillic
    std::size_t controls = 0;
    std::array<bool, 256> seen{};
};

Stats Gather(std::span<const std::string_view> samples) {
    Stats s;
    // Four tables, so that a run of one byte does not wait on its own count.
    std::array<std::array<std::size_t, 256>, 4> tables{};
    for (std::string_view sample : samples) {
        const auto* p = reinterpret_cast<const unsigned char*>(sample.data());
        const std::size_t n = sample.size();
        std::size_t i = 0;
        for (; i + 4 <= n; i += 4) {
            ++tables[0][p[i]];
            ++tables[1][p[i + 1]];
            ++tables[2][p[i + 2]];
            ++tables[3][p[i + 3]];
        }
        for (; i < n; ++i) ++tables[0][p[i]];
        s.bytes += n;
    }
    std::array<std::size_t, 256> counts{};
    for (std::size_t b = 0; b < 256; ++b)
        counts[b] = tables[0][b] + tables[1][b] + tables[2][b] + tables[3][b];
    for (std::size_t b = 0; b < 256; ++b) {
        s.seen[b] = counts[b] != 0;
        if (b >= 0x80) s.high += counts[b];
    }
    s.nul = counts[0];
    s.cyrillic_high = counts[4];
    for (std::size_t b = 1; b < 0x20; ++b)
        if (Classify(static_cast<char32_t>(b)) == ClassSymbol(CharClass::Control) && b != 0x1A &&
            b != 0x1B)
            s.controls += counts[b];
    s.controls += counts[0x7F];
    return s;
}

// The high byte of UTF-16's combining accents (U+0300..), punctuation, signs, arrows,
// mathematical and technical signs and box drawing (U+2000..U+25FF).
bool IsSignsHighByte(unsigned char b) {
    return b == 0x03 || (b >= 0x20 && b <= 0x25);
}

// UTF-16 without a byte-order mark: one byte of each pair is nearly always 0x00 (ASCII) or
// 0x04 (Cyrillic) and the other nearly never 0x00.  Where that side has zero bytes, the high
// bytes of signs count too: a short text may be more dashes, quotes, № or box drawing than
// letters ("— в", "│ Итог │").  A zero on the other side is the low byte of such a sign
// (U+0300 of a stressed "но̀вият", U+2500 "─") or counts against the pattern.  Both byte
// orders may fit (box drawing U+2500 is "%" the other way round): then the model decides.
struct Utf16Orders {
    bool little = false, big = false;
};
Utf16Orders Utf16ByPattern(std::string_view head, const Stats& stats) {
    Utf16Orders orders;
    const std::size_t pairs = head.size() / 2;
    if (pairs == 0) return orders;
    // Without a zero byte only the second test below can hold, and only where 0x04 is seven
    // bytes of ten on one side: most text is decided here, without the count.
    if (stats.nul == 0 && stats.cyrillic_high * 10 < pairs * 7) return orders;
    std::array<std::size_t, 2> zero{}, stray_zero{}, high{}, signs{};
    for (std::size_t i = 0; i < 2 * pairs; ++i) {
        const auto b = static_cast<unsigned char>(head[i]);
        const auto partner = static_cast<unsigned char>(head[i ^ 1]);
        zero[i % 2] += b == 0;
        stray_zero[i % 2] += b == 0 && !IsSignsHighByte(partner);
        high[i % 2] += b == 0 || b == 4;
        signs[i % 2] += IsSignsHighByte(b);
    }
    for (std::size_t side = 0; side < 2; ++side) {
        const std::size_t other = 1 - side;
        const bool fits = ((high[side] + signs[side]) * 10 >= pairs * 7 &&
                           stray_zero[other] * 50 <= pairs && zero[side] != 0) ||
                          (high[side] * 10 >= pairs * 7 && stray_zero[other] == 0);
        (side == 1 ? orders.little : orders.big) = fits;
    }
    return orders;
}

// A prefix of `sample` of at most `size` bytes that ends at a line end where there is one.
std::string_view GarblingPiece(std::string_view sample, std::size_t size) {
    if (sample.size() <= size) return sample;
    const std::size_t lf = sample.rfind('\n', size);
    std::size_t end = lf == std::string_view::npos ? size : lf + 1;
    // Not inside a UTF-8 sequence.
    while (end > 0 && end < sample.size() &&
           (static_cast<unsigned char>(sample[end]) & 0xC0) == 0x80)
        --end;
    return sample.substr(0, end);
}

// A reading repaired where it is garbled: its score, its characters outside ASCII, and the
// text that score is of.
struct Repaired {
    std::int64_t score = 0;
    std::int64_t non_ascii = 0;
    std::u32string text;
};
Repaired RepairedReading(std::string_view piece, CodePage page) {
    Repaired out;
    out.text = DecodeAsBrowsers(piece, page);
    out.non_ascii =
        std::count_if(out.text.begin(), out.text.end(), [](char32_t c) { return c >= 0x80; });
    RepairResult r = RepairText(out.text);
    out.score = ScoreText(out.text);
    // Each line repaired costs what was undone on it.
    std::int64_t undone = 0;
    for (const RepairResult::Undone& u : r.undone)
        undone += static_cast<std::int64_t>(u.chain.size() * u.lines);
    const std::int64_t repaired = undone == 0 ? 0 : ScoreText(r.text) - kMisreadingCost * undone;
    if (undone != 0 && repaired > out.score) {
        out.score = repaired;
        out.text = std::move(r.text);
    }
    return out;
}

// Drops the readings (but the first, the plain winner: the answer's margin is over it) that,
// repaired on `start`, fall far behind the best, or give the text of another at more cost (each
// page's reading of UTF-8 garbled, undone by one misreading more).
void DropReadingsBehind(std::vector<const Candidate*>& readings, std::string_view start) {
    if (readings.size() < 2) return;
    std::vector<Repaired> repaired;
    for (const Candidate* c : readings) {
        repaired.push_back(RepairedReading(start, c->page));
        repaired.back().score += c->prior;
    }
    std::int64_t best = INT64_MIN;
    for (const Repaired& r : repaired) best = std::max(best, r.score);
    const auto behind = [&](std::size_t i) {
        if (repaired[i].score < best - kPruneMargin) return true;
        for (std::size_t j = 0; j < repaired.size(); ++j)
            if (j != i && repaired[j].text == repaired[i].text &&
                (repaired[j].score > repaired[i].score ||
                 (repaired[j].score == repaired[i].score && j < i)))
                return true;
        return false;
    };
    std::size_t kept = 1;
    for (std::size_t i = 1; i < readings.size(); ++i)
        if (!behind(i)) readings[kept++] = readings[i];
    readings.resize(kept);
}

// Garbled text saved again ("1251 read as koi8-r", written in 1251) reads in no page as
// Russian, and box drawing reads better than letters that make no words: the page is the one
// whose reading, repaired, gives the best text.
// `margin`: how far the reading of the plain winner, repaired, is behind; `text`: whether the
// best reading, repaired, is text at all; `russian`: whether it reads as Russian.
const Candidate* PageOfGarbledText(std::string_view sample, std::span<const Candidate> candidates,
                                   const Candidate* winner, std::int64_t& margin, bool& text,
                                   bool& russian) {
    // The plain winner and each reading that may be text.  (Nor is input with broken UTF-8 in
    // it UTF-8: a decoder's U+FFFD in its place would read as a sign, "日本語" in EUC-JP as
    // UTF-8 text.)
    std::vector<const Candidate*> readings{winner};
    for (const Candidate& c : candidates)
        if (&c != winner && !c.ruled_out &&
            (c.decoder == Decoder::SingleByte || (c.decoder == Decoder::Utf8 && c.broken == 0)))
            readings.push_back(&c);
    const std::string_view piece = GarblingPiece(sample, kGarbledPiece);
    const std::string_view start = GarblingPiece(sample, kGarbledFirstPiece);
    if (start.size() < piece.size()) DropReadingsBehind(readings, start);
    const Candidate* best = winner;
    Repaired r = RepairedReading(piece, winner->page);
    const std::int64_t winner_score = r.score + winner->prior;
    std::int64_t best_score = winner_score, best_non_ascii = r.non_ascii;
    for (const Candidate* c : std::span(readings).subspan(1)) {
        r = RepairedReading(piece, c->page);
        if (r.score + c->prior > best_score) {
            best_score = r.score + c->prior;
            best_non_ascii = r.non_ascii;
            best = c;
        }
    }
    margin = best_score - winner_score;
    text = best_score - best->prior >= kNotTextPerChar * best_non_ascii;
    russian = best_score - best->prior >= kNotRussianPerChar * best_non_ascii;
    return best;
}

// Whether a single-byte page's reading of an input that is valid UTF-8 is ruled out: one without
// a Russian letter ("H–µllo" is mac-cyrillic's reading of "Hеllo", "┬░" cp866's of "°"), or
// one that meets a byte the page leaves undefined ("★" is windows-1251 "в", 98, "…").  A page
// is taken for its letters, and its text holds no byte the page has no character for, while
// valid UTF-8 that is no Russian is still text (emoji, Chinese, a byte-order mark inside).
bool RuledOutByUtf8(const Candidate& c, const Stats& stats) {
    if (c.decoder != Decoder::SingleByte) return false;
    if (c.scorer.Letters() == 0) return true;
    // ...or one it reads as a C1 control (iso-8859-5's 80..9F), which no text holds and UTF-8's
    // continuation bytes are full of.
    const auto& table = UnicodeTable(c.page);
    for (std::size_t byte = 0x80; byte < 256; ++byte)
        if (stats.seen[byte] &&
            (table[byte] == kNoChar || (table[byte] >= 0x80 && table[byte] <= 0x9F)))
            return true;
    return false;
}

Detection Unknown(std::string_view reason) {
    Detection d;
    d.kind = DetectKind::Unknown;
    d.reason = reason;
    return d;
}

// `lines_of_another_page`: the lines of a UTF-8 file that are not UTF-8; they must read as plain
// Russian in a page, else the answer is Unknown.
Detection Decide(std::span<const std::string_view> samples, bool lines_of_another_page,
                 bool lost_bytes = false) {
    const Stats stats = Gather(samples);
    if (stats.bytes == 0) return Unknown("empty");
    const std::string_view head = samples.front();

    std::vector<Candidate> candidates;
    candidates.reserve(9);
    const bool bom16le = head.starts_with("\xFF\xFE");
    const bool bom16be = head.starts_with("\xFE\xFF");
    const bool bom8 = head.starts_with("\xEF\xBB\xBF");
    Utf16Orders utf16 = Utf16ByPattern(head, stats);
    if (bom16le || bom16be) utf16 = {bom16le, bom16be};
    for (const Decoder order : {Decoder::Utf16le, Decoder::Utf16be}) {
        if (!(order == Decoder::Utf16le ? utf16.little : utf16.big)) continue;
        Candidate c;
        c.decoder = order;
        c.page = (bom16le || bom16be)        ? CodePage::Utf16
                 : order == Decoder::Utf16le ? CodePage::Utf16le
                                             : CodePage::Utf16be;
        c.prior = (bom16le || bom16be) ? kBomBonus : 0;
        candidates.push_back(c);
    }
    const std::size_t utf16_candidates = candidates.size();
    if (utf16_candidates == 0) {
        if (stats.nul != 0 || (stats.controls >= 3 && stats.controls * 100 > stats.bytes))
            return Unknown("binary");
        if (stats.high == 0) {
            Detection d;
            d.kind = DetectKind::Ascii;
            d.confidence = 100;
            return d;
        }
    }
    if (!lines_of_another_page) {
        Candidate c;
        c.decoder = Decoder::Utf8;
        c.page = CodePage::Utf8;
        c.prior = bom8 ? kBomBonus : kUtf8Prior;
        candidates.push_back(c);
    }
    // Pages that read every byte of the input alike give the same text: only the first counts.
    for (std::size_t i = 0; i < kSingleBytePages.size(); ++i) {
        bool same_as_earlier = false;
        for (std::size_t j = 0; j < i && !same_as_earlier; ++j) {
            same_as_earlier = true;
            const auto& a = UnicodeTable(kSingleBytePages[i]);
            const auto& b = UnicodeTable(kSingleBytePages[j]);
            for (std::size_t byte = 0x80; byte < 256; ++byte)
                if (stats.seen[byte] && a[byte] != b[byte]) {
                    same_as_earlier = false;
                    break;
                }
        }
        if (same_as_earlier) continue;
        Candidate c;
        c.page = kSingleBytePages[i];
        c.table = &kSymbolTables[i];
        c.prior = kSingleBytePrior[i];
        candidates.push_back(c);
    }

    // The controls that make an input binary (above) are here the high bytes of UTF-16's
    // Cyrillic that the pattern found: no reading but UTF-16's is text.
    if (utf16_candidates != 0 && stats.controls * 100 > stats.bytes)
        candidates.resize(utf16_candidates);
    if (utf16_candidates != 0)
        for (Candidate& c : candidates) c.skip_ascii = false;

    // Score block by block, dropping the candidates that fall far behind; stop when one is left.
    std::size_t live = candidates.size();
    std::size_t block = kFirstBlock;
    // Where reading stopped: a sample, and an offset in it at the start of a character.
    std::size_t rest_sample = samples.size(), rest_offset = 0;
    for (std::size_t s = 0; s < samples.size() && live > 1; ++s) {
        const auto* p = reinterpret_cast<const unsigned char*>(samples[s].data());
        const std::size_t n = samples[s].size();
        // A UTF-8 byte-order mark is no text in any page; UTF-16's is skipped by its decoder.
        std::size_t pos = s == 0 && bom8 ? 3 : 0;
        bool start = true;
        while (pos < n && live > 1) {
            std::size_t end = std::min(n, pos + block);
            block = std::min(block * 2, kMaxBlock);
            while (end < n && p[end] >= 0x80) ++end;
            const BlockPlace place{start && s != 0, end == n && s + 1 != samples.size()};
            for (Candidate& c : candidates) {
                if (!c.live) continue;
                const bool utf16_mark = (bom16le || bom16be) && s == 0 && pos == 0 &&
                                        c.decoder != Decoder::SingleByte &&
                                        c.decoder != Decoder::Utf8;
                const std::size_t from = utf16_mark ? 2 : pos;
                Feed(c, p + from, end - from, place);
                if (end == n) {
                    c.scorer.Finish();
                    c.carry = -1;
                }
            }
            start = false;
            pos = end;
            std::int64_t best = INT64_MIN;
            for (const Candidate& c : candidates)
                if (c.live) best = std::max(best, c.Total());
            for (Candidate& c : candidates)
                if (c.live && c.Total() < best - kPruneMargin) {
                    c.live = false;
                    --live;
                }
            if (live == 1) {
                rest_sample = pos == n ? s + 1 : s;
                rest_offset = pos == n ? 0 : pos;
            }
        }
    }

    for (Candidate& c : candidates) {
        c.scorer.Finish();
        // (Valid UTF-8's signs are text, but for one of two bytes alone: "°" is as likely
        // iso-8859-5's "ТА".)
        c.scorer.EndText(c.decoder == Decoder::Utf8 && c.broken == 0 && c.long_char);
    }
    // Valid UTF-8 rules some pages out (see RuledOutByUtf8); it may have fallen behind them.
    const auto utf8 = std::find_if(candidates.begin(), candidates.end(),
                                   [](const Candidate& c) { return c.decoder == Decoder::Utf8; });
    if (utf8 != candidates.end() && stats.high != 0 &&
        std::any_of(candidates.begin(), candidates.end(),
                    [&](const Candidate& c) { return c.live && RuledOutByUtf8(c, stats); }) &&
        !AnyBrokenUtf8(samples, 0, 0)) {
        for (Candidate& c : candidates)
            if (RuledOutByUtf8(c, stats)) c.live = false, c.ruled_out = true;
        utf8->live = true;
    }
    const Candidate* winner = &candidates.front();
    for (const Candidate& c : candidates)
        if (c.live && (!winner->live || c.Total() > winner->Total())) winner = &c;
    // Left alone, UTF-8 stops reading early, but the rest of the input must be UTF-8 too.  Where
    // it goes on in another page, the lines that are not UTF-8 tell which, if they are Russian
    // (not a Latin-1 line, "Caf\xE9", nor binary).
    const bool broken_utf8 =
        winner->decoder == Decoder::Utf8 &&
        (winner->broken != 0 || AnyBrokenUtf8(samples, rest_sample, rest_offset));
    if (broken_utf8) {
        // Garbled text saved in the page that garbled it, each byte the page lacks lost as "?":
        // windows-1251's one, 98 ("И" is D0 98), lost every time, else the "?" are a UTF-8
        // text's own damage.
        if (!stats.seen[0x98] && OnlyLostBytes(samples)) {
            const Detection page = Decide(samples, true, true);
            if (page.kind == DetectKind::Page) return page;
        }
        const std::string lines = LinesOfAnotherPage(samples);
        const std::string_view view = lines;
        if (!lines.empty()) {
            const Detection page = Decide(std::span(&view, 1), true);
            if (page.kind == DetectKind::Page) return page;
        }
    }
    if (lines_of_another_page && !lost_bytes &&
        (winner->non_ascii == 0 || winner->scorer.Score() < kGarbledPerChar * winner->non_ascii))
        return Unknown("not Russian");
    // A Western page's text (its accented letters inside Latin words) is none of these pages'.
    if (winner->decoder == Decoder::SingleByte && winner->scorer.LatinWordsOnly())
        return Unknown("not text");
    // Garbled text may read as no text in any page until it is repaired.  (Valid UTF-8 is text,
    // however odd its words ("SYNы") or far from Russian its characters ("✓", "你好").)
    const bool not_text = winner->non_ascii != 0 &&
                          winner->scorer.Score() < kNotTextPerChar * winner->non_ascii &&
                          !(winner->decoder == Decoder::Utf8 && !broken_utf8);
    if ((winner->decoder == Decoder::SingleByte || winner->decoder == Decoder::Utf8) &&
        winner->non_ascii >= kGarbledMinChars &&
        winner->scorer.Score() < kGarbledPerChar * winner->non_ascii) {
        std::int64_t margin = 0;
        bool text = false, russian = false;
        const Candidate* repaired =
            PageOfGarbledText(head, candidates, winner, margin, text, russian);
        if (not_text && !text) return Unknown("not text");
        if (repaired == winner && winner->decoder == Decoder::SingleByte && !russian &&
            winner->scorer.Score() < kNotRussianPerChar * winner->non_ascii)
            return Unknown("not Russian");
        if (repaired != winner) {
            Detection d;
            d.kind = DetectKind::Page;
            d.page = repaired->page;
            d.confidence = static_cast<int>(
                std::floor(100.0 / (1.0 + std::exp(-static_cast<double>(margin) / kNat))));
            return d;
        }
    } else if (not_text) {
        return Unknown("not text");
    }
    // The scores are log-probabilities in nats: the confidence is the winner's share of the
    // live candidates' probabilities.  (Softened by a temperature of 2, the answers it put at
    // 90-99 % averaged 98.7 % and were right 99.96 % of the time.)
    double others = 0;
    for (const Candidate& c : candidates)
        if (&c != winner && c.live)
            others += std::exp(static_cast<double>(c.Total() - winner->Total()) / kNat);
    Detection d;
    d.kind = DetectKind::Page;
    d.page = winner->page;
    d.confidence = static_cast<int>(std::floor(100.0 / (1.0 + others)));
    return d;
}

}  // namespace

Detection DetectCodePage(std::string_view data) {
    return DetectCodePage(std::span<const std::string_view>(&data, 1));
}

Detection DetectCodePage(std::span<const std::string_view> samples) {
    return Decide(samples, false);
}

std::span<const SampleRange> DetectSampleRanges(std::uint64_t size,
                                                std::span<SampleRange, 1 + kDetectSamples> out) {
    out[0] = {0, std::min(size, kDetectHead)};
    if (size <= kDetectHead) return out.first(1);
    const std::uint64_t rest = size - kDetectHead;
    if (rest <= kDetectSamples * kDetectSampleSize) {
        out[1] = {kDetectHead, rest};
        return out.first(2);
    }
    // Equal strides over the rest; the last piece ends at the end of the input.
    const std::uint64_t stride = (rest - kDetectSampleSize) / (kDetectSamples - 1);
    for (int i = 0; i < kDetectSamples; ++i) {
        std::uint64_t offset = kDetectHead + stride * static_cast<std::uint64_t>(i);
        if (i == kDetectSamples - 1) offset = size - kDetectSampleSize;
        offset &= ~std::uint64_t{1};
        const std::uint64_t length = i == kDetectSamples - 1 ? size - offset : kDetectSampleSize;
        out[static_cast<std::size_t>(i) + 1] = {offset, length};
    }
    return out;
}

}  // namespace perekod
