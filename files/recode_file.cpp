#include "files/recode_file.h"

#include "fileio/recode_file.h"
#include "files/app_cursor.h"
#include "files/work_file.h"

namespace perekod {

bool RecodeFile(const std::string& source_name, ConversionMode mode) {
    return RecodeFileInto(source_name, WorkFileName(), ConversionOf(mode), InstalledBusyCursor());
}

}  // namespace perekod
