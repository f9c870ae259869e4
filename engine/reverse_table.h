// Unicode -> byte for a single-byte page: two levels, a block of 256 code points at a time,
// built at compile time from the page's byte table.
#pragma once

#include <array>
#include <cstdint>

#include "engine/code_page.h"
#include "engine/codepage_tables.h"
#include "engine/line_string.h"

namespace perekod {

class ReverseTable {
  public:
    // Code points from U+2600 up have no byte in any of the pages.
    static constexpr std::size_t kBlocks = 0x26;

    constexpr explicit ReverseTable(const std::array<char32_t, 256>& table) {
        for (unsigned b = 0; b < 256; ++b)
            if (table[b] != kNoChar) Add(table[b], static_cast<byte>(b));
    }

    // Makes `b` the byte of `c` too.
    constexpr void Add(char32_t c, byte b) {
        const std::size_t block = c >> 8;
        if (block_of_[block] == 0) block_of_[block] = ++used_;
        blocks_[block_of_[block]][c & 0xFF] = b;
        has_[block_of_[block]][c & 0xFF] = true;
    }

    // The byte of `c`, or -1 where the page has none.
    constexpr int ByteOf(char32_t c) const {
        if (c >= kBlocks * 256) return -1;
        const std::uint8_t block = block_of_[c >> 8];
        return has_[block][c & 0xFF] ? blocks_[block][c & 0xFF] : -1;
    }

  private:
    // Block 0 stands for every block without a byte; a page uses at most 6 others.
    std::array<std::uint8_t, kBlocks> block_of_{};
    std::array<std::array<byte, 256>, 8> blocks_{};
    std::array<std::array<bool, 256>, 8> has_{};
    std::uint8_t used_ = 0;
};

// The reverse table of a single-byte page.
const ReverseTable& ReverseTableOf(CodePage page);

}  // namespace perekod
