// Files that start in UTF-8 and go on in a single-byte page (a log appended to by another
// program): the lines that are not UTF-8.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace perekod {

// Whether the samples from sample `first`, byte `offset` on (the start of a character) hold a
// broken UTF-8 sequence.  Each sample after the first may start, each may end inside a character
// (a sample from the middle of the input; the head of a pipe).
bool AnyBrokenUtf8(std::span<const std::string_view> samples, std::size_t first,
                   std::size_t offset);

// Whether the samples hold broken UTF-8 sequences and each is cut short by a "?": text read in a
// page that lacks some of its bytes, each such byte lost as "?", and saved in that page again
// ("Р?ван" is "Иван", D0 98, in windows-1251, which has no 98).
bool OnlyLostBytes(std::span<const std::string_view> samples);

// The lines of the samples that are more broken UTF-8 sequences than UTF-8 characters, one
// after the other and without their UTF-8 characters, where they hold enough of another page to
// tell which (a stray byte in UTF-8 text, "сохранён\xB9 в", is no line of another page); else
// empty.
std::string LinesOfAnotherPage(std::span<const std::string_view> samples);

}  // namespace perekod
