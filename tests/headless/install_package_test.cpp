// The extractor, driven directly on the headless host: a real DOS file system on a
// temporary directory as drive C:, packages written with the header encoder.

#include "package/install_package.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "installer/path_listing.h"
#include "package/package_entry_header.h"
#include "platform/headless_host.h"
#include "platform/run_end.h"
#include "tests/support/drive_runs.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/install_failure.h"
#include "tests/support/package_bytes.h"
#include "tests/support/temp_dir.h"
#include "toolkit/console.h"
#include "toolkit/screen_writer.h"

namespace mv {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

using Entry = test::TestEntry;
using test::ExpectInstallFailure;
using test::PackageBytes;

// Content that shows any byte out of place: no period that divides a chunk.
std::string Pattern(std::size_t size, unsigned seed = 1) {
  std::string data(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    // The i / 251 term breaks the 256-byte period that i * 7 has alone. 32000 is a multiple of
    // 256, so without it every full chunk would start alike and a swapped or repeated chunk would
    // pass unseen. With seed 1, byte 0 is 13 and byte 32000 is 127 + 13 = 140.
    data[i] = static_cast<char>((i * 7 + i / 251 + seed * 13) & 0xFF);
  }
  return data;
}

// Read and write system calls of this process so far, from the kernel's I/O accounting.
struct IoCounts {
  // Running totals, so a single sample says little; the tests use the difference between two.
  long reads = 0;
  long writes = 0;
};

// Gives nullopt when the accounting cannot be opened, read or recognised, so that a caller can
// skip its count instead of failing.
std::optional<IoCounts> ReadIoCounts() {
  int fd = ::open("/proc/self/io", O_RDONLY);
  if (fd < 0) return std::nullopt;
  char text[1024];
  ssize_t n = ::read(fd, text, sizeof text - 1);  // one read, so the cost of a sample is fixed
  ::close(fd);
  if (n <= 0) return std::nullopt;
  text[n] = '\0';
  IoCounts counts;
  const char* r = std::strstr(text, "syscr: ");
  const char* w = std::strstr(text, "syscw: ");
  if (!r || !w) return std::nullopt;
  // 7 is the length of the label "syscr: " and of "syscw: "; atol stops at the line end after the
  // digits.
  counts.reads = std::atol(r + 7);
  counts.writes = std::atol(w + 7);
  return counts;
}

class InstallPackageTest : public ::testing::Test {
 protected:
  InstallPackageTest() : console(host), writer(console), listing(writer), dos(drive.path()) {
    console.start_up();
  }

  // The package lies outside the drive directory, so a test that looks through the drive finds
  // nothing but what it put there and what the extractor wrote.
  std::string package_path() const { return source / "progdata.mv"; }
  void WritePackage(const std::string& bytes) { source.write_file("progdata.mv", bytes); }
  void WritePackage(const std::vector<Entry>& entries) { WritePackage(PackageBytes(entries)); }

  // Runs the extractor; the end of the run it caused, if any.
  std::optional<RunEnd> Install() { return test::RunInstall(package_path(), dos, listing); }

  // The lines written so far (the writing area is the whole screen), trailing blanks cut.
  std::vector<std::string> Shown() const {
    std::vector<std::string> lines;
    // The cursor's own row is left out: each finished line has moved the cursor to the row below
    // it. Rows that have scrolled away are lost, so this suits short listings.
    for (int row = 1; row < host.screen().cursor_row(); ++row) {
      std::string text = host.screen().row_text(row);
      // On a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text
      // is erased and the line becomes "".
      text.erase(text.find_last_not_of(' ') + 1);
      lines.push_back(text);
    }
    return lines;
  }
  bool ScreenIsBlank() const {
    for (int row = 1; row <= kScreenRows; ++row) {
      // Compares characters, not colours; a row that was merely recoloured still counts as blank.
      if (host.screen().row_text(row) != std::string(kScreenColumns, ' ')) return false;
    }
    return true;
  }

  // A missing file is recorded as a failure but does not stop the test.
  std::string Content(const std::string& relative) const {
    std::string content;
    EXPECT_TRUE(TempDir::read_file(drive / relative, content)) << relative << " is missing";
    return content;
  }
  bool Exists(const std::string& relative) const { return fs::exists(drive / relative); }

