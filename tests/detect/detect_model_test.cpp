// The committed model is what tools/gen-detect-model makes of the installed training packages.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/detect_model.h"

namespace {

// Runs the generator script again and compares its output with the committed header and source
// byte for byte, skipping where the training files or python3 are not installed. A second test
// needs neither and checks the compiled-in tables against each other.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Collects the command's standard output until it ends. A command that cannot be started gives an
// empty string, which the caller must tell apart from real output.
std::string Output(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char buf[65536];
    std::size_t n = 0;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

TEST(DetectModel, CommittedTablesMatchTheGenerator) {
    for (const char* path : {"/usr/share/games/fortunes/ru", "/usr/share/hunspell/ru_RU.dic",
                             "/usr/share/hunspell/ru_RU.aff"})
        if (access(path, R_OK) != 0)
            GTEST_SKIP() << path << " is missing: install fortunes-ru and hunspell-ru "
                         << "(tools/install-deps model)";
    if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "python3 is not installed";
    const std::string root = PEREKOD_SOURCE_DIR;
    const std::string generated = Output("python3 " + root + "/tools/gen-detect-model --stdout");
    // Header first, then source, with nothing between: the order in which the script must print
    // them.
    const std::string committed =
        Slurp(root + "/engine/detect_model.h") + Slurp(root + "/engine/detect_model.cpp");
    ASSERT_FALSE(generated.empty());
    EXPECT_TRUE(generated == committed)
        << "engine/detect_model.* differ from tools/gen-detect-model's output; run the script";
}

// The filter in front of the dictionary's search turns no word of it away.
TEST(DetectModel, TheDictionaryFilterHoldsEveryWord) {
    using namespace perekod::detect_model;
    for (const std::uint32_t hash : kDictionaryHash) {
        // The hash's top kFilterBits bits number one bit in an array of 64-bit words: 130 is bit 2
        // of word 2.
        const std::uint32_t top = hash >> (32 - kFilterBits);
        EXPECT_NE(kDictionaryFilter[top / 64] >> (top % 64) & 1u, 0u) << hash;
    }
}

}  // namespace
