/*
 * Converts an entry header between its 65 packed bytes and a PackageEntryHeader, field by field at
 * fixed offsets, so that neither struct layout nor machine byte order matters. Encoding and
 * decoding both limit the path to its field, but only decoding reports a bad length.
 */
#include "package/package_entry_header.h"

#include <algorithm>

namespace mv {

namespace {

// The size field is little-endian whatever the machine: byte i carries bits 8i to 8i+7.
void StoreInt32Le(int32_t value, uint8_t* out) {
  const auto bits = static_cast<uint32_t>(value);
  // 300 is 0x12C and is stored as 2C 01 00 00; -1 is stored as four FF bytes.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

int32_t LoadInt32Le(const uint8_t* in) {
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(in[i]) << (8 * i);
  return static_cast<int32_t>(bits);  // two's complement, as the field is stored
}

}  // namespace

HeaderBytes EncodeHeader(const PackageEntryHeader& header) {
  // The braces zero the array, which is what makes the filler after a short path zero.
  HeaderBytes bytes{};
  const std::size_t length = std::min(header.path.size(), kMaxPackagePath);
  bytes[0] = static_cast<uint8_t>(length);
  std::copy_n(header.path.begin(), length, bytes.begin() + kHeaderPathOffset);
  StoreInt32Le(header.size, bytes.data() + kHeaderSizeOffset);
  return bytes;
}

HeaderStatus DecodeHeader(const HeaderBytes& bytes, PackageEntryHeader& header) {
  const std::size_t length = bytes[0];
  const std::size_t taken = std::min(length, kMaxPackagePath);
  const auto* path = reinterpret_cast<const char*>(bytes.data() + kHeaderPathOffset);
  header.path.assign(path, taken);
  header.size = LoadInt32Le(bytes.data() + kHeaderSizeOffset);
  // Checked only after both fields are filled, so a caller can still show the path and size of a
  // rejected header.
  if (length > kMaxPackagePath) return HeaderStatus::kPathTooLong;
  if (length == 0) return HeaderStatus::kEmptyPath;
  return HeaderStatus::kValid;
}

std::string DescribeHeaderStatus(HeaderStatus status, const HeaderBytes& bytes) {
  switch (status) {
    case HeaderStatus::kValid:
      return "valid";
    case HeaderStatus::kPathTooLong:
      return "path length byte " + std::to_string(bytes[0]) + " is over " +
             std::to_string(kMaxPackagePath);
    case HeaderStatus::kEmptyPath:
      return "empty path (length byte 0)";
  }
  return "unknown header status";
}

}  // namespace mv
