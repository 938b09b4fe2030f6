/*
 * Turns the lines of a manifest into pack entries, appended to the caller's list in line order.
 * Each line passes a chain of checks, and the first that fails adds one message and moves on to
 * the next line. Only a stream that cannot be read ends the work with an exception.
 */
#include "tools/manifest.h"

#include "tools/mvpack_common.h"

namespace mv::mvpack {

namespace {

bool IsBlank(const std::string& line) {
  return line.find_first_not_of(" \t") == std::string::npos;
}

}  // namespace

void CollectManifest(std::istream& in, const std::string& shown_name,
                     std::vector<PackEntry>& entries, std::vector<std::string>& errors) {
  std::string line;
  for (std::size_t number = 1; std::getline(in, line); ++number) {
    // Must come before IsBlank, which knows only spaces and tabs and would take a lone CR for
    // content.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (IsBlank(line) || line.front() == '#') continue;
    const std::string origin = shown_name + ":" + std::to_string(number);
    auto bad = [&](const std::string& why) { errors.push_back(origin + ": " + why); };
    // std::getline keeps a NUL, but a path given to the system ends at one.
    if (line.find('\0') != std::string::npos) {
      bad("the line holds a NUL byte");
      continue;
    }
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) {
      bad("no tab between the DOS path and the host file (each line is DOSPATH<TAB>HOSTFILE)");
      continue;
    }
    const std::string dos_text = line.substr(0, tab);
    const std::string host = line.substr(tab + 1);
    if (dos_text.empty()) {
      bad("the DOS path is empty");
      continue;
    }
    if (host.empty()) {
      bad("no host file after the tab");
      continue;
    }
    std::string dos;
    std::string why;
    if (!ExactCp437(dos_text, dos, why)) {
      bad("the DOS path " + why);
      continue;
    }
    try {
      entries.push_back({host, dos, HostFileSize(host), origin});
    } catch (const Failure& failure) {
      bad(failure.message);
    }
  }
  // The loop stops at the end of input and on a read error alike; only bad() tells them apart.
  if (in.bad()) throw Failure{shown_name + ": cannot be read"};
}

}  // namespace mv::mvpack
