#include "installer/source_dir.h"

#include "platform/cp437.h"
#include "platform/utf8.h"

namespace mv {

std::string SourceDirFromOwnPath(const std::string& own_path) {
  // A host path: only '/' separates, so a ':' or '\' in the installer's own name stays
  // in its name.
  const std::size_t slash = own_path.rfind('/');
  return slash == std::string::npos ? std::string() : own_path.substr(0, slash + 1);
}

std::string HostPathForDisplay(const std::string& host_path) {
  return Utf8ToCp437(host_path);
}

}  // namespace mv
