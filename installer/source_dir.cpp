#include "installer/source_dir.h"

#include "package/path_split.h"
#include "platform/cp437.h"

namespace mv {

std::string SourceDirFromOwnPath(const std::string& own_path) {
  return SplitPath(own_path).directory;
}

std::string HostPathForDisplay(const std::string& host_path) {
  std::string shown;
  shown.reserve(host_path.size());
  for (std::size_t i = 0; i < host_path.size();) {
    auto byte = static_cast<unsigned char>(host_path[i]);
    if (byte < 0x80) {
      shown.push_back(static_cast<char>(byte));
      ++i;
      continue;
    }
    int length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    char32_t ch = length == 4 ? byte & 0x07 : length == 3 ? byte & 0x0F : byte & 0x1F;
    bool valid = length > 1 && i + length <= host_path.size();
    for (int k = 1; valid && k < length; ++k) {
      auto next = static_cast<unsigned char>(host_path[i + k]);
      valid = (next & 0xC0) == 0x80;
      ch = (ch << 6) | (next & 0x3F);
    }
    auto mapped = valid ? UnicodeToCp437(ch) : std::nullopt;
    shown.push_back(mapped ? static_cast<char>(*mapped) : '?');
    i += valid ? length : 1;
  }
  return shown;
}

}  // namespace mv
