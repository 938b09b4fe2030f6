// mvpack create PACKAGE (--prefix DOSDIR HOSTDIR [--exclude PATTERN]... | --from MANIFEST |
//                        HOSTFILE=DOSPATH...) [--allow-missing-parents] [--quiet | --verbose]
//
// Builds a package from host files. Every DOS path is checked as the installer will take
// it, and the entries as a whole by the installer's one-level directory rule: a package
// that would not install on an empty drive is refused, unless --allow-missing-parents
// lets directories that no entry creates be taken to exist on the target.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "package/entry_order.h"
#include "package/package_entry_header.h"
#include "platform/dos/dos_file_system.h"
#include "platform/dos/dos_path.h"
#include "tools/commands.h"
#include "tools/host_files.h"
#include "tools/manifest.h"
#include "tools/mvpack_common.h"
#include "tools/package_writer.h"

namespace mv::mvpack {

namespace {

constexpr const char* kAllowMissingParents = "--allow-missing-parents";

bool IsEightDotThree(std::string_view name) {
  if (name == "." || name == "..") return true;
  if (name.find(' ') != std::string_view::npos) return false;
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  return !base.empty() && base.size() <= 8 && ext.size() <= 3 &&
         ext.find('.') == std::string_view::npos;
}

// The names of a DOS path as stored (drive taken off), empty names dropped.
std::vector<std::string> StoredNames(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
  std::vector<std::string> names;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    const std::size_t end = std::min(path.find_first_of("\\/", pos), path.size());
    if (end > pos) names.emplace_back(path.substr(pos, end - pos));
    pos = end + 1;
  }
  return names;
}

// Refuses an entry whose DOS path or size the installer could not take; the refusals go
// to `errors`. Each name that is not 8.3 is warned about once (`warned`).
void RefuseBadEntry(const PackEntry& entry, std::vector<std::string>& errors,
                    std::set<std::string>& warned) {
  const std::string shown = ShownDos(entry.dos_path);
  const std::string what = ShownEntry(entry);
  if (entry.dos_path.empty()) {
    errors.push_back((entry.origin.empty() ? "" : entry.origin + ": ") +
                     ShownHost(entry.host_file) + ": the DOS path is empty");
    return;
  }
  if (entry.dos_path.size() > kMaxPackagePath) {
    errors.push_back(what + ": the DOS path has " + std::to_string(entry.dos_path.size()) +
                     " characters, more than " + std::to_string(kMaxPackagePath));
  }
  const bool form_ok = CheckDosPathForm(entry.dos_path) == 0;
  if (!form_ok) {
    errors.push_back(what + ": " + FaultText(EntryFault::kBadPath));
  } else {
    const DosPathParts parts = ParseDosPath(entry.dos_path);
    if (parts.names.empty() || parts.ends_in_separator) {
      errors.push_back(what + ": " + FaultText(EntryFault::kNamesNoFile));
    }
  }
  if (entry.size > static_cast<uint64_t>(INT32_MAX)) {
    errors.push_back(what + ": the file has " + std::to_string(entry.size) +
                     " bytes, more than a package entry holds (" + std::to_string(INT32_MAX) + ")");
  }
  if (form_ok) {
    for (const std::string& name : StoredNames(entry.dos_path)) {
      if (!IsEightDotThree(name) && warned.insert(FoldAsciiCase(name)).second) {
        Warn(shown + ": '" + ShownDos(name) + "' is not an 8.3 name");
      }
    }
  }
}

// Where the files come from: with --prefix, a host directory packed under a DOS one.
struct Source {
  bool from_tree = false;
  std::size_t prefix_depth = 0;  // the number of names of the DOS prefix, from the root
};

// The host directory that holds the files of the DOS directory `level`, for an entry of
// the tree below --prefix; none for a directory above the prefix or for pairs.
std::optional<std::filesystem::path> HostDirectoryOf(const DosNames& level, const PackEntry& entry,
                                                     const Source& source) {
  if (!source.from_tree || level.size() < source.prefix_depth) return std::nullopt;
  const std::size_t depth = ParseDosPath(entry.dos_path).names.size();
  std::filesystem::path dir = entry.host_file;
  for (std::size_t n = level.size(); n < depth; ++n) dir = dir.parent_path();
  return dir;
}

// Replays the installer's one-level directory creation over the entries, in order: what
// would not install on an empty drive is refused (a missing directory only without
// --allow-missing-parents, which takes it to exist on the target and warns).
void RefuseBadOrder(const std::vector<PackEntry>& entries, const Source& source,
                    bool allow_missing, std::vector<std::string>& errors) {
  EntryOrder order;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string& origin = entries[i].origin;
    const std::string shown = (origin.empty() ? "" : origin + ": ") + ShownDos(entries[i].dos_path);
    const EntryPlacement placement = order.add(entries[i].dos_path);
    if (placement.overwrites) {
      const PackEntry& earlier = entries[*placement.overwrites];
      Warn(shown + ": the same file as " + ShownDos(earlier.dos_path) + " (from " +
           (earlier.origin.empty() ? "" : earlier.origin + ", ") + ShownHost(earlier.host_file) +
           "); the later entry overwrites it");
    }
    if (placement.fault == EntryFault::kNone) continue;
    if (placement.fault != EntryFault::kMissingDirectory) {
      errors.push_back(shown + ": " + FaultText(placement.fault, placement.directory) +
                       " (the installer fails with error " + std::to_string(placement.error) + ")");
      continue;
    }

    const DosNames& level = placement.directory;
    const std::string directory = ShownDirectory(level);
    std::optional<std::size_t> creator;
    for (std::size_t j = i + 1; j < entries.size() && !creator; ++j) {
      const std::optional<DosNames> own = OwnDirectory(entries[j].dos_path);
      if (own && SameDirectory(*own, level)) creator = j;
    }
    if (creator) {
      const PackEntry& first = entries[*creator];
      errors.push_back(shown + ": comes before " + ShownDos(first.dos_path) +
                       (first.origin.empty() ? "" : " (" + first.origin + ")") +
                       ", the first entry that creates its directory " + directory +
                       "; put a file of each directory before the files of its subdirectories");
    } else if (allow_missing) {
      Warn(directory + " is created by no entry (" + shown +
           " needs it): the installer fails with error 3 unless the target has it");
    } else {
      std::string fix;
      if (const auto host_dir = HostDirectoryOf(level, entries[i], source)) {
        fix = "add a file to " + ShownHost(host_dir->string()) +
              ", which holds no file of its own, or pass " + kAllowMissingParents +
              " for a drive that has " + directory;
      } else if (source.from_tree) {
        fix = "use a prefix whose parent is the root, or pass " +
              std::string(kAllowMissingParents) + " for a drive that has " + directory;
      } else {
        fix = "give a file in " + directory + " before " + shown + ", or pass " +
              kAllowMissingParents + " for a drive that has " + directory;
      }
      errors.push_back(directory + " is created by no entry, but " + shown +
                       " needs it (the installer creates only each entry's own directory): on "
                       "an empty drive it fails with error 3; " +
                       fix);
    }
  }
}

