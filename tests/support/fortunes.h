// Real Russian text for the transliteration tests: the fortune files of Debian's fortunes-ru.
#pragma once

#include <string>
#include <vector>

namespace perekod::testing {

inline constexpr const char* kFortunesDir = "/usr/share/games/fortunes/ru";

struct FortuneFile {
    std::string name;
    std::u32string text;
};

// Every fortune file (each once: the links to them left out), decoded from UTF-8 or, where
// that fails, KOI8-R; empty when the package is not installed.
std::vector<FortuneFile> ReadFortunes();

}  // namespace perekod::testing
