// Large blocks: aligned for huge pages, the whole block usable.

#include "platform/large_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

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

}  // namespace
}  // namespace mv
