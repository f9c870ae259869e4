#include "tests/support/cp1251.h"

#include <iconv.h>

#include <stdexcept>
#include <vector>

namespace perekod::testing {

std::string Encode(std::string_view utf8, const char* code_page) {
    iconv_t cd = iconv_open(code_page, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
    std::vector<char> in(utf8.begin(), utf8.end());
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

const char* IconvName(CodePage page) {
    switch (page) {
        case CodePage::Win1251:
            return "CP1251";
        case CodePage::Koi8r:
            return "KOI8-R";
        case CodePage::Cp866:
            return "CP866";
        case CodePage::Koi8u:
            return "KOI8-U";
        case CodePage::Iso8859_5:
            return "ISO-8859-5";
        case CodePage::MacCyrillic:
            return "MAC-CYRILLIC";
        case CodePage::Utf8:
            return "UTF-8";
        case CodePage::Utf16le:
            return "UTF-16LE";
        case CodePage::Utf16be:
            return "UTF-16BE";
        case CodePage::Utf16:
            return "UTF-16";
    }
    return "";
}

}  // namespace perekod::testing
