// Fuzz target: blank trims, word lookup and transliteration of LineStrings, against the
// word rules done the slow, literal way: NthWord scans the line from its start for every N,
// and TranslitLine asks it for N = 1, 2, 3, ... with every cut to capacity in its place.
//
// Input: [N] [capacity] [k] k delimiter bytes, then the line (at most 255 bytes).
//   k  low 3 bits: how many delimiter bytes follow; bit 7: the set is every byte but those.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/line_string.h"
#include "engine/translit.h"
#include "engine/words.h"

namespace {

using perekod::CharSet;
using perekod::LineString;

// ---- The model: strings of bytes with the capacity passed alongside ------------------------

struct Set {
    // The flags start out false, so a new set is empty; one flag per byte value means a lookup by
    // unsigned char stays in range.
    bool member[256] = {};
    bool Has(unsigned char b) const { return member[b]; }
};

// The size test matters: resize alone would pad a shorter string with zero bytes.
void Cut(std::string& s, std::size_t capacity) {
    if (s.size() > capacity) s.resize(capacity);
}

void TrimSetModel(const Set& set, std::string& s) {
    while (!s.empty() && set.Has(static_cast<unsigned char>(s.back()))) s.pop_back();
    while (!s.empty() && set.Has(static_cast<unsigned char>(s.front()))) s.erase(0, 1);
}

const Set kBlankSet = [] {
    Set s;
    s.member[perekod::kBlank] = true;
    return s;
}();

void TrimSpacesModel(std::string& s) {
    TrimSetModel(kBlankSet, s);
}

// Finds word n, counted from 1, and gives it trimmed of blanks. A run made up of blanks between
// two delimiters still counts: with the delimiter ',' word 2 of "a, ,b" is found, yet comes back
// empty. So callers must go by the result, not by whether word is empty.
bool LocateWordModel(const Set& delims, const std::string& line, unsigned n, std::string& word,
                     std::size_t capacity) {
    std::string w = line;
    Cut(w, 255);
    // Trimming delimiters can bare more blanks, hence the second blank trim. For ", ,a" with the
    // delimiter ',' it leaves ",a", and word 1 is "a"; without it the leading blank would count as
    // word 1.
    TrimSpacesModel(w);
    TrimSetModel(delims, w);
    TrimSpacesModel(w);
    word.clear();
    bool found = false;
    if (!w.empty()) {
        std::string run;
        unsigned count = 0;
        // The extra step at i == w.size() closes a last run that no delimiter follows; that test
        // comes first, so w[i] is not read there.
        for (std::size_t i = 0; i <= w.size(); ++i) {
            const bool closes = i == w.size() || delims.Has(static_cast<unsigned char>(w[i]));
            if (!closes) {
                run += w[i];
                continue;
            }
            // Neighbouring delimiters enclose no word, so they do not raise the count.
            if (run.empty()) continue;
            ++count;
            // The count is at least 1 here, so n = 0 matches nothing and gives false with an empty
            // word.
            if (count == n) {
                word = run;
                Cut(word, capacity);
                found = true;
                break;
            }
            run.clear();
        }
    }
    // This trim follows the cut, so the word may end up shorter than capacity: "ab cd" cut to 3 is
    // "ab ", then "ab".
    TrimSpacesModel(word);
    return found;
}

bool NthWordModel(const Set& delims, const std::string& line, unsigned n, std::string& word,
                  std::size_t capacity) {
    // Cleared before line is copied, so word and line must be different strings.
    word.clear();
    std::string copy = line;
    TrimSpacesModel(copy);
    if (copy.empty()) return false;
    return LocateWordModel(delims, copy, n, word, capacity);
}

void TranslitWordModel(std::string& s, std::size_t capacity) {
    TrimSpacesModel(s);
    if (s.empty()) return;
    std::string out;
    for (char b : s) {
        const perekod::Bytes t = perekod::TranslitChar(static_cast<unsigned char>(b));
        out.append(reinterpret_cast<const char*>(t.data()), t.size());
    }
    // Cut only once the whole word is spelled, so the limit may fall inside the spelling of one
    // byte.
    Cut(out, capacity);
    s = out;
}

// Each word goes in behind a blank, and that first blank uses up capacity until the final trim.
// With capacity 4 and words spelled "ab" and "cd", " ab cd" is cut to " ab ", which leaves "ab".
void TranslitLineModel(std::string& s, std::size_t capacity) {
    if (s.empty()) return;
    std::string work = s;
    Cut(work, 255);
    s.clear();
    for (unsigned n = 1;; ++n) {
        std::string word;
        // The only way out of the loop: the first n past the last word.
        if (!NthWordModel(kBlankSet, work, n, word, 255)) break;
        TranslitWordModel(word, 255);
        s += ' ';
        s += word;
        Cut(s, capacity);
    }
    TrimSpacesModel(s);
}

// ---- The check ----------------------------------------------------------------------------

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_words: %s\n", what);
    std::abort();
}

