// Fuzz target: the standard transliteration schemes, fed in pieces, against themselves fed
// whole; their output valid UTF-8; and the ISO 9 round trip, which gives back what reading
// the source itself gives, but for the case of Ъ and Ь where the neighbours do not show it.
//
// Input: [scheme] [pieces], then one code point a byte from an alphabet of the characters
// that matter here: ASCII, the Cyrillic letters, the Latin letters ISO 9 writes, the combining
// grave accent, the primes, and a few that are no characters at all.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "engine/translit_decoder.h"
#include "engine/translit_encoder.h"

namespace {

using perekod::TranslitDecoder;
using perekod::TranslitEncoder;
using perekod::TranslitScheme;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_translit: %s\n", what);
    std::abort();
}

void Expect(bool ok, const char* what) {
    if (!ok) Fail(what);
}

// The bytes 0xC0..0xFF.
constexpr char32_t kOthers[64] = {
    U'ё',    U'Ё',     U'ґ',   U'Ґ',     U'є',  U'Є', U'і', U'І',   U'ї',   U'Ї',   U'ў',
    U'Ў',    U'ѣ',     U'Ѣ',   0x482,    0x4FF, U'ë', U'Ë', U'ž',   U'Ž',   U'č',   U'Č',
    U'š',    U'Š',     U'ŝ',   U'Ŝ',     U'è',  U'û', U'â', U'ŭ',   U'ì',   U'ï',   0x300,
    0x301,   0x2B9,    0x2BA,  0xB7,     0xD7,  0xDF, 0xFF, 0x2014, 0x2116, 0xFFFD, 0xFFFF,
    0x1F600, 0x10FFFF, 0xD800, 0x110000, U'е',  U'Е', U'ъ', U'Ъ',   U'ь',   U'Ь',   U'й',
    U'Й',    U'э',     U'Э',   U'щ',     U'Щ',  U'ц', U'Ц', U' ',   U'-',
};

char32_t CodePointOf(std::uint8_t b) {
    if (b < 0x80) return b;
    if (b < 0xC0) return 0x410 + (b - 0x80u);  // А..я
    return kOthers[b - 0xC0u];
}

bool IsCharacter(char32_t c) {
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool ValidUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t n = b < 0x80         ? 1
                        : (b >> 5) == 6  ? 2
                        : (b >> 4) == 14 ? 3
                        : (b >> 3) == 30 ? 4
                                         : 0;
        if (n == 0 || i + n > s.size()) return false;
        char32_t c = n == 1 ? b : b & (0x7Fu >> n);
        for (std::size_t k = 1; k < n; ++k) {
            const auto t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            c = (c << 6) | (t & 0x3Fu);
        }
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < least[n] || !IsCharacter(c)) return false;
        i += n;
    }
    return true;
}

std::u32string Utf8ToCodePoints(const std::string& s) {  // of valid UTF-8
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : 4;
        char32_t c = n == 1 ? b : b & (0x7Fu >> n);
        for (std::size_t k = 1; k < n; ++k)
            c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
        out += c;
        i += n;
    }
    return out;
}

std::size_t PieceSize(std::uint8_t seed, std::size_t turn) {
    return 1 + (seed >> (turn % 4 * 2) & 3u) * (1 + (seed & 1u) * 4);
}

std::string Encode(const TranslitScheme& scheme, std::u32string_view text, std::uint8_t seed) {
    TranslitEncoder encoder(scheme);
    std::string out;
    if (seed == 0) {
        encoder.Feed(text, out);
    } else {
        for (std::size_t i = 0, turn = 0; i < text.size(); ++turn) {
            const std::size_t n = std::min(PieceSize(seed, turn), text.size() - i);
            encoder.Feed(text.substr(i, n), out);
            i += n;
        }
    }
    encoder.Finish(out);
    return out;
}

std::u32string Decode(std::u32string_view latin, std::uint8_t seed) {
    TranslitDecoder decoder(perekod::kIso9Scheme);
    std::u32string out;
    if (seed == 0) {
        decoder.Feed(latin, out);
    } else {
        for (std::size_t i = 0, turn = 0; i < latin.size(); ++turn) {
            const std::size_t n = std::min(PieceSize(seed, turn), latin.size() - i);
            decoder.Feed(latin.substr(i, n), out);
            i += n;
        }
    }
    decoder.Finish(out);
    return out;
}

bool SignsOfOtherCase(char32_t a, char32_t b) {
    return (a == U'ъ' && b == U'Ъ') || (a == U'Ъ' && b == U'ъ') || (a == U'ь' && b == U'Ь') ||
           (a == U'Ь' && b == U'ь');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const auto schemes = perekod::AllTranslitSchemes();
    const TranslitScheme& scheme = *schemes[data[0] % schemes.size()];
    const std::uint8_t seed = data[1] == 0 ? 1 : data[1];
    std::u32string text;
    bool plain = true;  // only characters, and no combining mark after г (which ISO 9 would join)
    for (std::size_t i = 2; i < size; ++i) {
        const char32_t c = CodePointOf(data[i]);
        plain = plain && IsCharacter(c) &&
                !(c == 0x300 && !text.empty() && (text.back() == U'г' || text.back() == U'Г'));
        text += c;
    }

    const std::string whole = Encode(scheme, text, 0);
    Expect(Encode(scheme, text, seed) == whole, "pieces spell as the whole");
    Expect(ValidUtf8(whole), "valid UTF-8");

    const std::u32string latin = Utf8ToCodePoints(Encode(perekod::kIso9Scheme, text, 0));
    const std::u32string back = Decode(latin, 0);
    Expect(Decode(latin, seed) == back, "pieces read as the whole");
    if (plain) {
        const std::u32string want = Decode(text, 0);
        Expect(back.size() == want.size(), "the round trip keeps the length");
        for (std::size_t i = 0; i < back.size(); ++i)
            Expect(back[i] == want[i] || SignsOfOtherCase(back[i], want[i]), "the round trip");
    }
    return 0;
}
