// The buffered reader: whole blocks per host read, every byte once and in order, the end
// of the file, and a failed read.

#include "platform/dos/buffered_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/dos_file_system.h"
#include "tests/support/non_regular_files.h"
#include "tests/support/temp_dir.h"

namespace mv {
namespace {

// Byte i is (i * 131 + i / 256) mod 256: byte 1 is 131, byte 2 is 262 - 256 = 6, and byte 256 is 1
// where byte 0 is 0. Neighbours differ, so a byte lost or doubled shows in the comparison.
std::string Pattern(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>((i * 131 + i / 256) & 0xFF);
  return text;
}

class BufferedReaderTest : public ::testing::Test {
 protected:
  DosFile open(const std::string& content) {
    dir.write_file("data.bin", content);
    DosFile file;
    // EXPECT, as ASSERT can't be used in a function that returns a value.
    EXPECT_EQ(fs.open_host_read(dir / "data.bin", file), 0);
    return file;
  }
  test::TempDir dir;
  // Built from dir's path, so it has to be declared after dir.
  DosFileSystem fs{dir.path()};
};

TEST_F(BufferedReaderTest, HandsOutTheFileInBlocksOfItsSize) {
  const std::string content = Pattern(200 * 1024 + 5);
  DosFile file = open(content);
  BufferedReader reader(file);  // 64 KiB blocks
  std::vector<std::size_t> sizes;
  std::string seen;
  for (;;) {
    std::span<const uint8_t> bytes;
    ASSERT_EQ(reader.peek(bytes), 0);
    if (bytes.empty()) break;
    sizes.push_back(bytes.size());
    // Taken in two steps: the rest of a block comes before the next block is read.
    const std::size_t half = bytes.size() / 2;
    seen.append(reinterpret_cast<const char*>(bytes.data()), half);
    reader.consume(half);
    // After half of a 65536-byte block is consumed, peek gives the other 32768 bytes. The last
    // block of 8197 is taken as 4098 and 4099.
    ASSERT_EQ(reader.peek(bytes), 0);
    seen.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    reader.consume(bytes.size());
  }
  EXPECT_EQ(seen, content);
  // 200 * 1024 + 5 is 204805; three blocks of 65536 make 196608 and leave 8197.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{65536, 65536, 65536, 8197}));
  EXPECT_EQ(file.position(), static_cast<int64_t>(content.size()));
}

TEST_F(BufferedReaderTest, NextGivesEveryByteThenMinusOne) {
  const std::string content = Pattern(10);
  DosFile file = open(content);
  // With blocks of 4 the ten bytes are read as 4, 4 and 2, so next() has to cross from one block
  // to another.
  BufferedReader reader(file, 4);
  std::string seen;
  int byte = 0;
  for (;;) {
    ASSERT_EQ(reader.next(byte), 0);
    if (byte < 0) break;
    seen.push_back(static_cast<char>(byte));
  }
  EXPECT_EQ(seen, content);
  EXPECT_EQ(reader.next(byte), 0);
  EXPECT_EQ(byte, -1) << "the end stays the end";
}

TEST_F(BufferedReaderTest, AFailedReadGivesItsDosError) {
  test::MakeReadFaultLink(dir / "mem");
  DosFile file;
  ASSERT_EQ(fs.open_host_read(dir / "mem", file), 0);
  BufferedReader reader(file);
  std::span<const uint8_t> bytes;
  EXPECT_EQ(reader.peek(bytes), 161);
  EXPECT_TRUE(bytes.empty());
  int byte = 0;
  // A failure also sets the byte to -1, as the end of the file does; only the return value, 161 or
  // 0, tells them apart.
  EXPECT_EQ(reader.next(byte), 161);
  EXPECT_EQ(byte, -1);
}

}  // namespace
}  // namespace mv
