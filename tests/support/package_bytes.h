#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mv::test {

struct TestEntry {
  std::string path;
  std::string data;
};

// The bytes of a package holding these entries, each header with the size of its data.
std::string PackageBytes(const std::vector<TestEntry>& entries);
// The 65 bytes of one header.
std::string HeaderBytesOf(const std::string& path, int32_t size);

}  // namespace mv::test
