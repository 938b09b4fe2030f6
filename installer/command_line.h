#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mv {

// What the installer's command line asks for. Without arguments it installs on the terminal,
// with the information text and the prompt; --accept installs without them (unattended);
// --help and --version only print, before anything else is looked at.
struct CommandLine {
  enum class Action { kInstall, kUnattendedInstall, kHelp, kVersion, kUsageError };
  Action action = Action::kInstall;
  bool quiet = false;  // unattended: no path listing on standard output
  std::string error;   // for a usage error: what is wrong, one line without a line end
};

// Reads the arguments after the program name: --help (or -h), --version, --accept and
// --quiet, each any number of times. --help wins over --version, and either over
// --accept; --quiet goes only with --accept. Anything else is a usage error.
CommandLine ParseCommandLine(const std::vector<std::string_view>& args);

// The text of --help, ending in a line end.
std::string UsageText();
// The text of --version: "mvinstall" and the project's version, ending in a line end.
std::string VersionText();
// The lines written to standard error for a usage error, each ending in a line end.
std::string UsageErrorText(const CommandLine& command_line);

// The exit status of a usage error (as for a file that is not found).
inline constexpr int kUsageErrorStatus = 2;

}  // namespace mv
