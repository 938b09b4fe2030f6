#include "platform/dos/beneath_open.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <string_view>
#include <vector>

namespace mv {

namespace {

// As many symbolic links as the kernel follows in one resolution.
constexpr int kMaxLinks = 40;
// openat2 asks for another try when a rename raced with a ".."; after this many the
// walk takes over.
constexpr int kKernelAttempts = 8;

UniqueFd Failed(int err) {
  errno = err;
  return UniqueFd();
}

// The names of a path, "" and "." dropped. A path that ends in a directory rather than a
// name ("a/", "a/.", "" or ".") gets a final "." that stands for it.
void PrependNames(std::string_view path, std::deque<std::string>& names) {
  std::vector<std::string> parts;
  std::size_t pos = 0;
  bool ends_in_directory = true;
  while (pos <= path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    std::string_view name = path.substr(pos, end - pos);
    pos = end + 1;
    ends_in_directory = name.empty() || name == "." || name == "..";
    if (name.empty() || name == ".") continue;
    parts.emplace_back(name);
  }
  if (ends_in_directory && (parts.empty() || parts.back() != "..")) parts.emplace_back(".");
  names.insert(names.begin(), parts.begin(), parts.end());
}

// Puts a link's target in front of the names still to walk; EXDEV for an absolute target.
bool Splice(const std::string& target, std::deque<std::string>& names, int& links) {
  if (++links > kMaxLinks) {
    errno = ELOOP;
    return false;
  }
  if (target.empty()) {
    errno = ENOENT;
    return false;
  }
  if (target.front() == '/') {
    errno = EXDEV;
    return false;
  }
  PrependNames(target, names);
  return true;
}

UniqueFd OpenByKernel(int root, const std::string& path, int flags, mode_t mode) {
  open_how how{};
  how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
  // A mode without O_CREAT or O_TMPFILE (which includes O_DIRECTORY's bit) is EINVAL.
  const bool makes_file = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
  how.mode = makes_file ? mode : 0;
  how.resolve = RESOLVE_BENEATH;
  for (int attempt = 1;; ++attempt) {
    const long fd = ::syscall(SYS_openat2, root, path.c_str(), &how, sizeof how);
    if (fd >= 0) return UniqueFd(static_cast<int>(fd));
    if (errno != EAGAIN || attempt == kKernelAttempts) return UniqueFd();
  }
}

UniqueFd OpenByWalk(int root, const std::string& path, int flags, mode_t mode) {
  if (!path.empty() && path.front() == '/') return Failed(EXDEV);
  std::deque<std::string> names;
  PrependNames(path, names);
  std::vector<UniqueFd> entered;  // the directories walked into below `root`, in order
  auto current = [&] { return entered.empty() ? root : entered.back().get(); };
  const bool follow_last =
      (flags & O_NOFOLLOW) == 0 && (flags & (O_CREAT | O_EXCL)) != (O_CREAT | O_EXCL);
  int links = 0;

  while (!names.empty()) {
    std::string name = std::move(names.front());
    names.pop_front();
    const bool last = names.empty();
    if (name == ".") continue;  // only ever the final stand-in for a directory
    if (name == "..") {
      // The parent is the directory walked through before, so a ".." never climbs
      // above `root`, whatever links led here.
      if (entered.empty()) return Failed(EXDEV);
      entered.pop_back();
      continue;
    }
    if (!last) {
      const int fd =
          ::openat(current(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd >= 0) {
        entered.emplace_back(fd);
        continue;
      }
      const int err = errno;
      std::string target;
      if ((err != ELOOP && err != ENOTDIR) || !ReadLink(current(), name, target))
        return Failed(err);
      if (!Splice(target, names, links)) return UniqueFd();
      continue;
    }

    const int fd = ::openat(current(), name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
      UniqueFd opened(fd);
      // O_PATH with O_NOFOLLOW opens a link itself: look at what was opened.
      struct stat st {};
      if ((flags & O_PATH) == 0 || !follow_last) return opened;
      if (::fstat(fd, &st) != 0) return UniqueFd();
      if (!S_ISLNK(st.st_mode)) return opened;
    } else if (!follow_last || (errno != ELOOP && errno != ENOTDIR)) {
      return UniqueFd();
    }
    const int err = errno;
    std::string target;
    if (!ReadLink(current(), name, target)) return Failed(err);
    if (!Splice(target, names, links)) return UniqueFd();
  }
  // The path ends in a directory: `root`, or one reached by ".." or a final '/'.
  return UniqueFd(::openat(current(), ".", flags | O_CLOEXEC, mode));
}

}  // namespace

bool ReadLink(int directory, const std::string& name, std::string& target) {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t n = ::readlinkat(directory, name.c_str(), buffer.data(), buffer.size());
    if (n < 0) return false;
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      target = std::move(buffer);
      return true;
    }
    if (buffer.size() >= (1u << 16)) {
      errno = ENAMETOOLONG;
      return false;
    }
    buffer.resize(buffer.size() * 2);
  }
}

bool KernelResolvesBeneath(int directory) {
  UniqueFd probe = OpenByKernel(directory, ".", O_PATH | O_DIRECTORY, 0);
  return probe.valid() || (errno != ENOSYS && errno != EPERM);
}

UniqueFd OpenBeneath(int root, const std::string& path, int flags, mode_t mode,
                     BeneathResolver resolver) {
  if (resolver == BeneathResolver::kKernel) {
    UniqueFd fd = OpenByKernel(root, path, flags, mode);
    // ELOOP is taken again by the walk: the kernel can count the links of a resolution
    // twice when it starts it over (as it does for some ".."), and so refuse a path of
    // fewer than 40 links, or say ELOOP where a link leads out.
    if (fd.valid() || (errno != ENOSYS && errno != EAGAIN && errno != ELOOP)) return fd;
  }
  return OpenByWalk(root, path, flags, mode);
}

}  // namespace mv
