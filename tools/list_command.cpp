// mvpack list [--long | --json] PACKAGE: each entry's size and DOS path (with --long its
// offset first), and where the package is cut or has an invalid header; with --json the
// same as one JSON document on standard output.

#include <cinttypes>
#include <cstdio>

#include "platform/dos/dos_file_system.h"
#include "platform/dos/dos_path.h"
#include "tools/commands.h"
#include "tools/json_writer.h"
#include "tools/mvpack_common.h"
#include "tools/package_json.h"
#include "tools/package_scan.h"

namespace mv::mvpack {

namespace {

// {"package": ..., "entries": [{"number", "offset", "size", "path", "path_hex",
// "path_accepted"}, ...], "entry_count", "data_bytes", "package_problem"}
int ListAsJson(const std::string& package_path) {
  DosFile package = OpenPackage(package_path);
  JsonWriter json;
  json.begin_object();
  json.key("package");
  json.string(ShownHost(package_path));
  json.key("entries");
  json.begin_array();
  // The callback adds objects to the array that is still open. The totals and the problem are
  // known only when the scan returns, so they follow the array.
  const ScanResult result =
      ScanPackage(package, ShownHost(package_path), [&json](const PackageReader& reader) {
        json.begin_object();
        json.key("number");
        json.number(static_cast<int64_t>(reader.entry_number()));
        json.key("offset");
        json.number(reader.entry_offset());
        json.key("size");
        json.number(reader.header().size);
        WriteDosPath(json, reader.header().path);
        json.key("path_accepted");
        // CheckDosPathForm returns 0 for an accepted path, hence the comparison.
        json.boolean(CheckDosPathForm(reader.header().path) == 0);
        json.end_object();
      });
  json.end_array();
  json.key("entry_count");
  json.number(static_cast<int64_t>(result.entries));
  json.key("data_bytes");
  json.number(static_cast<int64_t>(result.data_bytes));
  WritePackageProblem(json, result);
  json.end_object();
  // Printed in one piece after the scan, so an exception during it leaves no half document on
  // standard output.
  std::printf("%s\n", json.text().c_str());
  // A damaged package still gives a complete document, with the problem in it; the exit status
  // tells it apart as well.
  return result.problem.empty() ? kExitOk : kExitFailure;
}

}  // namespace

// The text form prints each entry as the scan reaches it, so the entries before a damaged place
// are shown, and then either the problem or the totals.
int ListCommand(const std::vector<std::string>& args) {
  const Arguments parsed = ParseArguments(args, {}, {"--long", "--json"});
  if (parsed.positional.size() != 1) throw UsageError{"list needs exactly one PACKAGE file"};
  const std::string& package_path = parsed.positional[0];
  const bool long_form = parsed.has("--long");
  if (parsed.has("--json")) {
    if (long_form) throw UsageError{"give --long or --json, not both"};
    return ListAsJson(package_path);
  }

  DosFile package = OpenPackage(package_path);
  const ScanResult result =
      ScanPackage(package, ShownHost(package_path), [&](const PackageReader& reader) {
        const PackageEntryHeader& header = reader.header();
        const std::string path = ShownDos(header.path);
        if (long_form) {
          // The offset is a 64-bit integer whose printf length differs between platforms, hence
          // PRId64; the size is cast to long to match %ld.
          std::printf("%11" PRId64 "  %11ld  %s\n", reader.entry_offset(),
                      static_cast<long>(header.size), path.c_str());
        } else {
          std::printf("%11ld  %s\n", static_cast<long>(header.size), path.c_str());
        }
        if (CheckDosPathForm(header.path) != 0) {
          // Pushes the entry's own line out before the warning about it, so the two keep their
          // order on a terminal.
          std::fflush(stdout);
          Warn("entry " + std::to_string(reader.entry_number()) + ": the installer cannot create " +
               path + " (error 3)");
        }
      });
  std::fflush(stdout);
  // With a problem the totals are left out, since they would cover only a part of the package.
  if (!result.problem.empty()) {
    Error(result.problem);
    return kExitFailure;
  }
  std::printf("%zu %s, %llu bytes of data\n", result.entries,
              result.entries == 1 ? "entry" : "entries",
              static_cast<unsigned long long>(result.data_bytes));
  return kExitOk;
}

}  // namespace mv::mvpack
