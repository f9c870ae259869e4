// glibc's iconv(3) as the reference for every code page.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/code_page.h"
#include "tests/support/cp1251.h"

namespace perekod::testing {

// glibc's name of a page: IconvName() of tests/support/cp1251.h.

// Converts `input` from one glibc page to another; nullopt where iconv refuses a byte or a
// character (or cannot open the pair).
std::optional<std::string> Iconv(std::string_view input, const char* from, const char* to);

// Converts `input` as perekod's replace policy does, with iconv doing the work: a character
// the target lacks becomes `replacement`; input that is invalid (or a byte the source page
// leaves undefined) becomes U+FFFD where the target has it, else `replacement`.
// `replacement` is written as ASCII in the target.
std::optional<std::string> IconvReplacing(std::string_view input, const char* from, const char* to,
                                          std::string_view replacement);

// The code point of one single-byte page's byte, or nullopt where iconv refuses it.
std::optional<char32_t> IconvByteToUnicode(CodePage page, unsigned char b);

}  // namespace perekod::testing
