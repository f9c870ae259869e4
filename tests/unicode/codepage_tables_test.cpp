// The committed byte tables against glibc's iconv(3) and against the script that wrote them.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/code_page.h"
#include "engine/codepage_tables.h"
#include "tests/support/iconv_ref.h"

namespace perekod {
namespace {

TEST(CodePageTables, EveryByteOfEveryPageAgreesWithIconv) {
    for (CodePage page : kAllCodePages) {
        if (!IsSingleByte(page)) continue;
        SCOPED_TRACE(CanonicalName(page));
        for (unsigned b = 0; b < 256; ++b) {
            SCOPED_TRACE(b);
            const std::optional<char32_t> want =
                testing::IconvByteToUnicode(page, static_cast<unsigned char>(b));
            EXPECT_EQ(UnicodeTable(page)[b], want.value_or(kNoChar));
        }
    }
}

TEST(CodePageTables, NoTwoBytesOfAPageShareACharacter) {
    for (CodePage page : kAllCodePages) {
        if (!IsSingleByte(page)) continue;
        SCOPED_TRACE(CanonicalName(page));
        const auto& table = UnicodeTable(page);
        for (unsigned a = 0; a < 256; ++a)
            for (unsigned b = a + 1; b < 256; ++b)
                if (table[a] != kNoChar) {
                    EXPECT_NE(table[a], table[b]) << a << " " << b;
                }
    }
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(CodePageTables, CommittedFileIsWhatTheScriptWrites) {
    const std::string root = PEREKOD_SOURCE_DIR;
    if (std::system("command -v python3 >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 is not installed; tools/gen-codepages cannot run";
    const std::string command = "python3 " + root + "/tools/gen-codepages --stdout";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string generated;
    char buf[4096];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) generated.append(buf, n);
    ASSERT_EQ(pclose(pipe), 0) << "tools/gen-codepages failed";
    EXPECT_EQ(generated, ReadAll(root + "/engine/codepage_tables.h"));
}

}  // namespace
}  // namespace perekod
