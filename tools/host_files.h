#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mv::mvpack {

// One file to be packed.
struct PackEntry {
  std::string host_file;  // where the data comes from
  std::string dos_path;   // code page 437 bytes, as stored in the header
  uint64_t size = 0;
  // Where the entry was given, for messages: "files.lst:12" for a manifest's line 12;
  // empty for a tree or a HOSTFILE=DOSPATH pair.
  std::string origin;
};

// The file's name and place in messages: "files.lst:12: dist/a.txt as C:\MV\A.TXT", or
// without an origin "dist/a.txt as C:\MV\A.TXT".
std::string ShownEntry(const PackEntry& entry);

// The size of a regular host file; a Failure naming it otherwise.
uint64_t HostFileSize(const std::string& host_file);

// The files below the host directory `root`, each under `dos_dir` joined with its path
// below `root` (backslashes, code page 437): in each directory its files sorted by name,
// then its subdirectories, sorted, each in the same way. The file `skip` (the package
// being written) is left out, and so are links to directories and what is neither a file
// nor a directory, with a warning. A file or directory that one of `exclude` matches
// (ExcludedByPattern) is left out, a directory with all below it. A name without a code
// page 437 form is added to `errors`.
void CollectTree(const std::string& root, const std::string& dos_dir, const std::string& skip,
                 const std::vector<std::string>& exclude, std::vector<PackEntry>& entries,
                 std::vector<std::string>& errors);

// Whether a shell pattern (fnmatch(3): * ? [...], '*' matching '/' as well) matches a file
// or directory of a tree: its path below the tree ("docs/old/a.txt", '/' separated) or its
// name alone ("a.txt"), so that "*.bak" and ".git" leave such names out at any depth and
// "docs/old" that one directory.
bool ExcludedByPattern(const std::string& pattern, const std::string& relative,
                       const std::string& name);

// The files of HOSTFILE=DOSPATH pairs, in the order given.
void CollectPairs(const std::vector<std::string>& pairs, std::vector<PackEntry>& entries,
                  std::vector<std::string>& errors);

}  // namespace mv::mvpack
