/*
 * Asks the system for the process's own paths, with a fallback value in place of an error.
 */
#include "platform/process_paths.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace mv {

std::string OwnProgramPath() {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    // readlink() cuts a long path silently, so a full buffer (256 of 256) may be incomplete and is
    // retried at 512.
    if (static_cast<std::size_t>(n) < buffer.size()) {
      return std::string(buffer.data(), static_cast<std::size_t>(n));
    }
    if (buffer.size() >= (1u << 20)) return {};
    buffer.resize(buffer.size() * 2);
  }
}

std::string WorkingDirectory() {
  std::string path = ".";
  // With a null buffer getcwd() allocates the result, which is freed once copied.
  if (char* cwd = getcwd(nullptr, 0)) {
    path = cwd;
    std::free(cwd);
  }
  return path;
}

}  // namespace mv
