/*
 * Turns the program's arguments into one CommandLine and builds the texts for help, version and
 * usage errors. The parser first gathers flags and then picks a single action, so the order of
 * known options does not matter. Its error text is what UsageErrorText later wraps for standard
 * error. Nothing here prints or keeps state: every text is returned as a string, and acting on the
 * result is left to the caller.
 */
#include "installer/command_line.h"

#ifndef MV_VERSION
#error "MV_VERSION (the project's version) must be defined by the build"
#endif

namespace mv {

namespace {

// Adjacent literals join into one string, so each line needs its own \n. The options and their
// rules are repeated here by hand and must be kept in step with ParseCommandLine, and status 2 for
// a usage error with kUsageErrorStatus.
constexpr const char* kUsage =
    "Usage: mvinstall\n"
    "       mvinstall --accept [--quiet]\n"
    "       mvinstall --help | --version\n"
    "\n"
    "Installs the Morvane program (MV) from the package that lies beside mvinstall,\n"
    "in a terminal of at least 80 x 25 cells. A run:\n"
    "  1. shows the information text (demoinf.txt) in a full-screen browser;\n"
    "  2. asks \"Installatie voortzetten?\": an earlier version of MV on the disk\n"
    "     will be overwritten (Ja / Nee);\n"
    "  3. only on Ja, unpacks every file of the package (progdata.mv) to the DOS\n"
    "     path stored in it, listing each path in a window, and shows a completion\n"
    "     notice;\n"
    "  4. clears the screen and ends with \"Einde installatie programma...\".\n"
    "A failure ends the run at once: a report in Dutch, the error line\n"
    "\"Runtime error NNN at MMMM:SSSS.\" and the error number as the exit status.\n"
    "When standard error is not the terminal, a failed run also writes one line\n"
    "there naming the error and the path concerned.\n"
    "\n"
    "Drive C: is the directory mvinstall is started in; the package's paths never\n"
    "reach outside it. demoinf.txt and progdata.mv are looked for in the directory\n"
    "that holds mvinstall itself. At start-up the modem-control lines (DTR, RTS) of\n"
    "the serial ports COM1-COM4 (/dev/ttyS0-3) are dropped.\n"
    "\n"
    "Unattended (--accept): for scripts and container builds. Giving --accept is\n"
    "answering Ja: no information text, no prompt, no terminal needed. The package\n"
    "is unpacked into drive C: as above, each path written to standard output as\n"
    "its file is written (in UTF-8); a failure writes the one line on standard\n"
    "error and ends with the same exit status. demoinf.txt is not needed, and the\n"
    "serial ports are left alone. For example, in a Dockerfile, with drive C: in\n"
    "/srv/morvane (C:\\MV\\MV.EXE becomes /srv/morvane/MV/MV.EXE):\n"
    "  WORKDIR /srv/morvane\n"
    "  RUN /opt/mv/mvinstall --accept --quiet\n"
    "\n"
    "Keys:\n"
    "  information text   Up, Down: one line; PgUp, PgDn: one page;\n"
    "                     Ctrl+PgUp: first line; Ctrl+PgDn: last page;\n"
    "                     Left, Right: one column; Home: column 1;\n"
    "                     End: to the end of the longest line;\n"
    "                     Esc or F10: go on\n"
    "  prompt             Enter: Ja; Esc: Nee; Tab, Shift+Tab: move the focus\n"
    "  completion notice  any key\n"
    "  at any time        Ctrl-C: break off (exit status 255)\n"
    "\n"
    "Options:\n"
    "  --accept   install without the information text and the prompt\n"
    "  --quiet    with --accept: list nothing on standard output\n"
    "  -h, --help show this text and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0        done (also after Nee)\n"
    "  1        no usable terminal (not a terminal, TERM unknown, under 80 x 25),\n"
    "           or it cannot be set up (too few descriptors, no memory or thread)\n"
    "  2        file not found (demoinf.txt, progdata.mv); also a usage error\n"
    "  3        path not found\n"
    "  4        too many open files\n"
    "  5        access denied (a read-only file, a directory in the way, ...)\n"
    "  100      read error: the package is cut short or damaged\n"
    "  101      write error: the disk is full; with --accept also: standard\n"
    "           output could not be written (the files are all installed)\n"
    "  150-162  device error: 150 write-protected, 152 drive not ready,\n"
    "           160 write fault, 161 read fault, 162 general failure\n"
    "  203      out of memory\n"
    "  255      broken off with Ctrl-C\n"
    "  128+N    ended by signal N (143 for SIGTERM)\n"
    "A usage error and a missing file share status 2, as the convention for usage\n"
    "errors has it; a usage error is reported before anything is shown or touched.\n";

}  // namespace

// An empty list passes through untouched and keeps the default action, kInstall. The program name
// must not be in the list, or it would be refused as an unexpected argument.
CommandLine ParseCommandLine(const std::vector<std::string_view>& args) {
  CommandLine result;
  bool help = false;
  bool version = false;
  bool accept = false;
  bool quiet = false;
  // Flags are only noted here, so repeating an option changes nothing and --quiet may come before
  // --accept.
  for (std::string_view arg : args) {
    if (arg == "--help" || arg == "-h") {
      help = true;
    } else if (arg == "--version") {
      version = true;
    } else if (arg == "--accept") {
      accept = true;
    } else if (arg == "--quiet") {
      quiet = true;
    } else {
      // The first unknown argument ends the parse at once and beats the flags already seen:
      // "--help foo" is a usage error, not a request for help.
      result.action = CommandLine::Action::kUsageError;
      // The test for empty must come before arg[0], which an empty view does not have. "-x" gives
      // "unknown option '-x'", "foo" gives "unexpected argument 'foo'", and an empty argument
      // shows as ''. The copy into a std::string makes the joining possible and lets the message
      // outlive the arguments.
      result.error =
          (!arg.empty() && arg[0] == '-' ? "unknown option '" : "unexpected argument '") +
          std::string(arg) + "'";
      return result;
    }
  }
  // The order of these tests is the precedence: "--version --help" gives help, and "--quiet
  // --help" also gives help because the check on --quiet comes later.
  if (help) {
    result.action = CommandLine::Action::kHelp;
  } else if (version) {
    result.action = CommandLine::Action::kVersion;
  } else if (quiet && !accept) {
    result.action = CommandLine::Action::kUsageError;
    result.error = "'--quiet' goes only with '--accept'";
  } else if (accept) {
    result.action = CommandLine::Action::kUnattendedInstall;
    // Set only for an unattended install; for the other actions quiet stays false even if --quiet
    // was given, as in "--quiet --version".
    result.quiet = quiet;
  }
  return result;
}

std::string UsageText() {
  return kUsage;
}

std::string VersionText() {
  // Starting from a std::string makes each + a string append; two plain character pointers could
  // not be added.
  return std::string("mvinstall ") + MV_VERSION + "\n";
}

std::string UsageErrorText(const CommandLine& command_line) {
  // Expects the result of a failed parse. For "-x" the first line reads "mvinstall: unknown option
  // '-x'"; with an empty error nothing would follow the colon.
  return "mvinstall: " + command_line.error + "\n" +
         "Try 'mvinstall --help' for more information.\n";
}

}  // namespace mv
