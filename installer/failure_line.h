#pragma once

#include <string>

#include "platform/run_end.h"

namespace mv {

// The one line a failed run writes to standard error besides the screen, for a reader
// of a log: "mvinstall: error 3 (path not found): C:\MV\DATA\X.DAT", with a DOS path
// in UTF-8 from its code page 437 bytes, or the host path of an input file, "mvinstall:
// error 2 (file not found): /opt/mv/demoinf.txt" (a relative one with the working directory
// before it); "mvinstall: interrupted (255)" after a user break. Ends in a line end; empty for a run that ended with exit code 0. A character
// that would break the line (a control code, a byte that is no UTF-8) shows as '?'.
std::string FailureLine(const RunEnd& end);

}  // namespace mv
