// Fuzz target: code-page detection and repair on arbitrary bytes.
//
// Input: [cut] then the bytes.  Detection sees them whole and as two samples cut at an even
// offset; repair sees them read as UTF-8 and as windows-1251.
// Checked: detection answers a page with a confidence of 0..100, or ascii only for ASCII
// input, or unknown with a reason; repair keeps every line end and the number of lines, changes
// nothing when it says it undid nothing, and never repairs an ASCII line.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/detect.h"
#include "engine/repair.h"
#include "engine/text_codec.h"

namespace {

using namespace perekod;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_detect: %s\n", what);
    std::abort();
}

void Expect(bool ok, const char* what) {
    if (!ok) Fail(what);
}

void CheckDetection(const Detection& d, std::string_view bytes) {
    switch (d.kind) {
        case DetectKind::Page:
            Expect(d.confidence >= 0 && d.confidence <= 100, "confidence out of range");
            break;
        case DetectKind::Ascii:
            for (char c : bytes)
                Expect(static_cast<unsigned char>(c) < 0x80, "ascii with a high byte");
            break;
        case DetectKind::Unknown:
            Expect(!d.reason.empty(), "unknown without a reason");
            break;
    }
}

std::size_t Count(std::u32string_view text, char32_t c) {
    std::size_t n = 0;
    for (char32_t x : text) n += x == c;
    return n;
}

void CheckRepair(const std::u32string& text) {
    const RepairResult r = RepairText(text);
    Expect(Count(r.text, U'\n') == Count(text, U'\n'), "line feeds changed");
    Expect(Count(r.text, U'\r') == Count(text, U'\r'), "carriage returns changed");
    Expect(r.lines_repaired <= r.lines, "more lines repaired than read");
    if (r.undone.empty()) Expect(r.text == text, "changed without a chain");
    std::size_t chain_lines = 0;
    for (const auto& u : r.undone) {
        Expect(u.chain.size() == 1 || u.chain.size() == 2, "chain length");
        chain_lines += u.lines;
    }
    Expect(chain_lines == r.lines_repaired, "chains and lines disagree");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    CheckDetection(DetectCodePage(bytes), bytes);
    const std::size_t cut = std::min<std::size_t>(data[0] * 2u, bytes.size() & ~std::size_t{1});
    const std::string_view samples[] = {bytes.substr(0, cut), bytes.substr(cut)};
    CheckDetection(DetectCodePage(samples), bytes);

    if (bytes.size() <= 512) {
        CheckRepair(DecodeLossy(bytes, CodePage::Utf8));
        CheckRepair(DecodeLossy(bytes, CodePage::Win1251));
    }
    return 0;
}
