// Large blocks: aligned, the whole block usable, its pages there before it is used (all at
// once, or part by part).

#include "platform/large_block.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace mv {
namespace {

TEST(LargeBlock, IsAlignedAndUsableToItsLastByte) {
  for (std::size_t size : {std::size_t{1}, kLargeBlockAlignment, 3 * kLargeBlockAlignment + 5}) {
    SCOPED_TRACE(size);
    LargeBlock block = TakeLargeBlock(size);
    ASSERT_NE(block.get(), nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.get()) % kLargeBlockAlignment, 0u);
    std::memset(block.get(), 0xA5, size);
    EXPECT_EQ(static_cast<uint8_t>(block[0]), 0xA5);
    EXPECT_EQ(static_cast<uint8_t>(block[size - 1]), 0xA5);
  }
}

// The kernel faults pages in ahead where it knows MADV_POPULATE_WRITE.
bool KernelFaultsInAhead() {
#ifdef MADV_POPULATE_WRITE
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  void* probe = ::mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (probe == MAP_FAILED) return false;
  const bool populates = ::madvise(probe, page, MADV_POPULATE_WRITE) == 0;
  ::munmap(probe, page);
  return populates;
#else
  return false;
#endif
}

// The pages of [from, from + size) that are not resident.
std::size_t MissingPages(const char* from, std::size_t size) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> resident(size / page);
  if (::mincore(const_cast<char*>(from), size, resident.data()) != 0) {
    ADD_FAILURE() << "mincore failed";
    return resident.size();
  }
  std::size_t missing = 0;
  for (unsigned char r : resident) missing += (r & 1) == 0 ? 1 : 0;
  return missing;
}

// Every page of a new block is resident before anything is written to it, so that filling it
// takes no page faults.
TEST(LargeBlock, PagesAreFaultedInAhead) {
  if (!KernelFaultsInAhead()) GTEST_SKIP() << "the kernel cannot fault pages in ahead";
  const std::size_t size = 2 * kLargeBlockAlignment;
  LargeBlock block = TakeLargeBlock(size);
  EXPECT_EQ(MissingPages(block.get(), size), 0u);
}

// A block taken to be faulted in by parts has none of its pages until a part is asked for;
// then that part's pages are all there, before anything is written to them.
TEST(LargeBlock, ByPartsFaultsInOnlyWhatIsAskedFor) {
  if (!KernelFaultsInAhead()) GTEST_SKIP() << "the kernel cannot fault pages in ahead";
  const std::size_t size = kLargeBlockAlignment;
  LargeBlock block = TakeLargeBlock(size, FaultIn::kByParts);
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  EXPECT_EQ(MissingPages(block.get(), size), size / page);
  char* const part = block.get() + kLargeBlockPart;
  ASSERT_TRUE(FaultInPart(part, kLargeBlockPart));
  EXPECT_EQ(MissingPages(part, kLargeBlockPart), 0u);
}

}  // namespace
}  // namespace mv