// Where the entries come from, by the command line: a tree, a manifest or pairs.
std::vector<PackEntry> CollectEntries(const Arguments& parsed, const std::string& package,
                                      Source& source, std::vector<std::string>& errors) {
  const std::vector<std::string> sources(parsed.positional.begin() + 1, parsed.positional.end());
  const auto prefix = parsed.values.find("--prefix");
  const auto from = parsed.values.find("--from");
  const auto exclude = parsed.every.find("--exclude");
  const std::vector<std::string> patterns =
      exclude != parsed.every.end() ? exclude->second : std::vector<std::string>{};
  if (prefix != parsed.values.end() && from != parsed.values.end()) {
    throw UsageError{"give either --prefix or --from, not both"};
  }
  if (!patterns.empty() && prefix == parsed.values.end()) {
    throw UsageError{"--exclude applies to a tree: it needs --prefix DOSDIR HOSTDIR"};
  }

  std::vector<PackEntry> entries;
  if (prefix != parsed.values.end()) {
    if (sources.size() != 1 || sources[0].find('=') != std::string::npos) {
      throw UsageError{"with --prefix, give one host directory"};
    }
    std::string dos_prefix;
    std::string why;
    if (!ExactCp437(prefix->second, dos_prefix, why)) {
      throw Failure{"the prefix " + ShownHost(prefix->second) + " " + why};
    }
    if (CheckDosPathForm(dos_prefix) != 0) {
      throw Failure{"the prefix " + ShownHost(prefix->second) +
                    " is not a DOS path the installer accepts"};
    }
    source.from_tree = true;
    source.prefix_depth = ParseDosPath(dos_prefix).names.size();
    CollectTree(sources[0], dos_prefix, package, patterns, entries, errors);
    if (entries.empty() && errors.empty()) {
      Warn(ShownHost(sources[0]) + " holds no files: the package is empty");
    }
  } else if (from != parsed.values.end()) {
    if (!sources.empty()) throw UsageError{"with --from, give no other files"};
    if (from->second == "-") {
      CollectManifest(std::cin, "standard input", entries, errors);
    } else {
      std::ifstream manifest(from->second, std::ios::binary);
      if (!manifest) throw Failure{ShownHost(from->second) + ": " + ErrnoText(errno)};
      CollectManifest(manifest, ShownHost(from->second), entries, errors);
    }
    if (entries.empty() && errors.empty()) {
      Warn(ShownHost(from->second) + " names no files: the package is empty");
    }
  } else {
    if (sources.empty()) {
      throw UsageError{"create needs --prefix DOSDIR HOSTDIR, --from MANIFEST or HOSTFILE=DOSPATH pairs"};
    }
    CollectPairs(sources, entries, errors);
  }
  return entries;
}

}  // namespace