  // Members are built in this order, whatever the constructor's list says, and destroyed in
  // reverse. The console needs the host, the writer the console, the listing the writer and the
  // file system the drive's path, so each must stay below what it is built from.
  TempDir drive;   // drive C:
  TempDir source;  // the directory of the installer and its package
  HeadlessHost host;
  Console console;
  ScreenWriter writer;
  PathListing listing;
  DosFileSystem dos;
};

TEST_F(InstallPackageTest, UnpacksEveryEntryByteForByteAndShowsItsPathAsStored) {
  std::string all_bytes;
  // All 256 values, among them NUL, CR, LF and 0x1A, the DOS end-of-text mark, so a text
  // conversion or an early stop anywhere in the copy would show.
  for (int i = 0; i < 256; ++i) all_bytes.push_back(static_cast<char>(i));
  WritePackage({{"C:\\MV\\LEESMIJ.TXT", "Lees mij eerst.\r\n"},
                {"C:\\MV\\DATA\\ALLES.BIN", all_bytes},
                {"C:\\MV\\config.ini", "[scherm]\r\nkleur=1\r\n"},
                {"C:/MV/DATA/SLASH.TXT", "slash"},
                {"WORTEL.TXT", "no directory part"},
                {"C:\\ROOT.TXT", "root directory"}});

  EXPECT_FALSE(Install().has_value());

  EXPECT_EQ(Content("MV/LEESMIJ.TXT"), "Lees mij eerst.\r\n");
  EXPECT_EQ(Content("MV/DATA/ALLES.BIN"), all_bytes);
  EXPECT_EQ(Content("MV/config.ini"), "[scherm]\r\nkleur=1\r\n");
  EXPECT_EQ(Content("MV/DATA/SLASH.TXT"), "slash");
  EXPECT_EQ(Content("WORTEL.TXT"), "no directory part");
  EXPECT_EQ(Content("ROOT.TXT"), "root directory");
  EXPECT_EQ(Shown(), (std::vector<std::string>{"C:\\MV\\LEESMIJ.TXT", "C:\\MV\\DATA\\ALLES.BIN",
                                               "C:\\MV\\config.ini", "C:/MV/DATA/SLASH.TXT",
                                               "WORTEL.TXT", "C:\\ROOT.TXT"}));
}

TEST_F(InstallPackageTest, EmptyPackageShowsAndWritesNothing) {
  WritePackage(std::string());
  EXPECT_FALSE(Install().has_value());
  EXPECT_TRUE(ScreenIsBlank());
  EXPECT_TRUE(fs::is_empty(drive.path()));
}

// `chunks` is the size divided by 32000, rounded up: 96001 bytes make three full chunks and a
// fourth of one byte.
struct ChunkCase {
  std::size_t size;
  int chunks;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter; it must
// stay in the namespace of ChunkCase.
void PrintTo(const ChunkCase& c, std::ostream* out) {
  *out << c.size << " bytes in " << c.chunks << " chunks";
}

class InstallPackageChunkTest : public InstallPackageTest,
                                public ::testing::WithParamInterface<ChunkCase> {};

TEST_P(InstallPackageChunkTest, CopiesInChunksOfAtMost32000Bytes) {
  const std::string data = Pattern(GetParam().size);
  WritePackage({{"C:\\MV\\GROOT.DAT", data}});

  // The directory exists already, so creating it fails silently and costs no read or write.
  fs::create_directory(drive / "MV");
  // A first run warms up what the process does once (a sanitizer's checks of a new type write
  // to a pipe of its own); the second run, over the same file, is the one counted.
  ASSERT_FALSE(Install().has_value());
  // Two samples back to back: what lies between them is the price of sampling, which is taken off
  // the count below. Any other read or write placed between the calibration and the last sample
  // would be counted as the extractor's.
  const std::optional<IoCounts> before = ReadIoCounts();
  const std::optional<IoCounts> calibration = ReadIoCounts();
  const std::optional<RunEnd> end = Install();
  const std::optional<IoCounts> after = ReadIoCounts();

  EXPECT_FALSE(end.has_value());
  EXPECT_EQ(Content("MV/GROOT.DAT"), data);
  // Skipped only here, so the content is compared even where the system keeps no such accounts.
  if (!before || !calibration || !after) GTEST_SKIP() << "no /proc/self/io to count the chunks";
  // For 32001 bytes and a sample that costs one read, the difference is 4 reads: 1 for the sample,
  // 1 for the header and 2 for the chunks. There is no room for a further read that merely
  // discovers the end of the package.
  const long sample_reads = calibration->reads - before->reads;  // the sample's own read
  // One read for the header, then one read and one write per chunk.
  EXPECT_EQ(after->reads - calibration->reads - sample_reads, 1 + GetParam().chunks);
  EXPECT_EQ(after->writes - calibration->writes, GetParam().chunks);
}

// The sizes stand on both sides of the chunk limit. They also serve as test names, which must be
// unique, so a size can appear once.
INSTANTIATE_TEST_SUITE_P(Sizes, InstallPackageChunkTest,
                         ::testing::Values(ChunkCase{1, 1}, ChunkCase{32000, 1},
                                           ChunkCase{32001, 2}, ChunkCase{64000, 2},
                                           ChunkCase{96001, 4}),
                         [](const auto& info) { return std::to_string(info.param.size); });

TEST_F(InstallPackageTest, SizeZeroOrNegativeCreatesAnEmptyFileAndTheNextHeaderFollowsAtOnce) {
  // Old content in two of the targets shows that a size without data still empties an existing
  // file.
  drive.write_file("MV/LEEG.TXT", "old content");
  drive.write_file("MV/MIN.TXT", "old content");
  // The third value is the size stored in the header, given apart from the data. A negative size
  // taken as unsigned, or used to move the read position, would lose the header that follows;
  // INT32_MIN also has no positive counterpart in 32 bits.
  WritePackage({{"C:\\MV\\LEEG.TXT", "", 0},
                {"C:\\MV\\MIN.TXT", "", -5},
                {"C:\\MV\\INT32MIN.TXT", "", INT32_MIN},
                {"C:\\MV\\NA.TXT", "after the empty ones"}});

  EXPECT_FALSE(Install().has_value());

  EXPECT_EQ(Content("MV/LEEG.TXT"), "");
  EXPECT_EQ(Content("MV/MIN.TXT"), "");
  EXPECT_EQ(Content("MV/INT32MIN.TXT"), "");
  EXPECT_EQ(Content("MV/NA.TXT"), "after the empty ones");
  EXPECT_EQ(Shown().size(), 4u);
}

TEST_F(InstallPackageTest, LaterEntryWithTheSamePathOverwritesTheEarlierOne) {
  // The second content is shorter, so a file opened without being emptied would keep the tail of
  // the first.
  WritePackage(
      {{"C:\\MV\\DUBBEL.TXT", "the first and longer content"}, {"c:\\mv\\dubbel.txt", "second"}});
  EXPECT_FALSE(Install().has_value());
  EXPECT_EQ(Content("MV/DUBBEL.TXT"), "second");
  // The host's names are case-sensitive: a lower-case path not matched to the existing MV would
  // have made a second directory here.
  EXPECT_FALSE(Exists("mv"));
}

TEST_F(InstallPackageTest, PackageCutInsideAHeaderFailsWith100WithoutShowingTheCutPath) {
  // Each length must be above zero and below a full header. With 0 bytes left the package would
  // simply end, which is no error; a single byte already makes it a cut header.
  for (std::size_t left : {1, 30, 64}) {
    SCOPED_TRACE(left);
    const std::string complete =
        PackageBytes({{"C:\\MV\\EERSTE.TXT", "one"}, {"C:\\MV\\TWEEDE.TXT", Pattern(40000)}});
    const std::string cut = PackageBytes({{"C:\\MV\\AFGEKAP.TXT", "never"}}).substr(0, left);
    WritePackage(complete + cut);
    // The fixture is shared by the rounds of the loop, so the lines of the round before must go or
    // Shown() would return them too.
    console.clear();

    ExpectInstallFailure(Install(), 100);

    EXPECT_EQ(Content("MV/EERSTE.TXT"), "one");
    EXPECT_EQ(Content("MV/TWEEDE.TXT"), Pattern(40000));
    EXPECT_FALSE(Exists("MV/AFGEKAP.TXT"));
    EXPECT_EQ(Shown(), (std::vector<std::string>{"C:\\MV\\EERSTE.TXT", "C:\\MV\\TWEEDE.TXT"}));
  }
}

TEST_F(InstallPackageTest, PackageCutInsideDataWritesTheBytesThatAreThereThenFailsWith100) {
  struct Case {
    std::size_t claimed;
    std::size_t present;
  };
  // The cuts fall at different points of the copy: before any data, inside the first chunk, one
  // byte short of a full chunk, 500 bytes into the second chunk (32500 - 32000), and exactly after
  // three full chunks, where the last read finds nothing at all.
  for (Case c :
       {Case{100, 0}, Case{100, 40}, Case{32000, 31999}, Case{40000, 32500}, Case{96001, 96000}}) {
    SCOPED_TRACE(testing::Message() << c.claimed << " claimed, " << c.present << " present");
    const std::string data = Pattern(c.present, 3);
    WritePackage(PackageBytes({{"C:\\MV\\HEEL.TXT", "whole"},
                               {"C:\\MV\\HALF.DAT", data, static_cast<int32_t>(c.claimed)}}));
    console.clear();

    ExpectInstallFailure(Install(), 100);

    EXPECT_EQ(Content("MV/HEEL.TXT"), "whole");
    EXPECT_EQ(Content("MV/HALF.DAT"), data);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"C:\\MV\\HEEL.TXT", "C:\\MV\\HALF.DAT"}));
  }
}

