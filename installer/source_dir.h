#pragma once

#include <string>

namespace mv {

// The installer's own directory: its full host path up to and including the last '/'
// (a ':' or '\' is part of a name there); empty when the path is not known or has no '/'
// (the input files are then looked for in the working directory). A host path is kept
// whole.
std::string SourceDirFromOwnPath(const std::string& own_path);

// A host path as the screen shows it: its UTF-8 characters as code page 437 bytes,
// '?' for a character the code page lacks.
std::string HostPathForDisplay(const std::string& host_path);

}  // namespace mv
