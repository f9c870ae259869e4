#include "recode.h"

#include <algorithm>

#include "busy_cursor.h"
#include "byte_converters.h"
#include "file_io.h"
#include "io_error.h"
#include "output_buffer.h"
#include "work_file.h"

namespace perekod {
namespace {

constexpr std::size_t kOutputBuffer = 256 * 1024;

constexpr CodePage kPages[3] = {CodePage::Win1251, CodePage::Koi8r, CodePage::Cp866};

constexpr std::array<std::array<ByteMap, 3>, 3> MakeAllLetterMaps() {
    std::array<std::array<ByteMap, 3>, 3> maps{};
    for (std::size_t from = 0; from < 3; ++from)
        for (std::size_t to = 0; to < 3; ++to) maps[from][to] = MakeLetterMap(kPages[from], kPages[to]);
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

// Transliteration of whole lines: each word (a run of non-blank bytes) is spelled in Latin,
// the words one blank apart, blanks at both ends of the line dropped.  A word whose every
// letter has an empty text still keeps its separating blank.
class LatinSink final : public CanonicalSink {
public:
    LatinSink(const LatinMap& map, OutputBuffer& out) : map_(map), out_(out) {}

    void Text(Bytes block) override {
        const byte* p = block.data();
        const byte* const end = p + block.size();
        while (p < end) {
            // A slice of at most kStep input bytes gives at most 2 * kStep + 2 output bytes:
            // no text is longer than 2, a separating blank needs a blank in the input
            // (or in an earlier slice: one more byte), and CR LF may reach one byte past.
            const byte* stop = p + std::min<std::size_t>(kStep, static_cast<std::size_t>(end - p));
            out_.Ensure(2 * kStep + 8);
            byte* o = out_.cursor();
            while (p < stop) {
                const byte b = *p;
                if (b == kBlank) {
                    in_word_ = false;
                    ++p;
                    continue;
                }
                if (b == kCR) {  // canonical text: CR LF ends the line
                    *o++ = kCR;
                    *o++ = kLF;
                    p += 2;
                    in_word_ = seen_text_ = false;
                    pending_blanks_ = 0;
                    continue;
                }
                if (!in_word_) {
                    in_word_ = true;
                    ++pending_blanks_;
                }
                const LatinText& t = map_[b];
                ++p;
                if (t.size == 0) continue;
                if (pending_blanks_ != 0) {
                    if (seen_text_) o = PutBlanks(o, stop - p);
                    pending_blanks_ = 0;
                }
                seen_text_ = true;
                std::memcpy(o, t.text.data(), 2);
                o += t.size;
                // The rest of the word needs no bookkeeping.
                while (p < stop && *p != kBlank && *p != kCR) {
                    const LatinText& u = map_[*p++];
                    std::memcpy(o, u.text.data(), 2);
                    o += u.size;
                }
            }
            out_.set_cursor(o);
        }
    }

private:
    static constexpr std::size_t kStep = 16 * 1024;

    // Writes the pending blanks at `o`; afterwards there is room for the rest of the slice.
    byte* PutBlanks(byte* o, std::ptrdiff_t rest) {
        if (pending_blanks_ == 1) {
            *o++ = kBlank;
            return o;
        }
        out_.set_cursor(o);
        out_.PutRepeated(kBlank, pending_blanks_);
        out_.Ensure(2 * static_cast<std::size_t>(rest) + 4);
        return out_.cursor();
    }

    const LatinMap& map_;
    OutputBuffer& out_;
    bool in_word_ = false;
    bool seen_text_ = false;           // the line has text: later words get their blanks
    std::size_t pending_blanks_ = 0;   // blanks owed before the next text
};

}  // namespace

Conversion ConversionOf(ConversionMode mode) {
    switch (mode) {
        case KoiToWin: return {&kKoiToWinMap, nullptr};
        case WinToKoi: return {&kWinToKoiMap, nullptr};
        case WinToDos: return {&kWinToDosMap, nullptr};
        case DosToWin: return {&kDosToWinMap, nullptr};
        case WinToLatin: return {nullptr, &kWinLatinMap};
    }
    return {&kKoiToWinMap, nullptr};
}

Conversion LetterConversion(CodePage from, CodePage to) {
    return {&kAllLetterMaps[static_cast<int>(from)][static_cast<int>(to)], nullptr};
}

Conversion LatinConversion(CodePage from) {
    return {nullptr, &kAllLatinMaps[static_cast<int>(from)]};
}

void RecodeStream(ByteSource& in, ByteSink& out, Conversion conversion, std::size_t read_buffer) {
    OutputBuffer buffer(out, kOutputBuffer);
    LineReader reader(in, read_buffer);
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
