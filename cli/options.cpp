/*
 * Turns the command line into an Options value or a UsageError, and builds the help and name
 * texts. ParseArguments matches each word against one option table and hands it to Parser, which
 * gathers raw strings and flags. Page names are checked after each option, and the first error
 * ends the parsing. Validate then runs once over what was gathered, fills in the defaults and
 * settles the pages, schemes and action. A request for help, usage, version or the list skips
 * Validate, so it works beside options that would otherwise be refused.
 */
#include "cli/options.h"

#include <algorithm>
#include <array>
#include <utility>

#include "engine/char_encoder.h"
#include "engine/text_codec.h"
#include "engine/utf8.h"

namespace perekod::cli {
namespace {

constexpr std::string_view kLatinNames[] = {"latin", "translit"};

// Folds only A to Z and does not ask the locale: "KOI8-R" equals "koi8-r", while bytes outside
// ASCII must match exactly.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

bool IsLatinName(std::string_view name) {
    return std::any_of(std::begin(kLatinNames), std::end(kLatinNames),
                       [&](std::string_view n) { return EqualsIgnoringCase(n, name); });
}

// The options, as getopt_long knows them.
enum class Id {
    From,
    To,
    Output,
    List,
    Help,
    Version,
    Approx,
    Replace,
    Bom,
    LineEnds,
    LettersOnly,
    Desktop,
    Detect,
    Repair,
    Quiet,
    Verbose,
    Usage,
    Drop
};
// Optional takes a value only after "=", as in --replace=X; the next word is left alone. The
// short-option branch treats whatever is not None as needing a value, so an Optional row must not
// get a short name without a change there.
enum class Argument { None, Required, Optional };

struct KnownOption {
    // Rows with the same id are synonyms: they reach the same case of Take, and a prefix that fits
    // several of them is still accepted.
    Id id;
    char short_name;  // 0: none
    std::string_view long_name;
    Argument argument;
    // Ends the message "option ... needs ...", so it is worded as a noun phrase; empty for the
    // options that take no value.
    std::string_view value_kind;
};

// iconv's spellings stand beside our own: --from-code, --to-code, -c, -s (--silent), -V,
// --verbose, --usage.
constexpr std::array<KnownOption, 21> kOptions = {{
    {Id::From, 'f', "from", Argument::Required, "a code page name"},
    {Id::From, 0, "from-code", Argument::Required, "a code page name"},
    {Id::To, 't', "to", Argument::Required, "a code page name"},
    {Id::To, 0, "to-code", Argument::Required, "a code page name"},
    {Id::Output, 'o', "output", Argument::Required, "a file name"},
    {Id::List, 'l', "list", Argument::None, ""},
    {Id::Help, 'h', "help", Argument::None, ""},
    {Id::Version, 'V', "version", Argument::None, ""},
    {Id::Usage, 0, "usage", Argument::None, ""},
    {Id::Approx, 0, "approx", Argument::None, ""},
    {Id::Replace, 0, "replace", Argument::Optional, "a text"},
    {Id::Bom, 0, "bom", Argument::None, ""},
    {Id::LineEnds, 0, "line-ends", Argument::Required, "keep, lf, crlf, cr or desktop"},
    {Id::LettersOnly, 0, "letters-only", Argument::None, ""},
    {Id::Desktop, 0, "desktop", Argument::None, ""},
    {Id::Detect, 0, "detect", Argument::None, ""},
    {Id::Repair, 0, "repair", Argument::None, ""},
    {Id::Quiet, 'q', "quiet", Argument::None, ""},
    {Id::Quiet, 's', "silent", Argument::None, ""},
    {Id::Verbose, 0, "verbose", Argument::None, ""},
    {Id::Drop, 'c', "drop", Argument::None, ""},
}};

// The name -f takes for "detect the code page of each input".
constexpr std::string_view kAutoName = "auto";

// Names an option in messages by the row that matched: "-f (--from)" for a row with a letter,
// "--from-code" for one without.
std::string Spelling(const KnownOption& known) {
    std::string text;
    if (known.short_name != 0) text = std::string("-") + known.short_name + " (";
    text += "--" + std::string(known.long_name);
    if (known.short_name != 0) text += ")";
    return text;
}

// iconv's suffixes of a code page's name, "koi8-r//TRANSLIT//IGNORE" (or "//TRANSLIT,IGNORE"):
// taken off `name`, and set in `translit` and `ignore`.  An error names a suffix not known.
std::optional<std::string> TakeSuffixes(std::string& name, bool& translit, bool& ignore) {
    // For "koi8-r//TRANSLIT//IGNORE" the name is cut to "koi8-r" and the rest is read as words
    // parted by slashes or commas: "TRANSLIT", an empty one that is passed over, then "IGNORE".
    const std::size_t start = name.find("//");
    if (start == std::string::npos) {
        // A slash alone at the end is an empty list of them, as iconv -l writes the names
        // ("ISO-10646/UTF8/").
        if (name.size() > 1 && name.back() == '/') name.pop_back();
        return std::nullopt;
    }
    // A copy, because `rest` points into it while `name` is cut short on the way, and because the
    // error shows the name as it was given.
    const std::string whole = name;
    std::string_view rest = std::string_view(whole).substr(start + 2);
    name.resize(start);
    while (!rest.empty()) {
        // A separator that is not found gives npos, the largest value, so the smaller of the two
        // is the nearer separator, and npos only when neither is left.
        const std::size_t end = std::min(rest.find('/'), rest.find(','));
        const std::string_view word = rest.substr(0, end);
        if (EqualsIgnoringCase(word, "translit")) {
            translit = true;
        } else if (EqualsIgnoringCase(word, "ignore")) {
            ignore = true;
        } else if (!word.empty()) {
            return "unknown suffix '//" + std::string(word) + "' in '" + whole +
                   "'; they are //TRANSLIT and //IGNORE";
        }
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return std::nullopt;
}

// Holds what the options said before it is known to fit together. The optional strings stay
// without a value until their option is given, which lets Validate tell a choice from a default.
// Flags that correspond directly to a field of Options are set there at once; the others wait here
// for Validate or the end of ParseArguments.
struct Parser {
    std::optional<std::string> from, to, output, line_ends;
    Options options;
    bool help = false, usage = false, version = false, list = false, desktop = false;
    bool detect = false, repair = false;
    bool drop = false;  // -c or -t NAME//IGNORE: what has no place is dropped

    // Takes one option with its value; returns an error message or nothing.
    std::optional<std::string> Take(const KnownOption& known, std::optional<std::string> value) {
        // Given twice, an option must say the same twice: a code page by any of its names.
        const auto same = [&](const std::string& a, const std::string& b) {
            if (a == b) return true;
            if (known.id != Id::From && known.id != Id::To) return false;
            const std::optional<CodePage> page = CodePageByName(a);
            // Two aliases of one page count as the same. The has_value test is needed because two
            // unknown names both give an empty result, and those would compare equal.
            return EqualsIgnoringCase(a, b) || (page.has_value() && page == CodePageByName(b));
        };
        // Reads `value` without testing it, which holds because the options that come here are
        // Argument::Required in the table. A differing repeat is reported before an empty value;
        // an agreeing repeat replaces the slot with its own spelling. The value is moved out, so a
        // caller must not read it afterwards.
        const auto once = [&](std::optional<std::string>& slot) -> std::optional<std::string> {
            if (slot.has_value() && !same(*slot, *value))
                return "option " + Spelling(known) + " is given twice";
            if (value->empty())
                return "option " + Spelling(known) + " needs " + std::string(known.value_kind);
            slot = std::move(value);
            return std::nullopt;
        };
        switch (known.id) {
            case Id::From: {
                // (iconv passes over the suffixes of the source: "-f cp1251//IGNORE".)
                bool translit = false, ignore = false;
                // Both flags are thrown away for a source, but the call still shortens the name
                // and refuses a suffix that is not known.
                if (auto error = TakeSuffixes(*value, translit, ignore)) return error;
                return once(from);
            }
            case Id::To: {
                bool translit = false, ignore = false;
                if (auto error = TakeSuffixes(*value, translit, ignore)) return error;
                // Joined with "or", so that a later -t without the suffix does not undo an earlier
                // one: "-t koi8-r//TRANSLIT -t koi8-r" keeps both flags. --approx sets only the
                // first of them, which keeps the iconv way distinguishable.
                options.approx = options.approx || translit;
                options.iconv_translit = options.iconv_translit || translit;
                drop = drop || ignore;
                // "-t //TRANSLIT": the locale's page, as in iconv.
                if (value->empty() && (translit || ignore)) return std::nullopt;
                // An empty name with no known suffix, as in "-t //", also comes here and is
                // refused as a missing value.
                return once(to);
            }
            case Id::Drop:
                drop = true;
                break;
            case Id::Output:
                return once(output);
            case Id::LineEnds:
                return once(line_ends);
            case Id::List:
                list = true;
                break;
            case Id::Help:
                help = true;
                break;
            case Id::Version:
                version = true;
                break;
            case Id::Usage:
                usage = true;
                break;
            case Id::Verbose:
                options.verbose = true;
                break;
            case Id::Approx:
                options.approx = true;
                break;
            case Id::Detect:
                detect = true;
                break;
            case Id::Repair:
                repair = true;
                break;
            case Id::Quiet:
                options.quiet = true;
                break;
            case Id::Replace:
                // A bare --replace means "?", while "--replace=" arrives as an empty text and
                // stays empty, which means dropping. Given several times, the last one counts;
                // there is no check for a repeat here.
                options.replace = value.value_or("?");
                break;
            case Id::Bom:
                options.bom = true;
                break;
            case Id::LettersOnly:
                options.letters_only = true;
                break;
            case Id::Desktop:
                desktop = true;
                break;
        }
        return std::nullopt;
    }
};

std::string NameList() {
    return "the code page names are:\n" + PageList();
}

bool IsAutoName(std::string_view name) {
    return EqualsIgnoringCase(name, kAutoName);
}

// Returns an error text, or none when the name will do or its option was not given. A scheme
// passes as a source only if it is reversible, and latin passes only as a target. Validate builds
// on this: it looks up pages there without testing the result again, so a new kind of name
// accepted here must be handled there too.
std::optional<std::string> CheckPageName(const std::optional<std::string>& name, bool target) {
    if (!name.has_value() || CodePageByName(*name).has_value()) return std::nullopt;
    // Only a source may be auto; as a target the name goes on to the lookups below.
    if (!target && IsAutoName(*name)) return std::nullopt;
    if (const TranslitScheme* scheme = TranslitSchemeByName(*name)) {
        if (target || scheme->reversible) return std::nullopt;
        return std::string(scheme->name) + " is a target only: its spelling cannot be read back; " +
               NameList();
    }
    if (IsLatinName(*name)) {
        if (target) return std::nullopt;
        return "latin is a target only; " + NameList();
    }
    return "unknown code page '" + *name + "'; " + NameList();
}

// Compares exactly, unlike the page names: "lf" is known, "LF" is not.
std::optional<LineEndMode> LineEndModeByName(std::string_view name) {
    if (name == "keep") return LineEndMode::Keep;
    if (name == "lf") return LineEndMode::Lf;
    if (name == "crlf") return LineEndMode::Crlf;
    if (name == "cr") return LineEndMode::Cr;
    if (name == "desktop") return LineEndMode::Desktop;
    return std::nullopt;
}

// Takes every page that is not single-byte for a Unicode one. The check of --bom rests on that, so
// a multi-byte page of another kind would need its own test here.
bool IsUnicodePage(CodePage page) {
    return !IsSingleByte(page);
}

// The checks that need the whole command line.
std::optional<std::string> Validate(Parser& p, std::string_view locale_codeset) {
    // The order of the steps below matters. --detect leaves before any default is filled in,
    // --repair sets its own defaults before the locale's, and the pages are settled before the
    // checks that read o.from and o.to.
    Options& o = p.options;
    if (p.detect && p.repair) return std::string("give either --detect or --repair, not both");
    if (p.detect) {
        // Detection only names the code pages: nothing is converted or written.
        const std::pair<bool, std::string_view> converting[] = {
            {p.from.has_value(), "-f"},
            {p.to.has_value(), "-t"},
            {p.output.has_value(), "-o"},
            {p.line_ends.has_value(), "--line-ends"},
            {p.desktop, "--desktop"},
            {o.letters_only, "--letters-only"},
            {o.approx, "--approx"},
            {o.replace.has_value(), "--replace"},
            {p.drop, "-c"},
            {o.bom, "--bom"},
        };
        // Only the first one in the order of the table is named, whatever the order on the command
        // line.
        for (const auto& [given, name] : converting)
            if (given)
                return "--detect only names the code page of each input; " + std::string(name) +
                       " does not apply";
        // Leaves before the source and target are required, so a locale whose page is not known is
        // no error for --detect.
        o.action = Action::Detect;
        return std::nullopt;
    }
    // -c is --replace with no text.
    if (p.drop) {
        // "-c --replace=" says the same thing twice and passes. "-c --replace" is refused, since
        // the bare option has already become "?".
        if (o.replace.has_value() && !o.replace->empty())
            return "-c (//IGNORE) drops what --replace=" + *o.replace +
                   " replaces: give one of them";
        // Must be an empty string and not an empty optional: without a value it would mean that no
        // replacement was asked for, and a character without a place would not be dropped.
        o.replace = std::string();
    }
    if (p.repair) {
        // A line-end mode that is not known gives no value, which differs from Desktop, so it
        // passes here and is reported further down.
        if (p.desktop || o.letters_only ||
            (p.line_ends.has_value() && LineEndModeByName(*p.line_ends) == LineEndMode::Desktop))
            return std::string(
                "--repair writes whole characters: --desktop, --letters-only and "
                "--line-ends=desktop do not apply");
        o.action = Action::Repair;
        // These come before the locale's defaults, which fill only what is still unset: a plain
        // --repair detects the source and writes UTF-8 whatever the locale is.
        if (!p.from.has_value()) p.from = std::string(kAutoName);
        if (!p.to.has_value()) p.to = std::string(CanonicalName(CodePage::Utf8));
    }
    // As in iconv, the locale's code page is the default of either.
    const std::optional<CodePage> locale_page = CodePageByName(locale_codeset);
    // Shows up only when the locale's page is not known: with a known one, both names are filled
    // in before the two messages can be reached.
    const std::string locale_note =
        locale_codeset.empty()
            ? std::string()
            : "; the locale's, " + std::string(locale_codeset) + ", is none perekod-cli knows";
    if (!p.from.has_value() && locale_page) {
        p.from = std::string(CanonicalName(*locale_page));
        o.from_locale = true;
    }
    if (!p.to.has_value() && locale_page) p.to = std::string(CanonicalName(*locale_page));
    if (!p.from.has_value()) return "the source code page is missing (-f FROM" + locale_note + ")";
    if (!p.to.has_value()) return "the target code page is missing (-t TO" + locale_note + ")";
    o.from_auto = IsAutoName(*p.from);
    o.read_scheme = o.from_auto ? nullptr : TranslitSchemeByName(*p.from);
    // With auto or a scheme as the source, UTF-8 is set and no page is looked up. Otherwise the
    // lookup must succeed, since the name has passed CheckPageName or was made from a page by
    // CanonicalName.
    o.from = o.from_auto || o.read_scheme != nullptr ? CodePage::Utf8 : *CodePageByName(*p.from);
    o.scheme = TranslitSchemeByName(*p.to);
    // CheckPageName has refused unknown targets, so what is neither a scheme nor a page can only
    // be one of the Latin names.
    o.latin = o.scheme == nullptr && !CodePageByName(*p.to).has_value();
    // Latin is written in the page of the source, a scheme in UTF-8: "-f koi8-r -t latin" gives
    // koi8-r here, "-t latin-icao" gives UTF-8.
    o.to = o.latin ? o.from : o.scheme != nullptr ? CodePage::Utf8 : *CodePageByName(*p.to);
    if (p.line_ends.has_value()) {
        const std::optional<LineEndMode> mode = LineEndModeByName(*p.line_ends);
        if (!mode)
            return "unknown line ends '" + *p.line_ends + "'; they are keep, lf, crlf, cr, desktop";
        o.line_ends = *mode;
    }
    if (p.desktop) {
        // "--desktop --line-ends=desktop" repeats itself and passes; "--desktop --line-ends=lf"
        // contradicts itself and is refused.
        if (p.line_ends.has_value() && o.line_ends != LineEndMode::Desktop)
            return std::string(
                       "--desktop keeps the desktop program's line rules; drop --line-ends=") +
                   *p.line_ends;
        // Set before the checks of --letters-only below, so that --desktop is held to the same
        // pages and the same limits.
        o.letters_only = true;
        o.line_ends = LineEndMode::Desktop;
    }
    // The name the messages use: --desktop also sets letters_only, and without this its user would
    // read of an option that was not given.
    const std::string what = p.desktop ? "--desktop" : "--letters-only";
    if (o.from_auto && !p.repair) {
        // The letter table and the desktop line rules hold for a few pages only, and latin
        // writes in the source's own page, which a --replace text or a mark must fit.
        if (o.letters_only || o.line_ends == LineEndMode::Desktop)
            return (o.letters_only ? what : std::string("--line-ends=desktop")) +
                   " needs the source code page: -f auto does not apply";
        if (o.latin && ((o.replace.has_value() && !o.replace->empty()) || o.bom))
            return std::string(
                "-t latin writes in the source's code page: with -f auto, --replace and --bom "
                "do not apply");
    }
    if (o.letters_only) {
        if (o.scheme != nullptr || o.read_scheme != nullptr)
            return what + " is for the desktop program's pages: not with " +
                   std::string(o.scheme != nullptr ? o.scheme->name : o.read_scheme->name);
        if (!HasLetterTable(o.from) || (!o.latin && !HasLetterTable(o.to)))
            return what +
                   " moves letters between koi8-r, windows-1251 and cp866 (or into latin) only";
        // With latin the two pages are equal by the assignment above, so this test has to leave it
        // out.
        if (!o.latin && o.from == o.to) return what + " needs two different code pages";
        // By now -c has become an empty replacement text. The test asks whether there is a text at
        // all, not whether it is empty, and so catches -c too.
        if (o.approx || o.replace || o.bom)
            return what + " moves only the letters: --approx, --replace, -c and --bom do not apply";
    }
    if (o.line_ends == LineEndMode::Desktop &&
        (o.from == CodePage::Utf16le || o.from == CodePage::Utf16be || o.from == CodePage::Utf16))
        return std::string("--line-ends=desktop reads single-byte or utf-8 text only");
    // The page whose bytes are really written decides about the mark: "-f koi8-r -t latin --bom"
    // is refused, "-f utf-8 -t latin --bom" passes. For a scheme it is UTF-8, which has a mark.
    const CodePage written = o.latin ? o.from : o.to;
    // Until then o.from is merely set to UTF-8, and the checks below would judge a page that may
    // not be the one written.
    if (o.from_auto && o.latin) return std::nullopt;  // the page is known once detected
    if (o.bom && !IsUnicodePage(written))
        return "--bom: " + std::string(CanonicalName(written)) + " has no byte-order mark";
    if (o.replace.has_value()) {
        // Comes before the loop, which moves on by the length of each sequence without looking at
        // its status.
        if (!DecodeUtf8(*o.replace).has_value())
            return std::string("the --replace text is not valid UTF-8");
        // The text is tried on an encoder for the target itself, chosen in the same order as o.to:
        // scheme, latin, page. A character that does not fit thus becomes a usage error before
        // ParseArguments returns. An empty text has nothing to try and passes.
        const std::unique_ptr<CharEncoder> target = o.scheme != nullptr
                                                        ? MakeSchemeEncoder(*o.scheme)
                                                    : o.latin ? MakeLatinEncoder(o.from)
                                                              : MakePageEncoder(o.to);
        const byte* text = reinterpret_cast<const byte*>(o.replace->data());
        for (std::size_t i = 0; i < o.replace->size();) {
            const Sequence s = DecodeUtf8(text + i, o.replace->size() - i);
            if (!target->CanEncode(s.code_point))
                return "the --replace text \"" + *o.replace + "\" has no place in " + TargetName(o);
            i += s.length;
        }
    }
    return std::nullopt;
}

}  // namespace

// Takes the words from left to right and returns at the first error. Help is acted on only after
// the loop, so "-h --nonsense" reports the unknown option and prints no help.
ParseResult ParseArguments(const std::vector<std::string>& args, std::string_view locale_codeset) {
    Parser p;
    bool only_inputs = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An empty word is shorter than two characters and counts as an input as well. After "--"
        // so does everything else, even "-f".
        if (only_inputs || arg.size() < 2 || arg[0] != '-') {  // "-" is standard input
            p.options.inputs.push_back(arg);
            continue;
        }
        if (arg == "--") {
            only_inputs = true;
            continue;
        }
        std::optional<std::string> error;
        if (arg[1] == '-') {
            // --name, --name=value, or an unambiguous prefix of a name (two names of one
            // option, "--fr" of --from and --from-code, are no ambiguity, as in getopt_long).
            const std::size_t eq = arg.find('=');
            // For "--from=koi8-r" the sign is at 6, so four characters from position 2 give
            // "from". Only the first "=" parts name and value; a value may hold more of them.
            const std::string_view name = std::string_view(arg).substr(
                2, eq == std::string::npos ? std::string::npos : eq - 2);
            const KnownOption* match = nullptr;
            bool ambiguous = false;
            for (const KnownOption& known : kOptions) {
                // An exact name ends the search and cancels an ambiguity that prefixes matched in
                // earlier rows may have caused.
                if (known.long_name == name) {
                    match = &known;
                    ambiguous = false;
                    break;
                }
                if (!name.empty() && known.long_name.starts_with(name)) {
                    // "--re" begins both --replace and --repair, whose ids differ, and is
                    // ambiguous. The first row that fits is kept as the match and gives its name
                    // to later messages.
                    ambiguous = ambiguous || (match != nullptr && match->id != known.id);
                    if (match == nullptr) match = &known;
                }
            }
            // ("--=x" names no option at all: shown whole, not as "--".)
            const std::string shown = name.empty() ? arg : arg.substr(0, eq);
            if (match == nullptr) return UsageError{"unknown option '" + shown + "'"};
            if (ambiguous) return UsageError{"option '" + shown + "' is ambiguous"};
            std::optional<std::string> value;
            if (eq != std::string::npos) {
                if (match->argument == Argument::None)
                    return UsageError{"option '--" + std::string(match->long_name) +
                                      "' takes no value"};
                // "--replace=" yields a value that is present but empty, which Take tells from no
                // value. For "--from=" the empty value is refused there.
                value = arg.substr(eq + 1);
            } else if (match->argument == Argument::Required) {
                if (i + 1 == args.size())
                    return UsageError{"option --" + std::string(match->long_name) + " needs " +
                                      std::string(match->value_kind)};
                // The next word is the value whatever it looks like: "--output -q" names an output
                // "-q". Moving `i` on keeps the loop from reading that word again.
                value = args[++i];
            }
            error = p.Take(*match, std::move(value));
        } else {
            // Bundled short options: flags, and at most one that takes a value, last.
            for (std::size_t k = 1; k < arg.size() && !error; ++k) {
                // (-? is iconv's -h.)
                const char letter = arg[k] == '?' ? 'h' : arg[k];
                const auto known =
                    std::find_if(kOptions.begin(), kOptions.end(), [&](const KnownOption& s) {
                        return s.short_name != 0 && s.short_name == letter;
                    });
                if (known == kOptions.end())
                    return UsageError{arg[k] == '-'
                                          ? "unknown option '-' in '" + arg + "'"  // "-c-": no "--"
                                          : "unknown option '-" + std::string(1, arg[k]) + "'"};
                if (known->argument == Argument::None) {
                    error = p.Take(*known, std::nullopt);
                    continue;
                }
                // The rest of the word is the value, as in "-fkoi8-r"; where nothing follows the
                // letter it is the next word, as in "-qf koi8-r". An equals sign is not taken off:
                // "-f=koi8-r" gives "=koi8-r". Either way the bundle is used up, hence the break.
                std::string value = arg.substr(k + 1);
                if (value.empty()) {
                    if (i + 1 == args.size())
                        return UsageError{"option -" + std::string(1, arg[k]) + " needs " +
                                          std::string(known->value_kind)};
                    value = args[++i];
                }
                error = p.Take(*known, std::move(value));
                break;
            }
        }
        // Runs after every option, so a bad name is reported before anything wrong in later words.
        // An error from Take goes first. Names that passed earlier are looked at again with the
        // same result.
        if (!error) error = CheckPageName(p.from, false);
        if (!error) error = CheckPageName(p.to, true);
        if (error) return UsageError{*error};
    }
    Options& o = p.options;
    if (p.help || p.usage || p.version || p.list) {
        // When several are given, the order here decides and not the one on the command line: "-l
        // -V" prints the version.
        o.action = p.help      ? Action::Help
                   : p.usage   ? Action::Usage
                   : p.version ? Action::Version
                               : Action::List;
        return o;
    }
    if (const std::optional<std::string> error = Validate(p, locale_codeset))
        return UsageError{*error};
    // The name that stands for standard input leaves o.output unset when given to -o, just as if
    // there were no -o.
    if (p.output.has_value() && *p.output != kStandardInput) o.output = std::move(p.output);
    // Noted before the default input is added, because after that the list is never empty.
    o.inputs_named = !o.inputs.empty();
    if (o.inputs.empty()) o.inputs.emplace_back(kStandardInput);
    return o;
}

// Scheme and latin are asked first, since o.to then holds UTF-8 or the page of the source, which
// is not what the user named. Valid only once Validate has settled these fields.
std::string TargetName(const Options& options) {
    if (options.scheme != nullptr) return std::string(options.scheme->name);
    return options.latin ? "latin" : std::string(CanonicalName(options.to));
}

// The reverse of LineEndModeByName; a new mode needs a line in both. The switch has no default, so
// compilers that check enum switches can point out a missing case, and the last return serves only
// a value outside the enum.
std::string_view LineEndModeName(LineEndMode mode) {
    switch (mode) {
        case LineEndMode::Keep:
            return "keep";
        case LineEndMode::Lf:
            return "lf";
        case LineEndMode::Crlf:
            return "crlf";
        case LineEndMode::Cr:
            return "cr";
        case LineEndMode::Desktop:
            return "desktop";
    }
    return "keep";
}

std::string PageList() {
    std::string text;
    for (CodePage page : kAllCodePages) {
        // Each page must have at least one name: the first is printed as it is, the others are its
        // aliases. A page with a single name skips the loop and so gets no brackets.
        const auto names = NamesOf(page);
        // Lines of at most 79 columns, the aliases of a page that fill more go on indented.
        std::string line = "  " + std::string(names.front());
        for (std::size_t i = 1; i < names.size(); ++i) {
            std::string piece = (i == 1 ? " (also " : ", ") + std::string(names[i]);
            if (i + 1 == names.size()) piece += ")";
            if (line.size() + piece.size() > 79) {
                text += line + (i == 1 ? "" : ",") + "\n";
                // The break takes the place of the blank that begins the piece: " (also x" goes on
                // as "(also x". From ", x" the comma is cut off too, having been put at the end of
                // the line before.
                line = "      " + piece.substr(i == 1 ? 1 : 2);
            } else {
                line += piece;
            }
        }
        text += line + "\n";
    }
    text += "  latin (also translit), as a target only\n";
    for (const TranslitScheme* scheme : AllTranslitSchemes()) {
        text += "  " + std::string(scheme->name) +
                (scheme->reversible ? ", a target and a source:\n" : ", a target only:\n");
        text += "      " + std::string(scheme->standard) + "\n";
    }
    return text;
}

// Gives each page, latin and each scheme a single line that is never wrapped. The names of a page
// are parted by blanks, a scheme and its standard by a tab.
std::string NamesList() {
    std::string list;
    for (CodePage page : kAllCodePages) {
        const auto names = NamesOf(page);
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i > 0) list += ' ';
            list += names[i];
        }
        list += '\n';
    }
    list += "latin translit\n";
    for (const TranslitScheme* scheme : AllTranslitSchemes()) {
        list += scheme->name;
        list += '\t';
        list += scheme->standard;
        list += '\n';
    }
    return list;
}

