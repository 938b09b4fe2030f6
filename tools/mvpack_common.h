#pragma once

// What the commands of mvpack share: exit statuses, messages, option parsing, the texts
// of paths and DOS errors, and opening a package.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "package/entry_order.h"
#include "platform/dos/dos_file_system.h"

namespace mv::mvpack {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// Thrown for a command line mvpack does not take (exit status 2).
struct UsageError {
  std::string message;
};
// Thrown for a refusal or a failed operation (exit status 1); the message names the file
// and the reason.
struct Failure {
  std::string message;
};

void Warn(const std::string& message);   // "mvpack: warning: ..." on stderr
void Error(const std::string& message);  // "mvpack: ..." on stderr
// With quiet set, Warn() prints nothing: only errors are shown.
void SetQuiet(bool quiet);

std::string ErrnoText(int err);

// A host name or path as a message shows it: its UTF-8 as it is, each byte that is not
// UTF-8, and each control character, as \xNN.
std::string ShownHost(std::string_view host);
// A DOS path (code page 437 bytes) as UTF-8 for the terminal.
std::string ShownDos(std::string_view dos_path);

// A UTF-8 text as code page 437 bytes; false, and the reason in `why` ("is not valid
// UTF-8 (...)", "has a character that code page 437 lacks (U+65E5)"), when it has none.
bool ExactCp437(std::string_view text, std::string& bytes, std::string& why);

// A DOS error number in words: "file not found (error 2)".
std::string DosErrorText(uint16_t error);

// What an entry's fault means, for a message after the entry's path: "the DOS path names
// a directory, not a file". `directory` is the placement's directory. Empty for kNone.
std::string FaultText(EntryFault fault, const DosNames& directory = {});

// A command's arguments: its options and the rest, in order. An argument "--" ends the
// options.
struct Arguments {
  std::vector<std::string> positional;
  std::map<std::string, std::string> values;  // options with a value, by name: the last one
  std::map<std::string, std::vector<std::string>> every;  // and each one given, in order
  std::set<std::string> flags;                // options without one
  bool has(const std::string& flag) const { return flags.count(flag) != 0; }
};
// `with_value`: each option that takes a value, with what the value is ("a DOS
// directory"); `flags`: the options without one. "--name=value" is taken as well.
Arguments ParseArguments(const std::vector<std::string>& args,
                         const std::vector<std::pair<std::string, std::string>>& with_value,
                         const std::vector<std::string>& flags);

// Whether the host directory `drive` can serve as drive C:: 0, or the error 3 (path not
// found) after a message naming it. With `make_missing` a missing directory is made first
// (mode 0777 less the umask; not its missing parents).
uint16_t CheckDriveDirectory(const std::string& drive, bool make_missing);

// Opens a package for reading as the installer opens it (its last name matched without
// regard to case); a Failure naming the file and the reason when that fails.
DosFile OpenPackage(const std::string& package);

}  // namespace mv::mvpack
