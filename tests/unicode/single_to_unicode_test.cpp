// Single-byte pages to UTF-8 and UTF-16 in long runs, as the vector loops take them (blocks of
// 32 bytes, pieces of 16 KiB, reads of any size): texts that mix ASCII and characters of two
// and three UTF-8 bytes in every proportion, and undefined bytes at every offset, against
// glibc's iconv(3).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/transcode.h"
#include "tests/support/iconv_ref.h"
#include "tests/unicode/transcode_fixture.h"

namespace perekod {
namespace {

using testing::IconvName;
using testing::InWrites;
using testing::SingleBytePages;

constexpr CodePage kTargets[] = {CodePage::Utf8, CodePage::Utf16le, CodePage::Utf16be};

// A page's bytes by the length of their character in UTF-8, as iconv has them.
struct ByteClasses {
    std::string ascii, two, three, undefined;
};

ByteClasses ClassesOf(CodePage page) {
    ByteClasses classes;
    for (unsigned b = 0; b < 256; ++b) {
        const std::optional<char32_t> c = testing::IconvByteToUnicode(page, static_cast<byte>(b));
        std::string& into = !c           ? classes.undefined
                            : *c < 0x80  ? classes.ascii
                            : *c < 0x800 ? classes.two
                                         : classes.three;
        into += static_cast<char>(b);
    }
    return classes;
}

// Runs of 1..`longest` bytes, each from one class, picked with the weights (ASCII, two,
// three): whole blocks of one kind and every mixture within a block.
std::string MixedText(const ByteClasses& classes, std::size_t size, const unsigned (&weights)[3],
                      unsigned longest, std::mt19937& rng) {
    const std::string* pools[3] = {&classes.ascii, &classes.two, &classes.three};
    std::string text;
    while (text.size() < size) {
        auto pick = static_cast<unsigned>(rng() % (weights[0] + weights[1] + weights[2]));
        unsigned kind = 0;
        while (pick >= weights[kind]) pick -= weights[kind++];
        const std::string& pool = pools[kind]->empty() ? classes.ascii : *pools[kind];
        for (auto run = static_cast<unsigned>(1 + rng() % longest); run > 0 && text.size() < size;
             --run)
            text += pool[rng() % pool.size()];
    }
    return text;
}

struct Mix {
    const char* name;
    unsigned weights[3];  // ASCII, two bytes, three bytes
    unsigned longest;     // run
};

constexpr Mix kMixes[] = {
    {"prose", {3, 12, 1}, 12},  // words of letters, blanks, now and then a dash
    {"three in every block", {1, 4, 2}, 3},
    {"mostly three", {1, 1, 8}, 40},   // box drawing
    {"ASCII blocks", {20, 2, 1}, 70},  // whole blocks of ASCII between the rest
    {"byte by byte", {1, 1, 1}, 1},
};

TEST(Transcode, SingleBytePagesToUnicodeInMixedRunsAgreeWithIconv) {
    for (CodePage page : SingleBytePages()) {
        const ByteClasses classes = ClassesOf(page);
        std::mt19937 rng(static_cast<unsigned>(page) + 1);
        for (const Mix& mix : kMixes) {
            const std::string text =
                MixedText(classes, 20000 + rng() % 64, mix.weights, mix.longest, rng);
            for (CodePage to : kTargets) {
                SCOPED_TRACE(std::string(CanonicalName(page)) + " -> " +
                             std::string(CanonicalName(to)) + ", " + mix.name);
                const std::optional<std::string> want =
                    testing::Iconv(text, IconvName(page), IconvName(to));
                ASSERT_TRUE(want.has_value());
                for (std::size_t write : {SIZE_MAX, std::size_t{4093}, std::size_t{31}}) {
                    const testing::Transcoded got = InWrites(text, testing::Pair(page, to), write);
                    EXPECT_EQ(got.error, std::nullopt) << write;
                    EXPECT_TRUE(got.output == *want) << "write " << write;
                }
            }
        }
    }
}

// Every length up to a few blocks: the tails that the vector loops leave to the byte loop.
TEST(Transcode, SingleBytePagesToUnicodeAtEveryLengthAgreeWithIconv) {
    for (CodePage page : SingleBytePages()) {
        const ByteClasses classes = ClassesOf(page);
        std::mt19937 rng(static_cast<unsigned>(page) + 100);
        const std::string text = MixedText(classes, 130, {2, 6, 2}, 5, rng);
        for (CodePage to : kTargets) {
            SCOPED_TRACE(std::string(CanonicalName(page)) + " -> " +
                         std::string(CanonicalName(to)));
            for (std::size_t length = 0; length <= text.size(); ++length) {
                const std::string_view part(text.data(), length);
                const testing::Transcoded got = InWrites(part, testing::Pair(page, to), SIZE_MAX);
                EXPECT_EQ(got.output, testing::Iconv(part, IconvName(page), IconvName(to)))
                    << length;
            }
        }
    }
}

// An undefined byte stops the run exactly there, with all before it written, wherever it falls
// in a block, at piece and read boundaries, and one after another; replaced, the text is
// iconv's with U+FFFD.
TEST(Transcode, UndefinedByteAtEveryOffsetStopsThereOrIsReplaced) {
    constexpr std::size_t kPieceEdge = 16 * 1024;
    for (CodePage page : SingleBytePages()) {
        const ByteClasses classes = ClassesOf(page);
        if (classes.undefined.empty()) continue;
        std::mt19937 rng(static_cast<unsigned>(page) + 200);
        const std::string base = MixedText(classes, 160, {2, 6, 2}, 6, rng);
        const std::string long_base = MixedText(classes, kPieceEdge + 64, {3, 12, 1}, 12, rng);
        // One undefined byte of each row of sixteen (ascii leaves 128 undefined): the loops
        // tell a byte that stops them by its row and column, not by its value.
        std::string holes;
        for (char hole : classes.undefined)
            if (holes.empty() || ((holes.back() ^ hole) & 0xF0) != 0) holes += hole;
        for (char hole : holes) {
            struct Case {
                std::string text;
                std::size_t at;  // of the first undefined byte
                std::size_t write;
            };
            std::vector<Case> cases;
            for (std::size_t at = 0; at < base.size(); ++at) {
                std::string text = base;
                text[at] = hole;
                cases.push_back({text, at, SIZE_MAX});
                if (at + 1 < text.size()) text[at + 1] = hole;  // and the byte after it
                if (at % 32 == 31 && at + 33 < text.size()) text[at + 33] = hole;  // next block
                cases.push_back({text, at, SIZE_MAX});
            }
            for (std::size_t at : {std::size_t{4095}, std::size_t{4096}, kPieceEdge - 1, kPieceEdge,
                                   kPieceEdge + 1, kPieceEdge + 31}) {
                std::string text = long_base;
                text[at] = hole;
                cases.push_back({text, at, SIZE_MAX});
                cases.push_back({text, at, 4096});
            }
            for (const Case& c : cases) {
                for (CodePage to : kTargets) {
                    SCOPED_TRACE(std::string(CanonicalName(page)) + " -> " +
                                 std::string(CanonicalName(to)) + ", undefined at " +
                                 std::to_string(c.at) + ", write " + std::to_string(c.write));
                    const testing::Transcoded stopped =
                        InWrites(c.text, testing::Pair(page, to), c.write);
                    ASSERT_TRUE(stopped.incident.has_value());
                    EXPECT_EQ(stopped.incident->offset, c.at);
                    EXPECT_TRUE(stopped.output == testing::Iconv(c.text.substr(0, c.at),
                                                                 IconvName(page), IconvName(to)));
                    const testing::Transcoded replaced =
                        InWrites(c.text, testing::Replacing(page, to), c.write);
                    EXPECT_EQ(replaced.error, std::nullopt);
                    EXPECT_TRUE(replaced.output == testing::IconvReplacing(c.text, IconvName(page),
                                                                           IconvName(to), "?"));
                }
            }
        }
    }
}

}  // namespace
}  // namespace perekod
