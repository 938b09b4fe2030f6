// The 65-byte package entry header: layout, little-endian size, invalid headers.

#include "package/package_entry_header.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mv {
namespace {

// Checks that package entry headers decode and encode as 65 bytes: a length byte, a 60-byte path
// field and a four-byte size. RawHeader lays these out by hand, so that the decoder and the
// encoder are each held against bytes neither of them made. It starts from zeros, cuts a path at
// 60 bytes and takes the length separately, so a test can make the length disagree with the path.
// size_bytes must hold at least four bytes, as they are read without a check.
HeaderBytes RawHeader(uint8_t length, const std::string& path_field,
                      std::vector<uint8_t> size_bytes) {
  HeaderBytes bytes{};
  bytes[0] = length;
  for (std::size_t i = 0; i < path_field.size() && i < 60; ++i) {
    bytes[1 + i] = static_cast<uint8_t>(path_field[i]);
  }
  for (std::size_t i = 0; i < 4; ++i) bytes[61 + i] = size_bytes[i];
  return bytes;
}

struct SizeCase {
  std::vector<uint8_t> bytes;  // offsets 61..64, in file order
  int32_t size;
};

class HeaderSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(HeaderSizeTest, SizeIsLittleEndianAtOffset61BothWays) {
  const SizeCase& c = GetParam();
  const HeaderBytes raw = RawHeader(5, "A.TXT", c.bytes);

  PackageEntryHeader decoded;
  ASSERT_EQ(DecodeHeader(raw, decoded), HeaderStatus::kValid);
  EXPECT_EQ(decoded.size, c.size);
  EXPECT_EQ(decoded.path, "A.TXT");

  // The comparison covers all 65 bytes, so it also holds the encoder to zero filler after "A.TXT".
  EXPECT_EQ(EncodeHeader({"A.TXT", c.size}), raw);
}

// Low byte first: 0x10 + 0x27 * 256 = 16 + 9984 = 10000. Values with the top bit set must come
// back negative: F0 D8 FF FF is 0xFFFFD8F0, which is -10000 in two's complement.
INSTANTIATE_TEST_SUITE_P(Sizes, HeaderSizeTest,
                         ::testing::Values(SizeCase{{0x10, 0x27, 0x00, 0x00}, 10000},
                                           SizeCase{{0x00, 0x00, 0x00, 0x00}, 0},
                                           SizeCase{{0x01, 0x7D, 0x00, 0x00}, 32001},
                                           SizeCase{{0x78, 0x56, 0x34, 0x12}, 0x12345678},
                                           SizeCase{{0xFF, 0xFF, 0xFF, 0x7F}, INT32_MAX},
                                           SizeCase{{0xFF, 0xFF, 0xFF, 0xFF}, -1},
                                           SizeCase{{0xF0, 0xD8, 0xFF, 0xFF}, -10000},
                                           SizeCase{{0x00, 0x00, 0x00, 0x80}, INT32_MIN}));

TEST(PackageEntryHeader, EncodeLaysOutLengthPathAndZeroFiller) {
  const HeaderBytes bytes = EncodeHeader({"C:\\MV\\LEESMIJ.TXT", 3});
  EXPECT_EQ(bytes[0], 17);
  EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 18), "C:\\MV\\LEESMIJ.TXT");
  for (std::size_t i = 18; i < 61; ++i) EXPECT_EQ(bytes[i], 0) << "filler at offset " << i;
  EXPECT_EQ(bytes[61], 3);
}

TEST(PackageEntryHeader, SixtyCharacterPathFillsTheFieldAndSizeFollowsAtOffset61) {
  const std::string path = "C:\\MV\\" + std::string(49, 'D') + "\\X.TX";
  ASSERT_EQ(path.size(), 60u);
  const HeaderBytes bytes = EncodeHeader({path, 10000});
  EXPECT_EQ(bytes[0], 60);
  EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 61), path);
  EXPECT_EQ(bytes[61], 0x10);
  EXPECT_EQ(bytes[62], 0x27);

  PackageEntryHeader decoded;
  ASSERT_EQ(DecodeHeader(bytes, decoded), HeaderStatus::kValid);
  EXPECT_EQ(decoded, (PackageEntryHeader{path, 10000}));
}

TEST(PackageEntryHeader, FillerAfterThePathIsIgnored) {
  // Length 3 ends the path after "A.B", although the field goes on without a zero.
  const HeaderBytes raw = RawHeader(3, "A.BGARBAGE-FILLER-\xFF\x01", {7, 0, 0, 0});
  PackageEntryHeader decoded;
  ASSERT_EQ(DecodeHeader(raw, decoded), HeaderStatus::kValid);
  EXPECT_EQ(decoded, (PackageEntryHeader{"A.B", 7}));
}

TEST(PackageEntryHeader, PathBytesAreKeptExactlyIncludingHighAndControlBytes) {
  const std::string path = "C:\\MV\\\x82T\x01.\xE1";
  PackageEntryHeader decoded;
  ASSERT_EQ(DecodeHeader(EncodeHeader({path, 1}), decoded), HeaderStatus::kValid);
  EXPECT_EQ(decoded.path, path);
}

TEST(PackageEntryHeader, LengthOver60IsInvalidAndNeverReadsPastThePathField) {
  // The size bytes 0x41 would look like path characters if the path ran on into them.
  for (uint8_t length : {61, 64, 255}) {
    // A path taken by length 61 would end in the 'A' of offset 61; the 60 'P's below show that it
    // stops at the field's end, and that it is filled in even when the header is refused.
    const HeaderBytes raw = RawHeader(length, std::string(60, 'P'), {0x41, 0x41, 0x41, 0x41});
    PackageEntryHeader decoded;
    EXPECT_EQ(DecodeHeader(raw, decoded), HeaderStatus::kPathTooLong) << int{length};
    EXPECT_EQ(decoded.path, std::string(60, 'P')) << int{length};
  }
}

TEST(PackageEntryHeader, EmptyPathIsInvalid) {
  PackageEntryHeader decoded;
  // The length byte alone makes the path empty: the field still holds "NAME.TXT".
  EXPECT_EQ(DecodeHeader(RawHeader(0, "NAME.TXT", {5, 0, 0, 0}), decoded),
            HeaderStatus::kEmptyPath);
  EXPECT_EQ(decoded.path, "");
}

}  // namespace
}  // namespace mv
