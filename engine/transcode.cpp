#include "engine/transcode.h"
#include "engine/cpu.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/approximations.h"
#include "engine/byte_converters.h"
#include "engine/c1_controls.h"
#include "engine/codepage_tables.h"
#include "engine/reverse_table.h"
#include "engine/single_to_utf8_vector.h"
#include "engine/utf8.h"
#include "engine/utf8_to_single_vector.h"
#include "engine/utf8_utf16_vector.h"

namespace perekod {
namespace {

constexpr std::size_t kOutputBuffer = 128 * 1024;
// Input bytes per step of a fast loop; its output always fits the buffer.
constexpr std::size_t kPiece = 16 * 1024;
// Code points per block of the general path.
constexpr std::size_t kBlock = 512;

bool IsUtf16(CodePage page) {
    return page == CodePage::Utf16le || page == CodePage::Utf16be || page == CodePage::Utf16;
}
bool IsUnicode(CodePage page) {
    return page == CodePage::Utf8 || IsUtf16(page);
}

std::string Utf8Of(char32_t c) {
    byte buf[4];
    const std::size_t n = EncodeUtf8(c, buf);
    return std::string(reinterpret_cast<const char*>(buf), n);
}

std::string MessageOf(const Incident& incident, const std::string& page) {
    const std::string at = "offset " + std::to_string(incident.offset) + ": ";
    switch (incident.kind) {
        case Incident::Kind::Unmappable: {
            const char32_t c = incident.code_point;
            const bool printable = c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0);
            return "line " + std::to_string(incident.position.line) + ", column " +
                   std::to_string(incident.position.column) + ": " +
                   (printable ? "\"" + Utf8Of(c) + "\" (" + CodePointName(c) + ")"
                              : CodePointName(c)) +
                   " has no place in " + page;
        }
        case Incident::Kind::Invalid:
            return at + "invalid " + page + " input: " + HexBytes(incident.bytes);
        case Incident::Kind::Truncated:
            return at + page + " input cut short at its end: " + HexBytes(incident.bytes);
    }
    return at;
}

}  // namespace

std::string CodePointName(char32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
    return buf;
}

std::string HexBytes(std::string_view bytes) {
    std::string text;
    for (char ch : bytes) {
        char buf[4];
        std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned>(static_cast<byte>(ch)));
        if (!text.empty()) text += ' ';
        text += buf;
    }
    return text;
}

namespace {

std::unique_ptr<LineEndSink> MakeLineEnds(const TranscodeOptions& options, ByteSink& out,
                                          bool custom) {
    if (options.line_ends == LineEnds::Keep) return nullptr;
    // The page the output is written in.
    const CodePage written = options.latin ? options.from : options.to;
    const bool utf16 = IsUtf16(written) && !custom;
    return std::make_unique<LineEndSink>(out, options.line_ends, utf16 ? 2 : 1,
                                         written == CodePage::Utf16be);
}

}  // namespace

TranscodeError::TranscodeError(Incident incident, std::string page)
    : incident_(std::move(incident)), message_(MessageOf(incident_, page)) {}

struct Transcoder::Decoded {
    SequenceStatus status;
    std::size_t length;
    char32_t c;
};

namespace {

// An entry of the byte loops of SingleToUtf8 and SingleToLatin: up to 4 bytes in the low 32
// bits, their number in the next 8, and kDefinedEntry (0 for a byte the page leaves undefined).
constexpr std::uint64_t kDefinedEntry = std::uint64_t{1} << 40;
// The byte of each of U+0000..U+07FF in the page of `reverse`, -1 where it has none.
void FillBytesOf(const ReverseTable& reverse, std::array<std::int16_t, 0x800>& byte_of) {
    for (char32_t c = 0; c < byte_of.size(); ++c)
        byte_of[c] = static_cast<std::int16_t>(reverse.ByteOf(c));
}

// The UTF-16 unit at `q`, its high byte at `q[high]`.
char32_t UnitAt(const byte* q, std::size_t high) {
    return static_cast<char32_t>(q[high]) << 8 | q[1 - high];
}
// Whether the unit `u` at `q` is the high surrogate of a pair whose low one follows within the
// `left` bytes there.
bool WholePairAt(const byte* q, char32_t u, std::size_t left, std::size_t high) {
    if (u < 0xD800 || u > 0xDBFF || left < 4) return false;
    const char32_t low = UnitAt(q + 2, high);
    return low >= 0xDC00 && low <= 0xDFFF;
}

std::uint64_t EntryOf(const byte* bytes, std::size_t length) {
    std::uint32_t packed = 0;
    std::memcpy(&packed, bytes, length);
    return kDefinedEntry | std::uint64_t{length} << 32 | packed;
}
// Writes an entry's bytes at `o` (four, of which its number count) and moves it on.
void PutEntry(std::uint64_t entry, byte*& o) {
    const auto bytes = static_cast<std::uint32_t>(entry);  // as EntryOf packed them
    std::memcpy(o, &bytes, 4);
    o += entry >> 32 & 0xFF;
}

// Copies the ASCII byte at `p` to `o`, eight at once where the next eight of the `n` there are
// all ASCII; returns how many.
std::size_t CopyAscii(const byte* p, std::size_t n, byte*& o) {
    std::uint64_t word;
    if (n >= 8 && (std::memcpy(&word, p, 8), word & 0x8080808080808080ULL) == 0) {
        std::memcpy(o, &word, 8);
        o += 8;
        return 8;
    }
    *o++ = *p;
    return 1;
}

}  // namespace

