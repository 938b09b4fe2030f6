// mvpack list [--long] PACKAGE: each entry's size and DOS path (with --long its offset
// first), and where the package is cut or has an invalid header.

#include <cinttypes>
#include <cstdio>

#include "platform/dos/dos_file_system.h"
#include "platform/dos/dos_path.h"
#include "tools/commands.h"
#include "tools/mvpack_common.h"
#include "tools/package_scan.h"

namespace mv::mvpack {

int ListCommand(const std::vector<std::string>& args) {
  const Arguments parsed = ParseArguments(args, {}, {"--long"});
  if (parsed.positional.size() != 1) throw UsageError{"list needs exactly one PACKAGE file"};
  const std::string& package_path = parsed.positional[0];
  const bool long_form = parsed.has("--long");

  DosFile package = OpenPackage(package_path);
  const ScanResult result =
      ScanPackage(package, ShownHost(package_path), [&](const PackageReader& reader) {
        const PackageEntryHeader& header = reader.header();
        const std::string path = ShownDos(header.path);
        if (long_form) {
          std::printf("%11" PRId64 "  %11ld  %s\n", reader.entry_offset(),
                      static_cast<long>(header.size), path.c_str());
        } else {
          std::printf("%11ld  %s\n", static_cast<long>(header.size), path.c_str());
        }
        if (CheckDosPathForm(header.path) != 0) {
          std::fflush(stdout);
          Warn("entry " + std::to_string(reader.entry_number()) + ": the installer cannot create " +
               path + " (error 3)");
        }
      });
  std::fflush(stdout);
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
