// Fuzz target: the command-line parser of perekod-cli.
//
// Input: the arguments, separated by NUL bytes (at most 32 of them).  Whatever they are, the
// parser answers with options or a usage error, never anything else; options name a
// valid conversion and at least one input; and options written back as a canonical
// command line parse to the same options.  Each input is parsed without a locale and in
// three (whose code page -f and -t default to).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/options.h"

namespace {

using namespace perekod::cli;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_cli: %s\n", what);
    std::abort();
}

void Expect(bool ok, const char* what) {
    if (!ok) Fail(what);
}

std::vector<std::string> SplitAtNul(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size && args.size() <= 32; ++i) {
        if (data[i] == 0) {
            args.emplace_back();
        } else {
            args.back() += static_cast<char>(data[i]);
        }
    }
    if (size == 0) args.clear();
    return args;
}

// The same options as a command line in the tool's own words.
std::vector<std::string> Canonical(const Options& o) {
    // (A Latin source is read by its scheme, into UTF-8.)
    const std::string from = o.from_auto ? "auto"
                             : o.read_scheme != nullptr
                                 ? std::string(o.read_scheme->name)
                                 : std::string(perekod::CanonicalName(o.from));
    std::vector<std::string> args = {"--from=" + from, "-t",
                                     TargetName(o) + (o.iconv_translit ? "//TRANSLIT" : "")};
    if (o.quiet) args.push_back("--quiet");
    if (o.verbose) args.push_back("--verbose");
    if (o.letters_only) args.push_back("--letters-only");
    args.push_back("--line-ends=" + std::string(LineEndModeName(o.line_ends)));
    if (o.approx) args.push_back("--approx");
    if (o.replace) args.push_back("--replace=" + *o.replace);
    if (o.bom) args.push_back("--bom");
    if (o.output) {
        args.push_back("-o");
        args.push_back(*o.output);
    }
    if (o.inputs_named) {  // else standard input alone, unnamed
        args.push_back("--");
        for (const std::string& input : o.inputs) args.push_back(input);
    }
    return args;
}

// The checks of one parse, with the locale's code set given or none.
void Check(const std::vector<std::string>& args, std::string_view locale_codeset) {
    const ParseResult result = ParseArguments(args, locale_codeset);
    if (const auto* error = std::get_if<UsageError>(&result)) {
        Expect(!error->message.empty(), "a usage error without a message");
        return;
    }
    Options options = std::get<Options>(result);
    if (options.action != Action::Recode) return;
    Expect(!options.from_locale || !locale_codeset.empty(), "a locale's page without a locale");
    Expect(!options.letters_only || (perekod::HasLetterTable(options.from) &&
                                     (options.latin || perekod::HasLetterTable(options.to))),
           "--letters-only accepted for a page without letters");
    Expect(!options.inputs.empty(), "no input");
    if (options.output) Expect(!options.output->empty(), "an empty output name accepted");

    // The canonical command line names both pages: the locale is not needed to read it back.
    options.from_locale = false;
    const ParseResult again = ParseArguments(Canonical(options));
    const auto* same = std::get_if<Options>(&again);
    Expect(same != nullptr, "the canonical command line was refused");
    Expect(*same == options, "the canonical command line means something else");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> args = SplitAtNul(data, size);
    // Without a locale, in a UTF-8 one, in the C locale's ASCII, and in one of no known page.
    for (std::string_view codeset : {"", "UTF-8", "ANSI_X3.4-1968", "ISO-8859-1"})
        Check(args, codeset);
    return 0;
}
