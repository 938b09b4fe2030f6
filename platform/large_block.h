#pragma once

#include <cstddef>
#include <memory>

namespace mv {

// Large memory blocks for data that fills many megabytes (the lines of a long text):
// taken straight from the system in whole units of kLargeBlockAlignment, aligned to it, and
// faulted in ahead, the whole block in one call, where the kernel offers that
// (MADV_POPULATE_WRITE), so that filling it costs no page fault per page. No huge pages are
// asked for: where memory is fragmented the kernel would first compact it for them, and a
// load would take several times as long as the one before. (A kernel that gives huge pages
// unasked still can: the blocks are aligned for them.)
inline constexpr std::size_t kLargeBlockAlignment = std::size_t{2} << 20;

struct LargeBlockRelease {
  std::size_t size = 0;
  void operator()(char* block) const noexcept;
};
using LargeBlock = std::unique_ptr<char[], LargeBlockRelease>;

// A block of `size` bytes (rounded up to the alignment). Throws std::bad_alloc when the
// system has no memory for it, also when the pages faulted in ahead cannot be had.
LargeBlock TakeLargeBlock(std::size_t size);

}  // namespace mv
