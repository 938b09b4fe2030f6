#pragma once

#include "platform/dos/beneath_open.h"

namespace mv::test {

// Both ways of resolving a path beneath a directory: what the drive does is checked with
// each, and the two must agree.
inline constexpr BeneathResolver kBothResolvers[] = {BeneathResolver::kKernel,
                                                     BeneathResolver::kWalk};

inline const char* ResolverName(BeneathResolver resolver) {
  return resolver == BeneathResolver::kKernel ? "kernel" : "walk";
}

}  // namespace mv::test
