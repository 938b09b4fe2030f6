#pragma once

#include <sys/types.h>

#include <string>

#include "platform/unique_fd.h"

namespace mv {

// How a path is kept beneath a directory while it is resolved.
enum class BeneathResolver {
  // The kernel's own: openat2(2) with RESOLVE_BENEATH.
  kKernel,
  // A walk over the names, one at a time, each opened with O_NOFOLLOW; symbolic links are
  // read and followed here, only while they stay beneath. For kernels (or seccomp
  // filters) without openat2.
  kWalk,
};

// The target of the symbolic link `name` in the directory `directory`; false (errno set)
// when it is none (EINVAL) or cannot be read.
bool ReadLink(int directory, const std::string& name, std::string& target);

// Whether openat2 with RESOLVE_BENEATH works on this host (ENOSYS or EPERM say it does
// not), tried on `directory`.
bool KernelResolvesBeneath(int directory);

// Opens `path`, relative to the directory `root`, as openat(2) does with `flags` (O_CLOEXEC
// is added) and `mode`, but no step of the resolution may leave `root`: not ".." at the
// root, not an absolute path, not a symbolic link whose target (absolute, climbing out, or
// dangling with a place outside) lies outside. Links that stay beneath are followed,
// including a final one (unless `flags` has O_NOFOLLOW, or O_CREAT with O_EXCL). An
// escape fails with EXDEV and creates nothing. "." is `root` itself. On failure the
// result holds no descriptor and errno tells why.
UniqueFd OpenBeneath(int root, const std::string& path, int flags, mode_t mode,
                     BeneathResolver resolver);

}  // namespace mv
