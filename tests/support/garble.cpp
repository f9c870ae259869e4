#include "tests/support/garble.h"

#include <gtest/gtest.h>

#include "engine/text_codec.h"
#include "tests/support/iconv_ref.h"

namespace perekod::testing {

std::string In(std::string_view utf8, const char* page) {
    const auto out = Iconv(utf8, "UTF-8", page);
    EXPECT_TRUE(out.has_value()) << page << " cannot hold " << utf8;
    return out.value_or(std::string());
}

std::string Misread(std::string_view utf8, const char* written, const char* read_as) {
    // Garbled text keeps the C1 controls it was given: saved again, each goes back to the byte
    // of its number where the page has no character there (what a browser's encoder does).
    std::string bytes;
    for (char32_t c : U32(utf8)) {
        std::string one;
        AppendUtf8(one, c);
        const auto b = Iconv(one, "UTF-8", written);
        if (b) {
            bytes += *b;
        } else {
            EXPECT_TRUE(c >= 0x80 && c <= 0x9F)
                << written << " cannot hold U+" << std::hex << static_cast<unsigned>(c);
            bytes.push_back(static_cast<char>(c));
        }
    }
    std::string out;
    for (char b : bytes) {
        const auto c = Iconv(std::string_view(&b, 1), read_as, "UTF-8");
        if (c) {
            out += *c;
        } else {
            AppendUtf8(out, static_cast<unsigned char>(b));
        }
    }
    return out;
}

std::string MisreadChain(std::string_view utf8,
                         const std::vector<std::pair<const char*, const char*>>& steps) {
    std::string text(utf8);
    for (const auto& [written, read_as] : steps) text = Misread(text, written, read_as);
    return text;
}

std::u32string U32(std::string_view utf8) {
    auto text = DecodeUtf8(utf8);
    EXPECT_TRUE(text.has_value());
    return text.value_or(std::u32string());
}

}  // namespace perekod::testing
