// The program's entry and exit.
#pragma once

namespace perekod {

// What every run needs once the application object exists: the resources, the title, the
// icon and the busy cursor.
void PrepareApplication();

// Starts the program: refuses a second instance, fixes WorkDir, creates the main window and
// the hidden about box and runs until the main window closes.  Always gives 0.
int RunProgram(int argc, char** argv);

}  // namespace perekod
