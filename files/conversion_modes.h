// The desktop program's five modes: each item of the mode selector, its conversion and the
// code pages named under the two panes.
#pragma once

#include <array>

#include "engine/recode.h"

namespace perekod {

// The index of the mode selector's item.
enum ConversionMode : int {
    KoiToWin = 0,
    WinToKoi = 1,
    WinToDos = 2,
    DosToWin = 3,
    WinToLatin = 4,
};

struct ModeItem {
    ConversionMode mode;
    Conversion conversion;
    const char* source_label;  // UTF-8
    const char* result_label;
};

// In the order of the selector's items.
const std::array<ModeItem, 5>& ModeItems();

// The conversion of a mode; an index outside the selector is no mode.
Conversion ConversionOf(ConversionMode mode);

}  // namespace perekod
