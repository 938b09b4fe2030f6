#pragma once

#include <chrono>

namespace mv::terminal {

using Clock = std::chrono::steady_clock;

// The milliseconds left until `deadline`, rounded up (so that a wait for them does not end
// early); 0 once it has passed.
inline int MillisecondsUntil(Clock::time_point deadline) {
  const auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

}  // namespace mv::terminal
