/*
 * Builds package bytes in memory by joining an encoded header and the raw data for each entry, in
 * order.
 */
#include "tests/support/package_bytes.h"

#include "package/package_entry_header.h"

namespace mv::test {

std::string HeaderBytesOf(const std::string& path, int32_t size) {
  HeaderBytes bytes = EncodeHeader(PackageEntryHeader{path, size});
  return std::string(bytes.begin(), bytes.end());
}

std::string PackageBytes(const std::vector<TestEntry>& entries) {
  std::string package;
  // An entry with data "abc" and size 10 gives a header saying 10 and still just 3 bytes of data.
  for (const TestEntry& entry : entries) {
    package +=
        HeaderBytesOf(entry.path, entry.size.value_or(static_cast<int32_t>(entry.data.size())));
    package += entry.data;
  }
  return package;
}

}  // namespace mv::test
