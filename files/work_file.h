// The directory of the intermediate result, and the result file's name in it.
#pragma once

#include <string>

namespace perekod {

// Set once at start-up (tests set it too); ends with "/" unless empty.
void SetWorkDir(std::string dir);
const std::string& WorkDir();

// WorkDir() followed by "~~~!!~~~.txt", formed anew at each call.
std::string WorkFileName();

}  // namespace perekod
