// The source side of a reversible scheme (`-f latin-iso9`): its Latin text, in UTF-8, read back
// into Cyrillic and passed on as UTF-8 to the transcoder that takes it to the target.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/streams.h"
#include "engine/transcode.h"
#include "engine/translit_decoder.h"

namespace perekod {

// A ByteSink in front of a Transcoder from utf-8.  Memory is fixed: a block of code points and
// its UTF-8.  Invalid UTF-8 goes to the transcoder as an incident with its offset in the Latin
// text, to stop the run or be replaced and counted there.
class TranslitReader final : public ByteSink {
  public:
    // Throws std::invalid_argument for a scheme that does not read back.
    TranslitReader(const TranslitScheme& scheme, Transcoder& next);

    void Write(const byte* data, std::size_t n) override;
    // The current text ends; ends the transcoder's text too.
    void EndOfText();

  private:
    static constexpr std::size_t kBlock = 1024;

    void Push(char32_t c) {
        block_[size_++] = c;
        if (size_ == kBlock) Drain(false);
    }
    // Reads the block back and writes it on; `finish`: what the decoder holds too.
    void Drain(bool finish);
    // The sequence at `at` (`length` bytes, `offset` in the text) is not valid UTF-8.
    void Invalid(const byte* at, std::size_t length, std::uint64_t offset, bool truncated);
    // Decodes one sequence of `p`; returns the bytes it used, 0 where it is cut short.
    std::size_t One(const byte* p, std::size_t n, std::uint64_t offset);

    TranslitDecoder decoder_;
    Transcoder& next_;
    std::array<char32_t, kBlock> block_{};
    std::size_t size_ = 0;
    std::array<char32_t, TranslitDecoder::MaxCodePoints(kBlock)> read_{};
    std::array<byte, 4 * TranslitDecoder::MaxCodePoints(kBlock)> utf8_{};
    std::array<byte, 4> carry_{};  // a sequence cut by the end of a Write
    std::size_t carry_size_ = 0;
    std::uint64_t offset_ = 0;  // of the next byte of the current text
};

}  // namespace perekod
