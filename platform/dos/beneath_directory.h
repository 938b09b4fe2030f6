#pragma once

#include <sys/types.h>

#include <string>
#include <utility>

#include "platform/unique_fd.h"

namespace mv {

// A host file's identity: its device and inode.
using FileId = std::pair<dev_t, ino_t>;

// A directory held open below a root directory, and a cheap test that it still lies
// beneath that root: a directory opened beneath the root can be renamed to a place
// outside it afterwards, and a descriptor keeps pointing at it there.
//
// The test climbs the directory's parents: when it was taken, the directory lay `depth`
// levels below the root; it still lies beneath while its ancestor `depth` levels up is
// the root. That takes one fstatat of "../..", whatever the depth.
class BeneathDirectory {
 public:
  BeneathDirectory() = default;
  BeneathDirectory(BeneathDirectory&& other) noexcept;
  BeneathDirectory& operator=(BeneathDirectory&& other) noexcept;

  // Takes over `directory`, a directory opened beneath the root whose identity is `root`,
  // and finds how far below the root it lies. False (errno EXDEV) when no ancestor of it
  // is the root (it has left it since it was opened), or errno of a failed call.
  [[nodiscard]] bool hold(UniqueFd directory, const FileId& root);
  // The root itself, reached by `root_fd` (not taken over): it always lies beneath.
  void hold_root(int root_fd, const FileId& root);
  // `name`, a directory just made in `parent`, opened there (without following a link).
  [[nodiscard]] bool hold_child(const BeneathDirectory& parent, const std::string& name);

  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const FileId& id() const { return id_; }
  // Whether the directory still lies beneath the root. The answer holds for the moment
  // of the call; what is made in the directory is checked again after it is made.
  bool still_beneath() const;
  void reset();

 private:
  UniqueFd owned_;
  int fd_ = -1;
  FileId id_{};
  FileId root_{};
  std::string up_;  // "../.." up to the root; empty for the root itself
};

}  // namespace mv
