#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

// The longest name a host directory entry can have, in bytes of UTF-8.
inline constexpr std::size_t kMaxHostNameBytes = 255;

// A DOS path taken apart the way DOS takes it apart, before any file system access.
struct DosPathParts {
  uint16_t error = 0;  // 0, or 3 (path not found) for a path DOS refuses
  // The names from the root of drive C: down, "." dropped and ".." applied, each
  // converted to its host spelling (code page 437 bytes as UTF-8).
  std::vector<std::string> names;
  // The path ends in '\' or '/': its last name is a directory and no file is named.
  bool ends_in_separator = false;
};

// Parses a DOS path on drive C:, the current drive, whose current directory is its
// root. An optional "C:" or "c:" comes first; '\' and '/' separate names, and repeated
// separators count as one. Any other drive, a wildcard, a byte below 0x20, one of
// " + , ; < = > [ ] | or a ':' outside the drive, a name made only of dots (other than
// "." and ".."), a ".." above the root, or a host name over 255 bytes gives error 3.
[[nodiscard]] DosPathParts ParseDosPath(std::string_view dos_path);

// Whether a DOS path has a form the installer accepts (drive C: or none, no bad name,
// no ".." above the root, no name too long for the host), without looking at any
// file. 0 or the DOS error the installer would give (3). A path ending in a separator
// passes: it is a directory's form, though no file can be created under it.
[[nodiscard]] uint16_t CheckDosPathForm(std::string_view dos_path);

// The host spelling of one DOS name: bytes below 0x80 as they are, the others as the
// UTF-8 form of their code page 437 character.
std::string DosNameToHost(std::string_view dos_name);

// `name` with the ASCII letters A to Z turned to lower case, the key under which names
// that differ only in case meet.
std::string FoldAsciiCase(std::string_view name);

}  // namespace mv
