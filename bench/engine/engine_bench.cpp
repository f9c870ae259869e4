// In-memory throughput of the recoding core, in bytes of source text per second.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/engine/russian_text.h"
#include "engine/byte_converters.h"
#include "engine/line_reader.h"
#include "engine/recode.h"
#include "tests/support/desktop_modes.h"

namespace perekod {
namespace {

constexpr std::size_t kTextSize = 64 << 20;

// Built on the first call and shared by the benchmarks here; each one fetches it before its timed
// loop.
const std::string& Text() {
    static const std::string text = bench::RussianText(kTextSize);
    return text;
}

// Counts what it is given and keeps nothing, so only the recoding is measured.
class NullSink final : public ByteSink {
  public:
    void Write(const byte* data, std::size_t n) override {
        // Tells the optimizer the bytes are used, so producing them cannot be dropped as dead
        // work.
        benchmark::DoNotOptimize(data);
        written += n;
    }
    std::size_t written = 0;
};

void BM_RecodeStream(benchmark::State& state) {
    const auto mode = static_cast<int>(state.range(0));
    const std::string& text = Text();
    std::size_t out = 0;
    for (auto _ : state) {
        // Source and sink are made anew for each pass, so every pass recodes the whole text and
        // `written` counts one pass.
        MemorySource source(text);
        NullSink sink;
        RecodeStream(source, sink, perekod::testing::ModeConversion(mode));
        out = sink.written;
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(static_cast<std::size_t>(state.iterations()) * text.size()));
    state.counters["out_bytes"] = static_cast<double>(out);
}
// Runs modes 0 to 4, timed by wall clock.
BENCHMARK(BM_RecodeStream)
    ->ArgName("mode")
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_MapBytes(benchmark::State& state) {
    const std::string& text = Text();
    // Allocated before timing begins; a byte map writes one byte for each byte read, so the sizes
    // match.
    std::string out(text.size(), '\0');
    for (auto _ : state) {
        MapBytes(kWinToKoiMap, reinterpret_cast<const byte*>(text.data()),
                 reinterpret_cast<byte*>(out.data()), text.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(static_cast<std::size_t>(state.iterations()) * text.size()));
}
BENCHMARK(BM_MapBytes)->Unit(benchmark::kMillisecond);

void BM_FindLoneCR(benchmark::State& state) {
    const std::string& text = Text();
    for (auto _ : state) {
        // The text puts an LF after each CR, but its cut to an exact size could leave a CR as the
        // last byte; the length passed leaves that byte out.
        benchmark::DoNotOptimize(
            FindLoneCR(reinterpret_cast<const byte*>(text.data()), text.size() - 1));
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(static_cast<std::size_t>(state.iterations()) * text.size()));
}
BENCHMARK(BM_FindLoneCR)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace perekod

BENCHMARK_MAIN();
