// The command line: names and aliases, the directions, the options and the usage errors.
#include "cli/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace perekod::cli {
namespace {

using Args = std::vector<std::string>;

Options Parsed(const Args& args) {
    ParseResult result = ParseArguments(args);
    if (const auto* error = std::get_if<UsageError>(&result)) {
        ADD_FAILURE() << "usage error: " << error->message;
        return {};
    }
    return std::get<Options>(result);
}

std::string UsageMessage(const Args& args) {
    ParseResult result = ParseArguments(args);
    if (const auto* error = std::get_if<UsageError>(&result)) return error->message;
    ADD_FAILURE() << "accepted";
    return {};
}

TEST(CodePageNames, EveryNameAndAliasInAnyCase) {
    const std::optional<CodePage> latin;
    const struct {
        const char* name;
        std::optional<CodePage> page;  // none: Latin
    } cases[] = {
        {"koi8-r", CodePage::Koi8r},
        {"KOI8-R", CodePage::Koi8r},
        {"koi8r", CodePage::Koi8r},
        {"Koi", CodePage::Koi8r},
        {"windows-1251", CodePage::Win1251},
        {"Windows-1251", CodePage::Win1251},
        {"cp1251", CodePage::Win1251},
        {"CP1251", CodePage::Win1251},
        {"win", CodePage::Win1251},
        {"1251", CodePage::Win1251},
        {"cp866", CodePage::Cp866},
        {"IBM866", CodePage::Cp866},
        {"866", CodePage::Cp866},
        {"DOS", CodePage::Cp866},
        {"latin", latin},
        {"TransLit", latin},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.page.has_value()) {
            EXPECT_EQ(Parsed({"-f", c.name, "-t", "latin"}).direction.from, *c.page);
            EXPECT_EQ(TargetName(*c.page), CanonicalName(*c.page));
        } else {
            EXPECT_EQ(Parsed({"-f", "win", "-t", c.name}).direction.to, latin);
        }
    }
    for (const char* unknown : {"", "koi8", "koi8-u", "cp-1251", "utf-8", "866 ", "latin1"}) {
        SCOPED_TRACE(unknown);
        EXPECT_NE(UsageMessage({"-f", unknown, "-t", "win"}).find("code page"), std::string::npos);
    }
}

TEST(Directions, ExactlyTheNineAndNoOther) {
    const std::optional<CodePage> all[] = {CodePage::Win1251, CodePage::Koi8r, CodePage::Cp866,
                                           std::nullopt};
    int supported = 0;
    for (std::optional<CodePage> from : all) {
        for (std::optional<CodePage> to : all) {
            if (!from.has_value()) {  // Latin is a target only
                const std::string to_name(TargetName(to));
                EXPECT_NE(UsageMessage({"-f", "latin", "-t", to_name})
                              .find("there is no direction latin -> " + to_name),
                          std::string::npos);
                continue;
            }
            const Direction d{*from, to};
            EXPECT_EQ(IsSupported(d), from != to) << DirectionText(d);
            supported += IsSupported(d);
        }
    }
    EXPECT_EQ(supported, 9);
    // --list: the desktop program's five modes come first.
    EXPECT_EQ(DirectionList().substr(0, 46), "koi8-r -> windows-1251\nwindows-1251 -> koi8-r\n");
}

