// Where the errors that no command catches end: the error report, after which the program
// goes on.  Every handler runs its body through RunReportingErrors.
#pragma once

#include <functional>

namespace perekod {

// Runs `body`; an exception that leaves it (an I/O error, a pane that refuses a line, memory
// running out) is shown in the error report instead of ending the program.
void RunReportingErrors(const std::function<void()>& body);

}  // namespace perekod
