/*
 * Loads the texts of a fortune directory as code points, in name order, leaving out links, index
 * files and texts that do not decode.
 */
#include "tests/support/fortunes.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "tests/support/code_points.h"

namespace perekod::testing {

std::vector<FortuneFile> ReadFortunes() {
    namespace fs = std::filesystem;
    std::vector<FortuneFile> files;
    std::error_code ec;
    // With the error code, a directory that cannot be opened yields an empty list instead of an
    // exception.
    for (const fs::directory_entry& entry : fs::directory_iterator(kFortunesDir, ec)) {
        if (entry.is_symlink() || !entry.is_regular_file()) continue;
        if (entry.path().extension() == ".dat") continue;  // the index of a fortune file
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        // UTF-8 must be tried first: KOI8-R gives every byte a meaning, so it would accept UTF-8
        // text as well.
        std::optional<std::u32string> text = TryDecode(bytes.str(), "UTF-8");
        if (!text) text = TryDecode(bytes.str(), "KOI8-R");
        if (text) files.push_back({entry.path().filename().string(), std::move(*text)});
    }
    // Directory order is unspecified; sorting makes the result repeatable.
    std::sort(files.begin(), files.end(),
              [](const FortuneFile& a, const FortuneFile& b) { return a.name < b.name; });
    return files;
}

}  // namespace perekod::testing
