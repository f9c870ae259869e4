// Reproducible Russian prose in Windows-1251 for the benchmarks.
#pragma once

#include <cstddef>
#include <string>

namespace perekod::bench {

// About `bytes` bytes of sentences of common Russian words, CR LF line ends, lines of
// 40 to 100 bytes; the same text for the same size, every time.
std::string RussianText(std::size_t bytes, const char* line_end = "\r\n");

}  // namespace perekod::bench
