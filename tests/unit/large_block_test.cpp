// Large blocks: aligned, the whole block usable, its pages there before it is used.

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

// Every page of a new block is resident before anything is written to it, so that filling it
// takes no page faults.
TEST(LargeBlock, PagesAreFaultedInAhead) {
#ifdef MADV_POPULATE_WRITE
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  void* probe = ::mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(probe, MAP_FAILED);
  const bool populates = ::madvise(probe, page, MADV_POPULATE_WRITE) == 0;
  ::munmap(probe, page);
  if (!populates) GTEST_SKIP() << "the kernel cannot fault pages in ahead";

  const std::size_t size = 2 * kLargeBlockAlignment;
  LargeBlock block = TakeLargeBlock(size);
  std::vector<unsigned char> resident(size / page);
  ASSERT_EQ(::mincore(block.get(), size, resident.data()), 0);
  std::size_t missing = 0;
  for (unsigned char r : resident) missing += (r & 1) == 0 ? 1 : 0;
  EXPECT_EQ(missing, 0u) << "of " << resident.size() << " pages";
#else
  GTEST_SKIP() << "built without MADV_POPULATE_WRITE";
#endif
}

}  // namespace
}  // namespace mv
