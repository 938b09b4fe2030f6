#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "package/install_package.h"
#include "platform/dos/dos_file_system.h"
#include "platform/run_end.h"

namespace mv::test {

// Creates the file at a DOS path of the drive and writes `text` to it, as the extractor
// writes an entry; the DOS error of the first step that fails, or 0.
uint16_t WriteDosFile(DosFileSystem& drive, const std::string& dos_path, const std::string& text);

// Runs InstallPackage; how it ended: the RunEnd it threw, or nothing when it ran through.
std::optional<RunEnd> RunInstall(const std::string& package, DosFileSystem& drive,
                                 InstallProgress& progress);

}  // namespace mv::test
