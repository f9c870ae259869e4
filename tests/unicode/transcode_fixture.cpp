#include "tests/unicode/transcode_fixture.h"

#include <set>

#include "engine/codepage_tables.h"
#include "tests/support/iconv_ref.h"

namespace perekod::testing {

Transcoded Transcode(std::string_view input, const TranscodeOptions& options, std::size_t chunk) {
    Transcoded result;
    StringSink sink;
    Transcoder transcoder(options, sink);
    MemorySource source(input, chunk);
    byte read[4096];
    try {
        TranscodeStream(source, transcoder, {read, sizeof read});
    } catch (const TranscodeError& e) {
        result.error = e.what();
        result.incident = e.incident();
    }
    transcoder.Flush();
    result.output = sink.text;
    result.stats = transcoder.stats();
    return result;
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
    const std::string_view utf32(reinterpret_cast<const char*>(text.data()),
                                 text.size() * sizeof(char32_t));
    return Iconv(utf32, "UTF-32LE", IconvName(page)).value_or("<iconv failed>");
}

}  // namespace perekod::testing
