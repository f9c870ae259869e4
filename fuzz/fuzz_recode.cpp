// Fuzz target: the line reader and the recode core against a model that holds the whole
// input in memory and walks it with plain loops.
//
// Input: [conversion] [buffer sizes] [repeat] body...
//   conversion    which of the conversions below
//   buffer sizes  low nibble: the reader's buffer; high nibble: the source's largest read
//   repeat        0xFF: with a reader buffer and reads of 4096 bytes or more, the body is
//                 repeated to 320 KiB, so that lines and output pass the 128 KiB reader and
//                 output buffers (small pieces only repeat what small inputs show)
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/letter_table.h"
#include "engine/line_reader.h"
#include "engine/recode.h"
#include "engine/streams.h"
#include "engine/translit.h"
#include "tests/support/desktop_modes.h"

namespace {

using perekod::CodePage;
using perekod::Conversion;

// What the model does to a line: move letters between two code pages, or spell them in
// Latin from one code page.
struct Choice {
    Conversion conversion;
    CodePage from;
    CodePage to;
    bool latin;
};

std::vector<Choice> MakeChoices() {
    using perekod::testing::ModeConversion;
    constexpr CodePage W = CodePage::Win1251, K = CodePage::Koi8r, D = CodePage::Cp866;
    std::vector<Choice> c = {
        {ModeConversion(perekod::testing::kKoiToWin), K, W, false},
        {ModeConversion(perekod::testing::kWinToKoi), W, K, false},
        {ModeConversion(perekod::testing::kWinToDos), W, D, false},
        {ModeConversion(perekod::testing::kDosToWin), D, W, false},
        {ModeConversion(perekod::testing::kWinToLatin), W, W, true},
    };
    // The command-line tool's other directions.
    for (CodePage from : {W, K, D}) {
        for (CodePage to : {W, K, D})
            c.push_back({perekod::LetterConversion(from, to), from, to, false});
        c.push_back({perekod::LatinConversion(from), from, from, true});
    }
    return c;
}

const std::vector<Choice> kChoices = MakeChoices();

constexpr std::size_t kBufferSizes[16] = {1,  2,  3,  4,  5,  7,    8,    15,
                                          16, 17, 31, 32, 33, 4096, 4097, perekod::kRecodeBlock};
constexpr std::size_t kChunkSizes[16] = {SIZE_MAX, 1,  2,  3,   5,    8,    13,    31,
                                         32,       33, 64, 100, 4095, 4096, 65536, 131073};

// Enough to pass both buffers; more only slows the search down.
constexpr std::size_t kLargeInput = 320 * 1024;

// The model and the checks are not what the search explores: coverage tracing stays out of
// their loops, which would otherwise cost more than the code under test.
#if defined(__clang__)
#define NOT_EXPLORED __attribute__((no_sanitize("coverage")))
#else
#define NOT_EXPLORED
#endif

// ---- The model ----------------------------------------------------------------------------

// The letter of a byte in a code page: an index into the letter table (64, 65 for Ё, ё),
// or -1 for a byte that is no letter.
int LetterOf(CodePage page, unsigned char b) {
    for (std::size_t i = 0; i < perekod::kLetterTable.size(); ++i)
        if (perekod::kLetterTable[i].In(page) == b) return static_cast<int>(i);
    if (perekod::kCapitalYo.In(page) == b) return 64;
    if (perekod::kSmallYo.In(page) == b) return 65;
    return -1;
}

std::string ModelByte(const Choice& c, unsigned char b) {
    const int letter = LetterOf(c.from, b);
    if (c.latin) {
        if (letter < 0) return std::string(1, static_cast<char>(b));
        const perekod::LatinText& t = perekod::kLatinLetters[static_cast<std::size_t>(letter)];
        return std::string(t.text.data(), t.size);
    }
    // Ё and ё stay where they are: only the 64 letters of the table move.
    if (letter < 0 || letter >= 64) return std::string(1, static_cast<char>(b));
    return std::string(
        1, static_cast<char>(perekod::kLetterTable[static_cast<std::size_t>(letter)].In(c.to)));
}

// The text of every byte, looked up once per choice.
struct ModelTable {
    std::string text[256];
};

const ModelTable& TableFor(std::size_t choice) {
    static std::vector<ModelTable> tables = [] {
        std::vector<ModelTable> t(kChoices.size());
        for (std::size_t i = 0; i < kChoices.size(); ++i)
            for (unsigned b = 0; b < 256; ++b)
                t[i].text[b] = ModelByte(kChoices[i], static_cast<unsigned char>(b));
        return t;
    }();
    return tables[choice];
}

NOT_EXPLORED std::string ModelLine(const Choice& c, const ModelTable& table,
                                   const std::string& line) {
    std::string out;
    if (!c.latin) {
        for (char b : line) out += table.text[static_cast<unsigned char>(b)];
        return out;
    }
    // Whole-line transliteration: a blank, then each word's text; both ends trimmed.
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        out += ' ';
        while (i < line.size() && line[i] != ' ')
            out += table.text[static_cast<unsigned char>(line[i++])];
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    std::size_t lead = 0;
    while (lead < out.size() && out[lead] == ' ') ++lead;
    return out.substr(lead);
}

struct ModelResult {
    std::string output;
    std::size_t bytes_read = 0;      // up to the first Ctrl-Z
    std::size_t line_end_bytes = 0;  // CRs and the LFs that belong to them
    std::size_t lines = 0;
    std::vector<std::string> raw_lines;  // as read, before conversion
};

NOT_EXPLORED ModelResult Model(std::size_t choice, const std::string& input) {
    const Choice& c = kChoices[choice];
    const ModelTable& table = TableFor(choice);
    ModelResult r;
    const std::size_t z = input.find('\x1a');
    const std::string text = input.substr(0, z);
    r.bytes_read = text.size();
    std::size_t pos = 0;
    while (pos < text.size()) {  // the end is tested before each line
        std::string line;
        while (pos < text.size() && text[pos] != '\r') line += text[pos++];
        if (pos < text.size()) {
            ++pos;
            ++r.line_end_bytes;
            if (pos < text.size() && text[pos] == '\n') {
                ++pos;
                ++r.line_end_bytes;
            }
        }
        ++r.lines;
        r.output += ModelLine(c, table, line);
        r.output += "\r\n";
        r.raw_lines.push_back(line);
    }
    return r;
}

// ---- The reader on its own ----------------------------------------------------------------

// Collects canonical text and notes a block that breaks its promise: CR only as the first
// byte of a CR LF pair inside the same block.
class CanonicalCheck final : public perekod::CanonicalSink {
  public:
    NOT_EXPLORED void Text(perekod::Bytes block) override {
        for (std::size_t i = 0; i < block.size(); ++i)
            if (block[i] == '\r' && (i + 1 == block.size() || block[i + 1] != '\n')) broken = true;
        text += perekod::AsChars(block);
    }
    std::string text;
    bool broken = false;
};

class LineCollector final : public perekod::LineSink {
  public:
    void Piece(perekod::Bytes bytes) override { current += perekod::AsChars(bytes); }
    void LineEnd() override {
        lines.push_back(current);
        current.clear();
    }
    std::vector<std::string> lines;
    std::string current;
};

// ---- The check ----------------------------------------------------------------------------

[[noreturn]] void Fail(const char* what, std::size_t choice, std::size_t buffer, std::size_t chunk,
                       std::size_t size) {
    std::fprintf(stderr, "fuzz_recode: %s (choice %zu, buffer %zu, chunk %zu, input %zu bytes)\n",
                 what, choice, buffer, chunk, size);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::size_t choice = data[0] % kChoices.size();
    const std::size_t buffer = kBufferSizes[data[1] & 0x0F];
    const std::size_t chunk = kChunkSizes[data[1] >> 4];
    std::size_t repeat = 1;
    if (data[2] == 0xFF && buffer >= 4096 && chunk >= 4096 && size > 3)
        repeat = (kLargeInput + size - 4) / (size - 3);
    // With tiny pieces every byte is a call of its own: a few hundred bytes show all that
    // such pieces can show, and more only slows the search down.
    const std::size_t body_limit = 512 * std::min(buffer, chunk);
    const std::string body(reinterpret_cast<const char*>(data + 3), std::min(size - 3, body_limit));
    std::string input;
    input.reserve(body.size() * repeat);
    for (std::size_t i = 0; i < repeat; ++i) input += body;

    // One set of buffers for each reader size, kept across inputs: allocating them anew for
    // every input is most of the time an input takes under AddressSanitizer.
    static std::map<std::size_t, std::unique_ptr<perekod::RecodeBuffers>> kept;
    auto& buffers = kept[buffer];
    if (!buffers) buffers = std::make_unique<perekod::RecodeBuffers>(buffer);

    perekod::MemorySource source(input, chunk);
    perekod::StringSink sink;
    perekod::RecodeStream(source, sink, kChoices[choice].conversion, *buffers);

    const ModelResult want = Model(choice, input);
    if (sink.text != want.output)
        Fail("output differs from the model", choice, buffer, chunk, input.size());

    // The reader alone, as the preview uses it: canonical text and lines.
    std::string canonical;
    for (const std::string& line : want.raw_lines) canonical += line + "\r\n";
    perekod::MemorySource again(input, chunk);
    CanonicalCheck check;
    perekod::LineReader(again, buffers->read()).ReadCanonical(check);
    if (check.broken)
        Fail("a canonical block ends inside a line end", choice, buffer, chunk, input.size());
    if (check.text != canonical)
        Fail("canonical text differs from the model", choice, buffer, chunk, input.size());
    perekod::MemorySource once_more(input, chunk);
    LineCollector lines;
    perekod::LineReader(once_more, buffers->read()).ReadLines(lines);
    if (lines.lines != want.raw_lines || !lines.current.empty())
        Fail("lines differ from the model", choice, buffer, chunk, input.size());

    if (!kChoices[choice].latin &&
        sink.text.size() != want.bytes_read - want.line_end_bytes + 2 * want.lines)
        Fail("table mode changed the length", choice, buffer, chunk, input.size());
    return 0;
}
