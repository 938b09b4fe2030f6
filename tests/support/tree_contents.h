#pragma once

#include <map>
#include <string>

namespace mv::test {

// Everything under a directory, by its full path: a file's content, or "<dir>" for a
// directory. Links are not followed (what they name is left out).
std::map<std::string, std::string> TreeContents(const std::string& directory);

}  // namespace mv::test
