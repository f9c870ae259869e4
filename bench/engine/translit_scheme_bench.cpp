// In-memory throughput of the standard transliteration schemes, fed code points in pieces of
// 64 Ki into one fixed buffer: bytes are those of the source in UTF-8, items its code points
// (the bytes of a single-byte Cyrillic page).
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/engine/russian_text.h"
#include "engine/translit_decoder.h"
#include "engine/translit_encoder.h"

namespace perekod {
namespace {

constexpr std::size_t kTextSize = 64 << 20;
// 64 Mi code points of text make 1024 pieces of 65536.
constexpr std::size_t kPiece = 64 << 10;

std::u32string ToCodePoints(const std::string& text, const char* code_page) {
    // Naming the byte order keeps iconv from writing a byte order mark and lets the output land
    // directly in char32_t.
    const char* utf32 = std::endian::native == std::endian::little ? "UTF-32LE" : "UTF-32BE";
    iconv_t cd = iconv_open(utf32, code_page);
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no iconv");
    std::vector<char> in(text.begin(), text.end());
    // One code point for each input byte is the most that either encoding used here can give.
    std::u32string out(text.size(), U'\0');
    char* inp = in.data();
    char* outp = reinterpret_cast<char*>(out.data());
    std::size_t inleft = in.size(), outleft = out.size() * 4;
    iconv(cd, &inp, &inleft, &outp, &outleft);
    iconv_close(cd);
    // `outleft` counts bytes, four to a code point.
    out.resize(out.size() - outleft / 4);
    return out;
}

const std::u32string& Text() {
    static const std::u32string text = ToCodePoints(bench::RussianText(kTextSize), "CP1251");
    return text;
}

// Adds up encoded lengths without encoding: я (U+044F) counts 2 and — (U+2014) counts 3.
std::size_t Utf8Size(const std::u32string& text) {
    std::size_t n = 0;
    for (const char32_t cp : text) n += cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    return n;
}

void BM_TranslitScheme(benchmark::State& state) {
    const TranslitScheme& scheme = *AllTranslitSchemes()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(std::string(scheme.name));
    const std::u32string& text = Text();
    // Sized for the largest output of one piece and reused, so each piece overwrites the last and
    // memory use stays flat.
    std::vector<char> buffer(TranslitEncoder::MaxBytes(kPiece));
    std::size_t out = 0;
    for (auto _ : state) {
        TranslitEncoder encoder(scheme);
        // Reset in each pass, so the counter reports one pass and not the sum.
        out = 0;
        for (std::size_t i = 0; i < text.size(); i += kPiece) {
            const std::size_t n = std::min(kPiece, text.size() - i);
            char* end = encoder.Feed({text.data() + i, n}, buffer.data());
            out += static_cast<std::size_t>(end - buffer.data());
            benchmark::DoNotOptimize(buffer.data());
        }
        // Whatever the encoder still holds after the last piece comes out here, so this must
        // follow the last Feed and be counted.
        out += static_cast<std::size_t>(encoder.Finish(buffer.data()) - buffer.data());
        benchmark::ClobberMemory();
    }
    const auto iterations = static_cast<std::size_t>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(iterations * Utf8Size(text)));
    state.SetItemsProcessed(static_cast<std::int64_t>(iterations * text.size()));
    state.counters["out_bytes"] = static_cast<double>(out);
}
// The argument indexes the scheme list, so the list must have at least four entries.
BENCHMARK(BM_TranslitScheme)
    ->ArgName("scheme")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Measures the way back, from Latin to Cyrillic. The Latin text is made first, outside the timed
// loop, by encoding the same Russian prose and turning the UTF-8 result into code points.
void BM_Iso9Read(benchmark::State& state) {
    const std::u32string& cyrillic = Text();
    std::string utf8;
    TranslitEncoder encoder(kIso9Scheme);
    encoder.Feed(cyrillic, utf8);
    encoder.Finish(utf8);
    const std::u32string latin = ToCodePoints(utf8, "UTF-8");
    std::vector<char32_t> buffer(TranslitDecoder::MaxCodePoints(kPiece));
    for (auto _ : state) {
        TranslitDecoder decoder(kIso9Scheme);
        for (std::size_t i = 0; i < latin.size(); i += kPiece) {
            const std::size_t n = std::min(kPiece, latin.size() - i);
            decoder.Feed({latin.data() + i, n}, buffer.data());
            benchmark::DoNotOptimize(buffer.data());
        }
        decoder.Finish(buffer.data());
        benchmark::ClobberMemory();
    }
    const auto iterations = static_cast<std::size_t>(state.iterations());
    // Both rates refer to the Latin input, not to the Cyrillic text it came from.
    state.SetBytesProcessed(static_cast<std::int64_t>(iterations * Utf8Size(latin)));
    state.SetItemsProcessed(static_cast<std::int64_t>(iterations * latin.size()));
}
BENCHMARK(BM_Iso9Read)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace perekod
