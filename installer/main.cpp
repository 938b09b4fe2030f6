// mvinstall: installs the Morvane program from the package beside it.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "installer/command_line.h"
#include "installer/driver.h"
#include "installer/failure_line.h"
#include "platform/dos/dos_file_system.h"
#include "platform/error_output.h"
#include "platform/run_end.h"
#include "platform/terminal/terminal_host.h"

int main(int argc, char** argv) {
  // The command line comes first: --help and --version touch neither the terminal nor
  // any file.
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const mv::CommandLine command_line = mv::ParseCommandLine(args);
  switch (command_line.action) {
    case mv::CommandLine::Action::Help:
      std::fputs(mv::UsageText().c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case mv::CommandLine::Action::Version:
      std::fputs(mv::VersionText().c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case mv::CommandLine::Action::UsageError:
      std::fputs(mv::UsageErrorText(command_line).c_str(), stderr);
      return mv::kUsageErrorStatus;
    case mv::CommandLine::Action::Install:
      break;
  }

  if (auto refusal = mv::TerminalHost::Refusal()) {
    std::fprintf(stderr, "mvinstall: %s\n", refusal->c_str());
    return 1;
  }
  // Drive C: is the directory the installer was started in.
  std::string drive_c = ".";
  if (char* cwd = getcwd(nullptr, 0)) {
    drive_c = cwd;
    free(cwd);
  }
  // Standard error that is not the screen's terminal gets a line about a failure too.
  const bool error_output_elsewhere = mv::ErrorOutputIsElsewhere(STDERR_FILENO, STDOUT_FILENO);
  mv::DosFileSystem fs(drive_c);
  mv::RunEnd end;
  int status = 0;
  {
    mv::TerminalHost host;
    status = mv::RunInstaller(host, fs, &end);
    host.finish();
  }
  if (error_output_elsewhere) {
    const std::string line = mv::FailureLine(end);
    if (!line.empty()) std::fputs(line.c_str(), stderr);
  }
  return status;
}
