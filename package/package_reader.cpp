/*
 * Walks a package as a chain of headers and data, with remaining_ tying the two together:
 * next_entry() sets it from the header, read_data() counts it down, and the next header may be
 * read only once it is 0. A failure or cut is remembered, and next_entry() then answers kEnd.
 */
#include "package/package_reader.h"

#include <algorithm>
#include <stdexcept>

namespace mv {

PackageReader::PackageReader(DosFile& package) : package_(package) {
  // A path has at most 60 characters: with room for that, no header takes memory.
  header_.path.reserve(kMaxPackagePath);
}

PackageReader::Next PackageReader::next_entry() {
  // Has to precede the check below: after a cut remaining_ is still above 0, and the call would
  // throw instead of ending.
  if (stopped_ || data_cut_) return Next::kEnd;
  if (remaining_ > 0) {
    throw std::logic_error("PackageReader: next header read before the end of the data");
  }
  if (package_.at_end()) return Next::kEnd;

  ++entry_number_;
  entry_offset_ = package_.position();
  remaining_ = 0;
  error_ = package_.read_exact(bytes_.data(), bytes_.size());
  if (error_ != dos_error::kNone) {
    stopped_ = true;
    // A fixed-size read that comes up short is the one failure that gives 100.
    return error_ == dos_error::kReadError ? Next::kCutHeader : Next::kReadFailed;
  }
  status_ = DecodeHeader(bytes_, header_);
  if (status_ != HeaderStatus::kValid) {
    stopped_ = true;
    return Next::kInvalidHeader;
  }
  remaining_ = data_size();
  return Next::kEntry;
}

uint16_t PackageReader::read_data(void* buffer, std::size_t capacity, std::size_t& got) {
  got = 0;
  if (remaining_ <= 0 || data_cut_) return dos_error::kNone;
  // With a capacity of 32000, 70000 bytes arrive as 32000, 32000 and 6000 when each read is full.
  const auto chunk = static_cast<std::size_t>(remaining_) < capacity
                         ? static_cast<std::size_t>(remaining_)
                         : capacity;
  error_ = package_.read(buffer, chunk, got);
  if (error_ != dos_error::kNone) {
    stopped_ = true;
    return error_;
  }
  if (got == 0) {
    data_cut_ = true;
    return dos_error::kNone;
  }
  remaining_ -= static_cast<int32_t>(got);
  return dos_error::kNone;
}

// The capacity must be above 0, since a read that delivers nothing is taken as a cut package.
uint16_t PackageReader::skip_data(void* buffer, std::size_t capacity) {
  while (remaining_ > 0 && !data_cut_) {
    std::size_t got = 0;
    if (const uint16_t error = read_data(buffer, capacity, got)) return error;
  }
  return dos_error::kNone;
}

std::size_t PackageReader::header_bytes_present() const {
  // The position moves on as data is read, so the difference is capped at the header's size.
  const int64_t read = package_.position() - entry_offset_;
  return static_cast<std::size_t>(std::min<int64_t>(read, kHeaderSize));
}

}  // namespace mv
