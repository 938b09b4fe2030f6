/*
 * Holds a directory's descriptor together with the string of ".." steps that led from it to the
 * root when it was taken. Each hold function resets the object before filling it, so a failed hold
 * leaves it invalid. still_beneath() replays the stored steps and compares the identity it reaches
 * with the root's.
 */
#include "platform/dos/beneath_directory.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

namespace mv {

namespace {

// Deeper than any directory a DOS path reaches, links inside the drive included; the
// climb "../.." stays well within the host's limit on a path's length.
constexpr int kMaxDepth = 1024;

// A null `path` identifies the descriptor itself; a final symbolic link is identified as the link,
// not its target.
bool Identify(int fd, const char* path, FileId& id) {
  struct stat st {};
  const int result = path == nullptr ? ::fstat(fd, &st)
                                     : ::fstatat(fd, path, &st, AT_SYMLINK_NOFOLLOW);
  if (result != 0) return false;
  id = {st.st_dev, st.st_ino};
  return true;
}

}  // namespace

bool BeneathDirectory::hold(UniqueFd directory, const FileId& root) {
  reset();
  FileId id{};
  if (!Identify(directory.get(), nullptr, id)) return false;
  std::string up;
  for (FileId below = id; below != root;) {
    // After n steps the string has 3n - 1 characters (2, 5, 8), so the climb gives up once it
    // holds 1025 steps.
    if (up.size() >= 3 * kMaxDepth) {
      errno = EXDEV;
      return false;
    }
    up += up.empty() ? ".." : "/..";
    FileId above{};
    if (!Identify(directory.get(), up.c_str(), above)) return false;
    if (above == below) {  // the host's root, its own parent, and not the root sought
      errno = EXDEV;
      return false;
    }
    below = above;
  }
  owned_ = std::move(directory);
  fd_ = owned_.get();
  id_ = id;
  root_ = root;
  up_ = std::move(up);
  return true;
}

void BeneathDirectory::hold_root(int root_fd, const FileId& root) {
  // owned_ stays empty here, so the caller must keep `root_fd` open while this object uses it.
  reset();
  fd_ = root_fd;
  id_ = root;
  root_ = root;
}

bool BeneathDirectory::hold_child(const BeneathDirectory& parent, const std::string& name) {
  // `parent` must be another object, since this clears the descriptor opened from below.
  reset();
  UniqueFd child(
      ::openat(parent.fd(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  FileId id{};
  if (!child.valid() || !Identify(child.get(), nullptr, id)) return false;
  owned_ = std::move(child);
  fd_ = owned_.get();
  id_ = id;
  root_ = parent.root_;
  up_ = parent.up_.empty() ? ".." : parent.up_ + "/..";
  return true;
}

bool BeneathDirectory::still_beneath() const {
  // An empty climb means either the root itself or a reset object; valid() tells them apart.
  if (up_.empty()) return valid();
  FileId above{};
  return Identify(fd_, up_.c_str(), above) && above == root_;
}

BeneathDirectory::BeneathDirectory(BeneathDirectory&& other) noexcept { *this = std::move(other); }

BeneathDirectory& BeneathDirectory::operator=(BeneathDirectory&& other) noexcept {
  if (this != &other) {
    owned_ = std::move(other.owned_);
    fd_ = std::exchange(other.fd_, -1);
    id_ = other.id_;
    root_ = other.root_;
    up_ = std::move(other.up_);
    other.reset();
  }
  return *this;
}

void BeneathDirectory::reset() {
  owned_.reset();
  fd_ = -1;
  id_ = {};
  up_.clear();
}

}  // namespace mv
