/*
 * Turns host and DOS text into messages, checks arguments, paths and drives, and opens packages
 * for the commands. The text helpers feed the functions that fail: those either throw UsageError
 * or Failure, which main() prints and maps to an exit status, or, like CheckDriveDirectory, print
 * through Error() themselves and return a DOS error number. The one shared state is the quiet
 * switch, which Warn() reads at each call.
 */
#include "tools/mvpack_common.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "platform/cp437.h"
#include "platform/dos_error.h"
#include "platform/utf8.h"

namespace mv::mvpack {

namespace {

// Set it before the first warning is due; errors ignore it.
bool g_quiet = false;

}  // namespace

void SetQuiet(bool quiet) {
  g_quiet = quiet;
}

void Warn(const std::string& message) {
  if (g_quiet) return;
  std::cerr << "mvpack: warning: " << message << '\n';
}

void Error(const std::string& message) {
  std::cerr << "mvpack: " << message << '\n';
}

std::string ErrnoText(int err) {
  return std::strerror(err);
}

std::string ShownHost(std::string_view host) {
  std::string shown;
  // A lower bound only: each escaped byte grows to four characters.
  shown.reserve(host.size());
  auto escape = [&shown](unsigned char byte) {
    char code[8];
    std::snprintf(code, sizeof code, "\\x%02X", byte);
    shown += code;
  };
  while (!host.empty()) {
    const Utf8Char c = DecodeUtf8Char(host);
    if (c.status != Utf8Char::Status::kValid) {
      // Drops one byte and decodes again from the next, so a broken sequence cannot swallow the
      // valid character after it.
      escape(static_cast<unsigned char>(host.front()));
      host.remove_prefix(1);
      continue;
    }
    // These values fit one byte, so the cast loses nothing: a newline shows as \x0A and cannot
    // split the message line.
    if (c.ch < 0x20 || c.ch == 0x7F) {
      escape(static_cast<unsigned char>(c.ch));
    } else {
      shown.append(host.substr(0, c.length));
    }
    host.remove_prefix(c.length);
  }
  return shown;
}

std::string ShownDos(std::string_view dos_path) {
  return Cp437ToUtf8(dos_path);
}

bool ExactCp437(std::string_view text, std::string& bytes, std::string& why) {
  Cp437Fault fault;
  // `bytes` is overwritten before the fault is examined, so its content counts only when the
  // result is true.
  bytes = Utf8ToCp437(text, '?', &fault);
  // The longest text, an offset of 20 digits, takes 41 bytes with its terminator.
  char detail[64];
  switch (fault.kind) {
    case Cp437Fault::Kind::kNone:
      return true;
    case Cp437Fault::Kind::kInvalidUtf8:
      std::snprintf(detail, sizeof detail, "byte \\x%02X at offset %zu",
                    static_cast<unsigned char>(text[fault.offset]), fault.offset);
      why = std::string("is not valid UTF-8 (") + detail + ")";
      return false;
    case Cp437Fault::Kind::kNoGlyph:
      std::snprintf(detail, sizeof detail, "U+%04X", static_cast<unsigned>(fault.ch));
      why = std::string("has a character that code page 437 lacks (") + detail + ")";
      return false;
  }
  return false;
}

std::string DosErrorText(uint16_t error) {
  const std::string_view meaning = ErrorMeaning(error);
  // A number without a known meaning reads "error (error N)".
  return std::string(meaning.empty() ? std::string_view("error") : meaning) + " (error " +
         std::to_string(error) + ")";
}

std::string FaultText(EntryFault fault, const DosNames& directory) {
  switch (fault) {
    case EntryFault::kNone:
      return "";
    case EntryFault::kBadPath:
      return "the installer rejects this DOS path (another drive, a character such as * ? + , "
             "; = [ ] or a control character, a name of dots only, '..' above the root, or a "
             "name too long)";
    case EntryFault::kNamesNoFile:
      return "the DOS path names a directory, not a file";
    case EntryFault::kMissingDirectory:
      return "needs the directory " + ShownDirectory(directory) +
             ", which no earlier entry creates: the installer creates only each entry's own "
             "directory, when its parent is there";
    case EntryFault::kFileInTheWay:
      return "needs " + ShownDirectory(directory) +
             " as a directory, but an earlier entry installs a file there";
    case EntryFault::kDirectoryInTheWay:
      return "an earlier entry needs this path as a directory";
  }
  return "";
}

Arguments ParseArguments(const std::vector<std::string>& args,
                         const std::vector<std::pair<std::string, std::string>>& with_value,
                         const std::vector<std::string>& flags) {
  Arguments parsed;
  bool options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" and an empty argument are positional, as is everything after "--", even a second
    // "--".
    if (options_done || arg.size() < 2 || arg[0] != '-') {
      parsed.positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    bool known = false;
    for (const auto& [name, what] : with_value) {
      if (arg == name) {
        if (i + 1 >= args.size()) throw UsageError{name + " needs " + what};
        // The next argument is taken unexamined, even if it starts with a dash. `arg` still refers
        // to the option itself after the step.
        parsed.values[name] = args[++i];
        parsed.every[name].push_back(parsed.values[name]);
        known = true;
      } else if (arg.starts_with(name + "=")) {
        // Cuts at the name's length, so later equals signs stay in the value, and "--to=" gives an
        // empty one.
        parsed.values[name] = arg.substr(name.size() + 1);
        parsed.every[name].push_back(parsed.values[name]);
        known = true;
      }
    }
    for (const std::string& name : flags) {
      if (arg == name) {
        parsed.flags.insert(name);
        known = true;
      }
    }
    // Flags match only whole, so "--quiet=1" ends here.
    if (!known) throw UsageError{"unknown option " + arg};
  }
  return parsed;
}

uint16_t CheckDriveDirectory(const std::string& drive, bool make_missing) {
  struct stat st {};
  bool found = ::stat(drive.c_str(), &st) == 0;
  // errno must be tested straight after the failed stat. A successful mkdir needs the second stat,
  // because `st` is still unfilled for the directory test below.
  if (!found && make_missing && errno == ENOENT && ::mkdir(drive.c_str(), 0777) == 0) {
    found = ::stat(drive.c_str(), &st) == 0;
  }
  if (found && S_ISDIR(st.st_mode)) return dos_error::kNone;
  Error(ShownHost(drive) + ": " + (found ? std::string("not a directory") : ErrnoText(errno)) +
        ", so it cannot serve as drive C: (" + DosErrorText(dos_error::kPathNotFound) + ")");
  return dos_error::kPathNotFound;
}

DosFile OpenPackage(const std::string& package) {
  DosFileSystem fs(".");
  DosFile file;
  // Zero means opened. `fs` ends with this function, so the returned file must not depend on it.
  if (const uint16_t error = fs.open_host_read(package, file)) {
    throw Failure{ShownHost(package) + ": " + DosErrorText(error)};
  }
  return file;
}

}  // namespace mv::mvpack
