// The package entry header decoder on any 65 bytes: the path never comes from beyond its
// field, the status follows the length byte, and a valid header encodes back to itself.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "package/package_entry_header.h"

using mv::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // Shorter inputs cannot fill a header and are skipped; bytes after the first kHeaderSize are
  // ignored.
  if (size < mv::kHeaderSize) return 0;
  mv::HeaderBytes bytes;
  std::copy_n(data, mv::kHeaderSize, bytes.begin());

  mv::PackageEntryHeader header;
  // A path set beforehand shows whether the decoder replaces it: with length byte 0 the size check
  // below needs an empty path.
  header.path = "left over from before";
  const mv::HeaderStatus status = mv::DecodeHeader(bytes, header);

  const std::size_t length = bytes[0];
  // Length byte 200 gives taken 60 and must yield kPathTooLong; 12 gives 12 and kValid.
  const std::size_t taken = std::min(length, mv::kMaxPackagePath);
  Require(header.path.size() == taken, "the path has the length byte's length, at most 60");
  Require(std::equal(header.path.begin(), header.path.end(), bytes.begin() + 1,
                     [](char c, uint8_t b) { return static_cast<uint8_t>(c) == b; }),
          "the path is the first bytes of the path field");
  // Each byte is widened before its shift, since a byte of 128 or more shifted by 24 would not fit
  // a signed int. Four bytes of 255 give size -1.
  const uint32_t bits = static_cast<uint32_t>(bytes[61]) | static_cast<uint32_t>(bytes[62]) << 8 |
                        static_cast<uint32_t>(bytes[63]) << 16 |
                        static_cast<uint32_t>(bytes[64]) << 24;
  Require(header.size == static_cast<int32_t>(bits), "the size is little-endian at offset 61");
  const mv::HeaderStatus expected = length > mv::kMaxPackagePath ? mv::HeaderStatus::kPathTooLong
                                    : length == 0                ? mv::HeaderStatus::kEmptyPath
                                                                 : mv::HeaderStatus::kValid;
  Require(status == expected, "the status follows the length byte");
  Require(!mv::DescribeHeaderStatus(status, bytes).empty(), "every status has a text");

  // Refused headers are encoded too, from the path as cut: length byte 200 comes back as 60.
  const mv::HeaderBytes encoded = mv::EncodeHeader(header);
  Require(encoded[0] == taken, "the encoded length byte is the path's length");
  Require(std::equal(encoded.begin() + 61, encoded.end(), bytes.begin() + 61),
          "the size encodes back to the same bytes");
  Require(std::equal(encoded.begin() + 1, encoded.begin() + 1 + taken, bytes.begin() + 1),
          "the path encodes back to the same bytes");
  // The input may hold anything after its path, so the filler is compared with zero and not with
  // the input.
  Require(std::all_of(encoded.begin() + 1 + taken, encoded.begin() + 61,
                      [](uint8_t b) { return b == 0; }),
          "the filler is zero");
  mv::PackageEntryHeader again;
  // An overlong path is left out because its cut form has a legal length, so its status would not
  // come back the same.
  if (status == mv::HeaderStatus::kValid) {
    Require(mv::DecodeHeader(encoded, again) == status && again == header,
            "a valid header decodes from its encoding to itself");
  }
  return 0;
}
