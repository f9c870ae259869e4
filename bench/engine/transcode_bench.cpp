// In-memory throughput of the transcoder, in bytes of input per second: Russian prose between
// the single-byte pages and UTF-8 both ways and between UTF-8 and UTF-16, the validation of pure
// ASCII, text full of characters the target lacks, dropped as with -c, and line ends made CR LF.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bench/engine/russian_text.h"
#include "engine/transcode.h"

namespace perekod {
namespace {

constexpr std::size_t kTextSize = 64 << 20;

class NullSink final : public ByteSink {
  public:
    void Write(const byte* data, std::size_t n) override {
        benchmark::DoNotOptimize(data);
        written += n;
    }
    std::size_t written = 0;
};

// Prepares input texts outside the timed loops. The end of the text must be announced and the
// transcoder flushed before the sink is read, or output still held back could be missing.
// Characters the target lacks are approximated, so preparation does not stop at them.
std::string Convert(const std::string& text, CodePage from, CodePage to) {
    TranscodeOptions options;
    options.from = from;
    options.to = to;
    options.unmappable = OnUnmappable::Approximate;
    StringSink sink;
    Transcoder t(options, sink);
    t.Write(AsBytes(text).data(), text.size());
    t.EndOfText();
    t.Flush();
    return sink.text;
}

// Each text is built on first use and then kept, so a run limited to a few cases prepares only the
// texts those need.
const std::string& Win1251Text() {
    static const std::string text = bench::RussianText(kTextSize);
    return text;
}
const std::string& Utf8Text() {
    static const std::string text = Convert(Win1251Text(), CodePage::Win1251, CodePage::Utf8);
    return text;
}
// A page added from glibc's tables beside the old ones: the same loops, the same speed.
const std::string& Cp1125Text() {
    static const std::string text = Convert(Win1251Text(), CodePage::Win1251, CodePage::Cp1125);
    return text;
}
// Made from the CP1125 text, not the windows-1251 one, so each character in it exists in CP1125
// and the way back meets nothing unmappable.
const std::string& Cp1125Utf8Text() {
    static const std::string text = Convert(Cp1125Text(), CodePage::Cp1125, CodePage::Utf8);
    return text;
}
const std::string& Utf16Text() {
    static const std::string text = Convert(Win1251Text(), CodePage::Win1251, CodePage::Utf16le);
    return text;
}
// Whole sentences of 57 bytes are appended until the size is reached, so the text ends 29 bytes
// beyond 64 MiB; rates use its real size.
const std::string& AsciiText() {
    static const std::string text = [] {
        std::string t;
        while (t.size() < kTextSize)
            t += "The quick brown fox jumps over the lazy dog 0123456789.\r\n";
        return t;
    }();
    return text;
}

// Ukrainian in windows-1251: є, і, ї, « » and dashes, which koi8-r lacks, every few bytes.
const std::string& UkrainianText() {
    // The phrase is given as windows-1251 bytes, so it needs no conversion. It has no line ends,
    // which makes the whole text one long line.
    static const std::string text = [] {
        // "Україна — це країна, є і ї «слово» — так. "
        const std::string phrase =
            "\xD3\xEA\xF0\xE0\xBF\xED\xE0 \x97 \xF6\xE5 \xEA\xF0\xE0\xBF\xED\xE0, \xBA \xB3 \xBF "
            "\xAB\xF1\xEB\xEE\xE2\xEE\xBB \x97 \xF2\xE0\xEA. ";
        std::string t;
        while (t.size() < kTextSize) t += phrase;
        return t;
    }();
    return text;
}

// Cases are filled in by position, so one that sets `latin` must also spell out `drop` and
// `line_ends`, and a new field belongs at the end.
struct Case {
    CodePage from, to;
    OnUnmappable unmappable;
    // A function rather than a string: the text is built when the case runs, not while benchmarks
    // are being registered.
    const std::string& (*text)();
    bool drop = false;  // as -c: what the target lacks is left out
    LineEnds line_ends = LineEnds::Keep;
    bool latin = false;  // the desktop program's Latin letters, the rest in the source's page
};

// The whole text in one Write, as perekod-cli hands over a mapped file.
void BM_Transcode(benchmark::State& state, Case c) {
    const std::string& text = c.text();
    TranscodeOptions options;
    options.from = c.from;
    options.to = c.to;
    options.unmappable = c.unmappable;
    options.line_ends = c.line_ends;
    options.latin = c.latin;
    // The replacement text is emptied, so a character that gets replaced leaves nothing in the
    // output.
    if (c.drop) {
        options.replace_invalid = true;
        options.replacement.clear();
    }
    std::size_t out = 0;
    for (auto _ : state) {
        NullSink sink;
        // A new transcoder for each pass, so no state carries over from the end of one text to the
        // start of the next.
        Transcoder t(options, sink);
        t.Write(AsBytes(text).data(), text.size());
        t.EndOfText();
        t.Flush();
        out = sink.written;
    }
    // Rates count input bytes, so cases with different source encodings are not directly
    // comparable: a Russian letter is one byte in windows-1251 but two in UTF-8 and UTF-16.
    state.SetBytesProcessed(
        static_cast<std::int64_t>(static_cast<std::size_t>(state.iterations()) * text.size()));
    state.counters["out_bytes"] = static_cast<double>(out);
}

constexpr auto kStop = OnUnmappable::Stop;
constexpr auto kApprox = OnUnmappable::Approximate;
BENCHMARK_CAPTURE(BM_Transcode, cp1251_to_koi8r_approx,
                  Case{CodePage::Win1251, CodePage::Koi8r, kApprox, Win1251Text})
    ->Unit(benchmark::kMillisecond);
// The only case that sets `drop`; it goes with Replace, which sends the missing Ukrainian letters
// through the empty replacement.
BENCHMARK_CAPTURE(BM_Transcode, cp1251_to_koi8r_dropping_ukrainian,
                  Case{CodePage::Win1251, CodePage::Koi8r, OnUnmappable::Replace, UkrainianText,
                       true})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Transcode, cp1251_to_maccyrillic,
                  Case{CodePage::Win1251, CodePage::MacCyrillic, kStop, Win1251Text})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Transcode, cp1251_to_utf8,
                  Case{CodePage::Win1251, CodePage::Utf8, kStop, Win1251Text})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Transcode, utf8_to_cp1251,
                  Case{CodePage::Utf8, CodePage::Win1251, kStop, Utf8Text})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Transcode, cp1125_to_utf8,
                  Case{CodePage::Cp1125, CodePage::Utf8, kStop, Cp1125Text})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Transcode, utf8_to_cp1125,
                  Case{CodePage::Utf8, CodePage::Cp1125, kStop, Cp1125Utf8Text})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Transcode, cp1251_to_utf16le,
                  Case{CodePage::Win1251, CodePage::Utf16le, kStop, Win1251Text})
    ->Unit(benchmark::kMillisecond);
