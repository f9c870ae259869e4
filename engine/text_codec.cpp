#include "engine/text_codec.h"

#include "engine/c1_controls.h"
#include "engine/codepage_tables.h"

namespace perekod {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at `p`; returns its length, 0 when it is invalid.
std::size_t DecodeOne(const unsigned char* p, std::size_t left, char32_t& out) {
    const unsigned b0 = p[0];
    if (b0 < 0x80) {
        out = b0;
        return 1;
    }
    std::size_t n = 0;
    char32_t c = 0;
    char32_t min = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2, c = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3, c = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4, c = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (left < n) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        c = (c << 6) | (p[i] & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    out = c;
    return n;
}

std::u32string DecodeUtf16(std::string_view bytes, bool big_endian) {
    std::u32string out;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t units = bytes.size() / 2;
    const auto unit = [&](std::size_t i) -> char32_t {
        const unsigned a = p[2 * i], b = p[2 * i + 1];
        return big_endian ? (a << 8 | b) : (b << 8 | a);
    };
    for (std::size_t i = 0; i < units; ++i) {
        const char32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const char32_t v = unit(i + 1);
            if (v >= 0xDC00 && v <= 0xDFFF) {
                out.push_back(0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
                ++i;
                continue;
            }
        }
        out.push_back(u >= 0xD800 && u <= 0xDFFF ? kReplacement : u);
    }
    if (bytes.size() % 2 != 0) out.push_back(kReplacement);
    return out;
}

}  // namespace

void AppendUtf8(std::string& out, char32_t c) {
    const auto put = [&](unsigned v) { out.push_back(static_cast<char>(v)); };
    if (c < 0x80) {
        put(c);
    } else if (c < 0x800) {
        put(0xC0 | (c >> 6));
        put(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        put(0xE0 | (c >> 12));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    } else {
        put(0xF0 | (c >> 18));
        put(0x80 | ((c >> 12) & 0x3F));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    }
}

std::string ToUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (char32_t c : text) AppendUtf8(out, c);
    return out;
}

std::optional<std::u32string> DecodeUtf8(std::string_view bytes) {
    std::u32string out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    while (i < bytes.size()) {
        char32_t c = 0;
        const std::size_t n = DecodeOne(p + i, bytes.size() - i, c);
        if (n == 0) return std::nullopt;
        out.push_back(c);
        i += n;
    }
    return out;
}

namespace {

std::u32string DecodeSingleByte(std::string_view bytes, const std::array<char32_t, 256>& table) {
    std::u32string out;
    out.reserve(bytes.size());
    for (char b : bytes) {
        const char32_t c = table[static_cast<unsigned char>(b)];
        out.push_back(c == kNoChar ? kReplacement : c);
    }
    return out;
}

}  // namespace

std::u32string DecodeAsBrowsers(std::string_view bytes, CodePage page) {
    if (IsSingleByte(page)) return DecodeSingleByte(bytes, WithC1Controls(UnicodeTable(page)));
    return DecodeLossy(bytes, page);
}

std::u32string DecodeLossy(std::string_view bytes, CodePage page) {
    if (IsSingleByte(page)) return DecodeSingleByte(bytes, UnicodeTable(page));
    std::u32string out;
    switch (page) {
        case CodePage::Utf16le:
            return DecodeUtf16(bytes, false);
        case CodePage::Utf16be:
            return DecodeUtf16(bytes, true);
        case CodePage::Utf16: {
            if (bytes.starts_with("\xFE\xFF")) return DecodeUtf16(bytes.substr(2), true);
            if (bytes.starts_with("\xFF\xFE")) bytes.remove_prefix(2);
            return DecodeUtf16(bytes, false);
        }
        default:
            break;
    }
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    out.reserve(bytes.size());
    while (i < bytes.size()) {
        char32_t c = 0;
        const std::size_t n = DecodeOne(p + i, bytes.size() - i, c);
        out.push_back(n == 0 ? kReplacement : c);
        i += n == 0 ? 1 : n;
    }
    return out;
}

}  // namespace perekod
