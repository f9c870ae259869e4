/*
 * Builds the sample bytes for checking letter conversions. ExpectedTable starts from a table that
 * maps each byte to itself, then overwrites the moving letters, which InPage encodes in both
 * pages. Apply runs a byte string through such a table.
 */
#include "tests/cli/fixtures.h"

#include "tests/support/cp1251.h"

namespace perekod::cli::testing {

std::string InPage(CodePage page, const std::string& utf8) {
    switch (page) {
        case CodePage::Koi8r:
            return perekod::testing::Koi(utf8);
        case CodePage::Cp866:
            return perekod::testing::Dos(utf8);
        default:
            return perekod::testing::Win(utf8);
    }
}

std::string EveryByteLine() {
    std::string line;
    for (int b = 0; b < 256; ++b)
        if (b != 0x0D && b != 0x1A) line += static_cast<char>(b);
    // The loop gives 254 bytes; CR LF makes 256.
    return line + "\r\n";
}

ByteTable ExpectedTable(CodePage from, CodePage to) {
    ByteTable table{};
    for (int b = 0; b < 256; ++b)
        table[static_cast<std::size_t>(b)] = static_cast<unsigned char>(b);
    const std::string source = InPage(from, kMovingLetters);
    const std::string target = InPage(to, kMovingLetters);
    // Letters pair by position: from Koi8r to Cp866, А sets table[0xE1] to 0x80.
    for (std::size_t i = 0; i < source.size(); ++i)
        table[static_cast<unsigned char>(source[i])] = static_cast<unsigned char>(target[i]);
    return table;
}

std::string Apply(const ByteTable& table, const std::string& bytes) {
    std::string out;
    for (char c : bytes) out += static_cast<char>(table[static_cast<unsigned char>(c)]);
    return out;
}

}  // namespace perekod::cli::testing
