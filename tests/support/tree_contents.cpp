/*
 * Takes a snapshot of a directory tree as a map from path to content or marker, so that a test can
 * compare two states with plain equality. TreeContents opens the root and hands its descriptor to
 * AddTree, which recurses and fills one shared map. Trouble with a name becomes a marker in the
 * map instead of ending the walk.
 */
#include "tests/support/tree_contents.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/unique_fd.h"

namespace mv::test {

namespace {

// Adds what is under the directory `fd` (named `path`) to `seen`; takes `fd` over.
void AddTree(int fd, const std::string& path, bool link_counts,
             std::map<std::string, std::string>& seen) {
  // On success the stream owns `fd` and closedir closes it; on failure the descriptor is still
  // ours to close.
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    seen[path] = "<unreadable>";
    return;
  }
  while (dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string full = path + "/" + name;
    struct stat st {};
    if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      seen[full] = "<gone>";
      continue;
    }
    // This reference survives the recursive call below, because inserting into a std::map does not
    // move its elements.
    std::string& what = seen[full];
    if (S_ISLNK(st.st_mode)) {
      char target[4096];
      const ssize_t n = ::readlinkat(::dirfd(dir), name.c_str(), target, sizeof target);
      // readlinkat writes no terminating zero, so the length has to come from its result.
      what = "-> " + std::string(target, n < 0 ? 0 : static_cast<std::size_t>(n));
    } else if (S_ISDIR(st.st_mode)) {
      what = "<dir>";
      const int sub = ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (sub >= 0) {
        AddTree(sub, full, link_counts, seen);
      } else {
        what = "<unreadable>";
      }
    } else if (S_ISREG(st.st_mode)) {
      if (link_counts) what = "<" + std::to_string(st.st_nlink) + " links> ";
      const UniqueFd file(::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_CLOEXEC));
      char buffer[4096];
      ssize_t n;
      while (file.valid() && (n = ::read(file.get(), buffer, sizeof buffer)) > 0) {
        what.append(buffer, static_cast<std::size_t>(n));
      }
    } else {
      what = "<other>";
    }
  }
  ::closedir(dir);
}

}  // namespace

std::map<std::string, std::string> TreeContents(const std::string& directory, bool link_counts) {
  std::map<std::string, std::string> seen;
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    seen[directory] = "<missing>";
  } else {
    AddTree(fd, directory, link_counts, seen);
  }
  return seen;
}

}  // namespace mv::test
