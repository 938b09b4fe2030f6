#pragma once

#include <functional>
#include <optional>
#include <string>

namespace mv::test {

// One system call to break off as a Ctrl-C that arrives while the kernel is in it does:
// the call fails with EINTR (it is not made). The call is picked by what it does and by
// the last component of the path of the file it works on.
struct CallToInterrupt {
  enum class Kind { kOpen, kRead, kWrite, kClose };
  Kind kind = Kind::kOpen;
  std::string file_name;
  int occurrence = 1;  // the n-th such call on a file of that name
};

// What a run under RunWithInterruptedCall gave back.
struct InterruptedRun {
  bool call_met = false;  // the call was made, and was broken off
  std::string result;     // what the body returned
};

// Runs `body` in a child process in which every open, read, write and close goes past a
// supervisor (seccomp user notification) that breaks off `call` and lets every other call
// through. Nothing else of the test process is touched. Returns nothing, with the reason
// in `why`, where the host does not allow this or the child did not finish within 30 s.
std::optional<InterruptedRun> RunWithInterruptedCall(const CallToInterrupt& call,
                                                     const std::function<std::string()>& body,
                                                     std::string& why);

}  // namespace mv::test
