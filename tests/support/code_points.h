// UTF-8 and code points for the transliteration tests, converted by iconv(3).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace perekod::testing {

// The text in `code_page` (any name iconv knows) as code points; nullopt when it is not valid.
std::optional<std::u32string> TryDecode(std::string_view text, const char* code_page);

// Valid UTF-8 as code points, and back; both throw on text iconv rejects.
std::u32string CodePoints(std::string_view utf8);
std::string Utf8(std::u32string_view text);

}  // namespace perekod::testing
