// BGN/PCGN against ICU's own reading of the standard, `uconv -x Russian-Latin/BGN`, on all of
// fortunes-ru.  The two agree letter for letter except where ICU reads a rule otherwise; each
// such rule is written out here and applied to our spelling, and then the texts must be equal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "engine/letter_case.h"
#include "engine/translit_encoder.h"
#include "tests/support/code_points.h"
#include "tests/support/fortunes.h"
#include "tests/support/test_dirs.h"

namespace perekod {
namespace {

using testing::Utf8;

constexpr const char* kUconv = "/usr/bin/uconv";

// The ways ICU reads the rules otherwise.  They are all about the case of a capital spelled
// with several letters.
enum class IcuReading {
    Same,
    // A word of one capital letter (Я, the initials Ж. and Ю.): ICU writes YA, ZH.; we take a
    // lone capital for a capitalised word (Ya, Zh.), as it mostly is in running text.
    LoneCapitalAllCaps,
    // A capital at the end of a word after a small letter (ПрямойХ): ICU writes KH, we Kh.
    FinalCapitalAllCaps,
    // Before a small Э (Жэнщин): ICU writes ZHenshchin, as it writes "·e" for Э after a
    // consonant and then sees no small letter after the capital; we Zhenshchin.
    CapitalBeforeEAllCaps,
    // Е or Ё after an Е or Ё that is ye or yë for the vowel before it (случаеется, уёеных,
    // typos in the fortunes): ICU writes e or ë, taking the y it wrote for a consonant; we ye
    // or yë, as after any vowel.
    YeAfterVowelYePlain,
    // YE or YË at the end of a word is always capitalised by ICU: СЛЕДСТВИЕ is SLEDSTVIYe
    // there, SLEDSTVIYE here, like every other capital at the end of an all-capital word
    // (ЧАЩ: CHASHCH in both).  A lone Е is Ye in both, unlike the lone Я above.
    FinalYeCapitalised,
};

constexpr const char* kReadingNames[] = {"same",
                                         "lone capital",
                                         "final capital after small",
                                         "capital before э",
                                         "е after a ye",
                                         "final ye in all capitals"};

bool IsLetter(char32_t cp) {
    return CaseOf(cp) != LetterCase::None;
}

bool IsYe(char32_t cp) {
    return cp == U'е' || cp == U'ё' || cp == U'Е' || cp == U'Ё';
}

// `vowel_ye` says whether ICU spelled the code point before as ye or yë for a vowel before it;
// it is updated for this one.
IcuReading ReadingOf(char32_t prev, char32_t cp, char32_t next, const std::string& spelling,
                     bool& vowel_ye) {
    const bool after_vowel_ye = vowel_ye;
    vowel_ye = IsYe(cp) && IsLetter(prev) && (spelling[0] == 'y' || spelling[0] == 'Y');
    if (IsYe(cp) && IsYe(prev) && after_vowel_ye) {
        vowel_ye = false;
        return IcuReading::YeAfterVowelYePlain;
    }
    if (CaseOf(cp) != LetterCase::Upper || cp < 0x400) return IcuReading::Same;
    std::size_t letters = 0;
    for (const char c : spelling) letters += (c >= 'A' && c <= 'z') ? 1 : 0;
    if (letters < 2) return IcuReading::Same;
    if (next == U'э') return IcuReading::CapitalBeforeEAllCaps;
    if (IsLetter(next)) return IcuReading::Same;
    if (spelling == "YE" || spelling == "YË") return IcuReading::FinalYeCapitalised;
    if (spelling == "Ye" || spelling == "Yë") return IcuReading::Same;
    if (!IsLetter(prev)) return IcuReading::LoneCapitalAllCaps;
    if (CaseOf(prev) == LetterCase::Lower) return IcuReading::FinalCapitalAllCaps;
    return IcuReading::Same;
}

std::string AllCaps(std::string s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] >= 'a' && s[i] <= 'z') s[i] = static_cast<char>(s[i] - 'a' + 'A');
        if (s.compare(i, 2, "ë") == 0) s.replace(i, 2, "Ë");
    }
    return s;
}

std::string Capitalised(std::string s) {
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (s[i] >= 'A' && s[i] <= 'Z') s[i] = static_cast<char>(s[i] - 'A' + 'a');
        if (s.compare(i, 2, "Ë") == 0) s.replace(i, 2, "ë");
    }
    return s;
}

TEST(BgnAgainstIcu, AgreesOnAllFortunesButForTheRulesIcuReadsOtherwise) {
    if (access(kUconv, X_OK) != 0) GTEST_SKIP() << kUconv << " is missing (Debian icu-devtools)";
    const std::vector<testing::FortuneFile> files = testing::ReadFortunes();
    if (files.empty())
        GTEST_SKIP() << "fortunes-ru is not installed (" << testing::kFortunesDir << ")";

    // One text of all files; ICU writes a middle dot where BGN/PCGN allows one, so the source's
    // own middle dots go, and ICU's are dropped from its result.
    std::u32string text;
    for (const testing::FortuneFile& f : files) text += f.text;
    std::erase(text, U'\u00B7');

    testing::ScratchDir dir;
    testing::WriteFileBytes(dir / "in.txt", Utf8(text));
    const std::string command = std::string(kUconv) + " -f utf-8 -t utf-8 -x Russian-Latin/BGN " +
                                dir / "in.txt" + " > " + dir / "icu.txt";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::string icu = testing::ReadFileBytes(dir / "icu.txt");
    for (std::size_t at; (at = icu.find("·")) != std::string::npos;) icu.erase(at, 2);

    // Our spelling, one code point at a time: each Feed writes the spelling of the code point
    // before, which ICU's readings then change.
    TranslitEncoder encoder(kBgnScheme);
    std::string expected, spelling;
    std::map<IcuReading, std::size_t> counts;
    bool vowel_ye = false;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        spelling.clear();
        if (i < text.size())
            encoder.Feed(std::u32string_view(text).substr(i, 1), spelling);
        else
            encoder.Finish(spelling);
        if (i == 0) continue;
        const std::size_t k = i - 1;
        const IcuReading reading = ReadingOf(k > 0 ? text[k - 1] : 0, text[k],
                                             i < text.size() ? text[i] : 0, spelling, vowel_ye);
        ++counts[reading];
        switch (reading) {
            case IcuReading::Same:
                break;
            case IcuReading::LoneCapitalAllCaps:
            case IcuReading::FinalCapitalAllCaps:
            case IcuReading::CapitalBeforeEAllCaps:
                spelling = AllCaps(spelling);
                break;
            case IcuReading::YeAfterVowelYePlain:
                spelling = spelling[0] == 'Y' ? AllCaps(spelling.substr(1)) : spelling.substr(1);
                break;
            case IcuReading::FinalYeCapitalised:
                spelling = Capitalised(spelling);
                break;
        }
        expected += spelling;
    }

    if (expected != icu) {
        std::size_t at = 0;
        while (at < expected.size() && at < icu.size() && expected[at] == icu[at]) ++at;
        const std::size_t from =
            expected.rfind('\n', at) == std::string::npos ? 0 : expected.rfind('\n', at) + 1;
        FAIL() << "first difference at byte " << at
               << "\n ours: " << expected.substr(from, expected.find('\n', at) - from)
               << "\n  ICU: " << icu.substr(from, icu.find('\n', at) - from);
    }
    for (const auto& [reading, count] : counts)
        std::cout << kReadingNames[static_cast<int>(reading)] << ": " << count << "\n";
}

}  // namespace
}  // namespace perekod
