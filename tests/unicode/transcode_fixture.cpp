/*
 * Runs a Transcoder into a string and gathers what a test can compare: the output, the error with
 * its incident, and the statistics. Transcode feeds it through a chunked memory source and
 * TranscodeStream, InWrites through direct Write calls and a closing EndOfText. Both go through
 * Capture, which owns the sink and turns a thrown error into data. The remaining functions build
 * the options and the reference texts that expectations start from.
 */
#include "tests/unicode/transcode_fixture.h"

#include <algorithm>
#include <set>

#include "engine/codepage_tables.h"
#include "tests/support/iconv_ref.h"

namespace perekod::testing {

namespace {

// What `feed` makes the transcoder write, or the error it stops with.
template <class Feed>
Transcoded Capture(const TranscodeOptions& options, Feed&& feed) {
    Transcoded result;
    StringSink sink;
    Transcoder transcoder(options, sink);
    try {
        feed(transcoder);
    } catch (const TranscodeError& e) {
        result.error = e.what();
        result.incident = e.incident();
    }
    // Done after an error too, so that the output holds what was converted before the stop.
    transcoder.Flush();
    result.output = sink.text;
    result.stats = transcoder.stats();
    return result;
}

}  // namespace

Transcoded Transcode(std::string_view input, const TranscodeOptions& options, std::size_t chunk) {
    return Capture(options, [&](Transcoder& transcoder) {
        MemorySource source(input, chunk);
        byte read[4096];
        TranscodeStream(source, transcoder, {read, sizeof read});
    });
}

Transcoded InWrites(std::string_view text, const TranscodeOptions& options, std::size_t write) {
    return Capture(options, [&](Transcoder& transcoder) {
        // With SIZE_MAX the first step moves `at` past the end, so the loop runs once; `write`
        // must not be 0, or `at` would stand still.
        for (std::size_t at = 0; at < text.size(); at += write)
            transcoder.Write(AsBytes(text).data() + at, std::min(write, text.size() - at));
        transcoder.EndOfText();
    });
}

TranscodeOptions Pair(CodePage from, CodePage to) {
    TranscodeOptions options;
    options.from = from;
    options.to = to;
    return options;
}

TranscodeOptions Replacing(CodePage from, CodePage to) {
    TranscodeOptions options = Pair(from, to);
    options.unmappable = OnUnmappable::Replace;
    options.replace_invalid = true;
    return options;
}

const std::u32string& CodePointsOfThePages() {
    static const std::u32string all = [] {
        // The set drops characters that several pages share and sorts the rest by code point.
        std::set<char32_t> seen;
        for (CodePage page : kAllCodePages) {
            if (!IsSingleByte(page)) continue;
            for (char32_t c : UnicodeTable(page))
                if (c != kNoChar) seen.insert(c);
        }
        return std::u32string(seen.begin(), seen.end());
    }();
    return all;
}

std::string EncodeByIconv(const std::u32string& text, CodePage page) {
    // The string's memory is handed over as it lies, which matches "UTF-32LE" on a little-endian
    // host.
    const std::string_view utf32(reinterpret_cast<const char*>(text.data()),
                                 text.size() * sizeof(char32_t));
    return Iconv(utf32, "UTF-32LE", IconvName(page)).value_or("<iconv failed>");
}

std::vector<CodePage> SingleBytePages() {
    std::vector<CodePage> pages;
    for (CodePage page : kAllCodePages)
        if (IsSingleByte(page)) pages.push_back(page);
    return pages;
}

}  // namespace perekod::testing
