// The streaming transcoder: any code page to any code page in fixed memory, every character
// to its place in the target.  Bytes are pushed in (Write, as a ByteSink), one text after
// another (EndOfText), and come out through the sink given at construction.
//
// The common pairs have their own loops (single-byte to single-byte by one byte map, single
// byte <-> UTF-8 by tables with ASCII runs taken whole); every other pair, and every
// character that needs a decision (an invalid sequence, a character the target lacks), goes
// one character at a time through a decoder and a CharEncoder.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "engine/byte_converters.h"
#include "engine/char_encoder.h"
#include "engine/code_page.h"
#include "engine/line_end_sink.h"
#include "engine/output_buffer.h"
#include "engine/page_buffer.h"
#include "engine/single_to_utf16_vector.h"
#include "engine/single_to_utf8_vector.h"
#include "engine/streams.h"
#include "engine/text_position.h"
#include "engine/utf8_to_single_vector.h"

namespace perekod {

// What to do with a character that has no place in the target.
enum class OnUnmappable : std::uint8_t {
    Stop,         // throw TranscodeError
    Approximate,  // the first of ApproximationsOf(c) the target has, else the replacement
    Replace,      // write the replacement
};

struct TranscodeOptions {
    CodePage from = CodePage::Utf8;
    CodePage to = CodePage::Utf8;
    // The target is `latin`: the 66 letters in Latin, every other character in `from`.
    bool latin = false;
    OnUnmappable unmappable = OnUnmappable::Stop;
    // Invalid input becomes U+FFFD where the target has it, else the replacement (with an empty
    // replacement, nothing: iconv -c drops it); without this, it stops the run.
    bool replace_invalid = false;
    // A byte the source page leaves undefined (windows-1251's 98) reads as the C1 control of its
    // number, as browsers read it, instead of being invalid input.
    bool undefined_as_c1 = false;
    // Must have a place in the target; empty: what has none is dropped.
    std::u32string replacement = U"?";
    // With Approximate, a character that has no approximation is "?" even where the
    // replacement is empty: iconv's //TRANSLIT writes "?" for it, //IGNORE (-c) then dropping
    // only invalid input.
    bool unapproximated_as_question_mark = false;
    // With Approximate, glibc's transliterations alone: what iconv's //TRANSLIT writes.
    bool iconv_translit = false;
    // A byte-order mark at the start of the output (UTF-16 always has one).
    bool bom = false;
    // A byte-order mark at the start of the output where the first text starts with one and
    // the target is Unicode: a file that said it is Unicode still says so (a repaired file
    // stays byte for byte the same where nothing was repaired).
    bool keep_bom = false;
    LineEnds line_ends = LineEnds::Keep;
};

// A character that stopped the run, or the first one written otherwise.
struct Incident {
    enum class Kind : std::uint8_t { Unmappable, Invalid, Truncated };
    Kind kind = Kind::Unmappable;
    std::uint64_t offset = 0;  // of its first byte in its text
    TextPosition position;     // Unmappable only
    char32_t code_point = 0;   // Unmappable only
    std::string bytes;         // Invalid, Truncated: the bad bytes
};

class TranscodeError final : public std::exception {
  public:
    TranscodeError(Incident incident, std::string page);
    const Incident& incident() const { return incident_; }
    // "line 3, column 7: "—" (U+2014) has no place in koi8-r",
    // "offset 17: invalid utf-8 input: C3 28", "offset 40: utf-8 input cut short at its end: E2 82"
    const char* what() const noexcept override { return message_.c_str(); }

  private:
    Incident incident_;
    std::string message_;
};

struct TranscodeStats {
    std::uint64_t approximated = 0;  // characters written as their approximation
    std::uint64_t replaced = 0;      // characters written as the replacement
    std::uint64_t invalid = 0;       // invalid sequences written as U+FFFD or the replacement
    std::optional<Incident> first;   // the first of all these, in its text
};

// "U+2014"
std::string CodePointName(char32_t c);
// Bytes in hex, one blank apart: "E2 82"
std::string HexBytes(std::string_view bytes);

class Transcoder final : public ByteSink {
  public:
    // `target` replaces the encoder of `options.to` (a transliteration stage, say).
    Transcoder(const TranscodeOptions& options, ByteSink& out,
               std::unique_ptr<CharEncoder> target = nullptr);
    ~Transcoder() override;

    // The next bytes of the current text.  Throws TranscodeError (with the policy Stop) or
    // what the sink throws.
    void Write(const byte* data, std::size_t n) override;
    // The current text ends (a sequence cut short there is invalid); the next Write starts
    // a new one.
    void EndOfText();
    // Writes what is held to the sink; call once the run is done.
    void Flush();
    // An invalid sequence that a stage in front of the transcoder found in its own text (at
    // `incident.offset` there), between two Writes: replaced and counted, or thrown, as the
    // run's policy says.
    void PutInvalid(Incident incident);

    const TranscodeStats& stats() const { return stats_; }
    // The stats so far, which start again from nothing: those of one text of several.
    TranscodeStats TakeStats() { return std::exchange(stats_, {}); }

  private:
    enum class Path : std::uint8_t {
        SingleToSingle,
        SingleToUtf8,
        SingleToLatin,  // SingleToUtf8's byte loop, each byte's Latin letters in its entry
        Utf8ToLatin,
        SingleToUtf16,
        Utf8ToSingle,
        Utf8ToUtf8,
        Utf8ToUtf16,
        Utf16ToUtf8,
        Utf16ToSingle,
        Utf16ToUtf16,
        Generic
    };