Transcoder::Transcoder(const TranscodeOptions& options, ByteSink& out,
                       std::unique_ptr<CharEncoder> target)
    : options_(options),
      custom_(target != nullptr),
      line_ends_(MakeLineEnds(options, out, custom_)),
      out_buffer_(kOutputBuffer),
      out_(line_ends_ ? *line_ends_ : out, {out_buffer_.data(), out_buffer_.size()}),
      source_name_(CanonicalName(options.from)),
      vector_(HasAvx2Popcnt()) {
    const bool custom = custom_;
    if (custom) {
        encoder_ = std::move(target);
    } else if (options.latin) {
        encoder_ = MakeLatinEncoder(options.from);
    } else {
        encoder_ = MakePageEncoder(options.to);
    }
    if (IsSingleByte(options.from)) {
        source_table_ = &UnicodeTable(options.from);
        if (options.undefined_as_c1) {
            c1_table_ = WithC1Controls(*source_table_);
            source_table_ = &c1_table_;
        }
    }

    if (options.latin && !custom && IsSingleByte(options.from)) {
        // Each byte's letters (or the byte itself) as the encoder writes them, worked out once.
        path_ = Path::SingleToLatin;
        for (unsigned b = 0; b < 256 && path_ == Path::SingleToLatin; ++b) {
            const char32_t c = (*source_table_)[b];
            if (c == kNoChar) continue;
            byte bytes[16] = {};
            std::size_t length = 0;
            if (encoder_->Encode(&c, 1, bytes, length) != 1 || length > 4) {
                path_ = Path::Generic;
                break;
            }
            utf8_entries_[b] = EntryOf(bytes, length);  // (0 bytes: a letter the Latin leaves out)
        }
    } else if (options.latin && !custom && options.from == CodePage::Utf8) {
        // The Latin letters of Cyrillic's two-byte forms, worked out once; the rest is copied.
        path_ = Path::Utf8ToLatin;
        for (char32_t c = 0x400; c < 0x460; ++c) {
            byte bytes[16] = {};
            std::size_t length = 0;
            encoder_->Encode(&c, 1, bytes, length);
            latin_entries_[c - 0x400] = EntryOf(bytes, std::min<std::size_t>(length, 4));
        }
    } else if (custom || options.latin) {
        path_ = Path::Generic;
    } else if (IsSingleByte(options.from) && IsSingleByte(options.to)) {
        path_ = Path::SingleToSingle;
        const ReverseTable& reverse = ReverseTableOf(options.to);
        bool low_stop = false;
        for (unsigned b = 0; b < 256; ++b) {
            const char32_t c = (*source_table_)[b];
            const int to = c == kNoChar ? -1 : reverse.ByteOf(c);
            map_[b] = static_cast<byte>(to < 0 ? static_cast<int>(b) : to);
            stops_[b] = to < 0;
            any_stop_ = any_stop_ || to < 0;
            if (to < 0 && b >= 0x80) stop_rows_[b & 15] |= static_cast<byte>(1u << ((b >> 4) - 8));
            low_stop = low_stop || (to < 0 && b < 0x80);
        }
        if (options.unmappable != OnUnmappable::Stop) SubstituteBytes(reverse);
        map_shape_ = ShapeOf(map_);
        folded_shape_ = ShapeOf(folded_map_);
        // The byte loop's stops are a set of 0x80 up (every page here has ASCII below).
        if (low_stop) path_ = Path::Generic;
    } else if (IsSingleByte(options.from) && options.to == CodePage::Utf8) {
        path_ = Path::SingleToUtf8;
        for (unsigned b = 0; b < 256; ++b) {
            const char32_t c = (*source_table_)[b];
            if (c == kNoChar) continue;
            byte bytes[4] = {};
            utf8_entries_[b] = EntryOf(bytes, EncodeUtf8(c, bytes));
        }
        utf8_rows_ = MakeUtf8Rows(*source_table_);
    } else if (IsSingleByte(options.from) && IsUtf16(options.to)) {
        // utf-16 is written little-endian, after the mark that StartOutput writes.
        path_ = Path::SingleToUtf16;
        utf16_big_endian_ = options.to == CodePage::Utf16be;
        for (unsigned b = 0; b < 256; ++b) {
            const char32_t c = (*source_table_)[b];
            const bool one_unit = c != kNoChar && c <= 0xFFFF && (c < 0xD800 || c > 0xDFFF);
            utf16_units_[b] = one_unit ? static_cast<std::int32_t>(c) : -1;
        }
        utf16_rows_ = MakeUtf16Rows(*source_table_);
    } else if (options.from == CodePage::Utf8 && IsSingleByte(options.to)) {
        path_ = Path::Utf8ToSingle;
        const ReverseTable& reverse = ReverseTableOf(options.to);
        FillBytesOf(reverse, byte_of_);
        utf8_lookup_ = MakeUtf8ToSingleLookup(reverse);
    } else if (options.from == CodePage::Utf8 && options.to == CodePage::Utf8) {
        path_ = Path::Utf8ToUtf8;
    } else if (options.from == CodePage::Utf8 && IsUtf16(options.to)) {
        path_ = Path::Utf8ToUtf16;
        utf16_big_endian_ = options.to == CodePage::Utf16be;
    } else if (IsUtf16(options.from) && options.to == CodePage::Utf8) {
        path_ = Path::Utf16ToUtf8;  // in the byte order StartText found
    } else if (IsUtf16(options.from) && IsUtf16(options.to)) {
        path_ = Path::Utf16ToUtf16;  // from the byte order StartText found
        utf16_big_endian_ = options.to == CodePage::Utf16be;
    } else if (IsUtf16(options.from) && IsSingleByte(options.to)) {
        path_ = Path::Utf16ToSingle;
        const ReverseTable& reverse = ReverseTableOf(options.to);
        FillBytesOf(reverse, byte_of_);
    }

    // Whether the target may refuse a character, so that positions must be counted.
    if (custom) {
        can_refuse_ = !encoder_->EncodesEverything();
    } else if (options.latin || IsUnicode(options.to)) {
        can_refuse_ = false;
    } else if (IsSingleByte(options.from)) {
        const ReverseTable& reverse = ReverseTableOf(options.to);
        for (char32_t c : *source_table_)
            can_refuse_ = can_refuse_ || (c != kNoChar && reverse.ByteOf(c) < 0);
    } else {
        can_refuse_ = true;
    }
}

Transcoder::~Transcoder() = default;