TEST_F(InstallPackageTest, InvalidHeaderFailsWith100BeforeAnythingOfItsEntryIsShownOrWritten) {
  // Both headers are encoded from a valid path and then get a bad length byte: 61 is one more than
  // the longest path, 0 is an empty one. The size of 5 matches the five bytes of "DATA!" below, so
  // nothing but the length is wrong.
  HeaderBytes too_long = EncodeHeader({std::string(60, 'X'), 5});
  too_long[0] = 61;
  HeaderBytes empty = EncodeHeader({"C:\\MV\\STIL.TXT", 5});
  empty[0] = 0;
  for (const HeaderBytes& bad : {too_long, empty}) {
    SCOPED_TRACE(int{bad[0]});
    std::string bytes = PackageBytes({{"C:\\MV\\GOED.TXT", "good"}});
    bytes.append(bad.begin(), bad.end());
    bytes += "DATA!";
    WritePackage(bytes);
    console.clear();

    // An entry with an empty path must not reach standard output either.
    const std::string captured = source / "stdout.txt";
    // Text still buffered from before would otherwise be flushed into the capture file and be
    // taken for the extractor's output.
    fflush(stdout);
    const int saved_stdout = ::dup(STDOUT_FILENO);
    const int capture = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(capture, 0);
    ::dup2(capture, STDOUT_FILENO);
    const std::optional<RunEnd> end = Install();
    // Must come before standard output is put back: buffered text of the run would otherwise go to
    // the real output and leave the capture file empty, hiding the error.
    fflush(stdout);
    ::dup2(saved_stdout, STDOUT_FILENO);
    ::close(saved_stdout);
    ::close(capture);
    EXPECT_EQ(fs::file_size(captured), 0u);

    ExpectInstallFailure(end, 100);
    EXPECT_EQ(Content("MV/GOED.TXT"), "good");
    EXPECT_EQ(Shown(), (std::vector<std::string>{"C:\\MV\\GOED.TXT"}));
    // The order of a directory walk is unspecified among siblings, but here there is one directory
    // with one file, and a directory comes before its content.
    std::vector<std::string> written;
    for (const auto& item : fs::recursive_directory_iterator(drive.path())) {
      written.push_back(fs::relative(item.path(), drive.path()).string());
    }
    EXPECT_EQ(written, (std::vector<std::string>{"MV", "MV/GOED.TXT"}));
  }
}

