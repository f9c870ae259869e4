// How file names and errors read in the tool's messages.
#pragma once

#include <string>
#include <string_view>

#include "fileio/io_error.h"

namespace perekod::cli {

// A file name as coreutils prints it in a message (shell-escape quoting): a plain name as it
// is; one with blanks or shell characters in single quotes ('my file'); one with a single
// quote and nothing else special in double quotes ("it's"); control characters and bytes
// that are no valid UTF-8 as $'\n' / $'\033' pieces ('no'$'\n''such'); the empty name as ''.
// A colon is quoted too, so that "NAME: MESSAGE" stays unambiguous.
std::string QuotedName(std::string_view name);

using perekod::DetailedIoError;

// The message of an error: the words of its code, and where they say too little (codes past
// 1000, a directory) the system's own in parentheses: "I/O error 1040 (Too many levels of
// symbolic links)", "File access denied (Is a directory)".
std::string MessageOf(const IoError& error);

}  // namespace perekod::cli