// Between two single-byte pages the text for each character the target lacks is the same
// every time: worked out once, it is written inside the byte loop (after the first, which
// the summary names and One() takes).
void Transcoder::SubstituteBytes(const ReverseTable& reverse) {
    const auto bytes_of = [&](std::u32string_view text, std::string& out) {
        out.clear();
        for (char32_t c : text) {
            const int b = reverse.ByteOf(c);
            if (b < 0) return false;
            out += static_cast<char>(b);
        }
        return true;
    };
    for (unsigned b = 0; b < 256; ++b) {
        const char32_t c = (*source_table_)[b];
        if (!stops_[b] || c == kNoChar) continue;
        const auto approximates = [&] {
            for (std::u32string_view near : ApproximationsOf(c, options_.iconv_translit))
                if (bytes_of(near, substitute_[b])) return true;
            return false;
        };
        if (options_.unmappable == OnUnmappable::Approximate && approximates()) {
            substitute_kind_[b] = 1;
        } else if (bytes_of(Replacement(), substitute_[b]) || bytes_of(U"?", substitute_[b])) {
            substitute_kind_[b] = 2;
        }
    }
    // One-byte texts go into a second map, so that the byte loop need not stop for them;
    // they are counted by the sets below.
    folded_map_ = map_;
    folded_stop_rows_ = stop_rows_;
    for (unsigned b = 0x80; b < 256; ++b) {
        if (substitute_kind_[b] == 0 || substitute_[b].size() != 1) continue;
        const auto bit = static_cast<byte>(1u << ((b >> 4) - 8));
        folded_map_[b] = static_cast<byte>(substitute_[b][0]);
        folded_stop_rows_[b & 15] &= static_cast<byte>(~bit);
        (substitute_kind_[b] == 1 ? approximated_rows_ : replaced_rows_)[b & 15] |= bit;
        folded_ = true;
    }
}

std::uint64_t Transcoder::OffsetOf(const byte* at) const {
    if (in_carry_) return carry_offset_ + static_cast<std::uint64_t>(at - carry_start_);
    return chunk_offset_ + static_cast<std::uint64_t>(at - chunk_);
}

TextPosition Transcoder::PositionOf(const byte* at) const {
    if (!counter_.has_value()) return {};
    if (in_carry_) return counter_->PositionOfLastStarted();
    return counter_->PositionAt(chunk_, static_cast<std::size_t>(at - chunk_));
}

bool Transcoder::Tracking() const {
    return can_refuse_ && (options_.unmappable == OnUnmappable::Stop || !stats_.first);
}

void Transcoder::StartOutput() {
    if (bom_written_) return;
    bom_written_ = true;
    const CodePage written = options_.latin ? options_.from : options_.to;
    const bool wanted = written == CodePage::Utf16 || (options_.bom && IsUnicode(written));
    if (wanted && encoder_->CanEncode(kByteOrderMark)) EncodeText(U"\uFEFF");
}

void Transcoder::Write(const byte* data, std::size_t n) {
    if (n == 0) return;
    StartOutput();
    if (text_start_) return StartText(data, n, /*final=*/false);
    Process(data, n);
}

void Transcoder::StartText(const byte* data, std::size_t n, bool final) {
    // The byte-order marks this source may start with.
    std::string_view marks[2];
    switch (options_.from) {
        case CodePage::Utf8:
            marks[0] = "\xEF\xBB\xBF";
            break;
        case CodePage::Utf16le:
            marks[0] = "\xFF\xFE";
            break;
        case CodePage::Utf16be:
            marks[0] = "\xFE\xFF";
            break;
        case CodePage::Utf16:
            marks[0] = "\xFF\xFE";
            marks[1] = "\xFE\xFF";
            break;
        default:
            break;
    }
    const std::size_t need = marks[0].size();
    const std::size_t take = std::min(n, need - std::min(need, head_.size()));
    head_.append(reinterpret_cast<const char*>(data), take);
    data += take;
    n -= take;
    const auto could_be = [&](std::string_view mark) {
        return !mark.empty() && mark.starts_with(head_);
    };
    if (!final && head_.size() < need && (could_be(marks[0]) || could_be(marks[1]))) return;

    std::size_t skip = 0;
    big_endian_ = options_.from == CodePage::Utf16be;
    for (std::string_view mark : marks) {
        if (!mark.empty() && head_.starts_with(mark)) {
            skip = mark.size();
            big_endian_ = mark == "\xFE\xFF";
        }
    }
    text_start_ = false;
    if (skip > 0 && first_text_ && options_.keep_bom && !options_.bom) {
        const CodePage written = options_.latin ? options_.from : options_.to;
        if (written != CodePage::Utf16 && IsUnicode(written) && encoder_->CanEncode(kByteOrderMark))
            EncodeText(U"\uFEFF");
    }
    first_text_ = false;
    counter_.emplace(options_.from, big_endian_);
    chunk_offset_ = skip;
    const std::string rest = head_.substr(skip);
    head_.clear();
    Process(reinterpret_cast<const byte*>(rest.data()), rest.size());
    Process(data, n);
}

void Transcoder::Process(const byte* data, std::size_t n) {
    if (n == 0) return;
    chunk_ = data;
    std::size_t i = 0;
    // First the character cut by the end of the last Write.
    while (carry_size_ > 0 && i < n) {
        byte joined[sizeof carry_];
        const std::size_t take = std::min(n - i, sizeof carry_ - carry_size_);
        std::memcpy(joined, carry_, carry_size_);
        std::memcpy(joined + carry_size_, data + i, take);
        in_carry_ = true;
        carry_start_ = joined;
        const std::size_t used = One(joined, carry_size_ + take, /*final=*/false);
        in_carry_ = false;
        if (used == 0) {  // still cut short: all the rest is carried
            std::memcpy(carry_ + carry_size_, data + i, take);
            carry_size_ += take;
            i += take;
        } else if (used >= carry_size_) {
            i += used - carry_size_;
            carry_size_ = 0;
        } else {
            std::memmove(carry_, carry_ + used, carry_size_ - used);
            carry_size_ -= used;
            carry_offset_ += used;
        }
    }
    while (carry_size_ == 0 && i < n) {
        i += Fast(data + i, n - i);
        if (i == n) break;
        const std::size_t used = One(data + i, n - i, /*final=*/false);
        if (used == 0) {
            std::memcpy(carry_, data + i, n - i);
            carry_size_ = n - i;
            carry_offset_ = chunk_offset_ + i;
            break;
        }
        i += used;
    }
    if (Tracking()) counter_->Advance(data, n);
    chunk_offset_ += n;
}

