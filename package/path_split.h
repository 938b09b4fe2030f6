#pragma once

#include <string>
#include <string_view>

namespace mv {

// A path split into its directory, name and extension.
struct PathParts {
  std::string directory;  // up to and including the last '\', '/' or ':'; empty when none
  std::string name;       // what follows, up to the first '.', at most 8 characters
  std::string extension;  // from that '.' on, at most 4 characters (the '.' included)
  friend bool operator==(const PathParts&, const PathParts&) = default;
};

inline constexpr std::size_t kMaxSplitName = 8;
inline constexpr std::size_t kMaxSplitExtension = 4;

// Splits a DOS or host path. '/' separates as '\' does, since the DOS file system of the
// installer takes both.
PathParts SplitPath(std::string_view path);

// The directory part of a path alone, as SplitPath gives it, as a view into `path`.
std::string_view DirectoryPart(std::string_view path);

}  // namespace mv
