#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace mv::test {

// Holds the process's file size limit for as long as it lives and puts back the one it
// found; meanwhile SIGXFSZ is ignored, so that a write past a lowered limit comes up short
// (EFBIG) as it does on a full disk.
class FileSizeLimit {
 public:
  FileSizeLimit();
  // Lowers the limit to `limit` bytes at once; ok() tells whether that worked.
  explicit FileSizeLimit(rlim_t limit);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  bool ok() const { return ok_; }
  // Lowers the process's limit; the FileSizeLimit alive puts it back.
  static bool Lower(rlim_t limit);

 private:
  rlimit saved_{};
  struct sigaction saved_action_ {};
  bool ok_ = false;
};

}  // namespace mv::test
