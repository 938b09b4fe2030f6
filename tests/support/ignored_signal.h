#pragma once

#include <signal.h>

namespace mv::test {

// A signal ignored for the life of the object, as the installer ignores SIGPIPE so that a
// write to a pipe nobody reads fails (EPIPE) instead of ending the process.
class IgnoredSignal {
 public:
  explicit IgnoredSignal(int signal_number) : signal_number_(signal_number) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    valid_ = sigaction(signal_number_, &ignore, &previous_) == 0;
  }
  ~IgnoredSignal() {
    if (valid_) sigaction(signal_number_, &previous_, nullptr);
  }
  IgnoredSignal(const IgnoredSignal&) = delete;
  IgnoredSignal& operator=(const IgnoredSignal&) = delete;

 private:
  int signal_number_;
  struct sigaction previous_ {};
  bool valid_ = false;
};

}  // namespace mv::test
