// mvpack extract PACKAGE [--to DIR]: unpacks a package with the installer's own extractor
// and DOS file system, DIR serving as drive C:; a missing DIR is made first (DIR alone, not
// its parents). The exit status is the DOS error number the installer would end with.

#include <cstdio>
#include <new>
#include <string>
#include <string_view>

#include "package/install_package.h"
#include "platform/dos_error.h"
#include "platform/dos/dos_file_system.h"
#include "platform/run_end.h"
#include "tools/commands.h"
#include "tools/mvpack_common.h"

namespace mv::mvpack {

namespace {

// Each entry's path on standard output as its file is about to be written.
class PrintedProgress : public InstallProgress {
 public:
  void entry_started(std::string_view dos_path) override {
    current_.assign(dos_path);
    const std::string line = ShownDos(dos_path) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }
  const std::string& current() const { return current_; }

 private:
  std::string current_;
};

}  // namespace

int ExtractCommand(const std::vector<std::string>& args) {
  const Arguments parsed = ParseArguments(args, {{"--to", "a directory"}}, {});
  if (parsed.positional.size() != 1) throw UsageError{"extract needs exactly one PACKAGE file"};
  const std::string& package = parsed.positional[0];
  const auto to = parsed.values.find("--to");
  const std::string drive = to != parsed.values.end() ? to->second : ".";

  // Drive C: is a directory; a missing one is made, as an extract target is.
  if (const uint16_t error = CheckDriveDirectory(drive, true)) return error;

  DosFileSystem fs(drive);
  PrintedProgress progress;
  try {
    InstallPackage(package, fs, progress);
  } catch (const RunEnd& end) {
    const InstallFailure failure = DescribeInstallFailure(end.exit_code, end.place);
    const std::string subject =
        failure.concerns_entry ? ShownDos(progress.current()) : ShownHost(package);
    Error(subject + ": " + DosErrorText(end.exit_code) + " " + failure.step);
    return end.exit_code & 0xFF;
  } catch (const std::bad_alloc&) {
    Error(ShownHost(package) + ": " + DosErrorText(dos_error::kOutOfMemory) + " unpacking");
    return dos_error::kOutOfMemory;
  }
  return kExitOk;
}

}  // namespace mv::mvpack
