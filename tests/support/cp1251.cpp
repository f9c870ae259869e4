/*
 * Turns UTF-8 text into a single-byte code page through iconv, and throws when iconv does not know
 * the page or cannot convert the text.
 */
#include "tests/support/cp1251.h"

#include <iconv.h>

#include <stdexcept>
#include <vector>

namespace perekod::testing {

std::string Encode(std::string_view utf8, const char* code_page) {
    iconv_t cd = iconv_open(code_page, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
    std::vector<char> in(utf8.begin(), utf8.end());
    // A single-byte page never needs more room than UTF-8: six Cyrillic letters take 12 bytes in
    // and 6 out.
    std::string out(utf8.size(), '\0');
    char* inp = in.data();
    char* outp = out.data();
    std::size_t inleft = in.size();
    std::size_t outleft = out.size();
    const std::size_t r = iconv(cd, &inp, &inleft, &outp, &outleft);
    iconv_close(cd);
    if (r == static_cast<std::size_t>(-1))
        throw std::runtime_error("text not in " + std::string(code_page));
    out.resize(out.size() - outleft);
    return out;
}

}  // namespace perekod::testing