// Source and target page are the same, so the change made is the one `latin` asks for.
BENCHMARK_CAPTURE(BM_Transcode, cp1251_to_latin,
                  Case{CodePage::Win1251, CodePage::Win1251, kStop, Win1251Text, false,
                       LineEnds::Keep, true})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Transcode, utf8_to_latin,
                  Case{CodePage::Utf8, CodePage::Utf8, kStop, Utf8Text, false, LineEnds::Keep,
                       true})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Transcode, utf8_to_utf16le,
                  Case{CodePage::Utf8, CodePage::Utf16le, kStop, Utf8Text})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Transcode, utf16le_to_utf8,
                  Case{CodePage::Utf16le, CodePage::Utf8, kStop, Utf16Text})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Transcode, utf16le_to_cp1251,
                  Case{CodePage::Utf16le, CodePage::Win1251, kStop, Utf16Text})
    ->Unit(benchmark::kMillisecond);
// The source already ends its lines in CR LF, so against the plain cp1251_to_utf8 case this shows
// the cost of handling line ends that need no change.
BENCHMARK_CAPTURE(BM_Transcode, cp1251_to_utf8_crlf,
                  Case{CodePage::Win1251, CodePage::Utf8, kStop, Win1251Text, false,
                       LineEnds::Crlf})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Transcode, cp1251_to_utf16le_crlf,
                  Case{CodePage::Win1251, CodePage::Utf16le, kStop, Win1251Text, false,
                       LineEnds::Crlf})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Transcode, utf8_to_utf8_ascii,
                  Case{CodePage::Utf8, CodePage::Utf8, kStop, AsciiText})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Transcode, utf8_to_cp1251_ascii,
                  Case{CodePage::Utf8, CodePage::Win1251, kStop, AsciiText})
    ->Unit(benchmark::kMillisecond);

// A plain copy of the same text, as a yardstick for the transcoding rates.
void BM_Memcpy(benchmark::State& state) {
    const std::string& text = Win1251Text();
    // Filling the string touches its memory before timing, so first-use page faults stay out of
    // the copy.
    std::string out(text.size(), '\0');
    for (auto _ : state) {
        std::memcpy(out.data(), text.data(), text.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(static_cast<std::size_t>(state.iterations()) * text.size()));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace perekod
