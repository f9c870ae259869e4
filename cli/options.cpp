#include "cli/options.h"

#include <algorithm>

namespace perekod::cli {
namespace {

// A name the tool takes: a code page of the letter table (any of its names), or Latin.
constexpr std::string_view kLatinAliases[] = {kLatinName, "translit"};
constexpr CodePage kTablePages[] = {CodePage::Koi8r, CodePage::Win1251, CodePage::Cp866};

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

bool IsLatinName(std::string_view name) {
    return std::any_of(std::begin(kLatinAliases), std::end(kLatinAliases),
                       [&](std::string_view alias) { return EqualsIgnoringCase(alias, name); });
}

// The table page of that name; others, Unicode among them, are not this tool's yet.
std::optional<CodePage> TablePageByName(std::string_view name) {
    const std::optional<CodePage> page = CodePageByName(name);
    if (page.has_value() && HasLetterTable(*page)) return page;
    return std::nullopt;
}

void AppendNames(std::string& text, std::span<const std::string_view> names) {
    text += "  ";
    text += names.front();
    text += " (also";
    for (std::size_t i = 1; i < names.size(); ++i) {
        text += i == 1 ? " " : ", ";
        text += names[i];
    }
    text += ")";
}

std::string NameList() {
    std::string text = "the code page names are:\n";
    for (CodePage page : kTablePages) {
        AppendNames(text, NamesOf(page));
        text += "\n";
    }
    AppendNames(text, kLatinAliases);
    text += ", as a target only\n";
    return text;
}

// An option that takes a value: its short and long spellings, and what the value is.
struct ValueOption {
    char short_name;
    std::string_view long_name;
    std::string_view value_kind;
};

constexpr ValueOption kFromOption{'f', "--from", "a code page name"};
constexpr ValueOption kToOption{'t', "--to", "a code page name"};
constexpr ValueOption kOutputOption{'o', "--output", "a file name"};

// Whether `args[i]` is `option`; if so, takes its value (from the same argument or the next
// one) into `value`, or leaves an error in `error`.
bool MatchValueOption(const ValueOption& option, const std::vector<std::string>& args,
                      std::size_t& i, std::optional<std::string>& value, std::string& error) {
    const std::string& arg = args[i];
    const std::string short_form = {'-', option.short_name};
    std::optional<std::string> taken;
    bool next = false;
    if (arg == short_form || arg == option.long_name) {
        next = true;
    } else if (arg.size() > 2 && arg.compare(0, 2, short_form) == 0) {
        taken = arg.substr(2);
    } else if (arg.size() > option.long_name.size() &&
               arg.compare(0, option.long_name.size(), option.long_name) == 0 &&
               arg[option.long_name.size()] == '=') {
        taken = arg.substr(option.long_name.size() + 1);
    } else {
        return false;
    }
    if (next) {
        if (i + 1 == args.size()) {
            error = "option " + arg + " needs " + std::string(option.value_kind);
            return true;
        }
        taken = args[++i];
    }
    if (value.has_value()) {
        error = "option " + short_form + " (" + std::string(option.long_name) + ") is given twice";
    } else if (taken->empty()) {
        error = "option " + short_form + " needs " + std::string(option.value_kind);
    } else {
        value = std::move(taken);
    }
    return true;
}

std::optional<std::string> NameError(const std::optional<std::string>& name) {
    if (name.has_value() && !TablePageByName(*name).has_value() && !IsLatinName(*name))
        return "unknown code page '" + *name + "'; " + NameList();
    return std::nullopt;
}

}  // namespace

bool IsSupported(Direction direction) {
    return std::find(kDirections.begin(), kDirections.end(), direction) != kDirections.end();
}

std::string_view TargetName(std::optional<CodePage> to) {
    return to.has_value() ? CanonicalName(*to) : kLatinName;
}

std::string DirectionText(Direction direction) {
    return std::string(CanonicalName(direction.from)) + " -> " +
           std::string(TargetName(direction.to));
}

std::string DirectionList(std::string_view indent) {
    std::string text;
    for (const Direction& d : kDirections) text += std::string(indent) + DirectionText(d) + "\n";
    return text;
}

ParseResult ParseArguments(const std::vector<std::string>& args) {
    Options options;
    std::optional<std::string> from, to, output;
    bool help = false, version = false, list = false, only_inputs = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (only_inputs || arg.size() < 2 || arg[0] != '-') {  // "-" is standard input
            options.inputs.push_back(arg);
            continue;
        }
        if (arg == "--") {
            only_inputs = true;
        } else if (arg == "-h" || arg == "--help") {
            help = true;
        } else if (arg == "--version") {
            version = true;
        } else if (arg == "-l" || arg == "--list") {
            list = true;
        } else {
            std::string error;
            if (!MatchValueOption(kFromOption, args, i, from, error) &&
                !MatchValueOption(kToOption, args, i, to, error) &&
                !MatchValueOption(kOutputOption, args, i, output, error))
                error = "unknown option '" + arg + "'";
            if (error.empty()) {
                if (auto bad = NameError(from)) error = *bad;
                if (auto bad = NameError(to)) error = *bad;
            }
            if (!error.empty()) return UsageError{error};
        }
    }
    if (help || version || list) {
        options.action = help ? Action::Help : version ? Action::Version : Action::List;
        return options;
    }
    if (!from.has_value()) return UsageError{"the source code page is missing (-f FROM)"};
    if (!to.has_value()) return UsageError{"the target code page is missing (-t TO)"};
    // Latin is no source: a direction from it is reported as one that does not exist.
    const std::optional<CodePage> source = TablePageByName(*from);
    options.direction = {source.value_or(CodePage::Win1251), TablePageByName(*to)};
    if (!source.has_value() || !IsSupported(options.direction)) {
        const std::string asked =
            source.has_value()
                ? DirectionText(options.direction)
                : std::string(kLatinName) + " -> " + std::string(TargetName(options.direction.to));
        return UsageError{"there is no direction " + asked + "; the directions are:\n" +
                          DirectionList("  ")};
    }
    if (output.has_value() && *output != kStandardInput) options.output = std::move(output);
    if (options.inputs.empty()) options.inputs.emplace_back(kStandardInput);
    return options;
}

