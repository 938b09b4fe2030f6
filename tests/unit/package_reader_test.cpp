// The package reader on package files: entries with their offsets and data, the end, and
// where a package is cut or invalid.

#include "package/package_reader.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/package_bytes.h"
#include "tests/support/temp_dir.h"

namespace mv {
namespace {

using test::HeaderBytesOf;
using test::PackageBytes;
using test::TempDir;
using Next = PackageReader::Next;

// Writes package files, reads them back through PackageReader and compares what was seen with what
// was put in. The reader is used in a fixed order: next_entry() must give kEntry before the header
// and data are looked at, and the data must be read or skipped to its end before the next call.
// Read() runs that loop for the table and cut-header tests and gathers an Outcome. The last two
// tests drive the reader themselves, to look at chunk sizes and at skipping.
struct SeenEntry {
  std::size_t number;
  int64_t offset;
  std::string path;
  int32_t size;
  std::string data;  // the data bytes that were there
  friend bool operator==(const SeenEntry&, const SeenEntry&) = default;
};

// GoogleTest finds this function by its name when it prints a SeenEntry. It shows only the data's
// length, so entries that differ in their data bytes alone print alike.
void PrintTo(const SeenEntry& e, std::ostream* os) {
  *os << "{" << e.number << ", offset " << e.offset << ", " << e.path << ", size " << e.size << ", "
      << e.data.size() << " data bytes}";
}

// What reading a package found.
struct Outcome {
  std::vector<SeenEntry> entries;
  // kEnd also follows cut data, so only data_cut tells that from a proper end.
  Next stop = Next::kEnd;  // what the last next_entry() gave
  bool data_cut = false;
  std::size_t stop_number = 0;  // entry_number() at the stop
  int64_t stop_offset = 0;      // entry_offset() at the stop
  std::size_t header_bytes_present = 0;
  HeaderStatus status = HeaderStatus::kValid;
  uint16_t error = 0;
};

class PackageReaderTest : public ::testing::Test {
 protected:
  // Reads the whole package, the data in chunks of at most `capacity` bytes.
  Outcome Read(const std::string& bytes, std::size_t capacity = 7) {
    dir.write_file("progdata.mv", bytes);
    DosFileSystem fs(dir.path());
    DosFile package;
    // ASSERT_ returns without a value and so cannot be used in a function that returns an Outcome;
    // a failed open is recorded and the run goes on.
    EXPECT_EQ(fs.open_host_read(dir / "progdata.mv", package), 0);

    Outcome outcome;
    PackageReader reader(package);
    std::vector<char> buffer(capacity + 1, '#');
    for (;;) {
      outcome.stop = reader.next_entry();
      if (outcome.stop != Next::kEntry) break;
      SeenEntry entry{reader.entry_number(), reader.entry_offset(), reader.header().path,
                      reader.header().size, ""};
      EXPECT_EQ(reader.data_remaining(), reader.data_size());
      while (reader.data_remaining() > 0) {
        const int32_t before = reader.data_remaining();
        std::size_t got = 0;
        EXPECT_EQ(reader.read_data(buffer.data(), capacity, got), 0);
        // No bytes while some are still owed means that the package ends inside the data; without
        // the break the loop would not finish.
        if (got == 0) break;
        EXPECT_LE(got, capacity);
        EXPECT_EQ(buffer[capacity], '#') << "read past the capacity";
        EXPECT_EQ(reader.data_remaining(), before - static_cast<int32_t>(got));
        entry.data.append(buffer.data(), got);
      }
      outcome.entries.push_back(entry);
      if (reader.data_cut()) {
        outcome.data_cut = true;
        // Data was left unread here, yet the call must give kEnd and not throw.
        outcome.stop = reader.next_entry();  // nothing is read after a cut
        break;
      }
      // The next header follows the data at once.
      EXPECT_EQ(reader.position(), entry.offset + 65 + reader.data_size());
    }
    outcome.stop_number = reader.entry_number();
    outcome.stop_offset = reader.entry_offset();
    outcome.header_bytes_present = reader.header_bytes_present();
    outcome.status = reader.header_status();
    outcome.error = reader.error();
    // A stopped reader stays stopped.
    EXPECT_EQ(reader.next_entry(), Next::kEnd);
    return outcome;
  }

