#include "tests/support/iconv_ref.h"

#include <iconv.h>
#include <cerrno>

namespace perekod::testing {
namespace {

class Converter {
  public:
    Converter(const char* from, const char* to) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

  private:
    iconv_t cd_;
};

// Runs iconv over all of `in`, appending to `out`; returns false at the first refusal with
// `in` advanced to the refused input and `err` the errno.
bool Step(iconv_t cd, std::string_view& in, std::string& out, int& err) {
    char buf[4096];
    while (true) {
        char* inp = const_cast<char*>(in.data());
        std::size_t inleft = in.size();
        char* outp = buf;
        std::size_t outleft = sizeof buf;
        const std::size_t r = iconv(cd, in.empty() ? nullptr : &inp, &inleft, &outp, &outleft);
        err = errno;
        out.append(buf, static_cast<std::size_t>(outp - buf));
        in.remove_prefix(in.size() - inleft);
        if (r != static_cast<std::size_t>(-1)) {
            if (in.empty()) return true;
            continue;
        }
        if (err == E2BIG) continue;
        return false;
    }
}

}  // namespace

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
        case CodePage::Cp855:
            return "IBM855";
        case CodePage::Cp1125:
            return "CP1125";
        case CodePage::Koi8ru:
            return "KOI8-RU";
        case CodePage::MacUkrainian:
            return "MAC-UK";
        case CodePage::IsoIr111:
            return "ISO-IR-111";
        case CodePage::Koi8t:
            return "KOI8-T";
        case CodePage::Pt154:
            return "PT154";
        case CodePage::Rk1048:
            return "RK1048";
        case CodePage::Cp10007:
            return "CP10007";
        case CodePage::Ascii:
            return "ANSI_X3.4-1968";
        case CodePage::Utf8:
            return "UTF-8";
        case CodePage::Utf16le:
            return "UTF-16LE";
        case CodePage::Utf16be:
            return "UTF-16BE";
        case CodePage::Utf16:
            return "UTF-16";
    }
    return "UTF-8";
}

std::optional<std::string> Iconv(std::string_view input, const char* from, const char* to) {
    Converter cd(from, to);
    if (!cd.ok()) return std::nullopt;
    std::string out;
    int err = 0;
    if (!Step(cd.get(), input, out, err)) return std::nullopt;
    // Flush the shift state (nothing for these pages, but iconv asks for it).
    char buf[16];
    char* outp = buf;
    std::size_t outleft = sizeof buf;
    iconv(cd.get(), nullptr, nullptr, &outp, &outleft);
    out.append(buf, static_cast<std::size_t>(outp - buf));
    return out;
}

std::optional<std::size_t> IconvRefusal(std::string_view input, const char* from, const char* to) {
    Converter cd(from, to);
    if (!cd.ok()) return 0;
    const std::size_t size = input.size();
    std::string out;
    int err = 0;
    if (Step(cd.get(), input, out, err)) return std::nullopt;
    return size - input.size();
}

std::optional<std::string> IconvReplacing(std::string_view input, const char* from, const char* to,
                                          std::string_view replacement) {
    // Decode to UTF-32 first, so that "invalid input" and "no place in the target" are told
    // apart: the first is a refusal of the decoder, the second of the encoder.
    Converter decode(from, "UTF-32LE");
    Converter encode("UTF-32LE", to);
    if (!decode.ok() || !encode.ok()) return std::nullopt;
    // Pieces are written without a byte-order mark: glibc's UTF-16 is little-endian here.
    const char* piece = std::string_view(to) == "UTF-16" ? "UTF-16LE" : to;
    const std::optional<std::string> fffd =
        Iconv(std::string_view("\xFD\xFF\0\0", 4), "UTF-32LE", piece);
    const std::optional<std::string> repl = Iconv(replacement, "ASCII", piece);
    if (!repl) return std::nullopt;
    const std::string& bad_input = fffd ? *fffd : *repl;

    std::string out;
    std::string chars;
    int err = 0;
    while (!Step(decode.get(), input, chars, err)) {
        // EILSEQ: a bad sequence here; EINVAL: a sequence cut by the end of the input.  Both
        // stand for one replacement (none where it is empty, as iconv -c drops them); skip one
        // byte (a UTF-16 unit for UTF-16 input).
        const std::string_view name(from);
        std::size_t skip = 1;
        if (name.starts_with("UTF-16")) skip = std::min<std::size_t>(2, input.size());
        if (err == EINVAL) skip = input.size();
        if (!replacement.empty()) chars.append("\xFD\xFF\0\0", 4);
        input.remove_prefix(skip);
        if (input.empty()) break;
    }
    // Encode, one code point at a time wherever the encoder refuses.
    std::string_view rest(chars);
    const std::string_view fffd32("\xFD\xFF\0\0", 4);
    while (!Step(encode.get(), rest, out, err)) {
        out += rest.substr(0, 4) == fffd32 ? bad_input : *repl;
        rest.remove_prefix(4);
    }
    return out;
}

std::optional<char32_t> IconvByteToUnicode(CodePage page, unsigned char b) {
    const char in = static_cast<char>(b);
    const std::optional<std::string> out =
        Iconv(std::string_view(&in, 1), IconvName(page), "UTF-32LE");
    if (!out || out->size() != 4) return std::nullopt;
    char32_t c = 0;
    for (int i = 3; i >= 0; --i)
        c = (c << 8) | static_cast<unsigned char>((*out)[static_cast<std::size_t>(i)]);
    return c;
}

}  // namespace perekod::testing
