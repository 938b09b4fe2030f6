/*
 * Turns a DOS path into UTF-8 host names counted from the drive's root, working on the text alone.
 * The drive prefix comes off first, the remaining bytes are checked, then names are split off and
 * converted. The form check runs the same parse, so both accept the same paths.
 */
#include "platform/dos/dos_path.h"

#include "platform/cp437.h"
#include "platform/dos_error.h"

namespace mv {

namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// Bytes that no DOS name may hold. ':' is allowed only as the drive's colon, which
// has been taken off before the names are checked.
bool IsBadNameByte(char c) {
  // Without the cast, bytes from 0x80 up would be negative where char is signed and count as
  // control characters.
  if (static_cast<unsigned char>(c) < 0x20) return true;
  return std::string_view("*?\"+,;<=>[]|:").find(c) != std::string_view::npos;
}

}  // namespace

std::string DosNameToHost(std::string_view dos_name) {
  std::string host;
  host.reserve(dos_name.size());
  for (char c : dos_name) {
    auto byte = static_cast<uint8_t>(c);
    if (byte < 0x80) {
      host.push_back(c);
    } else {
      AppendUtf8(host, Cp437ToUnicode(byte));
    }
  }
  return host;
}

std::string FoldAsciiCase(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

DosPathParts ParseDosPath(std::string_view path) {
  DosPathParts parts;
  auto refuse = [&parts] {
    parts.error = dos_error::kPathNotFound;
    parts.names.clear();
    parts.ends_in_separator = false;
    return parts;
  };

  if (path.size() >= 2 && path[1] == ':') {
    if (path[0] != 'C' && path[0] != 'c') return refuse();
    path.remove_prefix(2);
  }
  for (char c : path) {
    if (IsBadNameByte(c)) return refuse();
  }

  std::size_t pos = 0;
  // `<=` allows a last pass at the end of the path, where the name is empty and skipped.
  while (pos <= path.size()) {
    std::size_t end = pos;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    std::string_view name = path.substr(pos, end - pos);
    pos = end + 1;

    if (name.empty() || name == ".") continue;
    if (name == "..") {
      // "A\..\B" leaves just B, while "A\..\.." finds the list empty and fails.
      if (parts.names.empty()) return refuse();
      parts.names.pop_back();
      continue;
    }
    if (name.find_first_not_of('.') == std::string_view::npos) return refuse();
    std::string host = DosNameToHost(name);
    // Measured after conversion, since one CP437 byte can become three in UTF-8.
    if (host.size() > kMaxHostNameBytes) return refuse();
    parts.names.push_back(std::move(host));
  }
  parts.ends_in_separator = !path.empty() && IsSeparator(path.back());
  return parts;
}

uint16_t CheckDosPathForm(std::string_view dos_path) {
  return ParseDosPath(dos_path).error;
}

}  // namespace mv
