#pragma once

#include <cstddef>
#include <memory>

namespace mv {

// Large memory blocks for data that fills many megabytes (the lines of a long text):
// taken straight from the system in whole units of kLargeBlockAlignment, aligned to it,
// and marked for huge pages where the host offers them, so that filling 100 MB costs a
// few dozen page faults instead of tens of thousands. Pages are untouched until used.
inline constexpr std::size_t kLargeBlockAlignment = std::size_t{2} << 20;

struct LargeBlockRelease {
  std::size_t size = 0;
  void operator()(char* block) const noexcept;
};
using LargeBlock = std::unique_ptr<char[], LargeBlockRelease>;

// A block of `size` bytes (rounded up to the alignment). Throws std::bad_alloc when the
// system has no memory for it.
LargeBlock TakeLargeBlock(std::size_t size);

}  // namespace mv
