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
  std::string shown;
  shown.reserve(host_path.size());
  std::string_view rest = host_path;
  while (!rest.empty()) {
    const Utf8Char c = DecodeUtf8Char(rest);
    if (c.status != Utf8Char::Status::Valid) {
      shown.push_back('?');
      rest.remove_prefix(1);
      continue;
    }
    const auto byte =
        c.ch < 0x80 ? std::optional<uint8_t>(static_cast<uint8_t>(c.ch)) : UnicodeToCp437(c.ch);
    shown.push_back(byte ? static_cast<char>(*byte) : '?');
    rest.remove_prefix(c.length);
  }
  return shown;
}

}  // namespace mv
