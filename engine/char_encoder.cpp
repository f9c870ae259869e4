/*
 * Turns Unicode code points into the bytes of a target by hiding each kind of target behind the
 * CharEncoder interface. The factories at the end pick the class: a table lookup for single-byte
 * pages, arithmetic for UTF-8 and UTF-16, Latin spelling on top of a page encoder, or a
 * transliteration scheme. An encoder that meets a character it can't place stops and returns its
 * index, so the caller can deal with it and resume. Of these classes just SchemeEncoder carries
 * text from one Encode call to the next, which is why it needs Finish.
 */
#include "engine/char_encoder.h"

#include "engine/reverse_table.h"
#include "engine/translit.h"
#include "engine/translit_encoder.h"
#include "engine/utf8.h"

namespace perekod {
namespace {

// The table is held by reference and not owned, so it must outlive the encoder.
class SingleByteEncoder final : public CharEncoder {
  public:
    explicit SingleByteEncoder(CodePage page) : page_(page), table_(ReverseTableOf(page)) {}
    std::size_t MaxBytesPerChar() const override { return 1; }
    std::size_t Encode(const char32_t* chars, std::size_t n, byte* out,
                       std::size_t& written) override {
        std::size_t i = 0;
        for (; i < n; ++i) {
            const int b = table_.ByteOf(chars[i]);
            // A negative result means the page has no byte for the character. With three
            // characters and the second refused, one byte is written and both `written` and the
            // return value are 1.
            if (b < 0) break;
            out[i] = static_cast<byte>(b);
        }
        written = i;
        return i;
    }
    bool CanEncode(char32_t c) const override { return table_.ByteOf(c) >= 0; }
    std::string Name() const override { return std::string(CanonicalName(page_)); }

  private:
    CodePage page_;
    const ReverseTable& table_;
};

// Keeps no state, so one instance can serve several texts in turn.
class Utf8Encoder final : public CharEncoder {
  public:
    std::size_t MaxBytesPerChar() const override { return 4; }
    std::size_t Encode(const char32_t* chars, std::size_t n, byte* out,
                       std::size_t& written) override {
        byte* o = out;
        // EncodeUtf8 returns the bytes it wrote, and `o` moves on by that much: "A" then "я" gives
        // 1 + 2, so `written` is 3.
        for (std::size_t i = 0; i < n; ++i) o += EncodeUtf8(chars[i], o);
        written = static_cast<std::size_t>(o - out);
        return n;
    }
    bool CanEncode(char32_t) const override { return true; }
    std::string Name() const override { return "utf-8"; }
};

// Page and byte order are separate because Utf16 and Utf16le produce the same bytes here and
// differ just in the name they report.
class Utf16Encoder final : public CharEncoder {
  public:
    Utf16Encoder(CodePage page, bool big_endian) : page_(page), big_endian_(big_endian) {}
    // A code point above U+FFFF takes a surrogate pair, two units of two bytes; the others take
    // one unit.
    std::size_t MaxBytesPerChar() const override { return 4; }
    std::size_t Encode(const char32_t* chars, std::size_t n, byte* out,
                       std::size_t& written) override {
        byte* o = out;
        for (std::size_t i = 0; i < n; ++i) o += EncodeUtf16(chars[i], o, big_endian_);
        written = static_cast<std::size_t>(o - out);
        return n;
    }
    bool CanEncode(char32_t) const override { return true; }
    std::string Name() const override { return std::string(CanonicalName(page_)); }

