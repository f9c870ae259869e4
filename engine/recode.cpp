#include "recode.h"

#include <algorithm>

#include "busy_cursor.h"
#include "byte_converters.h"
#include "file_io.h"
#include "io_error.h"
#include "latin_sink.h"
#include "output_buffer.h"
#include "work_file.h"

namespace perekod {
namespace {

constexpr std::size_t kOutputBuffer = 128 * 1024;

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

Conversion ConversionOf(ConversionMode mode) {
    switch (mode) {
        case KoiToWin:
            return {&kKoiToWinMap, nullptr};
        case WinToKoi:
            return {&kWinToKoiMap, nullptr};
        case WinToDos:
            return {&kWinToDosMap, nullptr};
        case DosToWin:
            return {&kDosToWinMap, nullptr};
        case WinToLatin:
            return {nullptr, &kWinLatinMap};
    }
    return {&kKoiToWinMap, nullptr};
}

Conversion LetterConversion(CodePage from, CodePage to) {
    return {&kAllLetterMaps[static_cast<std::size_t>(from)][static_cast<std::size_t>(to)], nullptr};
}

Conversion LatinConversion(CodePage from) {
    return {nullptr, &kAllLatinMaps[static_cast<std::size_t>(from)]};
}

RecodeBuffers::RecodeBuffers(std::size_t read_buffer)
    : read_(read_buffer), output_(kOutputBuffer) {}

void RecodeStream(ByteSource& in, ByteSink& out, Conversion conversion, std::size_t read_buffer) {
    RecodeBuffers buffers(read_buffer);
    RecodeStream(in, out, conversion, buffers);
}

void RecodeStream(ByteSource& in, ByteSink& out, Conversion conversion, RecodeBuffers& buffers) {
    OutputBuffer buffer(out, buffers.output());
    LineReader reader(in, buffers.read());
    if (conversion.latin != nullptr) {
        LatinSink sink(*conversion.latin, buffer);
        reader.ReadCanonical(sink);
    } else {
        MapSink sink(*conversion.map, buffer);
        reader.ReadCanonical(sink);
    }
    buffer.Flush();
}

bool RecodeFile(const std::string& source_name, ConversionMode mode) {
    File source;
    if (File::OpenRead(source_name, source) != 0) return false;
    // Only a regular file has an end: a directory, a device or a FIFO is no text to recode.
    try {
        if (!source.IsRegular()) return false;
    } catch (const IoError&) {
        return false;
    }
    BusyScope busy;
    File work = File::OpenWrite(WorkFileName(), /*truncate=*/false);
    // Recoding a file into itself would empty it before it is read.
    if (work.SameFileAs(source)) throw IoError(kAccessDenied, EACCES);
    work.TruncateIfRegular();
    FileSource in(source);
    FileSink out(work);
    RecodeStream(in, out, ConversionOf(mode));
    source.Close();
    work.Close();
    return true;
}

}  // namespace perekod
