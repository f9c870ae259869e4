/*
 * Lists the schemes and finds one by name, ignoring ASCII case.
 */
#include "engine/translit_scheme.h"

#include <algorithm>

namespace perekod {
namespace {

constexpr const TranslitScheme* kSchemes[] = {&kIcaoScheme, &kIso9Scheme, &kGostBScheme,
                                              &kBgnScheme};

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::span<const TranslitScheme* const> AllTranslitSchemes() {
    return kSchemes;
}

const TranslitScheme* TranslitSchemeByName(std::string_view name) {
    for (const TranslitScheme* scheme : kSchemes) {
        // Lengths must agree as well: "Latin-ICAO" finds latin-icao, while "latin" alone matches
        // nothing and ends in the null below.
        if (std::ranges::equal(scheme->name, name, {}, LowerAscii, LowerAscii)) return scheme;
    }
    return nullptr;
}

}  // namespace perekod
