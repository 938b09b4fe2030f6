#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mv::test {

struct TestEntry {
  TestEntry(std::string path, std::string data, std::optional<int32_t> size = std::nullopt)
      : path(std::move(path)), data(std::move(data)), size(size) {}
  std::string path;
  std::string data;
  std::optional<int32_t> size;  // the size field, when it is not the data's length
};

// The bytes of a package holding these entries, each header with its entry's size field
// (the length of its data unless given).
std::string PackageBytes(const std::vector<TestEntry>& entries);
// The 65 bytes of one header.
std::string HeaderBytesOf(const std::string& path, int32_t size);

}  // namespace mv::test
