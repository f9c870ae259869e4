// Reads what detection needs from an open input, and no more: a regular file by the sample
// ranges (its start, then pieces spread over the rest), anything else (a pipe, a terminal, a
// file of /proc that says it is empty) by its first kDetectHead bytes.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/detect.h"
#include "engine/streams.h"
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
// The first kDetectHead bytes of a stream (consumed; `at_end` where that was all of it).
DetectionInput ReadDetectionHead(ByteSource& source);

inline Detection Detect(const DetectionInput& input) {
    return DetectCodePage(input.samples);
}

// The input whole again after its detection: what detection consumed of a pipe, then the
// rest of it.  (A regular file was not consumed: `source` reads it from its start.)
class ReplaySource final : public ByteSource {
  public:
    ReplaySource(const DetectionInput& input, ByteSource& source)
        : head_(input.consumed ? std::string_view(input.bytes) : std::string_view()),
          source_(source),
          at_end_(input.consumed && input.at_end) {}
    std::size_t Read(byte* buf, std::size_t n) override {
        if (!head_.empty()) {
            const std::size_t k = std::min(n, head_.size());
            std::memcpy(buf, head_.data(), k);
            head_.remove_prefix(k);
            return k;
        }
        return at_end_ ? 0 : source_.Read(buf, n);
    }

  private:
    std::string_view head_;
    ByteSource& source_;
    bool at_end_;
};

}  // namespace perekod
