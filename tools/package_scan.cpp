/*
 * Walks a package entry by entry, hands each valid header to a callback and then drains whatever
 * data the callback left. The pass ends at a clean end or at the first problem, since the next
 * header can only be found after the whole of the current data. The message and its separate parts
 * are filled together, so text and JSON output agree.
 */
#include "tools/package_scan.h"

#include <vector>

#include "platform/dos_error.h"
#include "tools/mvpack_common.h"

namespace mv::mvpack {

namespace {

constexpr const char* kStops100 = " (the installer stops with error 100)";

}  // namespace

ScanResult ScanPackage(DosFile& package, const std::string& shown_package,
                       const std::function<void(PackageReader&)>& on_entry) {
  ScanResult result;
  PackageReader reader(package);
  // One 64 KiB buffer serves the whole pass, whatever the size of an entry.
  std::vector<uint8_t> buffer(1 << 16);
  // Takes number, offset and position from the reader as they stand, so it must run before the
  // reader moves on.
  auto stop = [&](ScanProblem kind, std::string problem, uint16_t error) {
    result.problem = shown_package + ": " + problem;
    result.problem_entry = reader.entry_number();
    result.problem_error = error;
    result.problem_kind = kind;
    result.problem_entry_offset = reader.entry_offset();
    result.problem_offset = reader.position();
    return result;
  };
  for (;;) {
    // Built before next_entry() moves the reader, hence the + 1: the first entry is "1".
    const std::string number = std::to_string(reader.entry_number() + 1);
    switch (reader.next_entry()) {
      case PackageReader::Next::kEnd:
        return result;
      case PackageReader::Next::kCutHeader: {
        const std::size_t present = reader.header_bytes_present();
        result.bytes_present = static_cast<int64_t>(present);
        // With 20 of the 65 header bytes there, 45 are missing.
        result.bytes_missing = static_cast<int64_t>(kHeaderSize - present);
        return stop(ScanProblem::kCutHeader, "cut inside the header of entry " + number + " at offset " +
                        std::to_string(reader.entry_offset()) + ": " + std::to_string(present) +
                        " of " + std::to_string(kHeaderSize) + " bytes there, " +
                        std::to_string(kHeaderSize - present) + " missing" + kStops100,
                    dos_error::kReadError);
      }
      case PackageReader::Next::kReadFailed:
        return stop(ScanProblem::kReadFailed, "reading the header of entry " + number + " at offset " +
                        std::to_string(reader.entry_offset()) + ": " + DosErrorText(reader.error()),
                    reader.error());
      case PackageReader::Next::kInvalidHeader:
        result.header_status = reader.header_status();
        result.length_byte = reader.header_bytes()[0];
        return stop(ScanProblem::kInvalidHeader, "invalid header of entry " + number + " at offset " +
                        std::to_string(reader.entry_offset()) + ": " +
                        DescribeHeaderStatus(reader.header_status(), reader.header_bytes()) +
                        kStops100,
                    dos_error::kReadError);
      case PackageReader::Next::kEntry:
        break;
    }
    // Counted before the data is read, so an entry cut in its data is in `entries` but adds
    // nothing to `data_bytes`.
    ++result.entries;
    on_entry(reader);

    const std::string path = ShownDos(reader.header().path);
    // A read inside on_entry may have failed already; that error is kept and no skipping is tried
    // after it.
    uint16_t error = reader.error();
    if (error == 0) error = reader.skip_data(buffer.data(), buffer.size());
    if (error != 0) {
      // Keeps the raw code page 437 bytes, which WriteDosPath needs for its hexadecimal form;
      // `path` is already UTF-8.
      result.problem_path = reader.header().path;
      return stop(ScanProblem::kReadFailed, "reading the data of entry " + number + " (" + path + ") at offset " +
                      std::to_string(reader.position()) + ": " + DosErrorText(error),
                  error);
    }
    if (reader.data_cut()) {
      const int32_t size = reader.data_size();
      // For 1000 data bytes with 400 still remaining, 600 are present.
      const int32_t present = size - reader.data_remaining();
      result.problem_path = reader.header().path;
      result.bytes_present = present;
      result.bytes_missing = reader.data_remaining();
      return stop(ScanProblem::kCutData, "entry " + number + " (" + path + ") is cut inside its data at offset " +
                      std::to_string(reader.position()) + ": " + std::to_string(present) + " of " +
                      std::to_string(size) + " bytes there, " +
                      std::to_string(reader.data_remaining()) + " missing" + kStops100,
                  dos_error::kReadError);
    }
    // Reached only when the entry's data was complete.
    result.data_bytes += static_cast<uint64_t>(reader.data_size());
  }
}

}  // namespace mv::mvpack
