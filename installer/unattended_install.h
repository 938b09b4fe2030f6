#pragma once

#include <string>

#include "platform/dos/dos_file_system.h"
#include "platform/line_output.h"
#include "platform/run_end.h"
#include "platform/unattended_host.h"

namespace mv {

// How an unattended run ended.
struct UnattendedEnd {
  int status = 0;         // the process's exit status
  RunEnd end{};           // how the installation ended: exit code, place, subject
  int signal = 0;         // the signal that ended the run, 0 when none did
  int listing_error = 0;  // the errno of a failed write of the listing, 0 when none failed
};

// The unattended installation (mvinstall --accept): the user has agreed on the command line,
// so there is no information text, no prompt and no screen. The package "progdata.mv" in
// SourceDir (the directory of the host's own path) is unpacked into `fs` by the installer's
// extractor, with its DOS path rules, refusals and error numbers. Each entry's DOS path goes
// to `listing` (null: none) as UTF-8 of its code page 437 glyphs, before its directory or
// file is touched; the listing is flushed before the run returns.
//
// Ctrl-C is acted on as the installation window acts on it: after the next path is listed
// (that entry then has no file), or after the last entry, with status 255; a system call it
// broke off ends the run the same way. A signal that ends the run is acted on before the
// next path and after each chunk of data, with status 128 + its number. Files completed
// stay. A listing that could not be written stops nothing: the installation goes on to its
// end, and a run that was otherwise good ends with status 101 (write error).
UnattendedEnd RunUnattendedInstall(UnattendedHost& host, DosFileSystem& fs, LineOutput* listing);

// The line an unattended run writes to standard error, ending in a line end; empty when it
// writes none (a good run, or one ended by a signal). A failure gives the line the
// interactive run writes when standard error is not the screen ("mvinstall: error 3 (path not
// found): C:\MV\DATA\X.DAT", "mvinstall: interrupted (255)"); a listing that failed gives
// "mvinstall: error 101 (write error): standard output: " and the host's error text.
std::string UnattendedFailureLine(const UnattendedEnd& end);

// The whole process of `mvinstall --accept [--quiet]`: drive C: is the working directory,
// the listing goes to standard output (not with `quiet`, nor when it is closed), the failure
// line to standard error (when it is open). Returns the exit status.
int RunUnattendedProcess(bool quiet);

}  // namespace mv
