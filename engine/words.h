// Blank trimming and word extraction on LineStrings.  The blank is byte 32 and nothing else.
#pragma once

#include "engine/line_string.h"

namespace perekod {

// The delimiters of every word lookup of the transliteration: the blank alone.
inline constexpr CharSet WordDelimiters{kBlank};

void TrimRightSpaces(LineString& s);
void TrimLeftSpaces(LineString& s);
void TrimSpaces(LineString& s);  // right, then left
void TrimRightSet(CharSet set, LineString& s);
void TrimLeftSet(CharSet set, LineString& s);
void TrimSet(CharSet set, LineString& s);  // right, then left

// The same trims on a view: they only move its ends.
Bytes TrimSpaces(Bytes s);
Bytes TrimSet(CharSet set, Bytes s);

// Walks the words of a line left to right: a word is a maximal non-empty run of bytes none of
// which is a delimiter.  The line is prepared as word lookups prepare it (blanks trimmed, then
// delimiters, then blanks again); the runs are views into the caller's bytes.
class WordCursor {
  public:
    WordCursor(CharSet delims, Bytes line);

    // The next word, or false at the end of the line.
    bool Next(Bytes& word);

  private:
    CharSet delims_;
    const byte* pos_;
    const byte* end_;
};

// Fetches word `n` (counted from 1) of `line` into `word`, cut to `capacity`, blanks trimmed.
// Returns whether the word exists; a word made of blanks alone exists and comes out empty.
bool LocateWord(CharSet delims, const LineString& line, std::uint8_t n, LineString& word,
                std::uint8_t capacity);

// As LocateWord, but a line of blanks alone has no words at all.
bool NthWord(CharSet delims, const LineString& line, std::uint8_t n, LineString& word,
             std::uint8_t capacity);

}  // namespace perekod
