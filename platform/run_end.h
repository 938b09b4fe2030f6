#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/failure_places.h"

namespace mv {

// What a failed operation was working on, for the host's one-line failure message (the
// screen does not show it): a DOS path as the program holds it (code page 437 bytes), or
// a host path as the host spells it (the package file, the information text).
struct FailureSubject {
  enum class Kind { kNone, kDosPath, kHostPath };
  Kind kind = Kind::kNone;
  std::string text;

  static FailureSubject DosPath(std::string_view dos_path) {
    return {Kind::kDosPath, std::string(dos_path)};
  }
  static FailureSubject HostPath(std::string_view host_path) {
    return {Kind::kHostPath, std::string(host_path)};
  }
  friend bool operator==(const FailureSubject&, const FailureSubject&) = default;
};

// Thrown to end the run from wherever it is; the driver catches it and takes the
// termination path. Deliberately not a std::exception, so that nothing on the way
// swallows it by accident.
struct RunEnd {
  uint16_t exit_code = 0;
  FailurePlace place{};
  bool error_line = false;  // a failed operation: the error line follows the report
  FailureSubject subject{};
};

// A failed operation ends the run through CheckOperation (platform/checked_operation.h).

// Ends the run for a user break (exit code 255, no error line).
[[noreturn]] inline void EndByBreak() {
  throw RunEnd{255, {}, false};
}

}  // namespace mv
