/*
 * Saves the file size limit and the SIGXFSZ action, lowers the limit on request, and restores both
 * on destruction.
 */
#include "tests/support/file_size_limit.h"

namespace mv::test {

FileSizeLimit::FileSizeLimit() {
  ::getrlimit(RLIMIT_FSIZE, &saved_);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, &saved_action_);
  ok_ = true;
}

FileSizeLimit::FileSizeLimit(rlim_t limit) : FileSizeLimit() {
  ok_ = Lower(limit);
}

FileSizeLimit::~FileSizeLimit() {
  ::setrlimit(RLIMIT_FSIZE, &saved_);
  ::sigaction(SIGXFSZ, &saved_action_, nullptr);
}

bool FileSizeLimit::Lower(rlim_t limit) {
  rlimit lowered{};
  if (::getrlimit(RLIMIT_FSIZE, &lowered) != 0) return false;
  // Only the soft limit moves, capped at the hard one, so the saved soft limit can be set again
  // later.
  lowered.rlim_cur = limit < lowered.rlim_max ? limit : lowered.rlim_max;
  return ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
}

}  // namespace mv::test