std::string UsageText() {
    return "Usage: perekod-cli [-f FROM] [-t TO] [OPTION...] [INPUT ...]\n"
           "       perekod-cli --detect [INPUT ...]\n"
           "       perekod-cli --repair [-f FROM] [-t TO] [OPTION...] [INPUT ...]\n"
           "       perekod-cli -l | --list\n"
           "       perekod-cli -h | -? | --help | --usage\n"
           "       perekod-cli -V | --version\n";
}

// Joined from the usage lines, fixed text and PageList, so a new page or scheme appears in the
// list by itself. Nothing ties the option lines to kOptions: an option added there must be
// described here by hand.
std::string HelpText() {
    return UsageText() +
           "\n"
           "Converts text from one code page to another: every character to its place in the\n"
           "target, line ends as they are.\n"
           "\n"
           "  -f, --from FROM        the code page of the input; auto: detect it for each input\n"
           "                         (default: the locale's, as in iconv)\n"
           "      --from-code FROM   -f, as iconv spells it\n"
           "  -t, --to TO            the code page of the output (default: the locale's), or\n"
           "                         latin (the Russian letters in Latin, every other\n"
           "                         character as in the input), or a published standard's\n"
           "                         Latin in UTF-8: latin-icao, latin-iso9, latin-gost-b,\n"
           "                         latin-bgn (-f latin-iso9 reads ISO 9 back into\n"
           "                         Cyrillic); as in iconv, TO//TRANSLIT transliterates as\n"
           "                         iconv does and TO//IGNORE is -c\n"
           "      --to-code TO       -t, as iconv spells it\n"
           "  -o, --output OUTPUT    write to OUTPUT, replacing it only when the whole run\n"
           "                         succeeded (default: standard output)\n"
           "      --approx           write a character the target lacks as the nearest one it\n"
           "                         has (\" for << >>, - for a dash, ... for an ellipsis; e for\n"
           "                         e-acute and the rest as iconv transliterates), else ?\n"
           "      --replace[=TEXT]   write TEXT (default ?) for a character the target lacks,\n"
           "                         and U+FFFD (or TEXT) for input that is not valid\n"
           "  -c, --drop             drop a character the target lacks and input that is not\n"
           "                         valid (--replace=, with no text); with --approx, ? for a\n"
           "                         character that has no nearest one, as in iconv\n"
           "      --bom              start a UTF-8 or UTF-16 output with a byte-order mark\n"
           "      --line-ends=MODE   keep (default), lf, crlf or cr: every line of the output\n"
           "                         ends so (CR LF, a lone CR and a lone LF each end a line);\n"
           "                         desktop: the desktop program's line rules\n"
           "      --letters-only     move only the 64 letters A-Ya, a-ya and leave every other\n"
           "                         byte (koi8-r, windows-1251, cp866 and latin)\n"
           "      --desktop          --letters-only --line-ends=desktop: byte for byte what the\n"
           "                         desktop program writes (perekod-cli 1.x)\n"
           "      --detect           print the code page of each input: NAME: koi8-r (99%),\n"
           "                         ascii, unknown, or the page and how the text is garbled\n"
           "      --repair           undo the wrong decodings of garbled text (\"РџСЂРёРІРµС‚\")\n"
           "                         line by line and write it in TO (default utf-8); the\n"
           "                         input is read in FROM, detected where -f is not given\n"
           "  -q, --quiet            say nothing of what was detected, repaired, approximated,\n"
           "                         replaced or dropped\n"
           "  -s, --silent           -q, as iconv spells it\n"
           "      --verbose          print the name of each input named, as it is read\n"
           "  -l, --list             print the code pages and their aliases, one a line, and\n"
           "                         the schemes with the standards they follow\n"
           "  -h, -?, --help         print this help\n"
           "      --usage            print the usage lines above\n"
           "  -V, --version          print the version\n"
           "\n"
           "By default the run stops at the first character the target lacks, and at input\n"
           "that is not valid in its code page, and says where.  With no INPUT, or where INPUT\n"
           "is -, standard input is read.  Several inputs are converted one after another, each\n"
           "as a text of its own.\n"
           "\n"
           "The code pages:\n" +
           PageList() +
           "\n"
           "Exit status: 0 success, 1 an input or the output failed, the run stopped or an\n"
           "input's code page could not be detected, 2 a usage error.\n";
}

}  // namespace perekod::cli