    void StartText(const byte* data, std::size_t n, bool final);
    bool Tracking() const;
    void Process(const byte* data, std::size_t n);
    std::size_t Fast(const byte* p, std::size_t n);
    std::size_t SingleToSingle(const byte* p, std::size_t n);
    void SubstituteBytes(const ReverseTable& reverse);
    std::size_t SingleToUtf8(const byte* p, std::size_t n);
    std::size_t SingleToUtf16(const byte* p, std::size_t n);
    std::size_t Utf8ToSingle(const byte* p, std::size_t n);
    bool PassOver(char32_t c, const byte* at, std::size_t left, byte*& o);
    std::size_t Utf8ToUtf8(const byte* p, std::size_t n);
    std::size_t Utf8ToUtf16(const byte* p, std::size_t n);
    std::size_t Utf16ToUtf8(const byte* p, std::size_t n);
    std::size_t Utf16ToSingle(const byte* p, std::size_t n);
    std::size_t Utf16ToUtf16(const byte* p, std::size_t n);
    std::size_t Utf8ToLatin(const byte* p, std::size_t n);
    std::size_t Generic(const byte* p, std::size_t n);
    // One character (or one invalid sequence) at `p`; 0 where it is cut short and more
    // input may follow.
    std::size_t One(const byte* p, std::size_t n, bool final);
    struct Decoded;
    Decoded Decode(const byte* p, std::size_t n) const;
    bool EncodeText(std::u32string_view text);
    // What a character the target lacks becomes where it is not approximated.
    std::u32string_view Replacement() const {
        return options_.unmappable == OnUnmappable::Approximate &&
                       options_.unapproximated_as_question_mark
                   ? std::u32string_view(U"?")
                   : std::u32string_view(options_.replacement);
    }
    void Unmappable(char32_t c, const byte* at);
    void Invalid(const byte* at, std::size_t length, bool truncated);
    void Invalid(Incident incident);
    void StartOutput();
    // Before a stop: what the target encoder still holds goes out with what came before.
    void FinishEncoder();
    void Record(Incident incident);
    std::uint64_t OffsetOf(const byte* at) const;
    TextPosition PositionOf(const byte* at) const;

    TranscodeOptions options_;
    bool custom_;
    std::unique_ptr<CharEncoder> encoder_;
    std::unique_ptr<LineEndSink> line_ends_;  // before out_, which writes into it
    PageBuffer out_buffer_;
    OutputBuffer out_;
    Path path_ = Path::Generic;
    std::string source_name_;

    // Tables of the fast paths.
    std::array<byte, 256> map_{};                      // SingleToSingle
    MapShape map_shape_;                               // ShapeOf(map_)
    std::array<bool, 256> stops_{};                    // SingleToSingle: bytes that need a decision
    HighByteSet stop_rows_{};                          // the same as a set (all at 0x80 up)
    std::array<std::string, 256> substitute_;          // --approx, --replace: what a stop becomes
    std::array<std::uint8_t, 256> substitute_kind_{};  // 0 none, 1 approximated, 2 replaced
    bool folded_ = false;  // the one-byte texts are in a second map, and the stops it leaves
    std::array<byte, 256> folded_map_{};
    MapShape folded_shape_;
    HighByteSet folded_stop_rows_{};
    HighByteSet approximated_rows_{};  // the bytes of the second map, by what they are
    HighByteSet replaced_rows_{};
    bool any_stop_ = false;
    std::array<std::uint64_t, 0x60> latin_entries_{};  // Utf8ToLatin: U+0400..U+045F
    std::array<std::uint64_t, 256> utf8_entries_{};    // SingleToUtf8, SingleToLatin: bytes, number
    Utf8Rows utf8_rows_;                               // SingleToUtf8, 32 bytes at a time
    std::array<std::int32_t, 256> utf16_units_{};      // SingleToUtf16: the unit, -1 none
    Utf16Rows utf16_rows_;                             // SingleToUtf16, 32 bytes at a time
    bool utf16_big_endian_ = false;                    // ...and Utf8ToUtf16
    Utf8ToSingleLookup utf8_lookup_;                   // Utf8ToSingle, 32 bytes at a time
    bool vector_;
    std::array<std::int16_t, 0x800> byte_of_{};  // Utf8ToSingle, Utf16ToSingle: U+0000..U+07FF
    const std::array<char32_t, 256>* source_table_ = nullptr;
    std::array<char32_t, 256> c1_table_{};  // the source's, with undefined_as_c1

    // The current text.
    bool text_start_ = true;
    bool first_text_ = true;   // the current text is the output's first
    bool big_endian_ = false;  // of a UTF-16 source
    std::string head_;         // the first bytes, until the byte-order mark is decided
    byte carry_[8] = {};       // a character cut by the end of a Write
    std::size_t carry_size_ = 0;
    bool in_carry_ = false;
    const byte* carry_start_ = nullptr;  // where One() sees the carried character
    const byte* chunk_ = nullptr;        // the bytes being processed
    std::uint64_t chunk_offset_ = 0;     // and their offset in the text
    std::uint64_t carry_offset_ = 0;
    bool can_refuse_ = false;  // the target lacks some character: positions are counted
    std::optional<PositionCounter> counter_;

    bool bom_written_ = false;
    TranscodeStats stats_;
};

// Reads `in` to its end as one text through `t`, `read` as the read buffer.
void TranscodeStream(ByteSource& in, Transcoder& t, std::span<byte> read);

}  // namespace perekod