void Transcoder::EndOfText() {
    if (text_start_ && !head_.empty()) StartText(nullptr, 0, /*final=*/true);
    if (carry_size_ > 0) {
        byte rest[sizeof carry_];
        std::memcpy(rest, carry_, carry_size_);
        std::size_t at = 0;
        in_carry_ = true;
        carry_start_ = rest;
        while (at < carry_size_) at += One(rest + at, carry_size_ - at, /*final=*/true);
        in_carry_ = false;
        carry_size_ = 0;
    }
    FinishEncoder();
    if (line_ends_) {
        out_.Flush();
        line_ends_->EndOfText();
    }
    text_start_ = true;
    chunk_offset_ = 0;
    counter_.reset();
}

void Transcoder::FinishEncoder() {
    out_.Ensure(encoder_->MaxBytesPerChar() * 8);
    out_.set_cursor(out_.cursor() + encoder_->Finish(out_.cursor()));
}

void Transcoder::Flush() {
    out_.Flush();
    if (line_ends_) line_ends_->Flush();
}

Transcoder::Decoded Transcoder::Decode(const byte* p, std::size_t n) const {
    if (source_table_ != nullptr) {
        const char32_t c = (*source_table_)[p[0]];
        if (c == kNoChar) return {SequenceStatus::Invalid, 1, 0};
        return {SequenceStatus::Ok, 1, c};
    }
    const Sequence s =
        options_.from == CodePage::Utf8 ? DecodeUtf8(p, n) : DecodeUtf16(p, n, big_endian_);
    return {s.status, s.length, s.code_point};
}

std::size_t Transcoder::One(const byte* p, std::size_t n, bool final) {
    const Decoded d = Decode(p, n);
    if (d.status == SequenceStatus::Incomplete) {
        if (!final) return 0;
        Invalid(p, d.length, /*truncated=*/true);
        return d.length;
    }
    if (d.status == SequenceStatus::Invalid) {
        Invalid(p, d.length, /*truncated=*/false);
        return d.length;
    }
    out_.Ensure(encoder_->MaxBytesPerChar());
    std::size_t written = 0;
    if (encoder_->Encode(&d.c, 1, out_.cursor(), written) == 1) {
        out_.set_cursor(out_.cursor() + written);
        return d.length;
    }
    Unmappable(d.c, p);
    return d.length;
}

bool Transcoder::EncodeText(std::u32string_view text) {
    for (char32_t c : text)
        if (!encoder_->CanEncode(c)) return false;
    for (char32_t c : text) {
        out_.Ensure(encoder_->MaxBytesPerChar());
        std::size_t written = 0;
        encoder_->Encode(&c, 1, out_.cursor(), written);
        out_.set_cursor(out_.cursor() + written);
    }
    return true;
}

void Transcoder::Record(Incident incident) {
    if (!stats_.first) stats_.first = std::move(incident);
}

void Transcoder::Unmappable(char32_t c, const byte* at) {
    Incident incident;
    incident.kind = Incident::Kind::Unmappable;
    incident.code_point = c;
    if (Tracking() || options_.unmappable == OnUnmappable::Stop) {
        incident.offset = OffsetOf(at);
        incident.position = PositionOf(at);
    }
    switch (options_.unmappable) {
        case OnUnmappable::Stop:
            FinishEncoder();
            throw TranscodeError(std::move(incident), encoder_->Name());
        case OnUnmappable::Approximate: {
            for (std::u32string_view near : ApproximationsOf(c, options_.iconv_translit))
                if (EncodeText(near)) {
                    ++stats_.approximated;
                    Record(std::move(incident));
                    return;
                }
            break;
        }
        case OnUnmappable::Replace:
            break;
    }
    if (!EncodeText(Replacement())) EncodeText(U"?");
    ++stats_.replaced;
    Record(std::move(incident));
}

void Transcoder::Invalid(const byte* at, std::size_t length, bool truncated) {
    Incident incident;
    incident.kind = truncated ? Incident::Kind::Truncated : Incident::Kind::Invalid;
    incident.offset = OffsetOf(at);
    incident.bytes.assign(reinterpret_cast<const char*>(at), length);
    Invalid(std::move(incident));
}

void Transcoder::PutInvalid(Incident incident) {
    StartOutput();
    Invalid(std::move(incident));
}

void Transcoder::Invalid(Incident incident) {
    if (!options_.replace_invalid) {
        FinishEncoder();
        throw TranscodeError(std::move(incident), source_name_);
    }
    if (!options_.replacement.empty() && !EncodeText(U"\uFFFD") &&
        !EncodeText(options_.replacement))
        EncodeText(U"?");
    ++stats_.invalid;
    Record(std::move(incident));
}

// ---- The fast loops: each converts what it can and stops before the first byte that needs
// a decision (or is cut short), which One() then takes.

std::size_t Transcoder::Fast(const byte* p, std::size_t n) {
    switch (path_) {
        case Path::SingleToSingle:
            return SingleToSingle(p, n);
        case Path::SingleToUtf8:
        case Path::SingleToLatin:
            return SingleToUtf8(p, n);
        case Path::SingleToUtf16:
            return SingleToUtf16(p, n);
        case Path::Utf8ToSingle:
            return Utf8ToSingle(p, n);
        case Path::Utf8ToUtf8:
            return Utf8ToUtf8(p, n);
        case Path::Utf8ToUtf16:
            return Utf8ToUtf16(p, n);
        case Path::Utf16ToUtf8:
            return Utf16ToUtf8(p, n);
        case Path::Utf16ToSingle:
            return Utf16ToSingle(p, n);
        case Path::Utf16ToUtf16:
            return Utf16ToUtf16(p, n);
        case Path::Utf8ToLatin:
            return Utf8ToLatin(p, n);
        case Path::Generic:
            return Generic(p, n);
    }
    return 0;
}

