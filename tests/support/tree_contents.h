#pragma once

#include <map>
#include <string>

namespace mv::test {

// Every name under a directory, by its full path, with what it is: a file's content
// (after "<N links> " when `link_counts` is asked for), "-> target" for a symbolic link
// (never followed), "<dir>" for a directory, "<other>" for anything else. A directory that
// cannot be read is "<unreadable>"; `directory` itself, when it is none, "<missing>".
std::map<std::string, std::string> TreeContents(const std::string& directory,
                                                bool link_counts = false);

}  // namespace mv::test