void Expect(bool ok, const char* what) {
    if (!ok) Fail(what);
}

void ExpectSame(const LineString& got, const std::string& want, const char* what) {
    Expect(got.text() == want, what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const auto n = static_cast<std::uint8_t>(data[0]);
    const auto capacity = static_cast<std::uint8_t>(data[1]);
    const std::size_t k = data[2] & 7u;
    const bool complement = (data[2] & 0x80u) != 0;
    if (size < 3 + k) return 0;
    Set model_delims;
    // Flags make a repeated delimiter byte harmless: it is set once, and the complement below
    // flips it once.
    for (std::size_t i = 0; i < k; ++i) model_delims.member[data[3 + i]] = true;
    CharSet delims;
    for (unsigned b = 0; b < 256; ++b) {
        // Flipped before the copy into delims, so both sets hold the same bytes. With k = 0 the
        // set is empty, or all 256 bytes when bit 7 is set.
        if (complement) model_delims.member[b] = !model_delims.member[b];
        if (model_delims.member[b]) delims.Add(static_cast<std::uint8_t>(b));
    }
    std::string line(reinterpret_cast<const char*>(data + 3 + k), size - 3 - k);
    Cut(line, 255);
    const LineString s(line);

    // Trims.
    {
        LineString got = s;
        std::string want = line;
        perekod::TrimSpaces(got);
        TrimSpacesModel(want);
        ExpectSame(got, want, "TrimSpaces");
        got = s;
        want = line;
        perekod::TrimSet(delims, got);
        TrimSetModel(model_delims, want);
        ExpectSame(got, want, "TrimSet");
    }

    // Word lookup, into a separate string and into the line itself.
    {
        std::string want;
        const bool want_found = LocateWordModel(model_delims, line, n, want, capacity);
        // The old contents show whether a failed lookup empties the word, as the model does.
        LineString got("stale");
        Expect(perekod::LocateWord(delims, s, n, got, capacity) == want_found, "LocateWord found");
        ExpectSame(got, want, "LocateWord word");
        LineString same = s;
        Expect(perekod::LocateWord(delims, same, n, same, capacity) == want_found,
               "LocateWord in place found");
        ExpectSame(same, want, "LocateWord in place word");
    }
    {
        std::string want;
        const bool want_found = NthWordModel(model_delims, line, n, want, capacity);
        LineString got("stale");
        Expect(perekod::NthWord(delims, s, n, got, capacity) == want_found, "NthWord found");
        ExpectSame(got, want, "NthWord word");
        LineString same = s;
        Expect(perekod::NthWord(delims, same, n, same, capacity) == want_found,
               "NthWord in place found");
        ExpectSame(same, want, "NthWord in place word");
    }

    // Transliteration with the fuzzed capacity, and with the recode pass's 255.
    for (const std::uint8_t cap : {capacity, std::uint8_t{255}}) {
        // The whole line is passed as one word here, so the model spells its inner blanks through
        // TranslitChar too.
        LineString got = s;
        std::string want = line;
        perekod::TranslitWord(got, cap);
        TranslitWordModel(want, cap);
        ExpectSame(got, want, "TranslitWord");
        got = s;
        want = line;
        perekod::TranslitLine(got, cap);
        TranslitLineModel(want, cap);
        ExpectSame(got, want, "TranslitLine");
    }
    return 0;
}