std::size_t Transcoder::SingleToSingle(const byte* p, std::size_t n) {
    // One pass a piece maps, finds the next stop and counts the one-byte substitutes.
    const HighByteSet none{};
    std::size_t done = 0;
    while (done < n) {
        // Once the first character without a place is in the summary, the one-byte texts
        // for the others come from the second map.
        const bool folded = folded_ && stats_.first.has_value();
        const HighByteSet& stops = folded ? folded_stop_rows_ : stop_rows_;
        if (any_stop_ && InSet(stops, p[done])) {
            // Stops are taken here, a run of them at once: a binary file's bytes dropped with
            // -c would cost a call of the mapping each.
            do {
                const byte stop = p[done];
                if (substitute_kind_[stop] == 0 || !stats_.first) return done;
                out_.Put(AsBytes(substitute_[stop]));
                ++(substitute_kind_[stop] == 1 ? stats_.approximated : stats_.replaced);
                ++done;
            } while (done < n && InSet(stops, p[done]));
            continue;
        }
        const std::size_t m = std::min(n - done, kPiece);
        out_.Ensure(m);
        MapRun run;
        if (!any_stop_) {
            MapBytes(map_, p + done, out_.cursor(), m);
            run.mapped = m;
        } else if (folded) {
            run = MapBytesUntil(folded_map_, folded_shape_, folded_stop_rows_, approximated_rows_,
                                replaced_rows_, p + done, out_.cursor(), m);
        } else {
            run =
                MapBytesUntil(map_, map_shape_, stop_rows_, none, none, p + done, out_.cursor(), m);
        }
        stats_.approximated += run.counted;
        stats_.replaced += run.counted_too;
        out_.set_cursor(out_.cursor() + run.mapped);
        done += run.mapped;
    }
    return done;
}

std::size_t Transcoder::SingleToUtf8(const byte* p, std::size_t n) {
    // One entry a byte (see EntryOf): its UTF-8 bytes (or Latin letters) written 4 bytes at a
    // time, the cursor moved by their number.
    const std::uint64_t* table = utf8_entries_.data();
    const bool vector = vector_ && path_ == Path::SingleToUtf8;
    std::size_t done = 0;
    while (done < n) {
        const std::size_t m = std::min(n - done, kPiece);
        out_.Ensure(4 * m + 32);
        byte* o = out_.cursor();
        const byte* s = p + done;
        std::size_t i = 0;
        while (i + 8 <= m) {
            if (vector && i == 0) {
                i += SingleToUtf8Vector(utf8_rows_, s, m, o);
                if (i + 8 > m) break;
            }
            std::uint64_t word;
            std::memcpy(&word, s + i, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                std::memcpy(o, &word, 8);
                o += 8;
                i += 8;
                continue;
            }
            std::uint64_t e[8];
            std::uint64_t all = ~std::uint64_t{0};
            for (int k = 0; k < 8; ++k) {
                e[k] = table[s[i + static_cast<std::size_t>(k)]];
                all &= e[k];
            }
            if ((all & kDefinedEntry) == 0) break;
            for (int k = 0; k < 8; ++k) {
                PutEntry(e[k], o);
            }
            i += 8;
        }
        for (; i < m; ++i) {
            const std::uint64_t e = table[s[i]];
            if ((e & kDefinedEntry) == 0) break;
            PutEntry(e, o);
        }
        out_.set_cursor(o);
        done += i;
        if (i < m) break;
    }
    return done;
}

std::size_t Transcoder::SingleToUtf16(const byte* p, std::size_t n) {
    const int high = utf16_big_endian_ ? 0 : 1;  // where the high byte of a unit goes
    std::size_t done = 0;
    while (done < n) {
        const std::size_t m = std::min(n - done, kPiece);
        out_.Ensure(2 * m);
        byte* o = out_.cursor();
        const byte* s = p + done;
        std::size_t i = vector_ ? SingleToUtf16Vector(utf16_rows_, utf16_big_endian_, s, m, o) : 0;
        for (; i < m; ++i) {
            const std::int32_t unit = utf16_units_[s[i]];
            if (unit < 0) break;
            o[high] = static_cast<byte>(unit >> 8);
            o[1 - high] = static_cast<byte>(unit);
            o += 2;
        }
        out_.set_cursor(o);
        done += i;
        if (i < m) break;
    }
    return done;
}

// A character the target lacks, met inside a fast loop whose output cursor is `o`: where the
// run goes on past it and its place no longer needs finding (the first is recorded), it is
// written as Unmappable() writes it, and the loop goes on with room for the rest of its piece
// (`left` bytes); else false, and the loop stops before it.
bool Transcoder::PassOver(char32_t c, const byte* at, std::size_t left, byte*& o) {
    if (options_.unmappable == OnUnmappable::Stop || Tracking()) return false;
    out_.set_cursor(o);
    Unmappable(c, at);
    out_.Ensure(left + 32);
    o = out_.cursor();
    return true;
}

std::size_t Transcoder::Utf8ToSingle(const byte* p, std::size_t n) {
    const ReverseTable& reverse = ReverseTableOf(options_.to);
    std::size_t done = 0;
    while (done < n) {
        const std::size_t m = std::min(n - done, kPiece);
        out_.Ensure(m + 32);
        byte* o = out_.cursor();
        const byte* s = p + done;
        const std::size_t rest = n - done;  // a character may end past the piece
        std::size_t i = 0;
        bool stopped = false;
        // Where the vector loop is tried again: a text dense with characters it leaves (every
        // few a Chinese one) is gone through here until the next block of 64.
        std::size_t vector_from = 0;
        while (i < m) {
            if (vector_ && i >= vector_from && i + 32 <= m) {
                const std::size_t took = Utf8ToSingleVector(utf8_lookup_, s + i, m - i, o);
                i += took;
                if (i >= m) break;
                if (took < 32) vector_from = i + 64;
            }
            // One character that the vector loop leaves (or one of the last 32 bytes).
            const byte b = s[i];
            if (b < 0x80) {
                i += CopyAscii(s + i, m - i, o);
                continue;
            }
            if (b >= 0xC2 && b <= 0xDF && i + 1 < rest && (s[i + 1] & 0xC0) == 0x80) {
                const char32_t c = ((b & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu);
                const std::int16_t t = byte_of_[c];
                if (t >= 0) {
                    *o++ = static_cast<byte>(t);
                } else if (!PassOver(c, s + i, m - i, o)) {
                    stopped = true;
                    break;
                }
                i += 2;
                continue;
            }
            const Sequence seq = DecodeUtf8(s + i, rest - i);
            const int t = seq.status == SequenceStatus::Ok ? reverse.ByteOf(seq.code_point) : -1;
            if (t >= 0) {
                *o++ = static_cast<byte>(t);
            } else if (seq.status != SequenceStatus::Ok ||
                       !PassOver(seq.code_point, s + i, m - i, o)) {
                stopped = true;
                break;
            }
            i += seq.length;
        }
        out_.set_cursor(o);
        done += i;
        // The line ends of the piece, counted while it is in the cache (not in a second pass
        // over the whole input, once it has left it).
        if (Tracking()) counter_->CountAhead(chunk_, static_cast<std::size_t>(p + done - chunk_));
        if (stopped) break;
    }
    return done;
}

std::size_t Transcoder::Utf8ToUtf8(const byte* p, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        const std::size_t m = std::min(n - done, kPiece);
        const byte* q = p + done;
        std::size_t i = 0;
        while (i < m) {
            const byte b = q[i];
            if (b < 0x80) {
                // A space between words alone; a run of ASCII (a line of code) all at once.
                ++i;
                if (i < m && q[i] < 0x80) i += AsciiPrefixLength(q + i, m - i);
                continue;
            }
            // The two-byte forms (all of Russian) here, the rest by DecodeUtf8.
            if (b >= 0xC2 && b <= 0xDF && i + 1 < m && (q[i + 1] & 0xC0) == 0x80) {
                i += 2;
                continue;
            }
            const Sequence seq = DecodeUtf8(q + i, m - i);
            if (seq.status != SequenceStatus::Ok) break;
            i += seq.length;
        }
        out_.Put(Bytes(p + done, i));
        done += i;
        if (i < m) break;
    }
    return done;
}

