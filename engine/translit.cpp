/*
 * Turns Windows-1251 Russian text into Latin letters: a line is split into words, each is spelled
 * byte by byte, and the results are joined again by single blanks.
 */
#include "engine/translit.h"

#include "engine/words.h"

namespace perekod {

void TranslitWord(LineString& s, std::uint8_t capacity) {
    TrimSpaces(s);
    if (s.empty()) return;
    LineString out;
    for (byte b : s.view()) {
        if (!out.Append(TranslitChar(b), capacity)) break;
    }
    s = out;
}

void TranslitLine(LineString& s, std::uint8_t capacity) {
    if (s.empty()) return;
    // The words are read from this copy, because `s` is emptied and refilled during the loop.
    const LineString work = s;
    s.clear();
    WordCursor words(WordDelimiters, work.view());
    Bytes run;
    LineString word;
    while (words.Next(run)) {
        word.Assign(run, kMaxLineLength);
        TranslitWord(word, kMaxLineLength);
        if (!s.Append(AsBytes(" "), capacity)) break;  // full: later words add nothing
        s.Append(word.view(), capacity);
    }
    TrimSpaces(s);
}

}  // namespace perekod
