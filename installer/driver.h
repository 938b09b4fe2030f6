#pragma once

#include "platform/dos/dos_file_system.h"
#include "platform/host.h"

namespace mv {

// One whole run of the installer on a host: start-up, the run sequence and the
// termination path. Returns the process's exit status (the exit code's low 8 bits).
int RunInstaller(Host& host, DosFileSystem& fs);

}  // namespace mv
