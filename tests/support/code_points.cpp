/*
 * Converts text through iconv, with UTF-32 in the machine's own byte order as the form copied to
 * and from char32_t. Convert does the work and gives nullopt on bad input; TryDecode passes that
 * on, while CodePoints and Utf8 turn it into an exception.
 */
#include "tests/support/code_points.h"

#include <iconv.h>

#include <bit>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace perekod::testing {
namespace {

// Naming the byte order keeps iconv from writing a byte order mark, which would show up as an
// extra first code point.
constexpr const char* kUtf32 = std::endian::native == std::endian::little ? "UTF-32LE" : "UTF-32BE";

// Converts all of `in`, or returns nullopt at the first byte iconv rejects.
std::optional<std::string> Convert(const char* to, const char* from, std::string_view in) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
    std::vector<char> src(in.begin(), in.end());
    // A byte of UTF-8 or KOI8-R makes at most one four-byte code point, so three bytes of KOI8-R
    // need 12 of the 28 here.
    std::string out(in.size() * 4 + 16, '\0');
    char* inp = src.data();
    char* outp = out.data();
    std::size_t inleft = src.size();
    std::size_t outleft = out.size();
    const std::size_t r = iconv(cd, &inp, &inleft, &outp, &outleft);
    iconv_close(cd);
    if (r == static_cast<std::size_t>(-1)) return std::nullopt;
    out.resize(out.size() - outleft);
    return out;
}

}  // namespace

std::optional<std::u32string> TryDecode(std::string_view text, const char* code_page) {
    const std::optional<std::string> bytes = Convert(kUtf32, code_page, text);
    if (!bytes) return std::nullopt;
    std::u32string out(bytes->size() / 4, U'\0');
    std::memcpy(out.data(), bytes->data(), out.size() * 4);
    return out;
}

std::u32string CodePoints(std::string_view utf8) {
    std::optional<std::u32string> out = TryDecode(utf8, "UTF-8");
    if (!out) throw std::runtime_error("not UTF-8");
    return *out;
}

std::string Utf8(std::u32string_view text) {
    const std::string_view bytes(reinterpret_cast<const char*>(text.data()), text.size() * 4);
    std::optional<std::string> out = Convert("UTF-8", kUtf32, bytes);
    if (!out) throw std::runtime_error("not Unicode");
    return *out;
}

}  // namespace perekod::testing