int CreateCommand(const std::vector<std::string>& args) {
  const Arguments parsed = ParseArguments(
      args,
      {{"--prefix", "a DOS directory"},
       {"--from", "a manifest file (or - for standard input)"},
       {"--exclude", "a pattern"}},
      {kAllowMissingParents, "--quiet", "--verbose"});
  if (parsed.positional.empty()) throw UsageError{"create needs a PACKAGE file"};
  const std::string package = parsed.positional[0];
  const bool allow_missing = parsed.has(kAllowMissingParents);
  const bool quiet = parsed.has("--quiet");
  const bool verbose = parsed.has("--verbose");
  if (quiet && verbose) throw UsageError{"give --quiet or --verbose, not both"};
  SetQuiet(quiet);

  std::vector<std::string> errors;
  Source source;
  const std::vector<PackEntry> entries = CollectEntries(parsed, package, source, errors);
  std::set<std::string> warned;
  for (const PackEntry& entry : entries) RefuseBadEntry(entry, errors, warned);
  if (errors.empty()) RefuseBadOrder(entries, source, allow_missing, errors);
  if (!errors.empty()) {
    for (const std::string& error : errors) Error(error);
    throw Failure{"no package written"};
  }

  uint64_t data_bytes = 0;
  WritePackage(package, entries, [&](const PackEntry& entry) {
    data_bytes += entry.size;
    if (!verbose) return;
    const std::string line = "added " + ShownDos(entry.dos_path) + " (" +
                             std::to_string(entry.size) + (entry.size == 1 ? " byte) from " : " bytes) from ") +
                             ShownHost(entry.host_file) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
  });
  if (!quiet) {
    std::printf("%s: %zu %s, %llu bytes of data written\n", ShownHost(package).c_str(),
                entries.size(), entries.size() == 1 ? "entry" : "entries",
                static_cast<unsigned long long>(data_bytes));
  }
  return kExitOk;
}

}  // namespace mv::mvpack
