// The target side of a transcode: Unicode code points in, bytes out.  Code pages are
// encoders, and so is any stage that spells characters differently (the Latin letters);
// the transcoder drives one through this interface and applies the run's policy wherever
// it refuses a character.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "engine/code_page.h"
#include "engine/line_string.h"

namespace perekod {

class CharEncoder {
  public:
    virtual ~CharEncoder() = default;

    // The most bytes that one code point can take (Encode's output room is sized by it).
    virtual std::size_t MaxBytesPerChar() const = 0;

    // Writes code points from `chars` (n of them) at `out`, which has room for
    // n * MaxBytesPerChar() bytes; stops before the first one without a place in the target.
    // Returns how many it took and sets `written`.  An encoder that needs to see further
    // characters before writing one (a context) keeps them and writes them later or at
    // Finish.
    virtual std::size_t Encode(const char32_t* chars, std::size_t n, byte* out,
                               std::size_t& written) = 0;

    // Whether `c` has a place in the target.
    virtual bool CanEncode(char32_t c) const = 0;

    // At the end of each text: writes what the encoder still holds (at most
    // MaxBytesPerChar() * 8 bytes) and returns how many.
    virtual std::size_t Finish(byte* /*out*/) { return 0; }

    // The target's name in messages ("koi8-r", "latin").
    virtual std::string Name() const = 0;
};

// The encoder of a code page (Utf16: little-endian; the transcoder writes the mark).
std::unique_ptr<CharEncoder> MakePageEncoder(CodePage page);

// The 66 Russian letters spelt in Latin (as the desktop program spells them), every other
// character written by `page`'s encoder: the source's own code page.
std::unique_ptr<CharEncoder> MakeLatinEncoder(CodePage page);

}  // namespace perekod
