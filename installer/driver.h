#pragma once

#include "platform/dos/dos_file_system.h"
#include "platform/host.h"
#include "platform/run_end.h"

namespace mv {

// One whole run of the installer on a host: start-up, the run sequence and the
// termination path. Returns the process's exit status (the exit code's low 8 bits);
// `ended`, when given, receives how the run ended (exit code, place, subject).
int RunInstaller(Host& host, DosFileSystem& fs, RunEnd* ended = nullptr);

}  // namespace mv