std::string HelpText() {
    return "Usage: perekod-cli -f FROM -t TO [-o OUTPUT] [INPUT ...]\n"
           "       perekod-cli -l | --list\n"
           "       perekod-cli -h | --help\n"
           "       perekod-cli --version\n"
           "\n"
           "Recodes Russian plain text between KOI8-R, Windows-1251 and DOS code page 866, or\n"
           "spells it in Latin.  Only the 64 Russian letters other than Yo and yo move between\n"
           "code pages; every other byte passes unchanged.  Lines end at CR (CR LF is one line\n"
           "end, a lone LF is an ordinary byte), each input ends at its first Ctrl-Z, and every\n"
           "line written ends with CR LF.\n"
           "\n"
           "  -f, --from FROM      the code page of the input\n"
           "  -t, --to TO          the code page of the output, or latin\n"
           "  -o, --output OUTPUT  write to OUTPUT, replacing it only when the whole run\n"
           "                       succeeded (default: standard output)\n"
           "  -l, --list           print the supported directions, one a line\n"
           "  -h, --help           print this help\n"
           "      --version        print the version\n"
           "\n"
           "With no INPUT, or where INPUT is -, standard input is read.  Several inputs are\n"
           "recoded one after another, each as a text of its own.\n"
           "\n" +
           [] {
               std::string names = NameList();
               names[0] = 'T';
               return names;
           }() +
           "\n"
           "The directions:\n" +
           DirectionList("  ") +
           "\n"
           "Exit status: 0 success, 1 an input or the output failed, 2 a usage error.\n";
}

}  // namespace perekod::cli
