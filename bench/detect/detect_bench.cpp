// Speed of detection and repair: 4 KiB inputs in every page, a 100 MiB file read by its sample
// ranges, and repair of garbled and clean text.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/detect/eval_corpus.h"
#include "engine/detect.h"
#include "engine/repair.h"
#include "engine/text_codec.h"
#include "fileio/detect_file.h"

namespace perekod::bench {
namespace {

constexpr std::array<const char*, 9> kPages = {"UTF-8",        "CP1251",   "KOI8-R",
                                               "CP866",        "KOI8-U",   "ISO-8859-5",
                                               "MAC-CYRILLIC", "UTF-16LE", "UTF-16"};

// About `size` bytes of our own sentences, UTF-8, starting at sentence `first`.
std::string Prose(std::size_t size, std::size_t first = 0) {
    static const std::vector<std::string> sentences = HoldoutSentences();
    std::string text;
    for (std::size_t i = first; text.size() < size; ++i) {
        const std::string& s = sentences[i % sentences.size()];
        if (Iconv(s, "UTF-8", "KOI8-R")) text += s + "\n";
    }
    return text;
}

// 4 KiB inputs: the page's bytes of 64 different stretches of prose, cut to 4096 bytes.
std::vector<std::string> Inputs(const char* page) {
    std::vector<std::string> inputs;
    for (std::size_t i = 0; i < 64; ++i) {
        std::string bytes = Iconv(Prose(8192, i), "UTF-8", page).value_or(std::string());
        bytes.resize(4096);
        inputs.push_back(bytes);
    }
    return inputs;
}

void BM_Detect4KiB(benchmark::State& state) {
    const auto inputs = Inputs(kPages[static_cast<std::size_t>(state.range(0))]);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(DetectCodePage(inputs[i++ % inputs.size()]));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.SetLabel(kPages[static_cast<std::size_t>(state.range(0))]);
}
BENCHMARK(BM_Detect4KiB)->DenseRange(0, kPages.size() - 1);

// The worst case for 4 KiB: English with a single Russian word at the end, so no candidate
// falls behind before the last block.
void BM_Detect4KiBEnglishThenOneWord(benchmark::State& state) {
    std::string text;
    while (text.size() < 4000) text += "Plain English text, ASCII only; nothing to decide. ";
    const std::string bytes = text + Iconv("слово", "UTF-8", "CP1251").value_or("");
    for (auto _ : state) benchmark::DoNotOptimize(DetectCodePage(bytes));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_Detect4KiBEnglishThenOneWord);

// 4 KiB of garbled text, as detection meets it: arg 0 UTF-8 read as windows-1251 and saved as
// UTF-8, arg 1 KOI8-R read as windows-1251 and saved as windows-1251, arg 2 windows-1251 read
// as KOI8-R and saved as KOI8-R.  Each page's reading is repaired to tell which one it is.
void BM_Detect4KiBGarbled(benchmark::State& state) {
    static constexpr std::array<std::array<const char*, 3>, 3> kKinds = {{
        {"UTF-8", "CP1251", "UTF-8"},
        {"KOI8-R", "CP1251", "CP1251"},
        {"CP1251", "KOI8-R", "KOI8-R"},
    }};
    const auto& [written, read_as, saved] = kKinds[static_cast<std::size_t>(state.range(0))];
    std::vector<std::string> inputs;
    for (std::size_t i = 0; i < 16; ++i) {
        const std::string garbled =
            ReadAs(Iconv(Prose(8192, i), "UTF-8", written).value_or(""), read_as);
        std::string bytes = Iconv(garbled, "UTF-8", saved).value_or("");
        bytes.resize(4096);
        inputs.push_back(bytes);
    }
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(DetectCodePage(inputs[i++ % inputs.size()]));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.SetLabel(std::string(written) + " read as " + read_as);
}
BENCHMARK(BM_Detect4KiBGarbled)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// A 100 MiB file, opened, sampled and decided; arg 0: Russian prose in KOI8-R, arg 1: ASCII
// with Russian only in its last megabyte, arg 2: Russian prose in UTF-8 (decided early, the
// rest of its samples checked to be UTF-8).
void BM_Detect100MiBFile(benchmark::State& state) {
    const std::string path = "/tmp/perekod-detect-bench-" + std::to_string(getpid());
    {
        const char* page = state.range(0) == 2 ? "UTF-8" : "KOI8-R";
        std::string chunk =
            state.range(0) != 1 ? Iconv(Prose(1 << 20), "UTF-8", page).value_or("") : std::string();
        if (chunk.empty())
            while (chunk.size() < (1u << 20)) chunk += "int main(void) { return 0; } /* ascii */\n";
        const std::string tail = Iconv(Prose(1 << 20), "UTF-8", page).value_or("");
        FILE* f = std::fopen(path.c_str(), "wb");
        for (std::size_t written = 0; written + tail.size() < (100u << 20); written += chunk.size())
            std::fwrite(chunk.data(), 1, chunk.size(), f);
        std::fwrite(tail.data(), 1, tail.size(), f);
        std::fclose(f);
    }
    Detection d;
    for (auto _ : state) {
        File file = File::OpenReadOrThrow(path);
        const DetectionInput input = ReadDetectionInput(file);
        d = Detect(input);
    }
    unlink(path.c_str());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.SetLabel(d.kind == DetectKind::Page ? std::string(CanonicalName(d.page)) : "undecided");
}
BENCHMARK(BM_Detect100MiBFile)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Repair of 4 KiB of text: arg 0 clean, arg 1 UTF-8 read as windows-1251, arg 2 KOI8-R read
// as windows-1251, arg 3 French (clean, but every line has letters Russian lacks: the full
// search on every line, the same lines again and again), arg 4 English lines of one
// character outside ASCII each, all different.
void BM_Repair4KiB(benchmark::State& state) {
    std::string text = Prose(4096);
    if (state.range(0) == 1) text = ReadAs(text, "CP1251");
    if (state.range(0) == 2) text = ReadAs(Iconv(text, "UTF-8", "KOI8-R").value_or(""), "CP1251");
    if (state.range(0) == 3) {
        text.clear();
        while (text.size() < 4096)
            text += "Le café était déjà fermé; l'élève très sûr s'en alla.\n";
    }
    if (state.range(0) == 4) {
        text.clear();
        for (int i = 0; text.size() < 4096; ++i)
            text += "Line " + std::to_string(i) + " of the log: " + (i % 2 ? "\u00B0" : "\u00E9") +
                    "\n";
    }
    const std::u32string u = DecodeUtf8(text).value_or(std::u32string());
    for (auto _ : state) benchmark::DoNotOptimize(RepairText(u));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_Repair4KiB)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace perekod::bench

BENCHMARK_MAIN();
