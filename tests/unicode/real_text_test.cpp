// Real Russian text: Debian's fortunes-ru through every pair of pages that holds it whole,
// byte for byte what iconv writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/iconv_ref.h"
#include "tests/unicode/transcode_fixture.h"

namespace perekod {
namespace {

constexpr const char* kFortunes = "/usr/share/games/fortunes/ru";
// Enough text for every kind of character the files hold, little enough to run in seconds.
constexpr std::size_t kSampleBytes = 1536 * 1024;

std::vector<std::string> Fortunes() {
    std::vector<std::filesystem::path> names;
    for (const auto& entry : std::filesystem::directory_iterator(kFortunes))
        if (entry.is_regular_file() && !entry.is_symlink() && !entry.path().has_extension())
            names.push_back(entry.path());
    std::sort(names.begin(), names.end());
    std::vector<std::string> texts;
    std::size_t total = 0;
    for (const auto& name : names) {
        std::ifstream in(name, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        total += s.str().size();
        texts.push_back(s.str());
        if (total > kSampleBytes) break;
    }
    return texts;
}

TEST(RealText, FortunesThroughEveryLosslessPairAreByteForByteIconv) {
    if (!std::filesystem::is_directory(kFortunes))
        GTEST_SKIP() << kFortunes << " is missing (Debian package fortunes-ru)";
    const std::vector<std::string> texts = Fortunes();
    ASSERT_FALSE(texts.empty());
    std::size_t pairs = 0;
    for (const std::string& utf8 : texts) {
        // The text in every page that holds it whole.
        std::vector<std::pair<CodePage, std::string>> versions;
        for (CodePage page : kAllCodePages)
            if (auto text = testing::Iconv(utf8, "UTF-8", testing::IconvName(page)))
                versions.emplace_back(page, std::move(*text));
        for (const auto& [from, source] : versions) {
            for (const auto& [to, target] : versions) {
                SCOPED_TRACE(std::string(CanonicalName(from)) + " -> " +
                             std::string(CanonicalName(to)));
                const testing::Transcoded got =
                    testing::Transcode(source, testing::Pair(from, to), 65536 + 3);
                ASSERT_EQ(got.error, std::nullopt);
                ASSERT_TRUE(got.output == target) << "the outputs differ";
                ++pairs;
            }
        }
    }
    EXPECT_GT(pairs, texts.size());
}

}  // namespace
}  // namespace perekod
