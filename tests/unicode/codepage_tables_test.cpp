// The committed byte tables against glibc's iconv(3) and against the script that wrote them.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/code_page.h"
#include "engine/codepage_tables.h"
#include "tests/support/iconv_ref.h"

namespace perekod {
namespace {

// A byte that iconv cannot convert must hold kNoChar in the table, so undefined bytes are checked
// as strictly as defined ones.
TEST(CodePageTables, EveryByteOfEveryPageAgreesWithIconv) {
    for (CodePage page : kAllCodePages) {
        // Pages of more than one byte per character have no table of 256 entries to compare.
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

// This is what makes the way back from a character to its byte unambiguous. Each pair is compared
// once, with b above a.
TEST(CodePageTables, NoTwoBytesOfAPageShareACharacter) {
    for (CodePage page : kAllCodePages) {
        if (!IsSingleByte(page)) continue;
        SCOPED_TRACE(CanonicalName(page));
        const auto& table = UnicodeTable(page);
        for (unsigned a = 0; a < 256; ++a)
            for (unsigned b = a + 1; b < 256; ++b)
                if (table[a] != kNoChar) {
                    // Only table[a] has to be a character: undefined bytes may repeat kNoChar, and
                    // an undefined b differs from a defined a anyway.
                    EXPECT_NE(table[a], table[b]) << a << " " << b;
                }
    }
}

// glibc's aliases of its pages, as its gconv-modules files list them ("alias ISO-IR-144//
// ISO-8859-5//"): alias -> module, both in capitals.
std::map<std::string, std::string> GlibcAliases(const std::string& dir) {
    // The main file is read first, then the .conf files in whatever order the directory gives
    // them.
    std::vector<std::filesystem::path> files = {dir + "/gconv-modules"};
    std::error_code error;
    // With an error_code, a missing gconv-modules.d gives an empty range instead of an exception,
    // and the main file alone is used.
    for (const auto& entry : std::filesystem::directory_iterator(dir + "/gconv-modules.d", error))
        if (entry.path().extension() == ".conf") files.push_back(entry.path());
    std::map<std::string, std::string> aliases;
    for (const auto& file : files) {
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string kind, alias, module;
            // Comments, blank lines, "module" lines and lines of fewer than three words are passed
            // over here.
            if (!(words >> kind >> alias >> module) || kind != "alias") continue;
            // Cuts the name at the first "//": "ISO-8859-5//" becomes "ISO-8859-5". Where there is
            // none, find returns npos and substr keeps the whole name.
            const auto bare = [](std::string name) { return name.substr(0, name.find("//")); };
            // An alias listed twice keeps the module read last.
            aliases[bare(alias)] = bare(module);
        }
    }
    return aliases;
}

// Every name glibc's iconv gives one of the pages names a page that reads every byte alike:
// iconv's users write them (MS-CYRL, ISO_8859-5:1988, IBM848).
TEST(CodePageNames, EveryGlibcAliasOfAPageIsAccepted) {
    std::string dir;
    // The loop does not stop at a match, so where several of these directories exist the last one
    // is used.
    for (const char* d : {"/usr/lib/x86_64-linux-gnu/gconv", "/usr/lib/aarch64-linux-gnu/gconv",
                          "/usr/lib/gconv", "/usr/lib64/gconv"})
        if (std::filesystem::exists(std::string(d) + "/gconv-modules")) dir = d;
    if (dir.empty()) GTEST_SKIP() << "glibc's gconv-modules is not installed here";
    const std::map<std::string, std::string> aliases = GlibcAliases(dir);
    // A name that is not an alias is taken as the module itself. Only one step is followed: an
    // alias that leads to another alias is not resolved further.
    const auto module_of = [&](const std::string& name) {
        const auto it = aliases.find(name);
        return it == aliases.end() ? name : it->second;
    };
    std::size_t checked = 0;
    for (CodePage page : kAllCodePages) {
        const std::string module = module_of(testing::IconvName(page));
        for (const auto& [alias, target] : aliases) {
            if (target != module) continue;
            SCOPED_TRACE(std::string(CanonicalName(page)) + " " + alias);
            const std::optional<CodePage> named = CodePageByName(alias);
            if (!named) {
                ADD_FAILURE() << "not accepted";
            } else if (IsSingleByte(page)) {
                // Tables are compared rather than pages, so an alias may name another page as long
                // as every byte reads the same.
                EXPECT_EQ(UnicodeTable(*named), UnicodeTable(page));
            } else {
                EXPECT_EQ(*named, page);
            }
            // Counts the aliases compared, so that a wrong directory or a change of file format,
            // which would leave the loops with nothing to do, fails below instead of passing.
            ++checked;
        }
    }
    EXPECT_GT(checked, 0u) << "no alias of the pages found in " << dir;
}

// The names glibc builds in for UTF-8 and ASCII, which no gconv-modules lists.
TEST(CodePageNames, GlibcsBuiltInNamesOfUtf8AndAsciiAreAccepted) {
    const struct {
        const char* name;
        CodePage page;
    } cases[] = {
        {"UTF-8", CodePage::Utf8},           {"UTF8", CodePage::Utf8},
        {"ISO-10646/UTF8", CodePage::Utf8},  {"ISO-10646/UTF-8", CodePage::Utf8},
        {"ISO-IR-193", CodePage::Utf8},      {"OSF05010001", CodePage::Utf8},
        {"ANSI_X3.4-1968", CodePage::Ascii}, {"ANSI_X3.4-1986", CodePage::Ascii},
        {"ANSI_X3.4", CodePage::Ascii},      {"ISO_646.IRV:1991", CodePage::Ascii},
        {"ISO-IR-6", CodePage::Ascii},       {"ISO646-US", CodePage::Ascii},
        {"US-ASCII", CodePage::Ascii},       {"US", CodePage::Ascii},
        {"IBM367", CodePage::Ascii},         {"CP367", CodePage::Ascii},
        {"CSASCII", CodePage::Ascii},        {"OSF00010020", CodePage::Ascii},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Opening the name first checks the list itself: a name unknown to glibc is reported apart
        // from one that CodePageByName does not take. Only a valid descriptor may be closed.
        const iconv_t cd = iconv_open("UTF-8", c.name);
        EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << "glibc does not know it";
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
        EXPECT_EQ(CodePageByName(c.name), std::optional(c.page));
    }
}

// ...and every name of ours that glibc's iconv knows is the page it means there: an iconv user
// who writes CP10007 gets glibc's CP10007, not the later Mac table it was once taken for.
TEST(CodePageNames, EachOfOurNamesThatIconvKnowsReadsAsInIconv) {
    std::size_t checked = 0;
    for (CodePage page : kAllCodePages) {
        if (!IsSingleByte(page)) continue;
        for (std::string_view name : NamesOf(page)) {
            const std::string glibc_name(name);
            // This descriptor only asks whether iconv knows the name; the bytes are converted
            // below by testing::Iconv. UTF-32LE has a fixed byte order, so no byte order mark is
            // added to the four bytes of a character.
            const iconv_t cd = iconv_open("UTF-32LE", glibc_name.c_str());
            if (cd == reinterpret_cast<iconv_t>(-1)) continue;  // a name of our own ("win")
            iconv_close(cd);
            SCOPED_TRACE(glibc_name);
            for (unsigned b = 0; b < 256; ++b) {
                const char in = static_cast<char>(b);
                const std::optional<std::string> out =
                    testing::Iconv(std::string_view(&in, 1), glibc_name.c_str(), "UTF-32LE");
                // Stays kNoChar where iconv refuses the byte or does not give exactly one
                // character.
                char32_t want = kNoChar;
                if (out && out->size() == 4) {
                    want = 0;
                    // Puts the little-endian bytes together from the last to the first: 10 04 00
                    // 00 gives 0, 0, 0x04, then 0x0410. Testing i before the decrement lets the
                    // unsigned index reach 0 and stop without wrapping.
                    for (std::size_t i = 4; i-- > 0;)
                        want = (want << 8) | static_cast<unsigned char>((*out)[i]);
                }
                EXPECT_EQ(UnicodeTable(page)[b], want) << "byte " << b;
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 0u) << "glibc's iconv knows none of the names";
}

// A file that cannot be opened reads as "", so a missing table shows up as a difference from the
// script's output.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// What `script --stdout` prints; fails the test where it does not run.
std::string Generated(const std::string& script) {
    // The checks here are EXPECT with a return of its own, because ASSERT can only be used in a
    // function that returns void.
    FILE* pipe = popen(("python3 " + script + " --stdout").c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    if (pipe == nullptr) return {};
    std::string generated;
    char buf[4096];
    // fread may return less than a full buffer, so just n bytes are appended. The pipe is read to
    // its end before pclose, or the script could be stopped while still writing.
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) generated.append(buf, n);
    // pclose returns the wait status, which is 0 only if the script exited normally with 0.
    EXPECT_EQ(pclose(pipe), 0) << script << " failed";
    return generated;
}

TEST(CodePageTables, CommittedFileIsWhatTheScriptWrites) {
    const std::string root = PEREKOD_SOURCE_DIR;
    if (std::system("command -v python3 >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 is not installed; tools/gen-codepages cannot run";
    // Compared byte for byte, so an edit of the table by hand fails, and so does a change of the
    // script's output without writing the table again.
    EXPECT_EQ(Generated(root + "/tools/gen-codepages"),
              ReadAll(root + "/engine/codepage_tables.h"));
}

TEST(TranslitTable, CommittedFileIsWhatTheScriptWrites) {
    const std::string root = PEREKOD_SOURCE_DIR;
    if (std::system("command -v python3 >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 is not installed; tools/gen-translit cannot run";
    // Both conditions are tested before Generated runs, because it turns a script that cannot run
    // into a failure, not a skip.
    if (!std::filesystem::exists("/usr/share/i18n/locales/C"))
        GTEST_SKIP() << "the locales package (glibc's locale sources) is not installed";
    EXPECT_EQ(Generated(root + "/tools/gen-translit"), ReadAll(root + "/engine/translit_table.h"));
}

}  // namespace
}  // namespace perekod
