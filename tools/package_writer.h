#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/host_files.h"

namespace mv::mvpack {

// Writes the package file `package` from `entries`, in their order: each entry's header
// and then the host file's bytes. The package is written through a temporary file beside
// it, renamed when complete, so that `package` is either the old file or the whole new
// one. A Failure, with nothing left behind, when a host file cannot be read, changed size
// since it was measured, or the package cannot be written. `added` is called after each
// entry's data has been written.
void WritePackage(const std::string& package, const std::vector<PackEntry>& entries,
                  const std::function<void(const PackEntry&)>& added);

}  // namespace mv::mvpack
