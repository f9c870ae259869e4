// glibc's iconv(3) as the reference for every code page.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/code_page.h"

namespace perekod::testing {

// glibc's name of a page ("CP1251", "KOI8-R", "UTF-16LE", ...).
const char* IconvName(CodePage page);

// Converts `input` from one glibc page to another; nullopt where iconv refuses a byte or a
// character (or cannot open the pair).
std::optional<std::string> Iconv(std::string_view input, const char* from, const char* to);

// The offset of the first input byte iconv refuses (an invalid or cut sequence, or a
// character the target lacks); nullopt where it takes it all.
std::optional<std::size_t> IconvRefusal(std::string_view input, const char* from, const char* to);

// Converts `input` as perekod's replace policy does, with iconv doing the work: a character
// the target lacks becomes `replacement`; input that is invalid (or a byte the source page
// leaves undefined) becomes U+FFFD where the target has it, else `replacement`; with an empty
// `replacement` both are dropped, as iconv -c drops them.  `replacement` is written as ASCII
// in the target.
std::optional<std::string> IconvReplacing(std::string_view input, const char* from, const char* to,
                                          std::string_view replacement);

// The code point of one single-byte page's byte, or nullopt where iconv refuses it.
std::optional<char32_t> IconvByteToUnicode(CodePage page, unsigned char b);

}  // namespace perekod::testing
