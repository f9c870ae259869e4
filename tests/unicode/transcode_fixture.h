// Runs the transcoder over bytes held in memory, served in reads of a chosen size.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
// The transcoder fed by Writes of `write` bytes, with no reader between (the whole text at
// once for SIZE_MAX, as perekod-cli hands over a mapped file: more than one piece of 16 KiB).
Transcoded InWrites(std::string_view text, const TranscodeOptions& options, std::size_t write);

TranscodeOptions Pair(CodePage from, CodePage to);
TranscodeOptions Replacing(CodePage from, CodePage to);

// The single-byte pages, in the order of kAllCodePages.
std::vector<CodePage> SingleBytePages();

// Every code point that some single-byte page has a byte for, in order.
const std::u32string& CodePointsOfThePages();
// `text` in a page, by iconv (UTF-8 encoded from the UTF-32 text first).
std::string EncodeByIconv(const std::u32string& text, CodePage page);

}  // namespace perekod::testing
