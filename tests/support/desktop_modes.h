// The desktop program's five conversions, for the engine's tests, benchmarks and fuzz targets,
// which do not link the desktop program (its own table is checked against this one).
#pragma once

#include <array>

#include "engine/recode.h"

namespace perekod::testing {

// By the mode selector's index: KOI8-R to Windows, Windows to KOI8-R, Windows to DOS, DOS to
// Windows, Windows to Latin.
inline Conversion ModeConversion(int mode) {
    const std::array<Conversion, 5> conversions = {
        LetterConversion(CodePage::Koi8r, CodePage::Win1251),
        LetterConversion(CodePage::Win1251, CodePage::Koi8r),
        LetterConversion(CodePage::Win1251, CodePage::Cp866),
        LetterConversion(CodePage::Cp866, CodePage::Win1251),
        LatinConversion(CodePage::Win1251),
    };
    return conversions.at(static_cast<std::size_t>(mode));
}

inline constexpr int kKoiToWin = 0, kWinToKoi = 1, kWinToDos = 2, kDosToWin = 3, kWinToLatin = 4;

}  // namespace perekod::testing
