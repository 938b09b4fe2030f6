// mvinstall: installs the Morvane program from the package beside it.

#include <unistd.h>

#include <cstdio>
#include <string>

#include "installer/driver.h"
#include "platform/dos/dos_file_system.h"
#include "platform/terminal/terminal_host.h"

int main() {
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
  mv::DosFileSystem fs(drive_c);
  mv::TerminalHost host;
  int status = mv::RunInstaller(host, fs);
  host.finish();
  return status;
}