TEST_F(InstallPackageTest, MissingPackageFailsWith2AndItsMissingDirectoryWith3) {
  // No package has been written yet. 2 and 3 are the DOS codes for file not found and path not
  // found.
  ExpectInstallFailure(Install(), 2);
  ExpectInstallFailure(test::RunInstall(source / "nergens/progdata.mv", dos, listing), 3);
  EXPECT_TRUE(ScreenIsBlank());
}

TEST_F(InstallPackageTest, ReadOnlyTargetFileFailsWith5AndEarlierEntriesStay) {
  const std::string locked = drive.write_file("MV/VAST.TXT", "locked");
  ::chmod(locked.c_str(), 0444);
  WritePackage({{"C:\\MV\\EERST.TXT", "first"},
                {"C:\\MV\\VAST.TXT", "replacement"},
                {"C:\\MV\\LATER.TXT", "later"}});

  // Permission bits do not stop root from opening the file, so the refusal cannot be left to the
  // system's open call alone.
  ExpectInstallFailure(Install(), 5);  // even when the tests run as root

  EXPECT_EQ(Content("MV/EERST.TXT"), "first");
  EXPECT_EQ(Content("MV/VAST.TXT"), "locked");
  EXPECT_FALSE(Exists("MV/LATER.TXT"));
  // The refused path is listed because a path is shown before its file is created; the entry after
  // it is not reached.
  EXPECT_EQ(Shown(), (std::vector<std::string>{"C:\\MV\\EERST.TXT", "C:\\MV\\VAST.TXT"}));
}

