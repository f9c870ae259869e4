#include "fileio/recode_file.h"

#include <cerrno>

#include "fileio/file_io.h"
#include "fileio/file_streams.h"
#include "fileio/io_error.h"

namespace perekod {

bool RecodeFileInto(const std::string& source_name, const std::string& target_name,
                    Conversion conversion, BusyCursor* cursor) {
    File source;
    if (File::OpenRead(source_name, source) != 0) return false;
    // Only a regular file has an end: a directory, a device or a FIFO is no text to recode.
    try {
        if (!source.IsRegular()) return false;
    } catch (const IoError&) {
        return false;
    }
    BusyScope busy(cursor);
    File target = File::OpenWrite(target_name, /*truncate=*/false);
    // Recoding a file into itself would empty it before it is read.
    if (target.SameFileAs(source)) throw IoError(kAccessDenied, EACCES);
    target.TruncateIfRegular();
    FileSource in(source);
    FileSink out(target);
    RecodeStream(in, out, conversion);
    source.Close();
    target.Close();
    return true;
}

}  // namespace perekod
