#pragma once

#include <string>

#include "platform/dos_file_system.h"
#include "toolkit/screen_writer.h"

namespace mv {

// Unpacks the package file at `package_path` (a host path, opened for reading only):
// every entry is written to the DOS path its header names, overwriting, after its path
// has been shown as one line through `writer` and its own directory (one level) has been
// created. Returns when every entry is unpacked; any failure ends the run by throwing
// RunEnd with the DOS error number and the place of the failed check (module 0x0002).
void InstallPackage(const std::string& package_path, DosFileSystem& fs, ScreenWriter& writer);

}  // namespace mv
