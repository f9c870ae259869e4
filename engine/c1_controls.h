// How browsers read a byte that a single-byte page leaves undefined (windows-1251's 98): as the
// C1 control of its number.  Garbled text that went through one keeps every byte it was made of.
#pragma once

#include <array>

#include "engine/codepage_tables.h"

namespace perekod {

// `table` with each byte it leaves undefined read as the C1 control of its number.
constexpr std::array<char32_t, 256> WithC1Controls(std::array<char32_t, 256> table) {
    for (unsigned b = 0; b < 256; ++b)
        if (table[b] == kNoChar) table[b] = b;
    return table;
}

}  // namespace perekod
