// The output named with -o.  A regular file (or a name that does not exist yet) is written
// through a temporary file in the same directory and replaced by it only when the whole run
// succeeded, so a failed run leaves no partial output and an existing file untouched.  A
// device or a pipe (/dev/null, /dev/full, a FIFO) cannot be replaced and is written directly.
#pragma once

#include <string>

#include "fileio/file_io.h"
#include "fileio/file_streams.h"

namespace perekod::cli {

class OutputFile {
  public:
    // Prepares the output; throws IoError when it cannot (a directory in the way, a missing
    // or read-only directory, ...).
    explicit OutputFile(const std::string& target);
    ~OutputFile();  // discards what was not committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    ByteSink& sink() { return sink_; }

    // Finishes the output: closes it and puts it in the target's place.  Throws IoError.
    void Commit();
    // Drops the output: the temporary file goes, the target stays as it was.
    void Discard() noexcept;

    // The temporary file's name; empty when the target is written directly.
    const std::string& temp_path() const { return temp_path_; }

  private:
    std::string final_path_;  // the target, symbolic links resolved: the file to replace
    std::string temp_path_;
    File file_;
    FileSink sink_{file_};
};

}  // namespace perekod::cli
