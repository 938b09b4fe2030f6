#pragma once

#include <istream>
#include <string>
#include <vector>

#include "tools/host_files.h"

namespace mv::mvpack {

// Reads a manifest: one entry a line, the DOS path (UTF-8, turned into code page 437) and
// the host file separated by a tab, in package order. A line that is empty or holds only
// spaces and tabs, and a line whose first character is '#', is skipped; a CR at the end of
// a line is dropped, so a manifest written with CR LF line ends reads the same. The first
// tab separates: the host file is the rest of the line, as it is (a relative one is taken
// from the working directory). Each entry's origin is `shown_name` and its line number.
// A bad line (no tab, an empty DOS path or host file, a NUL byte, a DOS path that has no
// code page 437 form, a host file that is missing or not a regular file) goes to `errors`,
// naming its line, and the rest is still read.
void CollectManifest(std::istream& in, const std::string& shown_name,
                     std::vector<PackEntry>& entries, std::vector<std::string>& errors);

}  // namespace mv::mvpack
