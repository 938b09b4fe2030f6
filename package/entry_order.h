#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace mv {

// A directory or file on drive C:, as the names from the root down (host spelling, as
// ParseDosPath gives them).
using DosNames = std::vector<std::string>;

// Why an entry would not install.
enum class EntryFault {
  kNone,
  kBadPath,            // a path form the DOS file system refuses (error 3)
  kNamesNoFile,        // the path names the root or ends in a separator (error 3)
  kMissingDirectory,   // a directory on the way does not exist (error 3)
  kFileInTheWay,       // a directory on the way is an earlier entry's file (error 3)
  kDirectoryInTheWay,  // the path is a directory made by an earlier entry (error 5)
};

// What installing one entry does, by the installer's rule.
struct EntryPlacement {
  EntryFault fault = EntryFault::kNone;
  uint16_t error = 0;  // the installer's error number for the fault, 0 when it installs
  // For kMissingDirectory, the first directory that is missing; for kFileInTheWay, the
  // earlier entry's file that stands where a directory is needed.
  DosNames directory;
  DosNames created;                       // the entry's own directory, when it creates it
  std::optional<std::size_t> overwrites;  // the earlier entry (from 0) of the same file
};

// The installer's one-level directory rule, replayed over a package's entries in order:
// for each entry it creates only the entry's own directory (its directory part without the
// trailing separator), and that works only when the directory's parent exists: the root,
// a directory an earlier entry created as its own, or one taken to exist on the target.
// Names match without regard to ASCII case, as in the DOS file system.
//
// Each missing directory is reported once, at the first entry that needs it; from then on
// it counts as present, so that every later entry is judged on its own faults.
class EntryOrder {
 public:
  // Takes a directory, and with it its parents, to exist on the target already.
  void assume_directory(const DosNames& directory);

  // Places the next entry.
  EntryPlacement add(std::string_view dos_path);

  // Whether a directory exists at this point: the root, an assumed or a created one.
  bool has_directory(const DosNames& directory) const;

 private:
  static std::string Key(const DosNames& names, std::size_t count);
  static std::string Key(const DosNames& names) { return Key(names, names.size()); }

  std::unordered_set<std::string> directories_{""};     // the root
  std::unordered_map<std::string, std::size_t> files_;  // by key: the entry that wrote it
  std::size_t entries_ = 0;
};

// The directory that the installer tries to create for an entry: its directory part
// without the last character, as names from the root. None when the directory part is
// empty, names only the root or is not a path the DOS file system takes.
std::optional<DosNames> OwnDirectory(std::string_view dos_path);

// Whether two directories are the same one on the DOS file system.
bool SameDirectory(const DosNames& a, const DosNames& b);

// A directory as a DOS path for a message: "C:\MV\DATA" (names in host spelling).
std::string ShownDirectory(const DosNames& directory);

}  // namespace mv
