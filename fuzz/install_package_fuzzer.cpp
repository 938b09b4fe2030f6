// The whole extraction on any package: InstallPackage into a scratch drive whose links
// lead out of it, with both ways of resolving beneath the drive. After every input
// nothing outside the drive has changed, the package is whole, no descriptor is left
// open, both ways end alike with the same drive, and on success every file holds the
// bytes of the last entry that named it.

#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/scratch_drive.h"
#include "package/install_package.h"
#include "package/package_entry_header.h"
#include "platform/dos/dos_file_system.h"
#include "platform/run_end.h"
#include "tests/support/beneath_resolvers.h"
#include "tests/support/drive_runs.h"
#include "tests/support/tree_contents.h"

using mv::fuzz::Require;

namespace {

mv::fuzz::ScratchDrive& Drive() {
  static mv::fuzz::ScratchDrive drive;  // removed at exit
  return drive;
}

class CountingProgress : public mv::InstallProgress {
 public:
  void entry_started(std::string_view) override { ++entries; }
  std::size_t entries = 0;
};

struct Entry {
  std::string path;
  std::string data;
};

// The entries of a package as its format defines them; nothing when the package is not
// one that unpacks (it ends inside a header or inside data, or has an invalid header).
std::optional<std::vector<Entry>> Entries(const uint8_t* data, std::size_t size) {
  std::vector<Entry> entries;
  std::size_t pos = 0;
  while (pos < size) {
    if (size - pos < mv::kHeaderSize) return std::nullopt;
    mv::HeaderBytes bytes;
    std::copy_n(data + pos, mv::kHeaderSize, bytes.begin());
    pos += mv::kHeaderSize;
    mv::PackageEntryHeader header;
    if (mv::DecodeHeader(bytes, header) != mv::HeaderStatus::kValid) return std::nullopt;
    const std::size_t length = header.size > 0 ? static_cast<std::size_t>(header.size) : 0;
    if (length > size - pos) return std::nullopt;
    entries.push_back(
        {header.path, std::string(reinterpret_cast<const char*>(data + pos), length)});
    pos += length;
  }
  return entries;
}

struct Outcome {
  std::optional<mv::RunEnd> end;
  std::size_t entries_shown = 0;
  std::map<std::string, std::string> drive;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void CheckContents(const std::vector<Entry>& entries) {
  // What each file (by identity) holds: the data of the last entry that named it. Links
  // inside the drive and names that differ in case can name one file several ways.
  mv::DosFileSystem fs(Drive().drive());
  std::map<std::pair<dev_t, ino_t>, std::pair<std::string, const Entry*>> last;
  for (const Entry& entry : entries) {
    const mv::DosFileSystem::Resolution r = fs.resolve(entry.path);
    Require(r.error == 0 && r.exists, "every entry of a successful run names a file");
    struct stat st {};
    Require(::stat(r.host_path.c_str(), &st) == 0 && S_ISREG(st.st_mode),
            "every entry of a successful run is a regular file");
    last[{st.st_dev, st.st_ino}] = {r.host_path, &entry};
  }
  for (const auto& [identity, named] : last) {
    Require(ReadAll(named.first) == named.second->data,
            "a file holds the bytes of the last entry that named it");
  }
}

Outcome Run(const uint8_t* data, std::size_t size, mv::BeneathResolver resolver) {
  mv::fuzz::ScratchDrive& drive = Drive();
  drive.restore();
  const int descriptors = mv::fuzz::OpenDescriptors();
  Outcome outcome;
  {
    mv::DosFileSystem fs(drive.drive(), resolver);
    CountingProgress progress;
    outcome.end = mv::test::RunInstall(drive.package(), fs, progress);
    outcome.entries_shown = progress.entries;
  }
  Require(mv::fuzz::OpenDescriptors() == descriptors, "no descriptor is left open");
  Require(drive.outside_unchanged(), "nothing outside the drive changes");
  Require(ReadAll(drive.package()) == std::string(reinterpret_cast<const char*>(data), size),
          "the package is whole");
  outcome.drive = mv::test::TreeContents(drive.drive(), true);
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  Drive().write_package(data, size);
  const std::optional<std::vector<Entry>> entries = Entries(data, size);

  std::vector<Outcome> outcomes;
  for (const mv::BeneathResolver resolver : mv::test::kBothResolvers) {
    outcomes.push_back(Run(data, size, resolver));
  }
  const Outcome& first = outcomes.front();
  for (const Outcome& other : outcomes) {
    Require(other.end.has_value() == first.end.has_value(), "both resolvers end alike");
    if (first.end) {
      Require(other.end->exit_code == first.end->exit_code && other.end->place == first.end->place,
              "both resolvers fail alike");
    }
    Require(other.drive == first.drive, "both resolvers leave the same drive");
  }
  if (first.end) {
    Require(first.end->exit_code != 0 && first.end->error_line,
            "a failure is a failed operation with its number");
  } else {
    Require(entries.has_value(), "only a package that unpacks succeeds");
    for (const Outcome& outcome : outcomes) {
      Require(outcome.entries_shown == entries->size(), "every entry is shown");
    }
    CheckContents(*entries);  // the drive the last run left, the same as every run left
  }
  return 0;
}
