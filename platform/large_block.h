#pragma once

#include <cstddef>
#include <memory>

namespace mv {

// Large memory blocks for data that fills many megabytes (the lines of a long text):
// taken straight from the system in whole units of kLargeBlockAlignment, aligned to it, and
// faulted in ahead, where the kernel offers that (MADV_POPULATE_WRITE), so that filling it
// costs no page fault per page: the whole block in one call, or part by part just before
// each part is filled, which leaves the freshly zeroed part in the processor's cache for
// the writes that follow. No huge pages are asked for: where memory is fragmented the
// kernel would first compact it for them, and a load would take several times as long as
// the one before. (A kernel that gives huge pages unasked still can: the blocks are
// aligned for them.)
inline constexpr std::size_t kLargeBlockAlignment = std::size_t{2} << 20;
// The part faulted in at a time when a block is filled part by part: small enough to stay in
// the cache until it is written, large enough that the calls cost nothing beside the pages.
inline constexpr std::size_t kLargeBlockPart = 256 * 1024;
static_assert(kLargeBlockAlignment % kLargeBlockPart == 0);

struct LargeBlockRelease {
  std::size_t size = 0;
  void operator()(char* block) const noexcept;
};
using LargeBlock = std::unique_ptr<char[], LargeBlockRelease>;

enum class FaultIn {
  kWholeBlock,  // when the block is taken
  kByParts,     // by FaultInPart(), as the user of the block goes
};

// A block of `size` bytes (rounded up to the alignment). Throws std::bad_alloc when the
// system has no memory for it, also when the pages faulted in ahead cannot be had.
LargeBlock TakeLargeBlock(std::size_t size, FaultIn fault_in = FaultIn::kWholeBlock);

// Faults in the pages of `size` bytes from `part` (inside a block, at a page border) in one
// call. False when the system has no memory for them; true also where the kernel cannot
// fault in ahead (the pages then come as they are first written).
bool FaultInPart(char* part, std::size_t size);

}  // namespace mv
