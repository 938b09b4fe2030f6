#include "installer/source_dir.h"

#include "package/path_split.h"
#include "platform/cp437.h"
#include "platform/utf8.h"

namespace mv {

std::string SourceDirFromOwnPath(const std::string& own_path) {
  return SplitPath(own_path).directory;
}

std::string HostPathForDisplay(const std::string& host_path) {
  return Utf8ToCp437(host_path);
}

}  // namespace mv
