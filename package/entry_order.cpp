/*
 * Replays a package's entries against an in-memory picture of drive C: and tells, for each one,
 * what it creates, what it overwrites or why it fails. Paths become case-folded keys, kept in one
 * set of directories and one map of files. add() both consults and updates these, so its result
 * depends on the entries added before it: they have to come in package order, after the
 * directories assumed for them.
 */
#include "package/entry_order.h"

#include "package/path_split.h"
#include "platform/dos_error.h"
#include "platform/dos/dos_file_system.h"
#include "platform/dos/dos_path.h"

namespace mv {

// A count below names.size() gives the key of a parent. A count of 0 gives the empty key, under
// which directories_ holds the root.
std::string EntryOrder::Key(const DosNames& names, std::size_t count) {
  std::string key;
  for (std::size_t i = 0; i < count; ++i) {
    key += '\\';
    key += FoldAsciiCase(names[i]);
  }
  return key;
}

void EntryOrder::assume_directory(const DosNames& directory) {
  for (std::size_t n = 1; n <= directory.size(); ++n) directories_.insert(Key(directory, n));
}

bool EntryOrder::has_directory(const DosNames& directory) const {
  return directories_.count(Key(directory)) != 0;
}

EntryPlacement EntryOrder::add(std::string_view dos_path) {
  // Failing entries are counted too, so the index stays the entry's position in the package.
  const std::size_t index = entries_++;
  EntryPlacement placement;
  // The first fault is the one the installer meets.
  auto fault = [&placement](EntryFault kind, uint16_t error, const DosNames& names,
                            std::size_t count) {
    if (placement.fault != EntryFault::kNone) return;
    placement.fault = kind;
    placement.error = error;
    placement.directory.assign(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(count));
  };

  const uint16_t form_error = CheckDosPathForm(dos_path);
  const DosPathParts parts =
      form_error == dos_error::kNone ? ParseDosPath(dos_path) : DosPathParts{};
  const bool names_file =
      form_error == dos_error::kNone && !parts.names.empty() && !parts.ends_in_separator;
  // Worked out even for a path that fails the form check: InstallPackage also tries the directory
  // before it creates the file, and ignores the result.
  const std::optional<DosNames> own = OwnDirectory(dos_path);

  // The parents of the entry's own directory must be there already; those that are not
  // are reported and from then on taken to be present.
  if (own && names_file) {
    for (std::size_t n = 1; n < own->size(); ++n) {
      const std::string key = Key(*own, n);
      if (directories_.count(key)) continue;
      if (files_.count(key)) {
        fault(EntryFault::kFileInTheWay, dos_error::kPathNotFound, *own, n);
        break;
      }
      fault(EntryFault::kMissingDirectory, dos_error::kPathNotFound, *own, n);
      // With only the root present, \A\B\F reports \A as missing and adds it here, so the step
      // below finds the parent and still creates \A\B.
      directories_.insert(key);
    }
  }

  // The installer's one directory: made when its parent is there and the name is free.
  if (own) {
    const std::string key = Key(*own);
    // OwnDirectory never returns an empty list, so size() - 1 cannot wrap; for a single name the
    // parent is the root's key.
    if (!directories_.count(key) && !files_.count(key) &&
        directories_.count(Key(*own, own->size() - 1))) {
      directories_.insert(key);
      placement.created = *own;
    }
  }

  // The file itself.
  if (form_error != dos_error::kNone) {
    fault(EntryFault::kBadPath, form_error, {}, 0);
    return placement;
  }
  if (!names_file) {
    fault(EntryFault::kNamesNoFile, dos_error::kPathNotFound, {}, 0);
    return placement;
  }
  // This walk includes the own directory, which the parent loop leaves out, so a file standing
  // under that name is found here.
  for (std::size_t n = 1; n < parts.names.size(); ++n) {
    const std::string key = Key(parts.names, n);
    if (directories_.count(key)) continue;
    if (files_.count(key)) {
      fault(EntryFault::kFileInTheWay, dos_error::kPathNotFound, parts.names, n);
      return placement;
    }
    fault(EntryFault::kMissingDirectory, dos_error::kPathNotFound, parts.names, n);
    directories_.insert(key);
  }
  const std::string key = Key(parts.names);
  if (directories_.count(key)) {
    fault(EntryFault::kDirectoryInTheWay, dos_error::kAccessDenied, {}, 0);
    return placement;
  }
  auto [file, fresh] = files_.emplace(key, index);
  // emplace leaves an existing value alone, so the earlier index can be read before it is
  // replaced. A third entry for the same file therefore reports the second, not the first.
  if (!fresh) {
    placement.overwrites = file->second;
    file->second = index;
  }
  return placement;
}

std::optional<DosNames> OwnDirectory(std::string_view dos_path) {
  const std::string_view directory = DirectoryPart(dos_path);
  if (directory.empty()) return std::nullopt;
  DosPathParts parts = ParseDosPath(directory.substr(0, directory.size() - 1));
  if (parts.error != dos_error::kNone || parts.names.empty()) return std::nullopt;
  return std::move(parts.names);
}

bool SameDirectory(const DosNames& a, const DosNames& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAsciiCase(a[i]) != FoldAsciiCase(b[i])) return false;
  }
  return true;
}

std::string ShownDirectory(const DosNames& directory) {
  // Without this case the root would come out as "C:", which in DOS means the drive's current
  // directory.
  if (directory.empty()) return "C:\\";
  std::string text = "C:";
  for (const std::string& name : directory) text += "\\" + name;
  return text;
}

}  // namespace mv
