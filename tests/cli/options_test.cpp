// The command line: names and aliases, GNU conventions, the options and the usage errors.
#include "cli/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace perekod::cli {
namespace {

using Args = std::vector<std::string>;

// Parses without a codeset, so nothing comes from a locale. A usage error is recorded as a
// non-fatal failure and default Options are returned, so the caller's later checks still run and
// may add failures of their own; the first one, with the error's message, is the one to read.
Options Parsed(const Args& args) {
    ParseResult result = ParseArguments(args);
    // get_if gives null when the result holds the other alternative, so once this branch is passed
    // the std::get below cannot throw.
    if (const auto* error = std::get_if<UsageError>(&result)) {
        ADD_FAILURE() << "usage error: " << error->message;
        return {};
    }
    return std::get<Options>(result);
}

// The mirror of Parsed: here success is the failure. An accepted command line yields an empty
// message, in which a search for any expected wording also finds nothing, so the caller's check
// fails as well.
std::string UsageMessage(const Args& args) {
    ParseResult result = ParseArguments(args);
    if (const auto* error = std::get_if<UsageError>(&result)) return error->message;
    ADD_FAILURE() << "accepted";
    return {};
}

// Each name goes in as the source against a fixed utf-8 target. The rows mix upper and lower case
// and leave out hyphens (koi8u, ISO88595), so they pin down the loose matching as well as the
// aliases.
TEST(CodePageNames, EveryNameAndAliasInAnyCase) {
    const struct {
        const char* name;
        CodePage page;
    } cases[] = {
        {"KOI8-R", CodePage::Koi8r},         {"Koi", CodePage::Koi8r},
        {"Windows-1251", CodePage::Win1251}, {"1251", CodePage::Win1251},
        {"IBM866", CodePage::Cp866},         {"DOS", CodePage::Cp866},
        {"koi8u", CodePage::Koi8u},          {"ISO88595", CodePage::Iso8859_5},
        {"cyrillic", CodePage::Iso8859_5},   {"x-mac-cyrillic", CodePage::MacCyrillic},
        {"CP10007", CodePage::Cp10007},      {"UTF8", CodePage::Utf8},
        {"unicode", CodePage::Utf16},        {"utf-16BE", CodePage::Utf16be},
        {"US-ASCII", CodePage::Ascii},       {"ANSI_X3.4-1968", CodePage::Ascii},
    };
    for (const auto& c : cases) {
        // Adds the name to each failure raised in this round, including one recorded inside
        // Parsed.
        SCOPED_TRACE(c.name);
        const Options o = Parsed({"-f", c.name, "-t", "utf-8"});
        EXPECT_EQ(o.from, c.page);
    }
    // Latin has no CodePage value in this table; it is a flag on Options, so its alias is checked
    // apart, again in mixed case.
    EXPECT_TRUE(Parsed({"-f", "win", "-t", "TransLit"}).latin);
}

// Covers the ways a value may be attached (-fkoi, --to=KOI8-R, --from 866) and options mixed with
// file names. In the row "a -f dos b -t koi8-u --output=o - c", the options take dos, koi8-u and
// o, and what is left, a, b, - and c, becomes the inputs in that order. An option that needs a
// value takes the next argument even if it looks like an option: "-o -f -f win" writes to a file
// named -f and then reads win as the source.
TEST(ParseArguments, AcceptedCommandLines) {
    const struct {
        Args args;
        CodePage from, to;
        // Empty both when -o is absent and when it is given as "-", so the two cases cannot be
        // told apart afterwards.
        std::optional<std::string> output;
        // Holds a single "-" when no file is named. After "--", even "-o" and "--help" are plain
        // inputs.
        std::vector<std::string> inputs;
    } cases[] = {
        {{"-f", "win", "-t", "koi"}, CodePage::Win1251, CodePage::Koi8r, {}, {"-"}},
        {{"-fkoi", "-tutf8", "a.txt"}, CodePage::Koi8r, CodePage::Utf8, {}, {"a.txt"}},
        {{"--from", "866", "--to=KOI8-R", "a", "b"},
         CodePage::Cp866,
         CodePage::Koi8r,
         {},
         {"a", "b"}},
        {{"--fr=1251", "--t", "utf-16", "-o", "out"},
         CodePage::Win1251,
         CodePage::Utf16,
         "out",
         {"-"}},
        {{"a", "-f", "dos", "b", "-t", "koi8-u", "--output=o", "-", "c"},
         CodePage::Cp866,
         CodePage::Koi8u,
         "o",
         {"a", "b", "-", "c"}},
        {{"-f", "win", "-t", "koi", "-o", "-"}, CodePage::Win1251, CodePage::Koi8r, {}, {"-"}},
        // A code page given twice by two of its names is the same code page.
        {{"-f", "koi8-r", "-f", "KOI8R", "-t", "dos", "--to-code=IBM866"},
         CodePage::Koi8r,
         CodePage::Cp866,
         {},
         {"-"}},
        {{"-f", "win", "-t", "koi", "--", "-o", "--help", "-"},
         CodePage::Win1251,
         CodePage::Koi8r,
         {},
         {"-o", "--help", "-"}},
        {{"-f", "win", "-t", "koi", "-ofile"}, CodePage::Win1251, CodePage::Koi8r, "file", {"-"}},
        {{"-o", "-f", "-f", "win", "-t", "koi"}, CodePage::Win1251, CodePage::Koi8r, "-f", {"-"}},
        {{"-f", "utf-8", "-t", "utf-8"}, CodePage::Utf8, CodePage::Utf8, {}, {"-"}},
    };
    for (const auto& c : cases) {
        // PrintToString spells out the whole argument list, since the rows have no names of their
        // own.
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Options o = Parsed(c.args);
        EXPECT_EQ(o.action, Action::Recode);
        EXPECT_EQ(o.from, c.from);
        EXPECT_EQ(o.to, c.to);
        EXPECT_FALSE(o.latin);
        EXPECT_EQ(o.output, c.output);
        EXPECT_EQ(o.inputs, c.inputs);
        // The new defaults: every character, line ends kept, a stop at the first problem.
        EXPECT_FALSE(o.letters_only);
        EXPECT_EQ(o.line_ends, LineEndMode::Keep);
        EXPECT_FALSE(o.approx);
        // No value at all differs from an empty string, which is what -c and --replace= store.
        EXPECT_EQ(o.replace, std::nullopt);
    }
}

// Each command line is parsed into a fresh Options, so no setting carries over from the one
// before.
TEST(ParseArguments, ConversionOptions) {
    Options o =
        Parsed({"-f", "utf-8", "-t", "koi8-r", "--approx", "--replace", "--line-ends=crlf"});
    EXPECT_TRUE(o.approx);
    // A bare --replace means "?" and does not take the next argument; another text has to be
    // joined with "=". --line-ends does need a value, and accepts it joined or as the next
    // argument.
    EXPECT_EQ(o.replace, "?");
    EXPECT_EQ(o.line_ends, LineEndMode::Crlf);
    o = Parsed({"-f", "koi", "-t", "utf8", "--replace=[?]", "--bom", "--line-ends", "lf"});
    EXPECT_EQ(o.replace, "[?]");
    EXPECT_TRUE(o.bom);
    EXPECT_EQ(o.line_ends, LineEndMode::Lf);
    o = Parsed({"--desktop", "-f", "win", "-t", "latin"});
    EXPECT_TRUE(o.desktop());
    EXPECT_TRUE(o.latin);
    o = Parsed({"--letters-only", "-f", "koi", "-t", "dos", "--line-ends=cr"});
    EXPECT_TRUE(o.letters_only);
    // Moving only letters is not enough for desktop() when the line ends are set to cr.
    EXPECT_FALSE(o.desktop());
    o = Parsed({"-f", "utf-8", "-t", "win", "--line-ends=desktop"});
    // The reverse case: asking for the desktop line ends alone does not switch on letters_only.
    EXPECT_FALSE(o.letters_only);
    EXPECT_EQ(o.line_ends, LineEndMode::Desktop);
    // The same dash is refused as a replacement for koi8-r in UsageErrorsSayWhatIsWrong; the
    // target page decides.
    EXPECT_EQ(Parsed({"-f", "utf8", "-t", "utf-16", "--replace=\u2014"}).replace, "\u2014");
}

// What an iconv user types means here what it means to iconv.
TEST(ParseArguments, IconvSpellings) {
    const struct {
        Args args;
        CodePage from, to;
        // Set by //TRANSLIT on the target, in any position among its suffixes; the suffixes may be
        // joined by slashes or by a comma.
        bool approx;
        // Both -c and //IGNORE store an empty replacement. They agree, so giving both is accepted,
        // while -c with --replace=x is a usage error.
        std::optional<std::string> replace;
        // Set by -s or --silent. In "-sf koi" the bundle's last letter still takes the next
        // argument as its value.
        bool quiet;
    } cases[] = {
        {{"--from-code=CP1251", "--to-code", "KOI8-R"},
         CodePage::Win1251,
         CodePage::Koi8r,
         false,
         std::nullopt,
         false},
        {{"--fr", "koi", "--to-c=utf8"},
         CodePage::Koi8r,
         CodePage::Utf8,
         false,
         std::nullopt,
         false},
        {{"-c", "-f", "utf-8", "-t", "cp866"}, CodePage::Utf8, CodePage::Cp866, false, "", false},
        {{"-f", "utf-8", "-t", "koi8-r//TRANSLIT"},
         CodePage::Utf8,
         CodePage::Koi8r,
         true,
         std::nullopt,
         false},
        {{"-f", "utf-8", "-t", "koi8-r//ignore"},
         CodePage::Utf8,
         CodePage::Koi8r,
         false,
         "",
         false},
        {{"-f", "utf-8", "-t", "CP866//TRANSLIT//IGNORE"},
         CodePage::Utf8,
         CodePage::Cp866,
         true,
         "",
         false},
        {{"-f", "utf-8", "-t", "cp866//TRANSLIT,IGNORE", "-c"},
         CodePage::Utf8,
         CodePage::Cp866,
         true,
         "",
         false},
        // The source's suffixes mean nothing to iconv.
        {{"-f", "utf-8//IGNORE", "-t", "koi8-r"},
         CodePage::Utf8,
         CodePage::Koi8r,
         false,
         std::nullopt,
         false},
        {{"-f", "UTF-8//", "-t", "cp866//"},
         CodePage::Utf8,
         CodePage::Cp866,
         false,
         std::nullopt,
         false},
        // ...nor one slash at the end, as iconv -l writes its names.
        {{"-f", "ISO-10646/UTF8/", "-t", "KOI8-R/"},
         CodePage::Utf8,
         CodePage::Koi8r,
         false,
         std::nullopt,
         false},
        {{"-sf", "koi", "-t", "win"},
         CodePage::Koi8r,
         CodePage::Win1251,
         false,
         std::nullopt,
         true},
        {{"--silent", "-f", "koi", "-t", "win", "--replace="},
         CodePage::Koi8r,
         CodePage::Win1251,
         false,
         "",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Options o = Parsed(c.args);
        EXPECT_EQ(o.from, c.from);
        EXPECT_EQ(o.to, c.to);
        EXPECT_EQ(o.approx, c.approx);
        EXPECT_EQ(o.replace, c.replace);
        EXPECT_EQ(o.quiet, c.quiet);
    }
    // The suffix is cut off before the name is looked up, so latin is still recognised as the
    // target.
    EXPECT_TRUE(Parsed({"-f", "win", "-t", "latin//TRANSLIT"}).latin);
    EXPECT_EQ(Parsed({"-f", "auto", "-t", "latin", "-c"}).replace, "");
}

// As in iconv, the locale's code page stands for -f and -t where they are not given.
TEST(ParseArguments, TheLocalesCodePageIsTheDefault) {
    const struct {
        Args args;
        // Handed to ParseArguments as its second argument, so the test does not depend on the
        // locale of the machine it runs on.
        const char* codeset;
        CodePage from, to;
        // Speaks of the source only: with "-f cp866" the target comes from the locale, yet this
        // stays false. It is false for "-f auto" too, where the source was given.
        bool from_locale;
    } cases[] = {
        {{"-t", "koi8-r"}, "UTF-8", CodePage::Utf8, CodePage::Koi8r, true},
        {{"-f", "cp866"}, "UTF-8", CodePage::Cp866, CodePage::Utf8, false},
        {{"a.txt"}, "KOI8-R", CodePage::Koi8r, CodePage::Koi8r, true},
        {{"-t", "utf-8"}, "ANSI_X3.4-1968", CodePage::Ascii, CodePage::Utf8, true},
        {{"-f", "auto"}, "CP1251", CodePage::Utf8, CodePage::Win1251, false},
        // A suffix alone: the locale's page, so approximated.
        {{"-f", "utf-8", "-t", "//TRANSLIT"}, "KOI8-R", CodePage::Utf8, CodePage::Koi8r, false},
        // --repair keeps its own: the page detected, into UTF-8.
        {{"--repair"}, "KOI8-R", CodePage::Utf8, CodePage::Utf8, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args) + " in " + c.codeset);
        ParseResult result = ParseArguments(c.args, c.codeset);
        // ASSERT leaves the whole test at the first refused row, because the std::get<Options>
        // below would throw. The streamed std::get<UsageError> is evaluated only on failure, when
        // that alternative is the one held.
        ASSERT_TRUE(std::holds_alternative<Options>(result))
            << std::get<UsageError>(result).message;
        const Options& o = std::get<Options>(result);
        EXPECT_EQ(o.from, c.from);
        EXPECT_EQ(o.to, c.to);
        EXPECT_EQ(o.from_locale, c.from_locale);
    }
    // Parsed again because the table has no column for approx.
    const ParseResult translit = ParseArguments({"-f", "utf-8", "-t", "//TRANSLIT"}, "KOI8-R");
    EXPECT_TRUE(std::get<Options>(translit).approx);
    // A locale whose page perekod-cli does not know leaves them to be given.
    const ParseResult latin1 = ParseArguments({"-t", "koi8-r"}, "ISO-8859-1");
    // The target is given, so only the source is reported missing. This guards the std::get below.
    ASSERT_TRUE(std::holds_alternative<UsageError>(latin1));
    // Compared in full, not by fragment, since the message has to repeat the locale's own codeset
    // name.
    EXPECT_EQ(std::get<UsageError>(latin1).message,
              "the source code page is missing (-f FROM; the locale's, ISO-8859-1, is none "
              "perekod-cli knows)");
}

// Where two of these actions meet, position does not decide: Help wins over List though it comes
// later, and Version wins over List though it comes first. List also works beside a lone -f, with
// no target.
TEST(ParseArguments, HelpVersionAndListNeedNoConversion) {
    const struct {
        Args args;
        Action action;
    } cases[] = {
        {{"-h"}, Action::Help},
        {{"--help"}, Action::Help},
        {{"--version"}, Action::Version},
        {{"--vers"}, Action::Version},
        {{"-V"}, Action::Version},  // as in iconv
        {{"-?"}, Action::Help},     // iconv's too
        {{"--usage"}, Action::Usage},
        {{"-l"}, Action::List},
        {{"--list"}, Action::List},
        {{"-f", "win", "--list"}, Action::List},
        {{"--list", "--help"}, Action::Help},
        {{"-lh"}, Action::Help},  // bundled
        {{"--version", "-l"}, Action::Version},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        EXPECT_EQ(Parsed(c.args).action, c.action);
    }
}

// Also pins down which error wins: "--bad --help" reports the bad option instead of showing help.
// Repeats count as errors when the values differ, as in "-f win -f koi"; the same page under two
// names is accepted above. The same page on both ends is fine for a plain conversion but refused
// with --desktop.
TEST(ParseArguments, UsageErrorsSayWhatIsWrong) {
    const struct {
        Args args;
        // A fragment of the message, so the wording around it may change without breaking the row.
        const char* says;
    } cases[] = {
        {{}, "source code page is missing"},
        {{"a.txt"}, "source code page is missing"},
        {{"-f", "win"}, "target code page is missing"},
        {{"-f", "utf-7", "-t", "koi"}, "unknown code page 'utf-7'"},
        {{"-f", "win", "-t", "koi8"}, "unknown code page 'koi8'"},
        {{"-f", "latin", "-t", "win"}, "latin is a target only"},
        {{"-f"}, "option -f needs a code page name"},
        {{"-f", "win", "--to"}, "option --to needs a code page name"},
        {{"-f", "win", "-t", "koi", "-o"}, "option -o needs a file name"},
        {{"-f", "win", "-t", "koi", "-o", ""}, "option -o (--output) needs a file name"},
        {{"-f", "win", "-f", "koi", "-t", "dos"}, "option -f (--from) is given twice"},
        {{"-f", "win", "-t", "koi", "-o", "a", "--output=b"},
         "option -o (--output) is given twice"},
        {{"-x"}, "unknown option '-x'"},
        {{"-lx"}, "unknown option '-x'"},
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        // A dash inside a bundle, and "--=" with no name, are no "--" (the end of options).
        {{"-c-"}, "unknown option '-' in '-c-'"},
        {{"--=x"}, "unknown option '--=x'"},
        {{"--l", "x"}, "option '--l' is ambiguous"},
        {{"--bom=yes"}, "option '--bom' takes no value"},
        {{"--bad", "--help"}, "unknown option '--bad'"},
        {{"-f", "win", "-t", "koi", "--line-ends=unix"}, "unknown line ends 'unix'"},
        {{"-f", "utf-8", "-t", "koi", "--letters-only"}, "--letters-only moves letters between"},
        {{"-f", "koi8-u", "-t", "latin", "--desktop"}, "--desktop moves letters between"},
        {{"-f", "koi", "-t", "koi", "--desktop"}, "--desktop needs two different code pages"},
        {{"-f", "koi", "-t", "win", "--desktop", "--line-ends=lf"}, "drop --line-ends=lf"},
        {{"-f", "koi", "-t", "win", "--letters-only", "--approx"}, "do not apply"},
        {{"-f", "utf-16", "-t", "win", "--line-ends=desktop"}, "single-byte or utf-8 text only"},
        {{"-f", "utf-8", "-t", "koi8-r", "--bom"}, "--bom: koi8-r has no byte-order mark"},
        {{"-f", "utf-8", "-t", "koi8-r", "--replace=\xC3"}, "not valid UTF-8"},
        {{"-f", "utf-8", "-t", "koi8-r", "--replace=\u2014"}, "has no place in koi8-r"},
        {{"-f", "utf-8", "-t", "koi8-r", "-c", "--replace=x"}, "give one of them"},
        {{"-f", "utf-8", "-t", "koi8-r//TRANSLATE"}, "unknown suffix '//TRANSLATE'"},
        {{"-f", "utf-8", "-t", "koi8-r", "--from-code=koi8-r"}, "is given twice"},
        // iconv's names take no prefix from an older option: "--o" is still --output.
        {{"-f", "utf-8", "-t", "koi8-r", "--o"}, "option --output needs a file name"},
        {{"--detect", "-c"}, "-c does not apply"},
        {{"-f", "koi", "-t", "win", "--desktop", "-c"}, "do not apply"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // The second call fetches the message again for the failure text; it runs only when the
        // fragment was not found.
        EXPECT_NE(UsageMessage(c.args).find(c.says), std::string::npos) << UsageMessage(c.args);
    }
}

// The expected names come from kAllCodePages and NamesOf, so a new alias is checked here without
// editing the test.
TEST(ParseArguments, AnUnknownNameListsEveryNameAndAlias) {
    const std::string names = UsageMessage({"-f", "big5", "-t", "koi"});
    for (CodePage page : kAllCodePages)
        for (std::string_view name : NamesOf(page))
            EXPECT_NE(names.find(name), std::string::npos) << name;
    // Latin is not among the code pages looped over, so its entry needs a check of its own.
    EXPECT_NE(names.find("latin (also translit), as a target only"), std::string::npos);
}

}  // namespace
}  // namespace perekod::cli
