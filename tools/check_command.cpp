// mvpack check PACKAGE: whether the package is well formed and every entry of it would
// install on an empty drive: the headers and sizes as the installer reads them, paths the
// DOS file system takes, and the order the installer's one-level directory creation
// needs.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "package/entry_order.h"
#include "tools/commands.h"
#include "tools/mvpack_common.h"
#include "tools/package_scan.h"

namespace mv::mvpack {

namespace {

struct SeenEntry {
  std::size_t number = 0;
  int64_t offset = 0;
  std::string path;
};

}  // namespace

int CheckCommand(const std::vector<std::string>& args) {
  const Arguments parsed = ParseArguments(args, {}, {});
  if (parsed.positional.size() != 1) throw UsageError{"check needs exactly one PACKAGE file"};
  const std::string& package_path = parsed.positional[0];
  const std::string where = ShownHost(package_path);

  DosFile package = OpenPackage(package_path);
  std::vector<SeenEntry> entries;
  const ScanResult scan = ScanPackage(package, where, [&entries](const PackageReader& reader) {
    entries.push_back({reader.entry_number(), reader.entry_offset(), reader.header().path});
  });

  // Every entry the installer reaches, the one whose data is cut included, is placed by the
  // installer's rule; the problems come in entry order, so the first is where the
  // installer would stop.
  std::vector<std::string> problems;
  std::size_t stop_entry = 0;
  uint16_t stop_error = 0;
  EntryOrder order;
  for (const SeenEntry& entry : entries) {
    const EntryPlacement placement = order.add(entry.path);
    if (placement.fault == EntryFault::kNone) continue;
    problems.push_back(where + ": entry " + std::to_string(entry.number) + " at offset " +
                       std::to_string(entry.offset) + ", " + ShownDos(entry.path) + ": " +
                       FaultText(placement.fault, placement.directory) + " (error " +
                       std::to_string(placement.error) + ")");
    if (stop_entry == 0) {
      stop_entry = entry.number;
      stop_error = placement.error;
    }
  }
  if (!scan.problem.empty()) {
    problems.push_back(scan.problem);
    if (stop_entry == 0) {
      stop_entry = scan.problem_entry;
      stop_error = scan.problem_error;
    }
  }

  if (problems.empty()) {
    std::printf("%s: %zu %s, %llu bytes of data; every entry installs on an empty drive\n",
                where.c_str(), scan.entries, scan.entries == 1 ? "entry" : "entries",
                static_cast<unsigned long long>(scan.data_bytes));
    return kExitOk;
  }
  for (const std::string& problem : problems) Error(problem);
  Error(where + ": " + std::to_string(problems.size()) +
        (problems.size() == 1 ? " problem" : " problems") +
        "; on an empty drive the installer stops at entry " + std::to_string(stop_entry) +
        " with error " + std::to_string(stop_error));
  return kExitFailure;
}

}  // namespace mv::mvpack
