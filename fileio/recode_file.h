// The recode of one named file into another, as the desktop program runs it.
#pragma once

#include <optional>
#include <string>

#include "engine/busy_cursor.h"
#include "engine/recode.h"
#include "fileio/file_identity.h"

namespace perekod {

// Recodes the named source into the named target.  Returns false, having touched nothing,
// when the source cannot be opened for reading or is no regular file; later failures throw
// IoError, with the files closed and the cursor (may be null) restored.  A target that is
// the source itself is refused before anything is written.  The target is created afresh
// (File::CreateFresh); `created`, when given, learns which file that is as soon as it
// exists, also when the recode fails later.
bool RecodeFileInto(const std::string& source_name, const std::string& target_name,
                    Conversion conversion, BusyCursor* cursor,
                    std::optional<FileIdentity>* created = nullptr);

}  // namespace perekod
