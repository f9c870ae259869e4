// Russian test texts are written in UTF-8 and turned into the code pages with iconv.
#pragma once

#include <string>
#include <string_view>

#include "engine/code_page.h"
#include "tests/support/iconv_ref.h"

namespace perekod::testing {

// Converts UTF-8 text to the named single-byte code page ("CP1251", "KOI8-R", "CP866").
std::string Encode(std::string_view utf8, const char* code_page);

inline std::string InPage(CodePage page, std::string_view utf8) {
    return Encode(utf8, IconvName(page));
}
inline std::string Win(std::string_view utf8) {
    return Encode(utf8, "CP1251");
}
inline std::string Koi(std::string_view utf8) {
    return Encode(utf8, "KOI8-R");
}
inline std::string Dos(std::string_view utf8) {
    return Encode(utf8, "CP866");
}

}  // namespace perekod::testing
