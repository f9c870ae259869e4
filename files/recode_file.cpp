#include "files/recode_file.h"

#include "fileio/recode_file.h"
#include "files/app_cursor.h"
#include "files/work_file.h"

namespace perekod {

bool RecodeFile(const std::string& source_name, ConversionMode mode) {
    std::optional<FileIdentity> created;
    try {
        const bool done = RecodeFileInto(source_name, WorkFileName(), ConversionOf(mode),
                                         InstalledBusyCursor(), &created);
        if (done) RememberWorkFile(created);
        return done;
    } catch (...) {
        // A recode that failed half-way leaves its own work file, as the save then copies.
        if (created.has_value()) RememberWorkFile(created);
        throw;
    }
}

}  // namespace perekod