  TempDir dir;
};

// The bytes i * 7 alone repeat every 256, and 32000 is 125 * 256, so two chunks of 32000 would be
// identical. The term i / 251 shifts them: byte 0 is 0, but byte 32000 is 127, so a repeated or
// swapped chunk shows.
std::string Pattern(std::size_t size) {
  std::string data(size, '\0');
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return data;
}

// Only the first byte of the copy is replaced; the path field and size stay, so the length can
// contradict them.
std::string WithLengthByte(std::string header, uint8_t length) {
  header[0] = static_cast<char>(length);
  return header;
}

TEST_F(PackageReaderTest, ReadsEntriesAndStopsWhereThePackageEndsOrGoesWrong) {
  const std::string good = PackageBytes({{"C:\\MV\\A.TXT", "abc"}});  // 68 bytes
  const std::string sixty = "C:\\MV\\" + std::string(50, 'D') + "\\A.B";
  ASSERT_EQ(sixty.size(), 60u);
  const SeenEntry first{1, 0, "C:\\MV\\A.TXT", 3, "abc"};

  struct Case {
    const char* name;
    std::string bytes;
    std::vector<SeenEntry> entries;
    Next stop;
    bool data_cut = false;
    HeaderStatus status = HeaderStatus::kValid;
  };
  // Offsets add up from 65 header bytes plus the data: the second entry starts at 65 + 3 = 68, the
  // third at 68 + 65 + 0 = 133. A third value given to PackageBytes is the size written in the
  // header, so "12345" with 10 ends five bytes short.
  const std::vector<Case> cases = {
      {"well formed",
       PackageBytes({{"C:\\MV\\A.TXT", "abc"}, {"C:\\MV\\LEEG.TXT", ""}, {"B.BIN", Pattern(100)}}),
       {first, {2, 68, "C:\\MV\\LEEG.TXT", 0, ""}, {3, 133, "B.BIN", 100, Pattern(100)}},
       Next::kEnd},
      {"empty package", "", {}, Next::kEnd},
      {"cut inside data",
       good + PackageBytes({{"C:\\MV\\B.TXT", "12345", 10}}),
       {first, {2, 68, "C:\\MV\\B.TXT", 10, "12345"}},
       Next::kEnd,
       true},
      {"cut right after a header",
       good + HeaderBytesOf("C:\\MV\\B.TXT", 10),
       {first, {2, 68, "C:\\MV\\B.TXT", 10, ""}},
       Next::kEnd,
       true},
      {"length byte 61",
       good + WithLengthByte(HeaderBytesOf(std::string(60, 'P'), 3), 61) + "xyz",
       {first},
       Next::kInvalidHeader,
       false,
       HeaderStatus::kPathTooLong},
      {"length byte 255",
       good + WithLengthByte(HeaderBytesOf(std::string(60, 'P'), 3), 255),
       {first},
       Next::kInvalidHeader,
       false,
       HeaderStatus::kPathTooLong},
      {"empty path",
       good + PackageBytes({{"", "xyz"}}),
       {first},
       Next::kInvalidHeader,
       false,
       HeaderStatus::kEmptyPath},
      {"negative size: no data, the next header at once",
       PackageBytes({{"C:\\MV\\MIN.TXT", "", -5}, {"C:\\MV\\NA.TXT", "na"}}),
       {{1, 0, "C:\\MV\\MIN.TXT", -5, ""}, {2, 65, "C:\\MV\\NA.TXT", 2, "na"}},
       Next::kEnd},
      {"60-character path",
       PackageBytes({{sixty, "data"}}),
       {{1, 0, sixty, 4, "data"}},
       Next::kEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = Read(c.bytes);
    EXPECT_EQ(outcome.entries, c.entries);
    EXPECT_EQ(outcome.stop, c.stop);
    EXPECT_EQ(outcome.data_cut, c.data_cut);
    EXPECT_EQ(outcome.error, 0);  // an invalid header is no failed read
    // These cases all put the 68 bytes of `good` first, so the refused header must count as entry
    // 2 at offset 68: number and offset move on even when the header is not accepted.
    if (c.stop == Next::kInvalidHeader) {
      EXPECT_EQ(outcome.status, c.status);
      EXPECT_EQ(outcome.stop_number, 2u);
      EXPECT_EQ(outcome.stop_offset, 68);
    }
  }
}

TEST_F(PackageReaderTest, HeaderCutAtEachLengthIsFoundWithTheBytesThatAreThere) {
  const std::string good = PackageBytes({{"C:\\MV\\A.TXT", "abc"}});
  const std::string next = HeaderBytesOf("C:\\MV\\B.TXT", 0);
  // With 0 bytes left the package would end properly after its first entry, and 65 would make a
  // whole header.
  for (std::size_t left = 1; left < kHeaderSize; ++left) {
    SCOPED_TRACE(left);
    const Outcome outcome = Read(good + next.substr(0, left));
    ASSERT_EQ(outcome.entries.size(), 1u);
    EXPECT_EQ(outcome.stop, Next::kCutHeader);
    // A cut header carries an error, unlike cut data, where error() stays 0.
    EXPECT_EQ(outcome.error, 100);
    EXPECT_EQ(outcome.stop_number, 2u);
    EXPECT_EQ(outcome.stop_offset, 68);
    EXPECT_EQ(outcome.header_bytes_present, left);
  }
}

TEST_F(PackageReaderTest, DataComesInChunksOfTheCapacityWithOneReadEach) {
  dir.write_file("progdata.mv", PackageBytes({{"GROOT.DAT", Pattern(70000)}, {"NA.TXT", "x"}}));
  DosFileSystem fs(dir.path());
  DosFile package;
  ASSERT_EQ(fs.open_host_read(dir / "progdata.mv", package), 0);
  PackageReader reader(package);
  ASSERT_EQ(reader.next_entry(), Next::kEntry);

  std::vector<char> buffer(32000);
  std::vector<std::size_t> chunks;
  std::string data;
  while (reader.data_remaining() > 0) {
    const int64_t before = reader.position();
    std::size_t got = 0;
    ASSERT_EQ(reader.read_data(buffer.data(), buffer.size(), got), 0);
    ASSERT_NE(got, 0u);
    EXPECT_EQ(reader.position(), before + static_cast<int64_t>(got));
    chunks.push_back(got);
    data.append(buffer.data(), got);
  }
  // The last chunk stops where the data ends, although the buffer has room and the next entry's 66
  // bytes follow in the file.
  EXPECT_EQ(chunks, (std::vector<std::size_t>{32000, 32000, 6000}));
  EXPECT_EQ(data, Pattern(70000));
  ASSERT_EQ(reader.next_entry(), Next::kEntry);
  EXPECT_EQ(reader.header().path, "NA.TXT");
}

TEST_F(PackageReaderTest, SkippedDataLeadsToTheNextHeaderAndUnreadDataIsAMistake) {
  dir.write_file("progdata.mv", PackageBytes({{"A.TXT", Pattern(1000)}, {"B.TXT", "b"}}));
  DosFileSystem fs(dir.path());
  DosFile package;
  ASSERT_EQ(fs.open_host_read(dir / "progdata.mv", package), 0);
  PackageReader reader(package);
  ASSERT_EQ(reader.next_entry(), Next::kEntry);
  // All 1000 data bytes are still unread. The throw must leave the reader usable, as skip_data()
  // goes on from there with a buffer of only 100 bytes.
  EXPECT_THROW(reader.next_entry(), std::logic_error);

  char buffer[100];
  EXPECT_EQ(reader.skip_data(buffer, sizeof buffer), 0);
  EXPECT_FALSE(reader.data_cut());
  ASSERT_EQ(reader.next_entry(), Next::kEntry);
  EXPECT_EQ(reader.header().path, "B.TXT");
  EXPECT_EQ(reader.entry_offset(), 65 + 1000);
}

}  // namespace
}  // namespace mv
