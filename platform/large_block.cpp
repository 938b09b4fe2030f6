#include "platform/large_block.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <new>

namespace mv {

namespace {

std::size_t RoundUp(std::size_t size) {
  return (size + kLargeBlockAlignment - 1) / kLargeBlockAlignment * kLargeBlockAlignment;
}

}  // namespace

void LargeBlockRelease::operator()(char* block) const noexcept {
  if (block != nullptr) ::munmap(block, size);
}

LargeBlock TakeLargeBlock(std::size_t size, FaultIn fault_in) {
  const std::size_t rounded = RoundUp(size == 0 ? 1 : size);
  if (rounded < size) throw std::bad_alloc();
  // Map one alignment unit more than needed, then give back the parts before the first
  // aligned address and after the block.
  const std::size_t mapped = rounded + kLargeBlockAlignment;
  void* area = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(area);
  const std::uintptr_t aligned =
      (start + kLargeBlockAlignment - 1) / kLargeBlockAlignment * kLargeBlockAlignment;
  const std::size_t head = aligned - start;
  const std::size_t tail = mapped - head - rounded;
  if (head > 0) ::munmap(area, head);
  if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + rounded), tail);
  auto* block = reinterpret_cast<char*>(aligned);
  LargeBlock owned(block, LargeBlockRelease{rounded});
  if (fault_in == FaultIn::kWholeBlock && !FaultInPart(block, rounded)) throw std::bad_alloc();
  return owned;
}

bool FaultInPart(char* part, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
  // Older kernels do not know it (EINVAL): the pages are then faulted in as they are used.
  if (::madvise(part, size, MADV_POPULATE_WRITE) != 0 && errno == ENOMEM) return false;
#else
  (void)part;
  (void)size;
#endif
  return true;
}

}  // namespace mv
