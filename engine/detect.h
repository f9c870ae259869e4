// Which code page a text is in: each candidate page decodes the bytes, the Russian language
// model scores each decoding, the best one wins.  Right on a single word; reads only what the
// decision needs.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "engine/code_page.h"

namespace perekod {

enum class DetectKind : std::uint8_t {
    Page,     // `page` with `confidence`
    Ascii,    // only ASCII text: every page reads it the same
    Unknown,  // empty, binary, or no page gives text
};

struct Detection {
    DetectKind kind = DetectKind::Unknown;
    CodePage page = CodePage::Utf8;
    // How sure, 0..100: the model's probability of the answer against the other candidates.
    int confidence = 0;
    // For Unknown: "empty", "binary" or "not text".
    std::string_view reason;
};

// Decides from the whole of `data`.
Detection DetectCodePage(std::string_view data);
// Decides from samples of one input: the first is its start, the others (if any) pieces from
// further on, each starting at an even offset in the input (UTF-16 keeps its byte order).
Detection DetectCodePage(std::span<const std::string_view> samples);

// Where to take the samples of an input of `size` bytes: its first kDetectHead bytes whole,
// then kDetectSamples pieces of kDetectSampleSize spread evenly over the rest, so that a long
// ASCII start does not hide the text.
inline constexpr std::uint64_t kDetectHead = 1 << 20;
inline constexpr std::uint64_t kDetectSampleSize = 64 << 10;
inline constexpr int kDetectSamples = 16;
struct SampleRange {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};
// At most 1 + kDetectSamples ranges, in order, not overlapping, at even offsets.
std::span<const SampleRange> DetectSampleRanges(std::uint64_t size,
                                                std::span<SampleRange, 1 + kDetectSamples> out);

}  // namespace perekod
