// Reads what detection needs from an open input, and no more: a regular file by the sample
// ranges (its start, then pieces spread over the rest), anything else (a pipe, a terminal) by
// its first kDetectHead bytes.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/detect.h"
#include "fileio/file_io.h"

namespace perekod {

struct DetectionInput {
    DetectionInput() = default;
    // A move keeps `samples` on the moved bytes (a short string's bytes move with it).
    DetectionInput(DetectionInput&& other) noexcept { *this = std::move(other); }
    DetectionInput& operator=(DetectionInput&& other) noexcept {
        const char* const old = other.bytes.data();  // still valid: other keeps or we take it
        bytes = std::move(other.bytes);
        samples = std::move(other.samples);
        for (std::string_view& s : samples)
            s = std::string_view(bytes).substr(static_cast<std::size_t>(s.data() - old), s.size());
        consumed = other.consumed;
        at_end = other.at_end;
        return *this;
    }
    DetectionInput(const DetectionInput&) = delete;
    DetectionInput& operator=(const DetectionInput&) = delete;

    // The samples, one after the other; `samples` point into it.
    std::string bytes;
    std::vector<std::string_view> samples;
    // A regular file is read with pread(2) and keeps its offset; from anything else `bytes`
    // is what was consumed (its start), and `at_end` tells whether that was all of it.
    bool consumed = false;
    bool at_end = false;
};

// Throws IoError.
DetectionInput ReadDetectionInput(File& file);

inline Detection Detect(const DetectionInput& input) {
    return DetectCodePage(input.samples);
}

}  // namespace perekod
