// One whole run of perekod-cli in-process, on standard streams held in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/run.h"
#include "engine/streams.h"

namespace perekod::testing {

struct RunResult {
    int status;
    std::string out;
    std::string err;
};

// Standard input read in one piece; a small `chunk` cuts sequences and contexts everywhere.
inline constexpr std::size_t kWholeInput = SIZE_MAX;

inline RunResult RunTool(const std::vector<std::string>& args, std::string_view standard_input = "",
                         std::size_t chunk = kWholeInput,
                         std::optional<cli::FileIdentity> in_file = std::nullopt,
                         std::optional<cli::FileIdentity> out_file = std::nullopt) {
    MemorySource in(standard_input, chunk);
    StringSink out;
    StringSink err;
    cli::Console console{in, out, err, in_file, out_file};
    const int status = cli::RunCli(args, console);
    return {status, out.text, err.text};
}

}  // namespace perekod::testing
