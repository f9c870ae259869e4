// Saving the result: WorkFile copied byte for byte under a name the user chooses.
#pragma once

#include <cstddef>
#include <string>

namespace perekod {

class SaveDialog;

inline constexpr std::size_t kCopyBlockSize = 4096;

// Whether an existing regular file has this name (hidden dot files too; a directory not).
bool FileFound(const std::string& name);

// Copies `source` to `dest` in blocks of kCopyBlockSize.  False, with `dest` untouched, when
// the source cannot be opened or `dest` is the source itself; false after a short write
// (the disk ran full), with both files closed.  Other failures throw IoError.
bool CopyFileRaw(const std::string& source, const std::string& dest);

// The save-as command: asks for a name, asks once more before an existing file is replaced,
// copies WorkFile there and tells how it went.
void SaveResult(SaveDialog& dialog);

}  // namespace perekod
