#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "package/package_reader.h"
#include "platform/dos/dos_file_system.h"

namespace mv::mvpack {

// How a pass over a package ended.
struct ScanResult {
  std::size_t entries = 0;  // entries with a valid header
  uint64_t data_bytes = 0;  // data bytes of the entries that are complete
  // Where and why the installer would stop reading, as a message that starts with the
  // package's name; empty when the package ends right after a complete entry.
  std::string problem;
  std::size_t problem_entry = 0;  // the entry it stops at, from 1
  uint16_t problem_error = 0;     // the installer's error number there
};

// Reads a package front to back as the installer does, calling `on_entry` with the reader
// after each valid header, before that entry's data is read. `shown_package` is the
// package's name as messages show it.
ScanResult ScanPackage(DosFile& package, const std::string& shown_package,
                       const std::function<void(const PackageReader&)>& on_entry);

}  // namespace mv::mvpack
