#pragma once

#include <cstdio>
#include <cstdlib>

namespace mv::fuzz {

// Stops the fuzzer with a finding when a property of the code under test does not hold.
inline void Require(bool holds, const char* property) {
  if (!holds) {
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
  }
}

}  // namespace mv::fuzz
