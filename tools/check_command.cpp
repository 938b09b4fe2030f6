// mvpack check [--json] PACKAGE: whether the package is well formed and every entry of it would
// install on an empty drive: the headers and sizes as the installer reads them, paths the
// DOS file system takes, and the order the installer's one-level directory creation
// needs. With --json the findings are one JSON document on standard output.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "package/entry_order.h"
#include "tools/commands.h"
#include "tools/json_writer.h"
#include "tools/mvpack_common.h"
#include "tools/package_json.h"
#include "tools/package_scan.h"

namespace mv::mvpack {

namespace {

struct SeenEntry {
  std::size_t number = 0;
  int64_t offset = 0;
  std::string path;
};

// An entry that would not install.
struct EntryProblem {
  const SeenEntry* entry = nullptr;
  EntryPlacement placement;
};

const char* FaultName(EntryFault fault) {
  switch (fault) {
    case EntryFault::kNone:
      return "none";
    case EntryFault::kBadPath:
      return "bad_path";
    case EntryFault::kNamesNoFile:
      return "names_no_file";
    case EntryFault::kMissingDirectory:
      return "missing_directory";
    case EntryFault::kFileInTheWay:
      return "file_in_the_way";
    case EntryFault::kDirectoryInTheWay:
      return "directory_in_the_way";
  }
  return "none";
}

std::string ProblemText(const std::string& where, const EntryProblem& problem) {
  return where + ": entry " + std::to_string(problem.entry->number) + " at offset " +
         std::to_string(problem.entry->offset) + ", " + ShownDos(problem.entry->path) + ": " +
         FaultText(problem.placement.fault, problem.placement.directory) + " (error " +
         std::to_string(problem.placement.error) + ")";
}

// {"package", "installs", "entry_count", "data_bytes", "problems": [{"entry", "offset",
// "path", "path_hex", "fault", "error", "directory" (for missing_directory and
// file_in_the_way), "message"}, ...], "package_problem", "stops_at": null or {"entry",
// "error"}}
void PrintJson(const std::string& where, const ScanResult& scan,
               const std::vector<EntryProblem>& problems, std::size_t stop_entry,
               uint16_t stop_error) {
  JsonWriter json;
  json.begin_object();
  json.key("package");
  json.string(where);
  json.key("installs");
  json.boolean(stop_entry == 0);
  json.key("entry_count");
  json.number(static_cast<int64_t>(scan.entries));
  json.key("data_bytes");
  json.number(static_cast<int64_t>(scan.data_bytes));
  json.key("problems");
  json.begin_array();
  for (const EntryProblem& problem : problems) {
    json.begin_object();
    json.key("entry");
    json.number(static_cast<int64_t>(problem.entry->number));
    json.key("offset");
    json.number(problem.entry->offset);
    WriteDosPath(json, problem.entry->path);
    json.key("fault");
    json.string(FaultName(problem.placement.fault));
    json.key("error");
    json.number(problem.placement.error);
    if (problem.placement.fault == EntryFault::kMissingDirectory ||
        problem.placement.fault == EntryFault::kFileInTheWay) {
      json.key("directory");
      json.string(ShownDirectory(problem.placement.directory));
    }
    json.key("message");
    json.string(ProblemText(where, problem));
    json.end_object();
  }
  json.end_array();
  WritePackageProblem(json, scan);
  json.key("stops_at");
  if (stop_entry == 0) {
    json.null();
  } else {
    json.begin_object();
    json.key("entry");
    json.number(static_cast<int64_t>(stop_entry));
    json.key("error");
    json.number(stop_error);
    json.end_object();
  }
  json.end_object();
  std::printf("%s\n", json.text().c_str());
}

}  // namespace

int CheckCommand(const std::vector<std::string>& args) {
  const Arguments parsed = ParseArguments(args, {}, {"--json"});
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
  std::vector<EntryProblem> entry_problems;
  std::size_t stop_entry = 0;
  uint16_t stop_error = 0;
  EntryOrder order;
  for (const SeenEntry& entry : entries) {
    EntryPlacement placement = order.add(entry.path);
    if (placement.fault == EntryFault::kNone) continue;
    if (stop_entry == 0) {
      stop_entry = entry.number;
      stop_error = placement.error;
    }
    entry_problems.push_back({&entry, std::move(placement)});
  }
  if (!scan.problem.empty() && stop_entry == 0) {
    stop_entry = scan.problem_entry;
    stop_error = scan.problem_error;
  }
  if (parsed.has("--json")) {
    PrintJson(where, scan, entry_problems, stop_entry, stop_error);
    return stop_entry == 0 ? kExitOk : kExitFailure;
  }

  std::vector<std::string> problems;
  for (const EntryProblem& problem : entry_problems) problems.push_back(ProblemText(where, problem));
  if (!scan.problem.empty()) problems.push_back(scan.problem);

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
