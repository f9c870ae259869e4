// Runs the transcoder over bytes held in memory, served in reads of a chosen size.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/transcode.h"

namespace perekod::testing {

struct Transcoded {
    std::string output;
    std::optional<std::string> error;  // TranscodeError's message
    std::optional<Incident> incident;  // of the error
    TranscodeStats stats;
};

Transcoded Transcode(std::string_view input, const TranscodeOptions& options,
                     std::size_t chunk = SIZE_MAX);

TranscodeOptions Pair(CodePage from, CodePage to);
TranscodeOptions Replacing(CodePage from, CodePage to);

// Every code point that some single-byte page has a byte for, in order.
const std::u32string& CodePointsOfThePages();
// `text` in a page, by iconv (UTF-8 encoded from the UTF-32 text first).
std::string EncodeByIconv(const std::u32string& text, CodePage page);

}  // namespace perekod::testing
