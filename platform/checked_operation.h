#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dos_error.h"
#include "platform/failure_places.h"
#include "platform/run_end.h"

namespace mv {

// What a check names when its operation fails, held as a view: it is copied into the
// run's end only then, so a check that passes costs no copy (and cannot run out of memory).
struct CheckedSubject {
  FailureSubject::Kind kind = FailureSubject::Kind::kNone;
  std::string_view text;

  static CheckedSubject DosPath(std::string_view dos_path) {
    return {FailureSubject::Kind::kDosPath, dos_path};
  }
  static CheckedSubject HostPath(std::string_view host_path) {
    return {FailureSubject::Kind::kHostPath, host_path};
  }
};

// Ends the run for a checked operation that failed with the DOS error number `error` (not
// 0) at `place`. An operation that Ctrl-C broke off (255: the host reports a system call
// ended by the interrupt as the user break) ends it as the break it is, with no error line
// and no place, wherever it is caught; any other error ends it as a failed operation, with
// the error line, the place and `subject`. Throws RunEnd.
[[noreturn]] void EndCheckedOperation(uint16_t error, FailurePlace place,
                                      CheckedSubject subject = {});

// Checks an operation's DOS error number: returns when it is 0, else ends the run as
// EndCheckedOperation does.
inline void CheckOperation(uint16_t error, FailurePlace place, CheckedSubject subject = {}) {
  if (error != dos_error::kNone) [[unlikely]] {
    EndCheckedOperation(error, place, subject);
  }
}

}  // namespace mv
