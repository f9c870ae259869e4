// The recode command's file step: the source into the work file, by the selected mode.
#pragma once

#include <string>

#include "files/conversion_modes.h"

namespace perekod {

// Recodes the named source into WorkFile with the installed busy cursor.  Returns false,
// having touched nothing, when the source cannot be opened for reading; later failures throw
// IoError, with the files closed and the cursor restored.
bool RecodeFile(const std::string& source_name, ConversionMode mode);

}  // namespace perekod
