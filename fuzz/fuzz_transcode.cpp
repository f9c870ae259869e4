// Fuzz target: the streaming transcoder against glibc's iconv(3).
//
// Input: [from] [to] [flags] [chunk] body...
//   from, to  code pages (index into kAllCodePages, modulo their number)
//   flags     bit 0: --replace (unmappable and invalid); bit 1: --approx; bit 2: with bit 0,
//             an empty replacement (-c: both dropped)
//   chunk     the largest read of the source (an index into kChunkSizes)
//
// Checks: with the policy Stop, our output equals iconv's where iconv accepts the input, and
// where it refuses, we stop at the same byte offset; with --replace, the output equals
// iconv's with the same replacement, or with what -c drops dropped (sources whose invalid input
// iconv splits the same way: single-byte pages, UTF-16, and valid UTF-8); a single-byte page to
// UTF-8 and back is the identity on its defined bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/codepage_tables.h"
#include "engine/transcode.h"
#include "tests/support/iconv_ref.h"

namespace {

using namespace perekod;

constexpr std::size_t kChunkSizes[8] = {SIZE_MAX, 1, 2, 3, 5, 64, 4095, 65536};

void Fail(const char* what, CodePage from, CodePage to) {
    std::fprintf(stderr, "fuzz_transcode: %s (%s -> %s)\n", what,
                 std::string(CanonicalName(from)).c_str(), std::string(CanonicalName(to)).c_str());
    std::abort();
}

struct Run {
    std::string output;
    bool stopped = false;
    Incident incident;
};

Run Transcode(std::string_view input, const TranscodeOptions& options, std::size_t chunk) {
    Run run;
    StringSink sink;
    Transcoder transcoder(options, sink);
    MemorySource source(input, chunk);
    byte read[1024];
    try {
        TranscodeStream(source, transcoder, {read, sizeof read});
    } catch (const TranscodeError& e) {
        run.stopped = true;
        run.incident = e.incident();
    }
    transcoder.Flush();
    run.output = std::move(sink.text);
    return run;
}

// The byte-order mark we drop at the start of the input, which iconv keeps as a character
// (glibc's UTF-16 reads its own).
std::size_t DroppedMark(std::string_view body, CodePage from) {
    if (from == CodePage::Utf8 && body.starts_with("\xEF\xBB\xBF")) return 3;
    if (from == CodePage::Utf16le && body.starts_with("\xFF\xFE")) return 2;
    if (from == CodePage::Utf16be && body.starts_with("\xFE\xFF")) return 2;
    return 0;
}

// glibc's converters drop the tag characters U+E0000..U+E007F where the target has no place
// for them (its conversion loop skips them); perekod takes them as any other character.  Such
// inputs into a single-byte page are not compared with iconv.
bool HasTagCharacters(std::string_view text, const char* from) {
    const std::size_t valid = testing::IconvRefusal(text, from, "UTF-32LE").value_or(text.size());
    const std::optional<std::string> wide = testing::Iconv(text.substr(0, valid), from, "UTF-32LE");
    if (!wide) return false;
    for (std::size_t i = 0; i + 4 <= wide->size(); i += 4) {
        std::uint32_t c = 0;
        for (std::size_t k = 0; k < 4; ++k)
            c |= static_cast<std::uint32_t>(static_cast<unsigned char>((*wide)[i + k])) << (8 * k);
        if (c >= 0xE0000 && c <= 0xE007F) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const CodePage from = kAllCodePages[data[0] % kAllCodePages.size()];
    const CodePage to = kAllCodePages[data[1] % kAllCodePages.size()];
    const bool replace = (data[2] & 1) != 0;
    const bool approx = (data[2] & 2) != 0;
    const bool drop = (data[2] & 4) != 0;
    const std::size_t chunk = kChunkSizes[data[3] % 8];
    const std::string_view body(reinterpret_cast<const char*>(data) + 4, size - 4);
    const char* ifrom = testing::IconvName(from);
    const char* ito = testing::IconvName(to);

    TranscodeOptions options;
    options.from = from;
    options.to = to;
    if (replace) {
        options.unmappable = OnUnmappable::Replace;
        options.replace_invalid = true;
        if (drop) options.replacement.clear();
    }
    if (approx) options.unmappable = OnUnmappable::Approximate;
    const Run run = Transcode(body, options, chunk);

    const std::size_t mark = DroppedMark(body, from);
    const std::string_view rest = body.substr(mark);
    if (IsSingleByte(to) && !IsSingleByte(from) && HasTagCharacters(rest, ifrom)) return 0;
    if (!replace && !approx) {
        // glibc passes the old five- and six-byte forms from UTF-8 to UTF-8 (through its UCS-4);
        // to UTF-16 it decodes UTF-8 by the standard, so that says where UTF-8 input is bad.
        std::optional<std::size_t> stop = testing::IconvRefusal(rest, ifrom, ito);
        if (from == CodePage::Utf8) {
            const std::optional<std::size_t> bad = testing::IconvRefusal(rest, ifrom, "UTF-16LE");
            if (bad && (!stop || *bad < *stop)) stop = bad;
        }
        if (!stop) {
            const std::optional<std::string> want = testing::Iconv(rest, ifrom, ito);
            if (run.stopped) Fail("stopped where iconv takes the input", from, to);
            // glibc's UTF-16 writes no mark for an empty text; ours is written with the
            // first byte of input.
            const bool mark_only =
                to == CodePage::Utf16 && want && want->empty() && run.output == "\xFF\xFE";
            if (run.output != want && !mark_only) Fail("output differs from iconv", from, to);
        } else {
            if (!run.stopped) Fail("went on where iconv refuses", from, to);
            if (run.incident.offset != *stop + mark) Fail("stopped elsewhere than iconv", from, to);
        }
    }
    if (replace && !approx) {
        if (run.stopped) Fail("stopped with --replace", from, to);
        const bool comparable = from != CodePage::Utf8 || testing::Iconv(rest, ifrom, "UTF-16LE");
        if (comparable) {
            const std::optional<std::string> want =
                testing::IconvReplacing(rest, ifrom, ito, drop ? "" : "?");
            const bool mark_only = to == CodePage::Utf16 && want && want->empty();
            if (want && !mark_only && run.output != *want)
                Fail("replaced output differs from iconv", from, to);
        }
    }
    if (IsSingleByte(from)) {
        std::string defined;
        for (char c : body)
            if (UnicodeTable(from)[static_cast<unsigned char>(c)] != kNoChar) defined += c;
        TranscodeOptions there;
        there.from = from;
        there.to = CodePage::Utf8;
        const Run utf8 = Transcode(defined, there, chunk);
        TranscodeOptions back;
        back.from = CodePage::Utf8;
        back.to = from;
        const Run again = Transcode(utf8.output, back, chunk);
        if (utf8.stopped || again.stopped || again.output != defined)
            Fail("the round trip through UTF-8 is not the identity", from, from);
    }
    return 0;
}