TEST_F(InstallPackageTest, DirectoryWithTheFileNameFailsWith5) {
  fs::create_directories(drive / "MV/BEZET");
  WritePackage({{"C:\\MV\\BEZET", "a file where a directory is"}});
  ExpectInstallFailure(Install(), 5);
  EXPECT_TRUE(fs::is_directory(drive / "MV/BEZET"));
}

TEST_F(InstallPackageTest, MissingParentDirectoryIsNotCreatedAndCreatingTheFileFailsWith3) {
  // Just the last directory of a path is created, and a failure to do so is passed over. Here ER
  // cannot be made without DIEP, so the error arises when the file is created, and MV is not made
  // either.
  WritePackage({{"C:\\MV\\DIEP\\ER\\IN.TXT", "two levels down"}});
  ExpectInstallFailure(Install(), 3);
  EXPECT_FALSE(Exists("MV"));
  EXPECT_EQ(Shown(), (std::vector<std::string>{"C:\\MV\\DIEP\\ER\\IN.TXT"}));
}

TEST_F(InstallPackageTest, EntryInAnEarlierCreatedDirectoryCreatesOneMoreLevel) {
  // Each entry adds one directory to those already there: first MV, then SUB, then C. In another
  // order the deeper entries would fail.
  WritePackage(
      {{"C:\\MV\\A.TXT", "a"}, {"C:\\MV\\SUB\\B.TXT", "b"}, {"C:\\MV\\SUB\\C\\D.TXT", "d"}});
  EXPECT_FALSE(Install().has_value());
  EXPECT_EQ(Content("MV/SUB/C/D.TXT"), "d");
}

TEST_F(InstallPackageTest, DiskFillingDuringAFileFailsWith101AndLeavesTheFileAsFarAsItGot) {
  // The package is written before the limit is lowered, as it is itself larger than 40000 bytes.
  const std::string data = Pattern(96001);
  WritePackage({{"C:\\MV\\KLEIN.TXT", "small"}, {"C:\\MV\\GROOT.DAT", data}});
  std::optional<RunEnd> end;
  {
    // The first chunk of 32000 bytes fits; of the second, 8000 bytes fit before the limit, and
    // these must stay in the file. The inner block puts the limit back before the results are
    // examined.
    test::FileSizeLimit limit(40000);
    ASSERT_TRUE(limit.ok());
    end = Install();
  }
  ExpectInstallFailure(end, 101);
  EXPECT_EQ(Content("MV/KLEIN.TXT"), "small");
  EXPECT_EQ(Content("MV/GROOT.DAT"), data.substr(0, 40000));
}

