// Small, strict conversions between bytes and Unicode for detection and repair, which look at
// samples and lines rather than stream whole files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/code_page.h"

namespace perekod {

// Appends the UTF-8 form of `c`.
void AppendUtf8(std::string& out, char32_t c);
std::string ToUtf8(std::u32string_view text);

// Strict UTF-8: nullopt on an invalid, overlong or truncated sequence or a surrogate.
std::optional<std::u32string> DecodeUtf8(std::string_view bytes);

// Decodes with any page; what cannot be decoded becomes U+FFFD.  Utf16 reads its byte-order
// mark (little-endian without one), Utf8 skips its own.
std::u32string DecodeLossy(std::string_view bytes, CodePage page);
// The same, but a byte a single-byte page leaves undefined (windows-1251's 98) becomes the C1
// control of its number, as browsers read it: garbled text keeps every byte it was made of.
std::u32string DecodeAsBrowsers(std::string_view bytes, CodePage page);

}  // namespace perekod
