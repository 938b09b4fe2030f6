#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace mv {

// The header in front of each entry of a package file, 65 bytes, packed:
//   offset  0, 1 byte:   path length, 0 to 60
//   offset  1, 60 bytes: path characters (code page bytes); the bytes after the path are
//                        filler of any value
//   offset 61, 4 bytes:  size, 32-bit signed, least significant byte first
// A size of 0 or below means an empty file with no data behind the header.
inline constexpr std::size_t kHeaderSize = 65;
inline constexpr std::size_t kHeaderPathOffset = 1;
inline constexpr std::size_t kMaxPackagePath = 60;
inline constexpr std::size_t kHeaderSizeOffset = kHeaderPathOffset + kMaxPackagePath;  // 61

using HeaderBytes = std::array<uint8_t, kHeaderSize>;

struct PackageEntryHeader {
  std::string path;  // at most 60 bytes
  int32_t size = 0;
  friend bool operator==(const PackageEntryHeader&, const PackageEntryHeader&) = default;
};

enum class HeaderStatus {
  kValid,
  kPathTooLong,  // the length byte is over 60
  kEmptyPath,    // the length byte is 0: the entry names no file
};

// The 65 bytes of a header. The filler after the path is zero. A path longer than the
// field is cut to its 60 characters.
HeaderBytes EncodeHeader(const PackageEntryHeader& header);

// Reads a header. The path is taken from the path field only (for a length byte over 60,
// its 60 characters), so nothing past the field is ever read as path; the size is
// always decoded. Anything but kValid is a header the installer does not accept.
HeaderStatus DecodeHeader(const HeaderBytes& bytes, PackageEntryHeader& header);

// A text for a status that is not kValid ("length byte 61 is over 60", "empty path").
std::string DescribeHeaderStatus(HeaderStatus status, const HeaderBytes& bytes);

}  // namespace mv
