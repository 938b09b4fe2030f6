// mvpack: builds the installer's package file from host files, lists and checks a
// package, unpacks one with the installer's own extractor and verifies an installed drive
// against one.
//
// A package is a plain sequence of entries, each a 65-byte header (the DOS path it is
// installed to and the data size) followed by the data. The installer creates one
// directory level per entry, so the entries must stand in an order that puts a file of
// each new directory before the files of its subdirectories; mvpack checks that.

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "tools/commands.h"
#include "tools/mvpack_common.h"

#ifndef MV_VERSION
#error "MV_VERSION is set by the build"
#endif

namespace mv::mvpack {

namespace {

// The adjacent literals join into one string that --help prints in one go, so each needs its own
// \n, the last one too, as fputs adds none. A doubled backslash prints as one. The command names,
// options and exit statuses listed here are tied to the code only by hand: a change in Run() or in
// a command's options needs the same change here.
constexpr const char* kUsage =
    "Usage:\n"
    "  mvpack create PACKAGE --prefix DOSDIR HOSTDIR [--exclude PATTERN]... [OPTS]\n"
    "  mvpack create PACKAGE --from MANIFEST [OPTS]\n"
    "  mvpack create PACKAGE HOSTFILE=DOSPATH... [OPTS]\n"
    "  mvpack list [--long | --json] PACKAGE\n"
    "  mvpack check [--json] PACKAGE\n"
    "  mvpack extract PACKAGE [--to DIR]\n"
    "  mvpack verify PACKAGE [--drive DIR]\n"
    "  mvpack --help | --version\n"
    "\n"
    "create   Writes PACKAGE (through a temporary file, renamed when complete) and\n"
    "         prints one summary line. OPTS: --allow-missing-parents, and --quiet\n"
    "         (errors only) or --verbose (each entry as it is added).\n"
    "         --prefix: every file below HOSTDIR, as DOSDIR\\ and its path below\n"
    "         HOSTDIR, for example --prefix 'C:\\MV'. In each directory its files\n"
    "         come first (sorted by name), then its subdirectories, each alike.\n"
    "         --exclude PATTERN (repeatable): leaves out what the shell pattern\n"
    "         matches, by its path below HOSTDIR or its name ('*.bak', '.git').\n"
    "         --from MANIFEST (- for standard input): one entry a line, in order,\n"
    "         DOSPATH, a tab, HOSTFILE; empty lines and lines starting with # are\n"
    "         skipped.\n"
    "         HOSTFILE=DOSPATH pairs: the host files in the order given.\n"
    "         Host names are UTF-8 and become code page 437. A DOS path must name a\n"
    "         file, have at most 60 characters and be one the installer accepts\n"
    "         (drive C: or none, no wildcards or characters such as + , ; = [ ]).\n"
    "         A file must be smaller than 2 GiB. Names that are not 8.3, and two\n"
    "         entries for one file, are warned about.\n"
    "         The installer creates only the directory of each file it writes, and\n"
    "         only when that directory's parent exists: a file of every new\n"
    "         directory must come before the files of its subdirectories. A package\n"
    "         needing a directory no entry creates is refused (error 3 on an empty\n"
    "         drive), unless --allow-missing-parents, for a drive that has it.\n"
    "list     Each entry's size and DOS path (--long: its offset first), and where\n"
    "         the package is cut or has an invalid header. --json: as JSON.\n"
    "check    Whether PACKAGE is well formed and every entry installs on an empty\n"
    "         drive: headers, sizes, paths and the order of the directories. A\n"
    "         summary line, or each problem with the entry's number, offset and path\n"
    "         and where the installer would stop. --json: as JSON.\n"
    "extract  Unpacks PACKAGE with the installer's own extractor into DIR (default\n"
    "         the current directory; made when missing) as drive C:, overwriting.\n"
    "         Prints each entry's DOS path as its file is written.\n"
    "verify   Whether drive C: (DIR, default the current directory) holds what\n"
    "         PACKAGE installs, each path resolved as the installer does; the last\n"
    "         entry counts for a path given twice. One line per file missing, of\n"
    "         another size or with other bytes, and a summary line.\n"
    "\n"
    "Exit status: create, list, check: 0 done (check: the package installs),\n"
    "1 refused, failed or found problems. verify: 0 all match, 1 any differs, else\n"
    "the DOS error number of reading the package. extract: 0 done, else the DOS\n"
    "error number the installer ends with (2 file not found, 3 path not found,\n"
    "5 access denied, 100 the package is cut or invalid, 101 disk full, ...).\n"
    "Wrong usage is 2 for every command.\n";

// Picks the command by the first argument alone and returns its exit status unchanged. Wrong usage
// found here leaves as a UsageError for main() to report, so nothing is printed on that path.
int Run(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Must come before args[0] is read, which needs at least one element.
  if (args.empty()) throw UsageError{"no command given"};
  // A copy, not a reference: the erase below shifts the elements, so for "list --json P" a
  // reference would then read "--json" instead of "list".
  const std::string command = args[0];
  args.erase(args.begin());
  // Recognised only as the first word; in "list --help" the option goes to ListCommand with the
  // other arguments. Help that was asked for goes to stdout with status 0, unlike the hint main()
  // prints on stderr after wrong usage.
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  if (command == "--version") {
    // MV_VERSION is joined to its neighbours as a literal, so the build must define it with its
    // quotes.
    std::fputs("mvpack " MV_VERSION "\n", stdout);
    return kExitOk;
  }
  // From here on `args` holds only what followed the command word.
  if (command == "create") return CreateCommand(args);
  if (command == "list") return ListCommand(args);
  if (command == "check") return CheckCommand(args);
  // By the usage text this status can be a DOS error number, so a 2 from extract may mean file not
  // found as well as wrong usage; the message on stderr tells them apart.
  if (command == "extract") return ExtractCommand(args);
  if (command == "verify") return VerifyCommand(args);
  throw UsageError{"unknown command " + command};
}

}  // namespace

}  // namespace mv::mvpack

// The last stop for exceptions: each kind becomes one message on stderr and an exit status, so
// commands can throw from any depth instead of passing errors up. UsageError and Failure are plain
// structs not derived from std::exception, so each needs its own handler, and a new exception type
// of that sort would need one too.
int main(int argc, char** argv) {
  using namespace mv::mvpack;
  try {
    return Run(argc, argv);
  } catch (const UsageError& error) {
    Error(error.message);
    // Written directly, since Error() would put the "mvpack: " prefix before it.
    std::cerr << "Try 'mvpack --help'.\n";
    return kExitUsage;
  } catch (const Failure& failure) {
    Error(failure.message);
    return kExitFailure;
  } catch (const std::exception& error) {
    // Catches what the standard library throws, such as std::bad_alloc, with the same status as a
    // Failure.
    Error(error.what());
    return kExitFailure;
  }
}