// A small file system mounted on a directory for the duration of a test.
class TmpfsMount {
 public:
  explicit TmpfsMount(const std::string& where) : where_(where) {
    // Mounting needs privileges a test run may lack, so failure is remembered for the caller to
    // ask about, and the destructor then unmounts nothing.
    mounted_ = ::mount("tmpfs", where_.c_str(), "tmpfs", 0, "size=256k") == 0;
  }
  ~TmpfsMount() {
    // MNT_DETACH takes the mount out of the tree even if something in it is still open, so the
    // directory below can be removed afterwards.
    if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  bool make_read_only() {
    // A remount keeps the files already there, so content can be written first and locked
    // afterwards.
    return ::mount(nullptr, where_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  std::string where_;
  bool mounted_ = false;
};

TEST_F(InstallPackageTest, FullDiskFailsWith101AndEarlierFilesStay) {
  // The directory must exist to be mounted on. The mount is declared after the fixture's drive, so
  // it is gone before the drive is removed.
  fs::create_directory(drive / "MV");
  TmpfsMount small(drive / "MV");  // 256 KiB
  if (!small.mounted()) GTEST_SKIP() << "cannot mount a small file system";
  // 400000 bytes exceed the 262144 of the file system, while the first file fits.
  WritePackage({{"C:\\MV\\EERST.TXT", "first"}, {"C:\\MV\\VOL.BIN", Pattern(400000)}});
  ExpectInstallFailure(Install(), 101);
  EXPECT_EQ(Content("MV/EERST.TXT"), "first");
}

TEST_F(InstallPackageTest, PackageOnReadOnlyMediaInstalls) {
  TempDir media;
  const std::string package = media / "progdata.mv";
  // Filled for root alone; other users are held back by the file's mode. Declared after `media`,
  // so it is unmounted before that directory is removed.
  std::optional<TmpfsMount> mount;
  if (::geteuid() == 0) {
    // Root may write any file; only a read-only file system shows that the package is
    // not opened for writing.
    mount.emplace(media.path());
    if (!mount->mounted()) GTEST_SKIP() << "cannot mount a file system to make read-only";
  }
  // Written after the mount, which would otherwise hide the file, and before the remount, which
  // would forbid writing it.
  media.write_file("progdata.mv", PackageBytes({{"C:\\MV\\CDROM.TXT", "from read-only media"}}));
  ::chmod(package.c_str(), 0444);
  if (mount) {
    ASSERT_TRUE(mount->make_read_only());
  }

  const std::optional<RunEnd> end = test::RunInstall(package, dos, listing);

  EXPECT_FALSE(end.has_value()) << "error " << (end ? end->exit_code : 0);
  EXPECT_EQ(Content("MV/CDROM.TXT"), "from read-only media");
}

TEST_F(InstallPackageTest, CtrlBreakEndsTheRunAfterThePathLineBeforeItsFileIsWritten) {
  WritePackage({{"C:\\MV\\EERST.TXT", "first"}, {"C:\\MV\\TWEEDE.TXT", "second"}});
  // The break stays pending until the console writes text. The first path line is completed, "^C"
  // follows, and the run ends before that entry's file is created.
  host.press_break();  // pressed before the first path line
  const std::optional<RunEnd> end = Install();
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->exit_code, 255);
  EXPECT_FALSE(end->error_line);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"C:\\MV\\EERST.TXT", "^C"}));
  EXPECT_FALSE(Exists("MV/EERST.TXT"));
}

TEST_F(InstallPackageTest, EachCheckHasItsOwnPlace) {
  struct Case {
    std::string package;
    rlim_t file_size_limit;
  };
  const std::vector<Case> cases = {
      {PackageBytes({{"C:\\MV\\A.TXT", "a"}}).substr(0, 10), RLIM_INFINITY},  // cut in a header
      {PackageBytes({{"C:\\MV\\A.TXT", "abc", 10}}), RLIM_INFINITY},          // cut inside data
      {PackageBytes({{"C:\\X\\Y\\A.TXT", "a"}}), RLIM_INFINITY},  // cannot create the file
      {PackageBytes({{"C:\\MV\\VOL.BIN", "a"}}), 0},              // cannot write
      {PackageBytes({{"", "a"}}), RLIM_INFINITY},                 // invalid header
  };
  // Collects the place reported by each failure; two checks that shared a number could not be told
  // apart from the error line.
  std::set<uint16_t> sites;
  const std::optional<RunEnd> missing = Install();  // no package yet
  ExpectInstallFailure(missing, 2);
  sites.insert(missing->place.site);
  for (const Case& c : cases) {
    // Written before the limit is set, since a limit of 0 would keep the package itself from being
    // written.
    WritePackage(c.package);
    std::optional<RunEnd> end;
    {
      test::FileSizeLimit limit(c.file_size_limit);
      ASSERT_TRUE(limit.ok());
      end = Install();
    }
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->place.module, 0x0002);
    // insert gives false in `second` when the number is already in the set, which includes that of
    // the missing package.
    EXPECT_TRUE(sites.insert(end->place.site).second) << "site " << end->place.site << " twice";
  }
}

}  // namespace
}  // namespace mv
