// mvinstall: installs the Morvane program from the package beside it.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "installer/command_line.h"
#include "installer/driver.h"
#include "installer/failure_line.h"
#include "installer/unattended_install.h"
#include "platform/dos_error.h"
#include "platform/dos/dos_file_system.h"
#include "platform/error_output.h"
#include "platform/process_paths.h"
#include "platform/run_end.h"
#include "platform/terminal/terminal_host.h"

int main(int argc, char** argv) try {
  // The command line comes first: --help and --version touch neither the terminal nor
  // any file, and --accept needs no terminal.
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const mv::CommandLine command_line = mv::ParseCommandLine(args);
  switch (command_line.action) {
    case mv::CommandLine::Action::kHelp:
      std::fputs(mv::UsageText().c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case mv::CommandLine::Action::kVersion:
      std::fputs(mv::VersionText().c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case mv::CommandLine::Action::kUsageError:
      std::fputs(mv::UsageErrorText(command_line).c_str(), stderr);
      return mv::kUsageErrorStatus;
    case mv::CommandLine::Action::kUnattendedInstall:
      return mv::RunUnattendedProcess(command_line.quiet);
    case mv::CommandLine::Action::kInstall:
      break;
  }

  if (auto refusal = mv::TerminalHost::Refusal()) {
    std::fprintf(stderr, "mvinstall: %s\n", refusal->c_str());
    return 1;
  }
  // Drive C: is the directory the installer was started in.
  const std::string drive_c = mv::WorkingDirectory();
  // Standard error that is not the screen's terminal gets a line about a failure too.
  const bool error_output_elsewhere = mv::ErrorOutputIsElsewhere(STDERR_FILENO, STDOUT_FILENO);
  mv::DosFileSystem fs(drive_c);
  mv::RunEnd end;
  int status = 0;
  try {
    mv::TerminalHost host;
    status = mv::RunInstaller(host, fs, &end);
    host.finish();
  } catch (const mv::TerminalSetupError& error) {
    std::fprintf(stderr, "mvinstall: %s\n", error.what());
    return 1;
  } catch (const std::bad_alloc&) {
    // Out of memory with the screen taken, even for the failure report: the terminal is
    // given back (by the host's destructor) and the run ends as that report would have.
    return mv::dos_error::kOutOfMemory;
  }
  if (error_output_elsewhere) {
    try {
      const std::string line = mv::FailureLine(end);
      if (!line.empty()) std::fputs(line.c_str(), stderr);
    } catch (const std::bad_alloc&) {
      // The screen shows how the run ended.
    }
  }
  return status;
} catch (const std::bad_alloc&) {
  // Before the terminal is taken: like every other way of not getting started.
  std::fputs("mvinstall: out of memory\n", stderr);
  return 1;
}
