// Saving the result: WorkFile copied byte for byte under a name the user chooses.
#pragma once

#include <cstddef>
#include <string>

#include "fileio/file_identity.h"

namespace perekod {

class SaveDialog;

inline constexpr std::size_t CopyBlockSize = 4096;

// Whether an existing regular file has this name (hidden dot files too; a directory not).
bool FileFound(const std::string& name);

// Copies `source` to `dest` in blocks of CopyBlockSize.  False, with `dest` untouched, when
// the source cannot be opened or `dest` is the source itself; false after a short write
// (the disk ran full), with both files closed.  Other failures throw IoError.
bool CopyFileRaw(const std::string& source, const std::string& dest);
// The same, with the source opened only when it is the `expected` file
// (File::OpenReadExact): any other counts as a source that cannot be opened.
bool CopyFileRaw(const std::string& source, const std::string& dest, const FileIdentity* expected);

// The save-as command: asks for a name, asks once more before an existing file is replaced,
// copies WorkFile there and tells how it went.  Only the work file this program wrote is
// copied: another file in its place is reported as a failed copy, as a missing one is.
void SaveResult(SaveDialog& dialog);

}  // namespace perekod
