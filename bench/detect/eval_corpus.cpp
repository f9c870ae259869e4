/*
 * Gathers Russian text for evaluation and supplies the helpers that re-encode it and change its
 * letters. Files are read whole and split into non-empty lines; message catalogues are parsed as
 * binary tables first, and their lines kept only if they are valid UTF-8 with Russian letters.
 * Letter work decodes to code points, changes or groups them, and encodes the result again.
 * Unreadable input is not reported: a file that cannot be opened simply gives no lines.
 */
#include "bench/detect/eval_corpus.h"

#include <dirent.h>
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/text_codec.h"

namespace perekod::bench {
namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Appends to `out` without clearing it and drops empty lines: "a\n\nb" adds "a" and "b". A CR
// before the LF stays in the line.
void SplitLines(std::string_view text, std::vector<std::string>& out) {
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty()) out.emplace_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
}

// Reads in the host's byte order. A read past the end gives 0, so an absent catalogue fails the
// magic number test.
std::uint32_t U32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    if (at + 4 <= s.size()) std::memcpy(&v, s.data() + at, 4);
    return v;
}

bool IsRussian(char32_t c) {
    return (c >= 0x410 && c <= 0x44F) || c == 0x401 || c == 0x451;
}

// Undecodable input comes back as it was. А to Я lie 0x20 below their small forms but Ё lies 0x50
// below, hence its own test: U+0401 becomes U+0451.
std::string MapCase(std::string_view utf8, int mode) {  // 0 lower, 1 upper
    const auto text = DecodeUtf8(utf8);
    if (!text) return std::string(utf8);
    std::u32string out;
    for (char32_t c : *text) {
        if (mode == 0) {
            if (c >= 0x410 && c <= 0x42F) c += 0x20;
            if (c == 0x401) c = 0x451;
        } else {
            if (c >= 0x430 && c <= 0x44F) c -= 0x20;
            if (c == 0x451) c = 0x401;
        }
        out.push_back(c);
    }
    return ToUtf8(out);
}

}  // namespace

std::vector<std::string> HoldoutSentences() {
    std::vector<std::string> lines;
    SplitLines(Slurp(PEREKOD_HOLDOUT_TEXT), lines);
    return lines;
}

std::vector<std::string> SentenceFile(const char* path) {
    std::vector<std::string> lines;
    SplitLines(Slurp(path), lines);
    return lines;
}

std::vector<std::string> MessageCatalogueLines(const char* language) {
    static const char* const kCatalogues[] = {"coreutils", "dpkg", "apt",       "libapt-pkg6.0",
                                              "bash",      "grep", "findutils", "diffutils",
                                              "tar",       "sed"};
    std::vector<std::string> lines;
    for (const char* name : kCatalogues) {
        const std::string mo =
            Slurp(std::string("/usr/share/locale/") + language + "/LC_MESSAGES/" + name + ".mo");
        if (U32(mo, 0) != 0x950412de) continue;
        const std::uint32_t n = U32(mo, 8), translations = U32(mo, 16);
        for (std::uint32_t i = 1; i < n; ++i) {  // entry 0 is the catalogue's header
            // A table entry is 8 bytes, length then offset: entry 3 of a table at 100 has its
            // length at 124 and its offset at 128.
            const std::uint32_t len = U32(mo, translations + 8 * i);
            const std::uint32_t off = U32(mo, translations + 8 * i + 4);
            if (off + len > mo.size()) continue;
            std::string text = mo.substr(off, len);
            // NUL separates the plural forms of one message, so turning it into a line end makes
            // each form a line of its own.
            for (char& c : text)
                if (c == '\0') c = '\n';
            std::vector<std::string> parts;
            SplitLines(text, parts);
            for (std::string& p : parts) {
                const auto decoded = DecodeUtf8(p);
                if (!decoded) continue;
                int russian = 0;
                for (char32_t c : *decoded) russian += IsRussian(c);
                if (russian >= 2) lines.push_back(std::move(p));
            }
        }
    }
    return lines;
}

std::optional<std::string> Iconv(std::string_view in, const char* from, const char* to) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    // Four bytes for each input byte hold a single-byte page turned into UTF-32; the spare 16
    // leave room for a byte order mark.
    std::string out(in.size() * 4 + 16, '\0');
    char* inp = const_cast<char*>(in.data());
    std::size_t inleft = in.size();
    char* outp = out.data();
    std::size_t outleft = out.size();
    const std::size_t r = iconv(cd, &inp, &inleft, &outp, &outleft);
    iconv_close(cd);
    if (r == static_cast<std::size_t>(-1) || inleft != 0) return std::nullopt;
    out.resize(out.size() - outleft);
    return out;
}

std::string ReadAs(std::string_view bytes, const char* page) {
    std::u32string out;
    // Bytes are converted one at a time, so a refused byte does not lose the rest; this suits
    // single-byte pages only.
    for (char b : bytes) {
        const auto c = Iconv(std::string_view(&b, 1), page, "UTF-32LE");
        if (c && c->size() == 4) {
            char32_t v = 0;
            std::memcpy(&v, c->data(), 4);
            out.push_back(v);
        } else {
            // The cast prevents sign extension of a negative char: 0x98 becomes U+0098, not
            // U+FFFFFF98.
            out.push_back(static_cast<unsigned char>(b));
        }
    }
    return ToUtf8(out);
}

std::vector<std::string> RussianWords(std::string_view utf8) {
    std::vector<std::string> words;
    const auto text = DecodeUtf8(utf8);
    if (!text) return words;
    std::u32string word;
    for (char32_t c : *text) {
        if (IsRussian(c)) {
            word.push_back(c);
        } else if (!word.empty()) {
            words.push_back(ToUtf8(word));
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(ToUtf8(word));
    return words;
}

std::string Lower(std::string_view utf8) {
    return MapCase(utf8, 0);
}
std::string Upper(std::string_view utf8) {
    return MapCase(utf8, 1);
}
// Lowers everything first, so МОСКВА becomes Москва. The split is made on code points, since a
// Cyrillic letter takes two bytes in UTF-8.
std::string Capitalised(std::string_view utf8) {
    const std::string lower = Lower(utf8);
    const auto text = DecodeUtf8(lower);
    if (!text || text->empty()) return lower;
    const std::string first = Upper(ToUtf8(text->substr(0, 1)));
    return first + ToUtf8(text->substr(1));
}

}  // namespace perekod::bench
