/*
 * Recodes a stream through lookup tables that are built at compile time for three code pages.
 * LetterConversion and LatinConversion only pick a table; RecodeStream has a LineReader push
 * canonical text into the sink for that table, and the sink writes the converted bytes through an
 * OutputBuffer to the destination.
 */
#include "engine/recode.h"

#include <algorithm>
#include <cassert>

#include "engine/byte_converters.h"
#include "engine/latin_sink.h"
#include "engine/output_buffer.h"

namespace perekod {
namespace {

// The order must match the CodePage enumerator values, which index the tables made from this list;
// kAllLatinMaps keeps the same order.
constexpr CodePage kPages[3] = {CodePage::Win1251, CodePage::Koi8r, CodePage::Cp866};

constexpr std::array<std::array<ByteMap, 3>, 3> MakeAllLetterMaps() {
    std::array<std::array<ByteMap, 3>, 3> maps{};
    for (std::size_t from = 0; from < 3; ++from)
        for (std::size_t to = 0; to < 3; ++to)
            maps[from][to] = MakeLetterMap(kPages[from], kPages[to]);
    return maps;
}
constexpr auto kAllLetterMaps = MakeAllLetterMaps();
constexpr std::array<LatinMap, 3> kAllLatinMaps = {
    MakeLatinMap(CodePage::Win1251), MakeLatinMap(CodePage::Koi8r), MakeLatinMap(CodePage::Cp866)};

// Table modes: line ends are already CR LF and map to themselves, so canonical text is
// mapped a block at a time.
class MapSink final : public CanonicalSink {
  public:
    MapSink(const ByteMap& map, OutputBuffer& out) : map_(map), out_(out) {}
    void Text(Bytes block) override {
        while (!block.empty()) {
            // A request never exceeds the buffer's capacity: with 128 KiB, a block of 300 KiB goes
            // out as 128, 128 and 44.
            const std::size_t n = std::min(block.size(), out_.capacity());
            out_.Ensure(n);
            MapBytes(map_, block.data(), out_.cursor(), n);
            out_.set_cursor(out_.cursor() + n);
            block.remove_prefix(n);
        }
    }

  private:
    const ByteMap& map_;
    OutputBuffer& out_;
};

}  // namespace

Conversion LetterConversion(CodePage from, CodePage to) {
    assert(HasLetterTable(from) && HasLetterTable(to));
    // The pointer is to a static table, so a Conversion may be copied and kept freely.
    return {&kAllLetterMaps[static_cast<std::size_t>(from)][static_cast<std::size_t>(to)], nullptr};
}

Conversion LatinConversion(CodePage from) {
    assert(HasLetterTable(from));
    return {nullptr, &kAllLatinMaps[static_cast<std::size_t>(from)]};
}

RecodeBuffers::RecodeBuffers(std::size_t read_buffer) : read_(read_buffer), output_(kRecodeBlock) {}

void RecodeStream(ByteSource& in, ByteSink& out, Conversion conversion, std::size_t read_buffer) {
    RecodeBuffers buffers(read_buffer);
    RecodeStream(in, out, conversion, buffers);
}

void RecodeStream(ByteSource& in, ByteSink& out, Conversion conversion, RecodeBuffers& buffers) {
    OutputBuffer buffer(out, buffers.output());
    LineReader reader(in, buffers.read());
    // A Latin table wins if both are set; without one, map must not be null.
    if (conversion.latin != nullptr) {
        LatinSink sink(*conversion.latin, buffer);
        reader.ReadCanonical(sink);
    } else {
        MapSink sink(*conversion.map, buffer);
        reader.ReadCanonical(sink);
    }
    // The last converted bytes may still sit in the buffer when reading ends.
    buffer.Flush();
}

}  // namespace perekod
