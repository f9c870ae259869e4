/*
 * Turns byte strings into UTF-32 and back, whole strings at a time. DecodeUtf8 gives up at the
 * first bad sequence, while DecodeLossy puts U+FFFD there and goes on. Single-byte pages go
 * through a 256-entry table, and DecodeAsBrowsers differs from DecodeLossy for them alone, by the
 * table it passes.
 */
#include "engine/text_codec.h"

#include <algorithm>

#include "engine/c1_controls.h"
#include "engine/codepage_tables.h"
#include "engine/utf8.h"

namespace perekod {
namespace {

std::u32string DecodeUtf16(std::string_view bytes, bool big_endian) {
    std::u32string out;
    const auto* p = reinterpret_cast<const byte*>(bytes.data());
    for (std::size_t i = 0; i < bytes.size();) {
        const Sequence s = perekod::DecodeUtf16(p + i, bytes.size() - i, big_endian);
        const bool ok = s.status == SequenceStatus::Ok;
        out.push_back(ok ? s.code_point : kReplacementCharacter);
        // A failed sequence gives up 2 bytes at most, so the unit after an unpaired surrogate is
        // decoded afresh and not lost with it.
        i += ok ? s.length : std::min<std::size_t>(2, s.length);  // a unit at a time
    }
    return out;
}

}  // namespace

void AppendUtf8(std::string& out, char32_t c) {
    byte buf[4];
    out.append(reinterpret_cast<const char*>(buf), EncodeUtf8(c, buf));
}

std::string ToUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (char32_t c : text) AppendUtf8(out, c);
    return out;
}

std::optional<std::u32string> DecodeUtf8(std::string_view bytes) {
    std::u32string out;
    // Each sequence takes at least one byte, so the byte count bounds the characters.
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const byte*>(bytes.data());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const Sequence s = perekod::DecodeUtf8(p + i, bytes.size() - i);
        if (s.status != SequenceStatus::Ok) return std::nullopt;
        out.push_back(s.code_point);
        i += s.length;
    }
    return out;
}

namespace {

std::u32string DecodeSingleByte(std::string_view bytes, const std::array<char32_t, 256>& table) {
    std::u32string out;
    out.reserve(bytes.size());
    for (char b : bytes) {
        const char32_t c = table[static_cast<unsigned char>(b)];
        out.push_back(c == kNoChar ? kReplacementCharacter : c);
    }
    return out;
}

}  // namespace

std::u32string DecodeAsBrowsers(std::string_view bytes, CodePage page) {
    // The filled table leaves DecodeSingleByte no kNoChar to replace for bytes that become C1
    // controls.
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
            // Text without a mark falls through to the same little-endian call. Utf16le and
            // Utf16be above look for no mark, so one stays in their input.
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
    while (i < bytes.size()) {  // (each byte of a broken sequence is one U+FFFD)
        const Sequence s = perekod::DecodeUtf8(p + i, bytes.size() - i);
        const bool ok = s.status == SequenceStatus::Ok;
        out.push_back(ok ? s.code_point : kReplacementCharacter);
        // Moving one byte on lets a good character after a broken one survive: E2 82 41 gives
        // U+FFFD twice, then A.
        i += ok ? s.length : 1;
    }
    return out;
}

}  // namespace perekod
