// Preview loading: fills a pane and its label from one file.  Small files go in whole, large
// ones line by line, as far as the pane takes them.
#pragma once

#include <cstdint>
#include <string>

#include "fileio/file_identity.h"

class QLabel;

namespace perekod {

class PaneLines;

// Files of this size or more are shown line by line.
inline constexpr std::int32_t PreviewLimit = 20000;
// The line-by-line path shows this much of each line.
inline constexpr std::size_t kPreviewLineLength = 255;

// The size of the named regular file, or -1 when it cannot be opened (or is no regular
// file).  Sizes past the 32-bit range read as the largest one.  Opens the file read-only.
std::int32_t GetFileLength(const std::string& name);

enum class WholeLoadCursor { Busy, Unchanged };

// Clears the pane, names the file in the label and shows the file, with the messages that a
// missing, empty or large file brings.  A read error or a line that the pane refuses ends it
// with that error, after the large-file messages.  With `expected`, the name is opened only
// when it is that file (File::OpenReadExact); any other reads as missing.
void ShowFileInPane(PaneLines& pane, QLabel& label, const std::string& name, WholeLoadCursor cursor,
                    const FileIdentity* expected = nullptr);

}  // namespace perekod
