// Test texts in any page, and garbled text, made with iconv(3).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace perekod::testing {

// UTF-8 text in the glibc page `page`; fails the test where the page cannot hold it.
std::string In(std::string_view utf8, const char* page);

// `utf8` written in `written` and read back as `read_as` (both glibc names), as a browser reads:
// a byte `read_as` leaves undefined becomes the C1 control of its number.  UTF-8 result.
std::string Misread(std::string_view utf8, const char* written, const char* read_as);

// One misreading after the other.
std::string MisreadChain(std::string_view utf8,
                         const std::vector<std::pair<const char*, const char*>>& steps);

std::u32string U32(std::string_view utf8);

}  // namespace perekod::testing
