#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "package/package_reader.h"
#include "platform/dos/dos_file_system.h"

namespace mv::mvpack {

// Why a pass over a package stopped before the package's end.
enum class ScanProblem {
  kNone,
  kCutHeader,      // the package ends inside a header
  kCutData,        // the package ends inside an entry's data
  kInvalidHeader,  // a header the installer does not accept
  kReadFailed,     // a read of the package failed
};

// How a pass over a package ended.
struct ScanResult {
  std::size_t entries = 0;  // entries with a valid header
  uint64_t data_bytes = 0;  // data bytes of the entries that are complete
  // Where and why the installer would stop reading, as a message that starts with the
  // package's name; empty when the package ends right after a complete entry.
  std::string problem;
  std::size_t problem_entry = 0;  // the entry it stops at, from 1
  uint16_t problem_error = 0;     // the installer's error number there
  // The same in parts, for a reader of its own (mvpack's JSON documents).
  ScanProblem problem_kind = ScanProblem::kNone;
  int64_t problem_entry_offset = 0;  // where that entry's header begins
  int64_t problem_offset = 0;        // where the package ends or the read failed
  std::string problem_path;          // the entry's DOS path, for kCutData (and a failed data read)
  // kCutHeader: of the 65 header bytes; kCutData: of the entry's data bytes.
  int64_t bytes_present = 0;
  int64_t bytes_missing = 0;
  HeaderStatus header_status = HeaderStatus::kValid;  // kInvalidHeader: why
  int length_byte = 0;                                // kInvalidHeader: the header's first byte
};

// Reads a package front to back as the installer does, calling `on_entry` with the reader
// after each valid header, before that entry's data is read. `on_entry` may read the data
// itself (PackageReader::read_data); what it leaves is read and dropped. `shown_package` is
// the package's name as messages show it.
ScanResult ScanPackage(DosFile& package, const std::string& shown_package,
                       const std::function<void(PackageReader&)>& on_entry);

}  // namespace mv::mvpack
