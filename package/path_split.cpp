/*
 * Splits paths by looking for the last separator and then for the first dot after it, so dots in
 * directory names do not count.
 */
#include "package/path_split.h"

namespace mv {

std::string_view DirectoryPart(std::string_view path) {
  const std::size_t last_separator = path.find_last_of("\\/:");
  return path.substr(0, last_separator == std::string_view::npos ? 0 : last_separator + 1);
}

PathParts SplitPath(std::string_view path) {
  PathParts parts;
  const std::string_view directory = DirectoryPart(path);
  parts.directory = directory;

  const std::string_view file = path.substr(directory.size());
  const std::size_t dot = file.find('.');
  // "LONGFILENAME.TEXT" gives "LONGFILE" and ".TEX".
  parts.name = file.substr(0, dot).substr(0, kMaxSplitName);
  if (dot != std::string_view::npos) parts.extension = file.substr(dot, kMaxSplitExtension);
  return parts;
}

}  // namespace mv
