#include "cli/detect_input.h"

#include <cstring>

#include "engine/repair.h"
#include "engine/text_codec.h"

namespace perekod::cli {
namespace {

// How much of the samples the garbling check reads: the repair search holds the text in
// UTF-32, twice.
constexpr std::size_t kGarblingHead = 128 << 10;
constexpr std::size_t kGarblingPiece = 8 << 10;

// "koi8-r (99%)", or with `garbling` "utf-8, garbled: utf-8 read as windows-1251 (100%)".
std::string PageVerdict(const Detection& detection, const std::string& garbling) {
    const std::string page(CanonicalName(detection.page));
    if (!garbling.empty()) return page + ", garbled: " + garbling;
    return page + " (" + std::to_string(detection.confidence) + "%)";
}

}  // namespace

std::string GarblingOf(const Detection& detection, const DetectionInput& input) {
    if (detection.kind != DetectKind::Page) return {};
    // The start of each sample decoded and put one after the other, each after the first from
    // its first whole line on: enough lines to tell garbling by, in a few MiB.
    std::u32string text;
    for (std::size_t i = 0; i < input.samples.size(); ++i) {
        std::string_view sample =
            input.samples[i].substr(0, i == 0 ? kGarblingHead : kGarblingPiece);
        // (UTF-16 samples start at even offsets and are taken whole.)
        if (i > 0 && (IsSingleByte(detection.page) || detection.page == CodePage::Utf8)) {
            const std::size_t end = sample.find_first_of("\r\n");
            sample = end == std::string_view::npos ? std::string_view() : sample.substr(end + 1);
        }
        if (i > 0 && !text.empty() && text.back() != U'\n' && text.back() != U'\r') text += U'\n';
        text += DecodeAsBrowsers(sample, detection.page);
    }
    const std::optional<Garbling> garbling = FindGarbling(text);
    if (!garbling.has_value()) return {};
    return Describe(garbling->chain) + " (" + std::to_string(garbling->percent) + "%)";
}

std::string Verdict(const Detection& detection, const DetectionInput& input) {
    switch (detection.kind) {
        case DetectKind::Ascii:
            return "ascii";
        case DetectKind::Unknown:
            return "unknown";
        case DetectKind::Page:
            break;
    }
    return PageVerdict(detection, GarblingOf(detection, input));
}

std::string DetectedMessage(const Detection& detection, const DetectionInput& input) {
    if (detection.kind != DetectKind::Page) return "detected " + Verdict(detection, input);
    const std::string garbling = GarblingOf(detection, input);
    return "detected " + PageVerdict(detection, garbling) +
           (garbling.empty() ? "" : "; --repair mends it");
}

std::size_t ReplaySource::Read(byte* buf, std::size_t n) {
    if (!head_.empty()) {
        const std::size_t take = std::min(n, head_.size());
        std::memcpy(buf, head_.data(), take);
        head_.remove_prefix(take);
        return take;
    }
    return rest_at_end_ ? 0 : rest_.Read(buf, n);
}

}  // namespace perekod::cli
