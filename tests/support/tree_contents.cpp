#include "tests/support/tree_contents.h"

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace mv::test {

std::map<std::string, std::string> TreeContents(const std::string& directory) {
  std::map<std::string, std::string> seen;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    std::string content = "<dir>";
    if (entry.is_regular_file()) TempDir::read_file(entry.path(), content);
    seen[entry.path().string()] = content;
  }
  return seen;
}

}  // namespace mv::test
