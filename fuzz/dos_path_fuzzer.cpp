// The DOS path resolver on any bytes: ParseDosPath's names are plain host names, and
// DosFileSystem::resolve and open_read on a scratch drive with links that lead out agree
// between the two ways of resolving beneath the drive and never reach outside it. The
// drive is only read.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/scratch_drive.h"
#include "platform/dos_error.h"
#include "platform/dos/dos_file_system.h"
#include "platform/dos/dos_path.h"
#include "tests/support/beneath_resolvers.h"

using mv::fuzz::Require;

namespace {

const mv::fuzz::ScratchDrive& Drive() {
  static const mv::fuzz::ScratchDrive drive;  // removed at exit
  return drive;
}

void CheckParts(std::string_view path, const mv::DosPathParts& parts) {
  Require(mv::CheckDosPathForm(path) == parts.error, "CheckDosPathForm is ParseDosPath's error");
  Require(parts.error == 0 || parts.error == mv::dos_error::kPathNotFound,
          "a refused path is error 3");
  if (parts.error != 0) {
    Require(parts.names.empty() && !parts.ends_in_separator, "a refused path has no names");
    return;
  }
  Require(path.find('\0') == std::string_view::npos, "a path with NUL is refused");
  for (const std::string& name : parts.names) {
    Require(!name.empty() && name.size() <= mv::kMaxHostNameBytes, "a name has 1 to 255 bytes");
    Require(name != "." && name != "..", "no name is . or ..");
    Require(name.find_first_of(std::string_view("/\\\0:", 4)) == std::string::npos,
            "no name holds a separator, NUL or a colon");
  }
}

struct Outcome {
  mv::DosFileSystem::Resolution resolution;
  uint16_t open_error = 0;
  std::string content;
};

Outcome Look(std::string_view path, mv::BeneathResolver resolver) {
  mv::DosFileSystem fs(Drive().drive(), resolver);
  Outcome outcome;
  outcome.resolution = fs.resolve(path);
  mv::DosFile file;
  outcome.open_error = fs.open_read(path, file);
  if (outcome.open_error == 0) {
    outcome.content.resize(64);
    std::size_t got = 0;
    Require(file.read(outcome.content.data(), outcome.content.size(), got) == 0,
            "an opened file reads");
    outcome.content.resize(got);
    Require(file.close() == 0, "an opened file closes");
  }
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  const mv::DosPathParts parts = mv::ParseDosPath(path);
  CheckParts(path, parts);

  const int descriptors = mv::fuzz::OpenDescriptors();
  std::vector<Outcome> outcomes;
  for (const mv::BeneathResolver resolver : mv::test::kBothResolvers) {
    outcomes.push_back(Look(path, resolver));
  }
  Require(mv::fuzz::OpenDescriptors() == descriptors, "no descriptor is left open");

  const Outcome& first = outcomes.front();
  for (const Outcome& other : outcomes) {
    Require(other.resolution.error == first.resolution.error &&
                other.resolution.host_path == first.resolution.host_path &&
                other.resolution.exists == first.resolution.exists,
            "both resolvers resolve alike");
    Require(other.open_error == first.open_error && other.content == first.content,
            "both resolvers open alike");
  }
  if (parts.error != 0) {
    Require(first.resolution.error == parts.error && first.open_error == parts.error,
            "a refused form is refused by the file system too");
  }
  const mv::DosFileSystem::Resolution& r = first.resolution;
  if (r.error == 0) {
    const std::string& root = Drive().drive();
    Require(r.host_path.compare(0, root.size(), root) == 0, "the host path is on the drive");
    const std::string below = r.host_path.substr(root.size());
    Require(below.empty() || below[0] == '/', "the host path is below the drive's directory");
    Require(below.find("/../") == std::string::npos && below.find("/./") == std::string::npos &&
                below.find("//") == std::string::npos &&
                (below.size() < 3 || below.compare(below.size() - 3, 3, "/..") != 0),
            "the host path has no . or .. and no empty name");
  }
  // Only a link out of the drive leads to the secret (HARD.TXT, a hard link of an outside
  // file, is in the drive). Nothing here writes; the extraction's target checks that
  // nothing outside changes.
  Require(first.content.find("secret") == std::string::npos, "no file outside the drive is read");
  return 0;
}
