#pragma once

#include <cstdint>

namespace mv {

// The place in the program of a checked operation: a module number and a site number,
// shown in the error line as MMMM:SSSS. Each check has its own fixed pair.
struct FailurePlace {
  uint16_t module = 0;
  uint16_t site = 0;
  friend bool operator==(const FailurePlace&, const FailurePlace&) = default;
};

// Thrown to end the run from wherever it is; the driver catches it and takes the
// termination path. Deliberately not a std::exception, so that nothing on the way
// swallows it by accident.
struct RunEnd {
  uint16_t exit_code = 0;
  FailurePlace place{};
  bool error_line = false;  // a failed operation: the error line follows the report
};

// Ends the run for a failed operation with its DOS error number.
[[noreturn]] inline void FailOperation(uint16_t error_number, FailurePlace place) {
  throw RunEnd{error_number, place, true};
}

// Ends the run for a user break (exit code 255, no error line).
[[noreturn]] inline void EndByBreak() {
  throw RunEnd{255, {}, false};
}

}  // namespace mv
