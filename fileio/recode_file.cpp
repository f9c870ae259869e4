#include "fileio/recode_file.h"

#include <sys/stat.h>

#include <cerrno>

#include "fileio/file_io.h"
#include "fileio/file_streams.h"
#include "fileio/io_error.h"

namespace perekod {
namespace {

// Whether the name already stands for the open file (itself or a hard link to it).
bool NamesTheOpenFile(const std::string& name, const File& file) {
    struct stat st {};
    return ::lstat(name.c_str(), &st) == 0 && FileIdentity{st.st_dev, st.st_ino} == file.Identity();
}

}  // namespace

bool RecodeFileInto(const std::string& source_name, const std::string& target_name,
                    Conversion conversion, BusyCursor* cursor,
                    std::optional<FileIdentity>* created) {
    File source;
    if (File::OpenRead(source_name, source) != 0) return false;
    // Only a regular file has an end: a directory, a device or a FIFO is no text to recode.
    try {
        if (!source.IsRegular()) return false;
    } catch (const IoError&) {
        return false;
    }
    BusyScope busy(cursor);
    // Recoding a file into itself would remove it before it is read.
    if (NamesTheOpenFile(target_name, source)) throw IoError(kAccessDenied, EACCES);
    File target = File::CreateFresh(target_name);
    if (created != nullptr) *created = target.Identity();
    FileSource in(source);
    FileSink out(target);
    RecodeStream(in, out, conversion);
    source.Close();
    target.Close();
    return true;
}

}  // namespace perekod
