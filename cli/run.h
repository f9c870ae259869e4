// perekod-cli as a function: arguments in, exit status out, with the standard streams passed
// in, so that whole runs can be tested in-process.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/file_identity.h"
#include "cli/options.h"
#include "engine/recode.h"
#include "engine/streams.h"

namespace perekod::cli {

enum ExitStatus : int {
    kExitSuccess = 0,
    kExitFailure = 1,  // an input or the output failed, or the run stopped at a character
    kExitUsage = 2,    // bad options, an unknown code page
};

struct Console {
    ByteSource& in;
    ByteSink& out;
    ByteSink& err;
    // The regular files behind standard input and output, where they are regular files: an
    // output that is also an input is refused.
    std::optional<FileIdentity> in_file = std::nullopt;
    std::optional<FileIdentity> out_file = std::nullopt;
    // Whether regular files may be read through a mapping (tests of read failures say no).
    bool map_files = true;
    // The code page of the locale, which -f and -t stand for where they are not given (see
    // ParseArguments); empty: none.
    std::string locale_codeset = {};
};

// Runs the tool on the arguments that follow its name; returns the exit status.
int RunCli(const std::vector<std::string>& args, Console& console);

}  // namespace perekod::cli
