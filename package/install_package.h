#pragma once

#include <string>
#include <string_view>

#include "platform/dos/dos_file_system.h"
#include "platform/run_end.h"

namespace mv {

// What the extractor tells whoever runs it, as it goes.
class InstallProgress {
 public:
  virtual ~InstallProgress() = default;
  // An entry's path, as stored, before its directory or file is touched. May end the
  // run (by throwing RunEnd), in which case nothing of the entry is written.
  virtual void entry_started(std::string_view dos_path) = 0;
  // Called after each chunk of data has been written: a chance to bring the screen
  // up to date during one long copy.
  virtual void chunk_written() {}
};

// Unpacks the package file at `package_path` (a host path, opened for reading only):
// every entry is written to the DOS path its header names, overwriting, after its path
// has been reported to `progress` and its own directory (one level) has been created.
// Returns when every entry is unpacked; any failure ends the run by throwing RunEnd with
// the DOS error number and the place of the failed check (module 0x0002), and a file
// operation that Ctrl-C broke off ends it as the break (CheckOperation).
void InstallPackage(const std::string& package_path, DosFileSystem& fs, InstallProgress& progress);

// What a failure of InstallPackage (its DOS error number and place) was doing, for a tool
// that reports it in words: the step ("creating the file", "opening the package", ...) and
// whether it concerns the entry whose path was reported last or else the package. An
// empty step for a place that is not the extractor's.
struct InstallFailure {
  const char* step = "";
  bool concerns_entry = false;
};
InstallFailure DescribeInstallFailure(uint16_t error, FailurePlace place);

}  // namespace mv