TEST(ParseArguments, AcceptedCommandLines) {
    const struct {
        Args args;
        Direction direction;
        std::optional<std::string> output;
        std::vector<std::string> inputs;
    } cases[] = {
        {{"-f", "win", "-t", "koi"}, {CodePage::Win1251, CodePage::Koi8r}, {}, {"-"}},
        {{"-fkoi", "-tdos", "a.txt"}, {CodePage::Koi8r, CodePage::Cp866}, {}, {"a.txt"}},
        {{"--from", "866", "--to=KOI8-R", "a", "b"},
         {CodePage::Cp866, CodePage::Koi8r},
         {},
         {"a", "b"}},
        {{"--from=1251", "--to", "latin", "-o", "out"},
         {CodePage::Win1251, std::nullopt},
         "out",
         {"-"}},
        {{"a", "-f", "dos", "b", "-t", "translit", "--output=o", "-", "c"},
         {CodePage::Cp866, std::nullopt},
         "o",
         {"a", "b", "-", "c"}},
        {{"-f", "win", "-t", "koi", "-o", "-"}, {CodePage::Win1251, CodePage::Koi8r}, {}, {"-"}},
        {{"-f", "win", "-t", "koi", "--", "-o", "--help", "-"},
         {CodePage::Win1251, CodePage::Koi8r},
         {},
         {"-o", "--help", "-"}},
        {{"-f", "win", "-t", "koi", "-ofile"}, {CodePage::Win1251, CodePage::Koi8r}, "file", {"-"}},
        {{"-o", "-f", "-f", "win", "-t", "koi"}, {CodePage::Win1251, CodePage::Koi8r}, "-f", {"-"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Options options = Parsed(c.args);
        EXPECT_EQ(options.action, Action::Recode);
        EXPECT_EQ(options.direction, c.direction);
        EXPECT_EQ(options.output, c.output);
        EXPECT_EQ(options.inputs, c.inputs);
    }
}

TEST(ParseArguments, HelpVersionAndListNeedNoDirection) {
    const struct {
        Args args;
        Action action;
    } cases[] = {
        {{"-h"}, Action::Help},
        {{"--help"}, Action::Help},
        {{"--version"}, Action::Version},
        {{"-l"}, Action::List},
        {{"--list"}, Action::List},
        {{"-f", "win", "--list"}, Action::List},
        {{"--list", "--help"}, Action::Help},
        {{"--version", "-l"}, Action::Version},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        EXPECT_EQ(Parsed(c.args).action, c.action);
    }
}

TEST(ParseArguments, UsageErrorsSayWhatIsWrong) {
    const struct {
        Args args;
        const char* says;
    } cases[] = {
        {{}, "source code page is missing"},
        {{"a.txt"}, "source code page is missing"},
        {{"-f", "win"}, "target code page is missing"},
        {{"-f", "utf-8", "-t", "koi"}, "unknown code page 'utf-8'"},
        {{"-f", "win", "-t", "koi8"}, "unknown code page 'koi8'"},
        {{"-f"}, "option -f needs a code page name"},
        {{"-f", "win", "--to"}, "option --to needs a code page name"},
        {{"-f", "win", "-t", "koi", "-o"}, "option -o needs a file name"},
        {{"-f", "win", "-t", "koi", "-o", ""}, "option -o needs a file name"},
        {{"-f", "win", "-f", "koi", "-t", "dos"}, "option -f (--from) is given twice"},
        {{"-f", "win", "-t", "koi", "-o", "a", "--output=b"},
         "option -o (--output) is given twice"},
        {{"-x"}, "unknown option '-x'"},
        {{"--from"}, "option --from needs a code page name"},
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"-lh"}, "unknown option '-lh'"},
        {{"-f", "koi", "-t", "KOI"}, "there is no direction koi8-r -> koi8-r"},
        {{"-f", "latin", "-t", "win"}, "there is no direction latin -> windows-1251"},
        {{"--bad", "--help"}, "unknown option '--bad'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        EXPECT_NE(UsageMessage(c.args).find(c.says), std::string::npos) << UsageMessage(c.args);
    }
}

TEST(ParseArguments, AnUnknownNameListsTheNamesAndAnUnknownDirectionTheDirections) {
    const std::string names = UsageMessage({"-f", "ascii", "-t", "koi"});
    for (const char* name : {"koi8-r", "koi8r", "koi", "windows-1251", "cp1251", "win", "1251",
                             "cp866", "ibm866", "866", "dos", "latin", "translit"})
        EXPECT_NE(names.find(name), std::string::npos) << name;

    const std::string directions = UsageMessage({"-f", "dos", "-t", "dos"});
    for (const Direction& d : kDirections)
        EXPECT_NE(directions.find(DirectionText(d)), std::string::npos) << DirectionText(d);
}

}  // namespace
}  // namespace perekod::cli