  private:
    CodePage page_;
    bool big_endian_;
};

// The Latin text of the 66 letters by code point: А..я are U+0410..U+044F, Ё U+0401, ё U+0451.
const LatinText* LatinOf(char32_t c) {
    // The index follows the table's layout: 0..31 capitals, 32..63 small letters, then Ё and ё,
    // which lie outside the main range in Unicode. For "я", 32 + (0x044F - 0x0430) is 63.
    if (c >= 0x0410 && c <= 0x042F) return &kLatinLetters[c - 0x0410];
    if (c >= 0x0430 && c <= 0x044F) return &kLatinLetters[32 + (c - 0x0430)];
    if (c == 0x0401) return &kLatinLetters[64];
    if (c == 0x0451) return &kLatinLetters[65];
    return nullptr;
}

// Finish is not passed on to `rest_`: the encoders MakePageEncoder builds hold nothing back. One
// that did would need it forwarded here.
class LatinEncoder final : public CharEncoder {
  public:
    explicit LatinEncoder(CodePage page) : rest_(MakePageEncoder(page)) {}
    std::size_t MaxBytesPerChar() const override {
        // The output room is sized by this, so a longer spelling in the letter table would overrun
        // the buffer unless the factor grows with it.
        return 2 * rest_->MaxBytesPerChar();  // two Latin letters at most
    }
    std::size_t Encode(const char32_t* chars, std::size_t n, byte* out,
                       std::size_t& written) override {
        byte* o = out;
        std::size_t i = 0;
        for (; i < n; ++i) {
            if (const LatinText* latin = LatinOf(chars[i])) {
                for (std::size_t k = 0; k < latin->size; ++k)
                    o = WriteAscii(static_cast<byte>(latin->text[k]), o);
                continue;
            }
            std::size_t w = 0;
            // One character at a time, so a refusal leaves `o` just after the last complete
            // character and `i` at the refused one.
            if (rest_->Encode(&chars[i], 1, o, w) == 0) break;
            o += w;
        }
        written = static_cast<std::size_t>(o - out);
        return i;
    }
    bool CanEncode(char32_t c) const override {
        // Must agree with Encode: a Russian letter is accepted even where the page itself, such as
        // ASCII, has no place for it.
        return LatinOf(c) != nullptr || rest_->CanEncode(c);
    }
    std::string Name() const override { return "latin"; }

  private:
    // An ASCII letter in the page of the rest (one or two bytes in UTF-16).
    byte* WriteAscii(byte b, byte* o) {
        const char32_t c = b;
        std::size_t w = 0;
        rest_->Encode(&c, 1, o, w);
        return o + w;
    }

    std::unique_ptr<CharEncoder> rest_;
};

// A scheme of the published standards.  The encoder sees the next code point before it spells
// one (the context rules), so it holds one back: written at the next Encode or at Finish.
class SchemeEncoder final : public CharEncoder {
  public:
    explicit SchemeEncoder(const TranslitScheme& scheme) : scheme_(scheme), encoder_(scheme) {}
    std::size_t MaxBytesPerChar() const override { return TranslitEncoder::MaxBytes(1); }
    std::size_t Encode(const char32_t* chars, std::size_t n, byte* out,
                       std::size_t& written) override {
        char* begin = reinterpret_cast<char*>(out);
        written = static_cast<std::size_t>(encoder_.Feed({chars, n}, begin) - begin);
        // Reports all `n` as taken though the last may still be held back, so `written` can lag
        // behind the input and the caller must call Finish to get the rest.
        return n;
    }
    bool CanEncode(char32_t) const override { return true; }
    bool EncodesEverything() const override { return true; }
    std::size_t Finish(byte* out) override {
        char* begin = reinterpret_cast<char*>(out);
        return static_cast<std::size_t>(encoder_.Finish(begin) - begin);
    }
    std::string Name() const override { return std::string(scheme_.name); }

  private:
    const TranslitScheme& scheme_;
    TranslitEncoder encoder_;
};

}  // namespace

std::unique_ptr<CharEncoder> MakePageEncoder(CodePage page) {
    switch (page) {
        case CodePage::Utf8:
            return std::make_unique<Utf8Encoder>();
        case CodePage::Utf16le:
        case CodePage::Utf16:
            return std::make_unique<Utf16Encoder>(page, false);
        case CodePage::Utf16be:
            return std::make_unique<Utf16Encoder>(page, true);
        case CodePage::Win1251:
        case CodePage::Koi8r:
        case CodePage::Cp866:
        case CodePage::Koi8u:
        case CodePage::Iso8859_5:
        case CodePage::MacCyrillic:
        case CodePage::Cp855:
        case CodePage::Cp1125:
        case CodePage::Koi8ru:
        case CodePage::MacUkrainian:
        case CodePage::IsoIr111:
        case CodePage::Koi8t:
        case CodePage::Pt154:
        case CodePage::Rk1048:
        case CodePage::Cp10007:
        case CodePage::Ascii:
            // Single-byte pages share the return below the switch, since the page's reverse table
            // is all that tells them apart.
            break;
    }
    return std::make_unique<SingleByteEncoder>(page);
}

std::unique_ptr<CharEncoder> MakeLatinEncoder(CodePage page) {
    return std::make_unique<LatinEncoder>(page);
}

std::unique_ptr<CharEncoder> MakeSchemeEncoder(const TranslitScheme& scheme) {
    return std::make_unique<SchemeEncoder>(scheme);
}

}  // namespace perekod
