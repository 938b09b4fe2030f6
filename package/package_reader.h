#pragma once

#include <cstddef>
#include <cstdint>

#include "package/package_entry_header.h"
#include "platform/dos/dos_file_system.h"

namespace mv {

// Reads a package file entry by entry, front to back, as the extractor takes it: the end
// test compares the read position with the file's size (and leaves the position where it
// is), a header is read whole with one read of 65 bytes, and an entry's data is read by
// the caller in chunks, each with one read into the caller's own buffer. Nothing is taken
// from the heap per entry.
class PackageReader {
 public:
  // What reading the next header found.
  enum class Next {
    kEntry,          // a valid header: header() names the entry, its data follows
    kEnd,            // the read position is at or beyond the file's size: no more entries
    kCutHeader,      // fewer than 65 bytes were left for the header; error() is 100
    kInvalidHeader,  // a length byte over 60, or 0: header_status() tells which
    kReadFailed,     // the read failed; error() is its DOS error number
  };

  // Reads `package` from its read position, its first byte when it has just been opened.
  explicit PackageReader(DosFile& package);

  // Reads the next header. The current entry's data must have been read to its end first
  // (data_remaining() is 0). After a cut, an invalid header or a failed read the package
  // cannot be read on.
  Next next_entry();

  // Reads the next chunk of the current entry's data into `buffer` with one read of
  // min(data_remaining(), capacity) bytes. `got` is what the read delivered: 0 while
  // data_remaining() is above 0 means that the package ends inside the data (data_cut()).
  // Returns 0 or the read's DOS error number.
  uint16_t read_data(void* buffer, std::size_t capacity, std::size_t& got);

  // Reads the rest of the current entry's data through `buffer` and drops it. Returns 0
  // (see data_cut() for a package that ends inside the data) or the DOS error of a read.
  uint16_t skip_data(void* buffer, std::size_t capacity);

  // The last header read: decoded for kEntry and kInvalidHeader (the path from the path
  // field only), its bytes and its status.
  const PackageEntryHeader& header() const { return header_; }
  const HeaderBytes& header_bytes() const { return bytes_; }
  HeaderStatus header_status() const { return status_; }

  // The number of the entry whose header was read last, from 1 (0 before the first).
  std::size_t entry_number() const { return entry_number_; }
  // The offset of that entry's header in the package file.
  int64_t entry_offset() const { return entry_offset_; }
  // How many bytes of that header there were: 65, or 1 to 64 for kCutHeader.
  std::size_t header_bytes_present() const;
  // The number of data bytes the entry has: its size field, or 0 when that is 0 or below.
  int32_t data_size() const { return header_.size > 0 ? header_.size : 0; }
  // The entry's data bytes not read yet.
  int32_t data_remaining() const { return remaining_; }
  // Whether the package ended inside the entry's data.
  bool data_cut() const { return data_cut_; }
  // The DOS error number of the last failed step, 0 when there was none.
  uint16_t error() const { return error_; }
  // The read position in the package file.
  int64_t position() const { return package_.position(); }

 private:
  DosFile& package_;
  HeaderBytes bytes_{};
  PackageEntryHeader header_;
  HeaderStatus status_ = HeaderStatus::kValid;
  std::size_t entry_number_ = 0;
  int64_t entry_offset_ = 0;
  int32_t remaining_ = 0;
  bool data_cut_ = false;
  bool stopped_ = false;
  uint16_t error_ = 0;
};

}  // namespace mv
