#pragma once

#include <string>

namespace mv {

// The full path of the running program (from /proc/self/exe), empty when it cannot be told.
std::string OwnProgramPath();

// The process's working directory, "." when it cannot be told.
std::string WorkingDirectory();

}  // namespace mv
