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
};

// The size of a regular host file; a Failure naming it otherwise.
uint64_t HostFileSize(const std::string& host_file);

// The files below the host directory `root`, each under `dos_dir` joined with its path
// below `root` (backslashes, code page 437): in each directory its files sorted by name,
// then its subdirectories, sorted, each in the same way. The file `skip` (the package
// being written) is left out, and so are links to directories and what is neither a file
// nor a directory, with a warning. A name without a code page 437 form is added to
// `errors`.
void CollectTree(const std::string& root, const std::string& dos_dir, const std::string& skip,
                 std::vector<PackEntry>& entries, std::vector<std::string>& errors);

// The files of HOSTFILE=DOSPATH pairs, in the order given.
void CollectPairs(const std::vector<std::string>& pairs, std::vector<PackEntry>& entries,
                  std::vector<std::string>& errors);

}  // namespace mv::mvpack