// Four UTF-16 units, or UTF-8 bytes in pairs, as one little-endian word (SWAR): the loops use
// them where the processor's words are little-endian, and go a character at a time elsewhere.
namespace {

constexpr bool kLittleEndian = std::endian::native == std::endian::little;

constexpr std::uint64_t kUnitLows = 0x00FF00FF00FF00FFULL;
constexpr std::uint64_t SwapUnits(std::uint64_t w) {
    return (w & kUnitLows) << 8 | (w >> 8 & kUnitLows);
}
// Whether each 16-bit lane of `w` (at most 0x7FFF) is nonzero.
constexpr bool AllLanesNonZero(std::uint64_t w) {
    constexpr std::uint64_t kTops = 0x8000800080008000ULL;
    return ((w + 0x7FFF7FFF7FFF7FFFULL) & kTops) == kTops;
}
// Eight bytes that are four two-byte forms of UTF-8: a lead C2..DF, then a continuation.
constexpr bool FourTwoByteForms(std::uint64_t w) {
    return (w & 0xC0E0C0E0C0E0C0E0ULL) == 0x80C080C080C080C0ULL &&
           AllLanesNonZero(w & 0x001E001E001E001EULL);  // not C0 or C1, overlong
}
constexpr std::uint64_t UnitsOfTwoByteForms(std::uint64_t w) {
    return (w & 0x001F001F001F001FULL) << 6 | (w >> 8 & 0x003F003F003F003FULL);
}
constexpr bool AllUnitsAtLeast0x80(std::uint64_t w) {
    return AllLanesNonZero(w & 0x0780078007800780ULL);
}
// Four ASCII bytes (the low half of `w`) as four units.
constexpr std::uint64_t UnitsOfAscii(std::uint64_t w) {
    w = (w | w << 16) & 0x0000FFFF0000FFFFULL;
    return (w | w << 8) & kUnitLows;
}
// Four units of 0x80..0x7FF as their two-byte forms.
constexpr std::uint64_t TwoByteFormsOfUnits(std::uint64_t w) {
    const std::uint64_t leads = (w >> 6 & 0x001F001F001F001FULL) | 0x00C000C000C000C0ULL;
    const std::uint64_t rest = (w & 0x003F003F003F003FULL) | 0x0080008000800080ULL;
    return leads | rest << 8;
}
static_assert(UnitsOfTwoByteForms(0xB0D0B0D0B0D0B0D0ULL) == 0x0430043004300430ULL);  // "аааа"
static_assert(TwoByteFormsOfUnits(0x0430043004300430ULL) == 0xB0D0B0D0B0D0B0D0ULL);
static_assert(FourTwoByteForms(0xB0D0B0D0B0D0B0D0ULL) && !FourTwoByteForms(0xAFC0B0D0B0D0B0D0ULL));
static_assert(UnitsOfAscii(0x64636261) == 0x0064006300620061ULL);

}  // namespace

