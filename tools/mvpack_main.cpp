// mvpack: builds the installer's package file from host files, lists and checks a
// package, and unpacks one with the installer's own extractor.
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

constexpr const char* kUsage =
    "Usage:\n"
    "  mvpack create PACKAGE --prefix DOSDIR HOSTDIR [--allow-missing-parents]\n"
    "  mvpack create PACKAGE HOSTFILE=DOSPATH... [--allow-missing-parents]\n"
    "  mvpack list [--long] PACKAGE\n"
    "  mvpack check PACKAGE\n"
    "  mvpack extract PACKAGE [--to DIR]\n"
    "  mvpack --help\n"
    "  mvpack --version\n"
    "\n"
    "create   Writes the package file PACKAGE (through a temporary file, renamed when\n"
    "         complete).\n"
    "         With --prefix, packs every file below the host directory HOSTDIR. A file's\n"
    "         DOS path is DOSDIR, a backslash and its path below HOSTDIR with backslashes,\n"
    "         for example --prefix 'C:\\MV'. In each directory its files come first\n"
    "         (sorted by name), then its subdirectories (sorted, each in the same way).\n"
    "         With HOSTFILE=DOSPATH pairs, packs the host files in the order given, each\n"
    "         under its DOS path.\n"
    "         Host names are UTF-8 and become code page 437 characters. A DOS path must\n"
    "         name a file, have at most 60 characters and be a path the installer\n"
    "         accepts (drive C: or none, no wildcards or characters such as + , ; = [ ]).\n"
    "         A file must be smaller than 2 GiB. Names that are not 8.3, and two entries\n"
    "         for one file, are warned about.\n"
    "         The installer creates only the directory of each file it writes, and only\n"
    "         when that directory's parent exists. So the order must put a file of every\n"
    "         new directory before the files of its subdirectories, and a package in\n"
    "         which a directory holds no file of its own (only subdirectories), or whose\n"
    "         prefix lies below a directory no entry creates, is refused: it would fail\n"
    "         with error 3 on an empty drive.\n"
    "         --allow-missing-parents  packs it anyway, for a drive that has those\n"
    "         directories already, with a warning for each.\n"
    "list     Shows each entry's size and DOS path, and where a package is cut or has\n"
    "         an invalid header, as the installer would find it.\n"
    "         --long  shows each entry's offset in the package file first.\n"
    "check    Checks that PACKAGE is well formed and that every entry would install on\n"
    "         an empty drive: the headers and sizes, paths the installer accepts, and the\n"
    "         order of the directories. Prints a summary line when it does; otherwise\n"
    "         each problem, with the entry's number, offset and path, and where the\n"
    "         installer would stop.\n"
    "extract  Unpacks PACKAGE with the installer's own extractor, the directory DIR\n"
    "         (--to DIR, default the current directory) serving as drive C:, overwriting\n"
    "         what is there. Prints each entry's DOS path as its file is written.\n"
    "\n"
    "Exit status: create, list, check: 0 done (check: the package installs), 1 refused,\n"
    "failed or found problems, 2 wrong usage. extract: 0 done, else the DOS error\n"
    "number the installer ends with (2 file not found, 3 path not found, 5 access\n"
    "denied, 100 the package is cut or invalid, 101 disk full, ...); wrong usage is 2.\n";

int Run(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) throw UsageError{"no command given"};
  const std::string command = args[0];
  args.erase(args.begin());
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  if (command == "--version") {
    std::fputs("mvpack " MV_VERSION "\n", stdout);
    return kExitOk;
  }
  if (command == "create") return CreateCommand(args);
  if (command == "list") return ListCommand(args);
  if (command == "check") return CheckCommand(args);
  if (command == "extract") return ExtractCommand(args);
  throw UsageError{"unknown command " + command};
}

}  // namespace

}  // namespace mv::mvpack

int main(int argc, char** argv) {
  using namespace mv::mvpack;
  try {
    return Run(argc, argv);
  } catch (const UsageError& error) {
    Error(error.message);
    std::cerr << "Try 'mvpack --help'.\n";
    return kExitUsage;
  } catch (const Failure& failure) {
    Error(failure.message);
    return kExitFailure;
  } catch (const std::exception& error) {
    Error(error.what());
    return kExitFailure;
  }
}
