/*
 * Strips sets of bytes from the ends of lines and picks out words by number. The blank trims pass
 * a set holding just the blank to the general ones. NthWord hands a trimmed copy to LocateWord,
 * which steps a WordCursor up to n times and copies the last run out.
 */
#include "engine/words.h"

namespace perekod {

Bytes TrimSet(CharSet set, Bytes s) {
    std::size_t end = s.size();
    while (end > 0 && set.Contains(s[end - 1])) --end;
    std::size_t begin = 0;
    while (begin < end && set.Contains(s[begin])) ++begin;
    return s.substr(begin, end - begin);
}

Bytes TrimSpaces(Bytes s) {
    return TrimSet(CharSet{kBlank}, s);
}

void TrimRightSet(CharSet set, LineString& s) {
    std::size_t end = s.size();
    while (end > 0 && set.Contains(s[end - 1])) --end;
    s.Keep(0, end);
}

void TrimLeftSet(CharSet set, LineString& s) {
    std::size_t begin = 0;
    while (begin < s.size() && set.Contains(s[begin])) ++begin;
    s.Keep(begin, s.size() - begin);
}

void TrimSet(CharSet set, LineString& s) {
    TrimRightSet(set, s);
    TrimLeftSet(set, s);
}

void TrimRightSpaces(LineString& s) {
    TrimRightSet(CharSet{kBlank}, s);
}
void TrimLeftSpaces(LineString& s) {
    TrimLeftSet(CharSet{kBlank}, s);
}
void TrimSpaces(LineString& s) {
    TrimSet(CharSet{kBlank}, s);
}

WordCursor::WordCursor(CharSet delims, Bytes line) : delims_(delims) {
    // With ';' as delimiter, " ; a;b ; " becomes "; a;b ;", then " a;b ", then "a;b".
    const Bytes prepared = TrimSpaces(TrimSet(delims, TrimSpaces(line)));
    pos_ = prepared.data();
    end_ = prepared.data() + prepared.size();
}

// Skips a whole run of delimiters first, so "a;;b" has two words; `word` is left unchanged on
// false.
bool WordCursor::Next(Bytes& word) {
    while (pos_ != end_ && delims_.Contains(*pos_)) ++pos_;
    if (pos_ == end_) return false;
    const byte* start = pos_;
    while (pos_ != end_ && !delims_.Contains(*pos_)) ++pos_;
    word = Bytes(start, static_cast<std::size_t>(pos_ - start));
    return true;
}

bool LocateWord(CharSet delims, const LineString& line, std::uint8_t n, LineString& word,
                std::uint8_t capacity) {
    const LineString copy = line;  // `word` may be `line` itself
    word.clear();
    if (n == 0) return false;  // words are counted from 1
    WordCursor cursor(delims, copy.view());
    // Points into `copy`, so it stays valid while `word` is rewritten.
    Bytes run;
    for (unsigned count = 0; count < n; ++count) {
        if (!cursor.Next(run)) return false;
    }
    // The cut precedes the trim, so leading blanks use up capacity: "  abc" at 3 becomes "  a",
    // then "a".
    word.Assign(run, capacity);
    TrimSpaces(word);
    return true;
}

bool NthWord(CharSet delims, const LineString& line, std::uint8_t n, LineString& word,
             std::uint8_t capacity) {
    // Copied before the clear, since `word` may be `line`.
    LineString copy = line;
    word.clear();
    TrimSpaces(copy);
    if (copy.empty()) return false;
    return LocateWord(delims, copy, n, word, capacity);
}

}  // namespace perekod
