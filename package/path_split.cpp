#include "package/path_split.h"

namespace mv {

PathParts SplitPath(std::string_view path) {
  PathParts parts;
  const std::size_t last_separator = path.find_last_of("\\/:");
  const std::size_t file_start = last_separator == std::string_view::npos ? 0 : last_separator + 1;
  parts.directory = path.substr(0, file_start);

  const std::string_view file = path.substr(file_start);
  const std::size_t dot = file.find('.');
  parts.name = file.substr(0, dot).substr(0, kMaxSplitName);
  if (dot != std::string_view::npos) parts.extension = file.substr(dot, kMaxSplitExtension);
  return parts;
}

}  // namespace mv
