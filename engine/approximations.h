// --approx: the nearest text a target has for a character it lacks.  One table for every
// target, and after it glibc's transliterations (what iconv's //TRANSLIT writes: "é" as "e");
// the caller writes the first text the target has all of, else falls back.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace perekod {

// The approximations of a character, the best first; an empty text drops it (a combining
// accent).
struct Approximations {
    std::array<std::u32string_view, 4> texts{};
    std::size_t count = 0;
    const std::u32string_view* begin() const { return texts.data(); }
    const std::u32string_view* end() const { return texts.data() + count; }
};

// None where neither table has one.  `iconv_only`: glibc's transliterations alone, byte for
// byte what iconv's //TRANSLIT writes ("«" as "<<", "—" as "--", box drawing as none).
Approximations ApproximationsOf(char32_t c, bool iconv_only = false);

}  // namespace perekod
