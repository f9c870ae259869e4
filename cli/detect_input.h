// What detection makes of one input for the command line: the verdict as --detect prints it, and
// the start of a stream handed back to the converter.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/detect.h"
#include "engine/streams.h"
#include "fileio/detect_file.h"

namespace perekod::cli {

// How the detected text is garbled, where it is: "windows-1251 read as koi8-r (100%)", the
// share being that of the sampled lines with letters the chain repaired.  Looks at the first
// 128 KiB of the input and the first 8 KiB of each later sample.
std::string GarblingOf(const Detection& detection, const DetectionInput& input);

// What --detect prints for an input: "koi8-r (99%)", "ascii", "unknown",
// "utf-8, garbled: utf-8 read as windows-1251 (100%)".
std::string Verdict(const Detection& detection, const DetectionInput& input);

// What -f auto says of a decided input: "detected koi8-r (99%)", "detected ascii", or the
// garbling and how to mend it (the text is converted as it is).
std::string DetectedMessage(const Detection& detection, const DetectionInput& input);

// Whether a detection lets the input be converted: a page, or ASCII (read as UTF-8).
inline bool Decided(const Detection& detection) {
    return detection.kind != DetectKind::Unknown;
}
inline CodePage PageOf(const Detection& detection) {
    return detection.kind == DetectKind::Page ? detection.page : CodePage::Utf8;
}

// Serves the bytes detection consumed, then the rest of the stream.
class ReplaySource final : public ByteSource {
  public:
    ReplaySource(std::string_view head, ByteSource& rest, bool rest_at_end)
        : head_(head), rest_(rest), rest_at_end_(rest_at_end) {}
    std::size_t Read(byte* buf, std::size_t n) override;

  private:
    std::string_view head_;
    ByteSource& rest_;
    bool rest_at_end_;
};

}  // namespace perekod::cli