std::size_t Transcoder::Utf8ToUtf16(const byte* p, std::size_t n) {
    const int high = utf16_big_endian_ ? 0 : 1;  // where the high byte of a unit goes
    const auto put = [high](byte*& o, char32_t unit) {
        o[high] = static_cast<byte>(unit >> 8);
        o[1 - high] = static_cast<byte>(unit);
        o += 2;
    };
    std::size_t done = 0;
    while (done < n) {
        const std::size_t m = std::min(n - done, kPiece);
        // A unit a byte at most, a character may end past the piece, and the vector loop
        // stores whole vectors.
        out_.Ensure(2 * m + 32);
        byte* o = out_.cursor();
        const byte* s = p + done;
        const std::size_t rest = n - done;
        std::size_t i = 0;
        bool stopped = false;
        // Where the vector loop is tried again: right after a character it leaves, unless it
        // took nothing (a text dense with such characters is gone through here).
        std::size_t vector_from = 0;
        while (i < m) {
            if (vector_ && i >= vector_from && i + 16 <= m) {
                const std::size_t took = Utf8ToUtf16Vector(s + i, m - i, utf16_big_endian_, o);
                i += took;
                if (took == 0) vector_from = i + 16;
                if (i >= m) break;
            }
            const byte b = s[i];
            if (b < 0x80) {
                std::uint64_t word;
                if (kLittleEndian && i + 8 <= m &&
                    (std::memcpy(&word, s + i, 8), word & 0x8080808080808080ULL) == 0) {
                    for (const std::uint64_t half : {word & 0xFFFFFFFF, word >> 32}) {
                        const std::uint64_t units = UnitsOfAscii(half);
                        const std::uint64_t ordered = utf16_big_endian_ ? units << 8 : units;
                        std::memcpy(o, &ordered, 8);
                        o += 8;
                    }
                    i += 8;
                    continue;
                }
                put(o, b);
                ++i;
                continue;
            }
            // The two-byte forms (all of Russian) here, four at a time where they run on; the
            // rest by DecodeUtf8.
            if (b >= 0xC2 && b <= 0xDF) {
                std::uint64_t word;
                if (kLittleEndian && i + 8 <= m &&
                    (std::memcpy(&word, s + i, 8), FourTwoByteForms(word))) {
                    word = UnitsOfTwoByteForms(word);
                    if (utf16_big_endian_) word = SwapUnits(word);
                    std::memcpy(o, &word, 8);
                    o += 8;
                    i += 8;
                    continue;
                }
                if (i + 1 < rest && (s[i + 1] & 0xC0) == 0x80) {
                    put(o, ((b & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu));
                    i += 2;
                    continue;
                }
            }
            const Sequence seq = DecodeUtf8(s + i, rest - i);
            if (seq.status != SequenceStatus::Ok) {
                stopped = true;
                break;
            }
            if (seq.code_point > 0xFFFF) {
                const char32_t c = seq.code_point - 0x10000;
                put(o, 0xD800 + (c >> 10));
                put(o, 0xDC00 + (c & 0x3FF));
            } else {
                put(o, seq.code_point);
            }
            i += seq.length;
        }
        out_.set_cursor(o);
        done += i;
        if (stopped || i < m) break;
    }
    return done;
}

std::size_t Transcoder::Utf16ToUtf8(const byte* p, std::size_t n) {
    const std::size_t high = big_endian_ ? 0 : 1;  // of a unit, the byte with its high bits
    std::size_t done = 0;
    while (done + 2 <= n) {
        const std::size_t m = std::min(n - done, kPiece) & ~std::size_t{1};
        out_.Ensure(2 * m + 16);  // three bytes of two at most, four of four
        byte* o = out_.cursor();
        const byte* s = p + done;
        const std::size_t rest = n - done;
        std::size_t i = 0;
        std::size_t vector_from = 0;  // as in Utf8ToUtf16
        while (i < m) {
            if (vector_ && i >= vector_from && i + 16 <= m) {
                const std::size_t took = Utf16ToUtf8Vector(s + i, m - i, big_endian_, o);
                i += took;
                if (took == 0) vector_from = i + 16;
                if (i >= m) break;
            }
            // Four units of two bytes each in UTF-8 (all of Russian), or of ASCII, at once.
            if (kLittleEndian && i + 8 <= m) {
                std::uint64_t word;
                std::memcpy(&word, s + i, 8);
                if (big_endian_) word = SwapUnits(word);
                if ((word & 0xF800F800F800F800ULL) == 0 && AllUnitsAtLeast0x80(word)) {
                    word = TwoByteFormsOfUnits(word);
                    std::memcpy(o, &word, 8);
                    o += 8;
                    i += 8;
                    continue;
                }
                if ((word & 0xFF80FF80FF80FF80ULL) == 0) {
                    for (std::size_t k = 0; k < 4; ++k) o[k] = static_cast<byte>(word >> (16 * k));
                    o += 4;
                    i += 8;
                    continue;
                }
            }
            const char32_t u = UnitAt(s + i, high);
            if (u < 0x80) {
                *o++ = static_cast<byte>(u);
                i += 2;
            } else if (u < 0x800) {
                o[0] = static_cast<byte>(0xC0 | (u >> 6));
                o[1] = static_cast<byte>(0x80 | (u & 0x3F));
                o += 2;
                i += 2;
            } else if (u < 0xD800 || u > 0xDFFF) {
                o[0] = static_cast<byte>(0xE0 | (u >> 12));
                o[1] = static_cast<byte>(0x80 | ((u >> 6) & 0x3F));
                o[2] = static_cast<byte>(0x80 | (u & 0x3F));
                o += 3;
                i += 2;
            } else {
                // A pair of surrogates; anything else (or a pair cut short) is DecodeUtf16's.
                if (!WholePairAt(s + i, u, rest - i, high)) break;
                const char32_t c =
                    0x10000 + ((u - 0xD800) << 10) + (UnitAt(s + i + 2, high) - 0xDC00);
                o[0] = static_cast<byte>(0xF0 | (c >> 18));
                o[1] = static_cast<byte>(0x80 | ((c >> 12) & 0x3F));
                o[2] = static_cast<byte>(0x80 | ((c >> 6) & 0x3F));
                o[3] = static_cast<byte>(0x80 | (c & 0x3F));
                o += 4;
                i += 4;
            }
        }
        out_.set_cursor(o);
        done += i;
        if (i < m) break;
    }
    return done;
}

std::size_t Transcoder::Utf16ToSingle(const byte* p, std::size_t n) {
    const ReverseTable& reverse = ReverseTableOf(options_.to);
    const std::size_t high = big_endian_ ? 0 : 1;  // of a unit, the byte with its high bits
    std::size_t done = 0;
    while (done + 2 <= n) {
        const std::size_t m = std::min(n - done, kPiece) & ~std::size_t{1};
        out_.Ensure(m / 2 + 32);
        byte* o = out_.cursor();
        const byte* s = p + done;
        std::size_t i = 0;
        bool stopped = false;
        while (i < m) {
            // Four ASCII units at once.
            if (kLittleEndian && i + 8 <= m) {
                std::uint64_t word;
                std::memcpy(&word, s + i, 8);
                if (big_endian_) word = SwapUnits(word);
                if ((word & 0xFF80FF80FF80FF80ULL) == 0) {
                    for (std::size_t k = 0; k < 4; ++k) o[k] = static_cast<byte>(word >> (16 * k));
                    o += 4;
                    i += 8;
                    continue;
                }
            }
            const char32_t u = UnitAt(s + i, high);
            // (A surrogate, of a character no page has or of none, is DecodeUtf16's.)
            if (u >= 0xD800 && u <= 0xDFFF) {
                stopped = true;
                break;
            }
            const int t = u < byte_of_.size() ? byte_of_[u] : reverse.ByteOf(u);
            if (t >= 0) {
                *o++ = static_cast<byte>(t);
            } else if (!PassOver(u, s + i, (m - i) / 2, o)) {
                stopped = true;
                break;
            }
            i += 2;
        }
        out_.set_cursor(o);
        done += i;
        // The line ends of the piece, counted while it is in the cache (as in Utf8ToSingle).
        if (Tracking()) counter_->CountAhead(chunk_, static_cast<std::size_t>(p + done - chunk_));
        if (stopped || i < m) break;
    }
    return done;
}

std::size_t Transcoder::Utf8ToLatin(const byte* p, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        const std::size_t m = std::min(n - done, kPiece);
        out_.Ensure(m + 32);  // two Latin letters at most for the two bytes of a letter
        byte* o = out_.cursor();
        const byte* s = p + done;
        const std::size_t rest = n - done;
        std::size_t i = 0;
        while (i < m) {
            const byte b = s[i];
            if (b < 0x80) {
                i += CopyAscii(s + i, m - i, o);
                continue;
            }
            // Four letters at once where they run on (see Utf8ToUtf16).
            if (kLittleEndian && b >= 0xD0 && b <= 0xD1 && i + 8 <= m) {
                std::uint64_t word;
                std::memcpy(&word, s + i, 8);
                if (FourTwoByteForms(word)) {
                    const std::uint64_t units = UnitsOfTwoByteForms(word);
                    std::size_t index[4];
                    bool letters = true;
                    for (std::size_t k = 0; k < 4; ++k) {
                        index[k] = (units >> (16 * k) & 0xFFFF) - 0x400;
                        letters = letters && index[k] < latin_entries_.size();
                    }
                    if (letters) {
                        for (const std::size_t at : index) {
                            const std::uint64_t e = latin_entries_[at];
                            PutEntry(e, o);
                        }
                        i += 8;
                        continue;
                    }
                }
            }
            if (b >= 0xC2 && b <= 0xDF && i + 1 < rest && (s[i + 1] & 0xC0) == 0x80) {
                const char32_t c = ((b & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu);
                if (c >= 0x400 && c < 0x460) {
                    const std::uint64_t e = latin_entries_[c - 0x400];
                    PutEntry(e, o);
                } else {
                    o[0] = b;
                    o[1] = s[i + 1];
                    o += 2;
                }
                i += 2;
                continue;
            }
            // Past the two-byte forms no character has Latin letters: copied as it is.
            const Sequence seq = DecodeUtf8(s + i, rest - i);
            if (seq.status != SequenceStatus::Ok) break;
            std::memcpy(o, s + i, seq.length);
            o += seq.length;
            i += seq.length;
        }
        out_.set_cursor(o);
        done += i;
        if (i < m) break;
    }
    return done;
}

std::size_t Transcoder::Utf16ToUtf16(const byte* p, std::size_t n) {
    const std::size_t high = big_endian_ ? 0 : 1;            // of a unit read
    const std::size_t out_high = utf16_big_endian_ ? 0 : 1;  // ...and written
    std::size_t done = 0;
    while (done + 2 <= n) {
        const std::size_t m = std::min(n - done, kPiece) & ~std::size_t{1};
        out_.Ensure(m + 8);
        byte* o = out_.cursor();
        const byte* s = p + done;
        const std::size_t rest = n - done;
        std::size_t i = 0;
        while (i < m) {
            const char32_t u = UnitAt(s + i, high);
            std::size_t units = 1;
            // A pair of surrogates goes whole; anything else of them is DecodeUtf16's.
            if (u >= 0xD800 && u <= 0xDFFF) {
                if (!WholePairAt(s + i, u, rest - i, high)) break;
                units = 2;
            }
            for (std::size_t k = 0; k < units; ++k, i += 2, o += 2) {
                o[out_high] = s[i + high];
                o[1 - out_high] = s[i + 1 - high];
            }
        }
        out_.set_cursor(o);
        done += i;
        if (i < m) break;
    }
    return done;
}

std::size_t Transcoder::Generic(const byte* p, std::size_t n) {
    const std::size_t width = encoder_->MaxBytesPerChar();
    const bool utf8 = options_.from == CodePage::Utf8;
    const bool utf16 = IsUtf16(options_.from);
    const int high = big_endian_ ? 0 : 1;  // of a UTF-16 unit, the byte with its high bits
    char32_t chars[kBlock];
    std::size_t starts[kBlock];
    std::size_t i = 0;
    while (i < n) {
        std::size_t m = 0;
        bool stopped = false;
        // UTF-16's units outside the surrogates (all of Russian) in a run; the rest by Decode.
        if (utf16) {
            const std::size_t units = std::min(kBlock, (n - i) / 2);
            const byte* q = p + i;
            for (; m < units; ++m, q += 2) {
                const char32_t u = static_cast<char32_t>(q[high]) << 8 | q[1 - high];
                if (u >= 0xD800 && u <= 0xDFFF) break;
                chars[m] = u;
                starts[m] = i + 2 * m;
            }
            i += 2 * m;
        }
        while (m < kBlock && i < n) {
            // UTF-8's one- and two-byte forms (all of Russian) here, the rest by Decode.
            const byte b = p[i];
            if (utf8 && b < 0x80) {
                chars[m] = b;
                starts[m++] = i++;
                continue;
            }
            if (utf8 && b >= 0xC2 && b <= 0xDF && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
                chars[m] = static_cast<char32_t>(((b & 0x1Fu) << 6) | (p[i + 1] & 0x3Fu));
                starts[m++] = i;
                i += 2;
                continue;
            }
            const Decoded d = Decode(p + i, n - i);
            if (d.status != SequenceStatus::Ok) {
                stopped = true;
                break;
            }
            chars[m] = d.c;
            starts[m] = i;
            ++m;
            i += d.length;
        }
        if (m > 0) {
            out_.Ensure(m * width);
            std::size_t written = 0;
            const std::size_t took = encoder_->Encode(chars, m, out_.cursor(), written);
            out_.set_cursor(out_.cursor() + written);
            if (took < m) return starts[took];
        }
        if (stopped) return i;
    }
    return i;
}

void TranscodeStream(ByteSource& in, Transcoder& t, std::span<byte> read) {
    while (const std::size_t n = in.Read(read.data(), read.size())) t.Write(read.data(), n);
    t.EndOfText();
}

}  // namespace perekod
