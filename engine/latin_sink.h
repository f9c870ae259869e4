// Whole-line transliteration of canonical text.
#pragma once

#include <array>
#include <cstdint>

#include "engine/line_reader.h"
#include "engine/output_buffer.h"
#include "engine/translit.h"

namespace perekod {

// Spells each word (a run of non-blank bytes) in Latin, the words one blank apart, blanks at
// both ends of each line dropped; a word whose every letter has an empty text still keeps its
// separating blank.  Lines are kept whole, however long.
class LatinSink final : public CanonicalSink {
  public:
    LatinSink(const LatinMap& map, OutputBuffer& out);
    void Text(Bytes block) override;

  private:
    // How many of the 32 bytes at `p` (with two bytes before and one after readable) can be
    // spelled byte by byte: single blanks between words, no blank at either end of a line,
    // no word that starts with a letter without text; the run ends inside a word.
    std::size_t PlainRun(const byte* p) const;
    byte* PutBlanks(byte* o, std::size_t room_after);

    static constexpr std::size_t kStep = 16 * 1024;
    static constexpr std::size_t kRun = 32;
    static constexpr std::uint32_t kBlankMark = 0x80000000u;
    static constexpr std::uint32_t kLineEndMark = 0x81000000u;

    // Each byte's text packed with its length in the top byte, so that one load and one store
    // spell it.  `words_` marks the blank and CR, which the word loop stops at; `plain_` spells
    // the blank, CR and LF as themselves, for runs that need no bookkeeping.
    std::array<std::uint32_t, 256> words_{};
    std::array<std::uint32_t, 256> plain_{};
    byte silent_[2] = {0, 0};  // the (at most two) letters whose text is empty

    OutputBuffer& out_;
    bool in_word_ = false;
    bool seen_text_ = false;          // the line has text: later words get their blanks
    std::size_t pending_blanks_ = 0;  // blanks owed before the next text
};

}  // namespace perekod
