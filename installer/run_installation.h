#pragma once

#include <string>

#include "platform/dos/dos_file_system.h"
#include "toolkit/toolkit.h"

namespace mv {

// The installation step: opens the installation window, unpacks "progdata.mv" from the
// source directory into it, shows the completion notice and waits for one key. The window
// is left on the screen.
void RunInstallation(Toolkit& toolkit, DosFileSystem& fs, const std::string& source_dir);

}  // namespace mv
