// The mvpack tool, run as a program: packages it writes, decoded with the installer's
// header code, its listing, and what it refuses.

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "package/install_package.h"
#include "package/package_entry_header.h"
#include "platform/dos/dos_file_system.h"
#include "platform/run_end.h"
#include "tests/support/package_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/mvpack_fixture.h"

namespace mv {
namespace {

namespace fs = std::filesystem;
using test::HeaderBytesOf;
using test::PackageBytes;
using test::TempDir;

// Drives the packing tool from outside and judges it by exit status, its two output streams and
// the bytes it leaves on disk. Host files go into `tree`; the package and the captured streams go
// into `work`. Commands that read a package get it either from `create` or from bytes built here,
// so damaged packages can be shaped exactly and the readers are tested apart from the writer.
// Extraction is measured against InstallPackage run on the same package. Wording, offsets and
// entry numbers in messages are checked literally, so changing a message in the tool means
// changing it here too.
TEST_F(MvpackTest, CreateFromATreePutsEachDirectorysFilesBeforeItsSubdirectories) {
  tree.write_file("LEESMIJ.TXT", "Lees mij.\r\n");
  tree.write_file("config.ini", "[mv]\r\n");
  // The explicit length 3 is needed because the data starts with a NUL: a std::string made from
  // the bare literal would end there and the file would be empty.
  tree.write_file("B/X.DAT", std::string("\0\x01\xFF", 3));
  tree.write_file("A/SUB/Z.TXT", "z");
  tree.write_file("A/Y.TXT", "y");
  tree.write_file("LEEG.TXT", "");

  const Result result = Run({"create", package(), "--prefix", "C:\\MV", tree.path()});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");

  const std::vector<Decoded> entries = Decode(package());
  // Names sort by byte value, so capitals come before config.ini, and LEEG comes before LEESMIJ
  // because G is below S. A\Y.TXT must precede A\SUB\Z.TXT: an entry brings only its own directory
  // into being, so C:\MV\A has to exist before SUB can be made in it.
  EXPECT_EQ(Paths(entries), (std::vector<std::string>{
                                "C:\\MV\\LEEG.TXT", "C:\\MV\\LEESMIJ.TXT", "C:\\MV\\config.ini",
                                "C:\\MV\\A\\Y.TXT", "C:\\MV\\A\\SUB\\Z.TXT", "C:\\MV\\B\\X.DAT"}));
  // A fatal check, since the indexing below would run past the vector if an entry were lacking.
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[0].header.size, 0);
  EXPECT_EQ(entries[1].data, "Lees mij.\r\n");
  EXPECT_EQ(entries[1].header.size, 11);
  EXPECT_EQ(entries[5].data, std::string("\0\x01\xFF", 3));

  const Result list = Run({"list", package()});
  EXPECT_EQ(list.status, 0) << list.err;
  // Sizes are right-aligned in 11 columns with two spaces before the path. The newline in the
  // pattern makes sure that the path ends the line.
  EXPECT_NE(list.out.find("          0  C:\\MV\\LEEG.TXT\n"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("         11  C:\\MV\\LEESMIJ.TXT\n"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("          3  C:\\MV\\B\\X.DAT\n"), std::string::npos) << list.out;
  // The total counts data and not headers: 0 + 11 + 6 + 1 + 1 + 3 = 22.
  EXPECT_NE(list.out.find("6 entries, 22 bytes of data"), std::string::npos) << list.out;
}

TEST_F(MvpackTest, CreateFromPairsKeepsTheGivenOrderAndTurnsUtf8IntoCodePage437) {
  const std::string first = tree.write_file("one", "first file");
  // 70000 is above 65535, so a length kept in 16 bits would lose data. The accented host name
  // tests opening the file; the stored name comes from the right side of the pair.
  const std::string second = tree.write_file("caf\xC3\xA9.txt", std::string(70000, 'x'));
  // The argument becomes "a=b=WORTEL.TXT" after its directory, so the split has to fall at the
  // last '='. Splitting at the first would look for a host file "a" and store "b=WORTEL.TXT".
  const std::string third = tree.write_file("a=b", "equals in the host name");

  const Result result = Run({"create", package(), first + "=C:\\MV\\EEN.TXT",
                             second + "=C:\\MV\\CAF\xC3\x89.TXT", third + "=WORTEL.TXT"});
  ASSERT_EQ(result.status, 0) << result.err;

  const std::vector<Decoded> entries = Decode(package());
  // Decoded paths are still in the package's own encoding: É is C3 89 in UTF-8 on the command line
  // and the single byte 90 in code page 437. A path without a drive is stored as given.
  EXPECT_EQ(Paths(entries),
            (std::vector<std::string>{"C:\\MV\\EEN.TXT", "C:\\MV\\CAF\x90.TXT", "WORTEL.TXT"}));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[1].data, std::string(70000, 'x'));
  EXPECT_EQ(entries[2].data, "equals in the host name");

  const Result list = Run({"list", package()});
  // The listing turns byte 90 back into UTF-8, so a name reads the same as it was typed.
  EXPECT_NE(list.out.find("C:\\MV\\CAF\xC3\x89.TXT"), std::string::npos) << list.out;
}

TEST_F(MvpackTest, SixtyCharacterPathIsPackedAndSixtyOneRefused) {
  const std::string file = tree.write_file("f", "data");
  // 6 characters for "C:\MV\", 50 for the directory and 4 for "\A.B" make 60, the longest path
  // that a header holds.
  const std::string sixty = "C:\\MV\\" + std::string(50, 'D') + "\\A.B";
  ASSERT_EQ(sixty.size(), 60u);
  // The first pair places a file directly in C:\MV. Without it the long path would be refused for
  // a parent that no entry creates, and the test would say nothing about length.
  const Result fits = Run(
      {"create", package(), file + "=C:\\MV\\" + std::string(50, 'D') + ".X", file + "=" + sixty});
  EXPECT_EQ(fits.status, 0) << fits.err;
  EXPECT_EQ(Paths(Decode(package())).back(), sixty);

  // Written under another name because the package above exists by now; the last check could not
  // tell a refused package from that one.
  const Result refused = Run({"create", work / "other.mv", file + "=" + sixty + "C"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("61 characters"), std::string::npos) << refused.err;
  EXPECT_FALSE(fs::exists(work / "other.mv"));
}

TEST_F(MvpackTest, RefusesPathsTheInstallerWouldRejectAndLeavesTheOldPackageAlone) {
  const std::string file = tree.write_file("f", "data");
  struct Case {
    std::string dos_path;
    std::string message;
  };
  // Three kinds of refusal are covered: paths the DOS file system rejects (another drive, '+', a
  // wildcard, dots, a tab), paths that leave no file name, and text without a code page 437 form.
  // The substring checked tells which rule refused the path, so a case cannot pass for another
  // kind of reason.
  const std::vector<Case> cases = {
      {"", "empty"},
      {"D:\\MV\\A.TXT", "rejects"},
      {"C:\\MV\\A+B.TXT", "rejects"},
      {"C:\\MV\\*.TXT", "rejects"},
      {"C:\\MV\\...", "rejects"},
      {"C:\\..\\A.TXT", "rejects"},
      {"C:\\MV\\TAB\tX", "rejects"},
      {"C:\\MV\\", "names a directory"},
      {"C:", "names a directory"},
      {"C:\\MV\\\xE6\x97\xA5.TXT", "code page 437 lacks"},
      {"C:\\MV\\\xFF.TXT", "not valid UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dos_path);
    // Put back for each case, so that a package damaged by one case is not carried into the next.
    work.write_file("progdata.mv", "old");
    const Result result = Run({"create", package(), file + "=" + c.dos_path});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    std::string content;
    TempDir::read_file(package(), content);
    EXPECT_EQ(content, "old");
  }
  // Nothing but the package and the captured output is left in its directory.
  std::vector<std::string> names;
  // A half-written package under a temporary name would show up here as an extra file. The names
  // are sorted first because directory iteration has no defined order.
  for (const auto& item : fs::directory_iterator(work.path())) {
    names.push_back(item.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"progdata.mv", "stderr", "stdout"}));
}

TEST_F(MvpackTest, RefusesHostNamesWithoutCodePage437Form) {
  struct Case {
    std::string name;
    std::string message;  // after the host path
  };
  // Both characters of the first name are outside code page 437, and the message names the first,
  // U+65E5. In the second name the bad byte follows B, A and D, hence offset 3, counted within the
  // name and not the path.
  const std::vector<Case> cases = {
      {"\xE6\x97\xA5\xE6\x9C\xAC.TXT",
       "/SUB/\xE6\x97\xA5\xE6\x9C\xAC.TXT: the name has a character that code page 437 lacks "
       "(U+65E5)"},
      // The valid part of the name is shown; only the bad byte is escaped.
      {"BAD\xFF.TXT", "/SUB/BAD\\xFF.TXT: the name is not valid UTF-8 (byte \\xFF at offset 3)"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // This file makes C:\MV exist before SUB is needed, so the refusal can come from the name in
    // SUB and not from a directory that no entry creates.
    dir.write_file("GOED.TXT", "fine");
    dir.write_file("SUB/" + c.name, "x");
    const Result result = Run({"create", package(), "--prefix", "C:\\MV", dir.path()});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(dir.path() + c.message), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(package()));
  }
}

TEST_F(MvpackTest, RefusesAFileTooLargeForAnEntry) {
  const std::string big = tree.write_file("big.bin", "");
  // The size field is a signed 32-bit number, so 2147483647 is the most it can state; 2147483648
  // would turn negative in it, and a negative size reads as an empty file.
  fs::resize_file(big, uint64_t{1} << 31);  // sparse: INT32_MAX + 1 bytes
  const Result result = Run({"create", package(), big + "=C:\\MV\\BIG.BIN"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("more than a package entry holds"), std::string::npos) << result.err;
  EXPECT_FALSE(fs::exists(package()));
}

TEST_F(MvpackTest, RefusesPairsWhereASubdirectoryComesBeforeItsParentsFirstFile) {
  const std::string file = tree.write_file("f", "data");
  // SUB\A.TXT needs C:\MV to be there, but the entry that would create it comes second. The same
  // two pairs in the other order pass without a warning, so order alone decides.
  const Result wrong =
      Run({"create", package(), file + "=C:\\MV\\SUB\\A.TXT", file + "=C:\\MV\\B.TXT"});
  EXPECT_EQ(wrong.status, 1);
  EXPECT_NE(wrong.err.find("comes before C:\\MV\\B.TXT"), std::string::npos) << wrong.err;
  EXPECT_FALSE(fs::exists(package()));

  const Result right =
      Run({"create", package(), file + "=C:\\MV\\B.TXT", file + "=C:\\MV\\SUB\\A.TXT"});
  EXPECT_EQ(right.status, 0) << right.err;
  EXPECT_EQ(right.err, "");
}

TEST_F(MvpackTest, RefusesAFileWhereAnotherEntryNeedsADirectory) {
  const std::string file = tree.write_file("f", "data");
  // The clash is found in both directions. In the first list A is a file and then has to be a
  // directory; in the second A is already a directory when a file "a" arrives, which is the same
  // DOS name in other case. B.TXT is there so that C:\MV exists and the clash is the one thing
  // left to refuse.
  for (const std::vector<std::string>& order :
       {std::vector<std::string>{"C:\\MV\\A", "C:\\MV\\A\\X.TXT"},
        std::vector<std::string>{"C:\\MV\\B.TXT", "C:\\MV\\A\\X.TXT", "C:\\MV\\a"}}) {
    std::vector<std::string> args = {"create", package()};
    for (const std::string& path : order) args.push_back(file + "=" + path);
    const Result result = Run(args);
    EXPECT_EQ(result.status, 1) << order.back();
    EXPECT_NE(result.err.find("directory"), std::string::npos) << result.err;
  }
}

TEST_F(MvpackTest, WarnsButPacksNamesThatAreNot83) {
  tree.write_file("LangeNaam.tekst", "long");
  const Result result = Run({"create", package(), "--prefix", "C:\\MV", tree.path()});
  EXPECT_EQ(result.status, 0) << result.err;
  // The name has 9 characters before the dot and 5 after it, over both limits. It is packed
  // unshortened with status 0.
  EXPECT_NE(result.err.find("'LangeNaam.tekst' is not an 8.3 name"), std::string::npos)
      << result.err;
  EXPECT_EQ(Paths(Decode(package())), (std::vector<std::string>{"C:\\MV\\LangeNaam.tekst"}));
}

TEST_F(MvpackTest, RefusesADirectoryNoEntryCreatesUnlessMissingParentsAreAllowed) {
  const std::string file = tree.write_file("f", "data");
  struct Case {
    const char* name;
    std::vector<std::string> args;  // after "create PACKAGE"
    std::string directory;          // the directory no entry creates
    std::string fix;
  };
  TempDir only_dirs;  // a file at the top, none directly in LEEG
  only_dirs.write_file("LEESMIJ.TXT", "top");
  only_dirs.write_file("LEEG/DIEP/IN.TXT", "below a directory without files");
  TempDir top_without_files;
  top_without_files.write_file("SUB/A.TXT", "a");
  // In these cases a file lies two levels below a directory that nothing creates.
  // C:\MV\LEEG\DIEP\IN.TXT, for example, brings DIEP into being but needs LEEG, which holds no
  // file of its own. The advice differs with the way the entries were given: add a host file,
  // choose another prefix, or put another pair first.
  const std::vector<Case> cases = {
      {"a directory with only a subdirectory",
       {"--prefix", "C:\\MV", only_dirs.path()},
       "C:\\MV\\LEEG",
       "add a file to " + only_dirs.path() + "/LEEG"},
      {"a tree with no file at its top",
       {"--prefix", "C:\\MV", top_without_files.path()},
       "C:\\MV",
       "add a file to " + top_without_files.path()},
      {"a prefix below a directory",
       {"--prefix", "C:\\APPS\\MV", only_dirs.path()},
       "C:\\APPS",
       "use a prefix whose parent is the root"},
      {"pairs", {file + "=C:\\MV\\SUB\\A.TXT"}, "C:\\MV", "give a file in C:\\MV before"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"create", package()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result refused = Run(args);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find(c.directory + " is created by no entry"), std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find(c.fix), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("or pass --allow-missing-parents"), std::string::npos)
        << refused.err;
    EXPECT_FALSE(fs::exists(package()));

    // The same arguments run again with the option at the end, so it must also be accepted after
    // the directory or the pairs. The message stays but becomes a warning, and the package is
    // written.
    args.push_back("--allow-missing-parents");
    const Result allowed = Run(args);
    EXPECT_EQ(allowed.status, 0) << allowed.err;
    EXPECT_NE(allowed.err.find("warning: " + c.directory + " is created by no entry"),
              std::string::npos)
        << allowed.err;
    EXPECT_TRUE(fs::exists(package()));
    // What it packs fails on an empty drive, as the check says.
    EXPECT_EQ(Run({"check", package()}).status, 1);
    // The next case expects that no package exists after its refusal, so this one must go first.
    fs::remove(package());
  }
}

TEST_F(MvpackTest, WarnsAboutTwoEntriesForTheSameFile) {
  const std::string file = tree.write_file("f", "data");
  // DOS names ignore case, so both pairs mean one file. This is a warning and not a refusal
  // because such a package still installs, with the later data in place.
  const Result result =
      Run({"create", package(), file + "=C:\\MV\\A.TXT", file + "=c:\\mv\\a.txt"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("the later entry overwrites it"), std::string::npos) << result.err;
}

TEST_F(MvpackTest, ListSaysWhereAPackageIsCutOrInvalid) {
  // The size is given apart from the data, so a header can promise more bytes than follow it. That
  // is how the cut entries below are made.
  auto entry = [](const std::string& path, const std::string& data, int32_t size) {
    const HeaderBytes header = EncodeHeader({path, size});
    return std::string(header.begin(), header.end()) + data;
  };
  const std::string good = entry("C:\\MV\\A.TXT", "abc", 3);  // 68 bytes
  std::string too_long = entry("C:\\MV\\B.TXT", "", 0);
  // Byte 0 of a header is the path length. 61 is the first value over the limit, while the rest of
  // the header stays well formed.
  too_long[0] = 61;
  struct Case {
    std::string bytes;
    std::string message;
  };
  // A header takes 65 bytes, so the good entry ends at 65 + 3 = 68 and entry 2 starts there. In
  // the second case its data starts at 68 + 65 = 133, and five bytes are present, so the cut is
  // reported at 138: the offset where the bytes run out, not where the entry begins.
  const std::vector<Case> cases = {
      {good + entry("C:\\MV\\B.TXT", "", 0).substr(0, 20),
       "cut inside the header of entry 2 at offset 68: 20 of 65 bytes there, 45 missing"},
      {good + entry("C:\\MV\\B.TXT", "12345", 10),
       "entry 2 (C:\\MV\\B.TXT) is cut inside its data at offset 138: 5 of 10 bytes there, 5 "
       "missing"},
      {good + too_long, "invalid header of entry 2 at offset 68: path length byte 61 is over 60"},
      {good + entry("", "xyz", 3), "invalid header of entry 2 at offset 68: empty path"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    work.write_file("progdata.mv", c.bytes);
    const Result result = Run({"list", package()});
    EXPECT_EQ(result.status, 1);
    // Entry 1 must still be listed: a fault further on does not take back what was read before it.
    EXPECT_NE(result.out.find("C:\\MV\\A.TXT"), std::string::npos) << result.out;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }

  work.write_file("progdata.mv", "");
  const Result empty = Run({"list", package()});
  // A file of no bytes is a valid package with no entries, not a cut one.
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.out, "0 entries, 0 bytes of data\n");
}

TEST_F(MvpackTest, ListLongShowsEachEntrysOffset) {
  work.write_file("progdata.mv", PackageBytes({{"C:\\MV\\A.TXT", "abc"},
                                               {"C:\\MV\\LEEG.TXT", ""},
                                               {"C:\\MV\\CAF\x90.TXT", std::string(1000, 'x')}}));
  const Result result = Run({"list", "--long", package()});
  EXPECT_EQ(result.status, 0) << result.err;
  // Offsets point at headers: 0, then 65 + 3 = 68, then 68 + 65 = 133, as an empty entry takes up
  // its header alone. The whole output is compared, so column widths count: 11 for the offset, two
  // spaces, 11 for the size.
  EXPECT_EQ(result.out,
            "          0            3  C:\\MV\\A.TXT\n"
            "         68            0  C:\\MV\\LEEG.TXT\n"
            "        133         1000  C:\\MV\\CAF\xC3\x89.TXT\n"
            "3 entries, 1003 bytes of data\n");
}

TEST_F(MvpackTest, CheckPassesAPackageThatInstallsOnAnEmptyDrive) {
  tree.write_file("LEESMIJ.TXT", "Lees mij.\r\n");
  tree.write_file("A/Y.TXT", "y");
  tree.write_file("A/SUB/Z.TXT", "z");
  ASSERT_EQ(Run({"create", package(), "--prefix", "C:\\MV", tree.path()}).status, 0);
  const Result result = Run({"check", package()});
  EXPECT_EQ(result.status, 0) << result.err;
  // 11 + 1 + 1 = 13 bytes of data. A passing check reports on stdout and leaves stderr empty; a
  // failing one does the reverse.
  EXPECT_EQ(result.out,
            package() + ": 3 entries, 13 bytes of data; every entry installs on an empty drive\n");
  EXPECT_EQ(result.err, "");

  // A negative size is an empty file, and an empty package installs nothing.
  work.write_file("progdata.mv", PackageBytes({{"C:\\MV\\MIN.TXT", "", -5}, {"C:\\B.TXT", "b"}}));
  EXPECT_EQ(Run({"check", package()}).status, 0);
  work.write_file("progdata.mv", "");
  EXPECT_EQ(Run({"check", package()}).status, 0);
}

TEST_F(MvpackTest, CheckNamesEachProblemWithTheEntrysNumberOffsetAndPath) {
  const std::string good = PackageBytes({{"C:\\MV\\A.TXT", "abc"}});  // 68 bytes
  std::string too_long = HeaderBytesOf("C:\\MV\\B.TXT", 0);
  too_long[0] = 61;
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> problems;  // each in its own line of stderr
    std::string stop;                   // where the installer stops
  };
  // Offsets add up 65 per header plus the data: 68 + 65 + 1 = 134 for the entry on D:. A refused
  // path does not end the check, because the header still tells where the next entry starts, so
  // both bad paths are reported. The installer would stop at the first fault, and the last line
  // names that one: 100 for a package that is cut or has an invalid header, 3 for a path that
  // cannot be made.
  const std::vector<Case> cases = {
      {"cut inside a header",
       good + HeaderBytesOf("C:\\MV\\B.TXT", 0).substr(0, 20),
       {"cut inside the header of entry 2 at offset 68: 20 of 65 bytes there"},
       "stops at entry 2 with error 100"},
      {"cut inside data",
       good + PackageBytes({{"C:\\MV\\B.TXT", "12345", 10}}),
       {"entry 2 (C:\\MV\\B.TXT) is cut inside its data at offset 138: 5 of 10 bytes there"},
       "stops at entry 2 with error 100"},
      {"length byte over 60",
       good + too_long,
       {"invalid header of entry 2 at offset 68: path length byte 61 is over 60"},
       "stops at entry 2 with error 100"},
      {"empty path",
       good + PackageBytes({{"", "xyz"}}),
       {"invalid header of entry 2 at offset 68: empty path"},
       "stops at entry 2 with error 100"},
      {"names the file system refuses",
       good + PackageBytes({{"C:\\MV\\A+B.TXT", "x"}, {"D:\\X.TXT", "x"}}),
       {"entry 2 at offset 68, C:\\MV\\A+B.TXT: the installer rejects this DOS path",
        "entry 3 at offset 134, D:\\X.TXT: the installer rejects this DOS path"},
       "stops at entry 2 with error 3"},
      {"a subdirectory before its parent's first file",
       PackageBytes({{"C:\\MV\\SUB\\B.TXT", "b"}, {"C:\\MV\\A.TXT", "a"}}),
       {"entry 1 at offset 0, C:\\MV\\SUB\\B.TXT: needs the directory C:\\MV, which no earlier "
        "entry creates"},
       "stops at entry 1 with error 3"},
      {"a file where a directory is needed",
       PackageBytes({{"C:\\MV\\A", "a"}, {"C:\\MV\\A\\X.TXT", "x"}}),
       {"entry 2 at offset 66, C:\\MV\\A\\X.TXT: needs C:\\MV\\A as a directory"},
       "stops at entry 2 with error 3"},
      {"an order fault and a cut",
       PackageBytes({{"C:\\MV\\SUB\\B.TXT", "b"}}) + HeaderBytesOf("C:\\MV\\A.TXT", 1).substr(0, 9),
       {"entry 1 at offset 0, C:\\MV\\SUB\\B.TXT: needs the directory C:\\MV",
        "cut inside the header of entry 2 at offset 66: 9 of 65 bytes there"},
       "2 problems; on an empty drive the installer stops at entry 1 with error 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    work.write_file("progdata.mv", c.bytes);
    const Result result = Run({"check", package()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    std::vector<std::string> lines;
    std::istringstream err(result.err);
    for (std::string line; std::getline(err, line);) lines.push_back(line);
    // One line for each problem and a closing summary. The check is fatal because the loop indexes
    // `lines` by problem number, and it also catches problems reported beyond those expected.
    ASSERT_EQ(lines.size(), c.problems.size() + 1) << result.err;
    for (std::size_t i = 0; i < c.problems.size(); ++i) {
      // Position 0 ties the text to the start of the line, program and package name included, and
      // leaves the end of the line open.
      EXPECT_EQ(lines[i].find("mvpack: " + package() + ": " + c.problems[i]), 0u) << lines[i];
    }
    EXPECT_NE(lines.back().find(c.stop), std::string::npos) << lines.back();
  }
}

TEST_F(MvpackTest, VersionComesFromTheBuild) {
  const Result result = Run({"--version"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "mvpack 1.0.0\n");
}

// Records the entries' paths as the extractor reports them.
class RecordedPaths : public InstallProgress {
 public:
  // The view is copied into a string of its own, so the list does not depend on the caller's
  // buffer after the call.
  void entry_started(std::string_view dos_path) override { paths.emplace_back(dos_path); }
  std::vector<std::string> paths;
};

// Every file and directory below `root`, by relative path, with the content of each file.
std::map<std::string, std::optional<std::string>> Tree(const std::string& root) {
  std::map<std::string, std::optional<std::string>> tree;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    const std::string relative = fs::relative(item.path(), root).string();
    if (item.is_directory()) {
      // A directory has no value, while an empty file has an empty string, so the two cannot
      // compare as equal.
      tree[relative] = std::nullopt;
    } else {
      std::string content;
      TempDir::read_file(item.path().string(), content);
      tree[relative] = content;
    }
  }
  return tree;
}

TEST_F(MvpackTest, ExtractWritesWhatTheInstallerWritesAndPrintsEachPath) {
  std::string big(70001, '\0');
  // i * 7 alone would repeat every 256 bytes. The i / 251 part shifts the pattern as it goes on,
  // so a block written twice or in the wrong place changes the content.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
  // The entries mix what an extractor has to resolve: DATA below a directory made one entry
  // earlier, a path with slashes and small letters that must land in that same DATA, a negative
  // size, a code page 437 name, a path without a drive, and a file given twice.
  work.write_file("progdata.mv", PackageBytes({{"C:\\MV\\LEESMIJ.TXT", "Lees mij.\r\n"},
                                               {"C:\\MV\\DATA\\GROOT.BIN", big},
                                               {"c:/mv/data/LEEG.TXT", "", -3},
                                               {"C:\\MV\\CAF\x90.TXT", "caf\x82"},
                                               {"WORTEL.TXT", "root"},
                                               {"C:\\MV\\LEESMIJ.TXT", "second"}}));
  TempDir by_mvpack;
  TempDir by_installer;

  const Result result = Run({"extract", package(), "--to", by_mvpack.path()});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // Paths are printed in package order with the case and slashes they were stored with, and just
  // the encoding changes to UTF-8. The file given twice is printed twice.
  EXPECT_EQ(result.out,
            "C:\\MV\\LEESMIJ.TXT\nC:\\MV\\DATA\\GROOT.BIN\nc:/mv/data/LEEG.TXT\n"
            "C:\\MV\\CAF\xC3\x89.TXT\nWORTEL.TXT\nC:\\MV\\LEESMIJ.TXT\n");

  DosFileSystem dos(by_installer.path());
  RecordedPaths recorded;
  InstallPackage(package(), dos, recorded);
  // Makes sure that the reference run got through all six entries; two trees cut short at the same
  // point would compare as equal.
  EXPECT_EQ(recorded.paths.size(), 6u);

  const auto tree = Tree(by_mvpack.path());
  EXPECT_EQ(tree, Tree(by_installer.path()));
  EXPECT_EQ(tree.at("MV/DATA/GROOT.BIN"), big);
  EXPECT_EQ(tree.at("MV/LEESMIJ.TXT"), "second");
  EXPECT_EQ(tree.size(), 7u);  // MV, MV/DATA and five files
}

TEST_F(MvpackTest, ExtractIntoTheCurrentDirectoryByDefault) {
  work.write_file("progdata.mv", PackageBytes({{"C:\\MV\\A.TXT", "a"}}));
  TempDir drive;
  const std::string cwd = fs::current_path();
  fs::current_path(drive.path());
  const Result result = Run({"extract", package()});
  // Put back right after the run and before the checks: the directory belongs to the whole test
  // process, and `drive` is removed when the test ends.
  fs::current_path(cwd);
  EXPECT_EQ(result.status, 0) << result.err;
  std::string content;
  EXPECT_TRUE(TempDir::read_file(drive / "MV/A.TXT", content));
  EXPECT_EQ(content, "a");
}

TEST_F(MvpackTest, ExtractEndsWithTheInstallersErrorNumber) {
  struct Case {
    const char* name;
    std::optional<std::string> bytes;  // none: no package
    int status;
    std::string message;  // the line on stderr
    std::string out;      // the paths printed before the failure
  };
  const std::string good = PackageBytes({{"C:\\MV\\A.TXT", "a"}});
  // The exit status is the DOS error number itself: 2, 3, 5 or 100. A path is printed before its
  // file is created, so the entry that fails is the last one in `out`. A cut header gives no path
  // to print, and its message names the package instead.
  const std::vector<Case> cases = {
      {"missing package", std::nullopt, 2,
       "mvpack: " + package() + ": file not found (error 2) opening the package\n", ""},
      {"missing parent", PackageBytes({{"C:\\NIETS\\DIEP\\IN.TXT", "x"}}), 3,
       "mvpack: C:\\NIETS\\DIEP\\IN.TXT: path not found (error 3) creating the file\n",
       "C:\\NIETS\\DIEP\\IN.TXT\n"},
      {"read-only target file", good + PackageBytes({{"C:\\MV\\VAST.TXT", "new"}}), 5,
       "mvpack: C:\\MV\\VAST.TXT: access denied (error 5) creating the file\n",
       "C:\\MV\\A.TXT\nC:\\MV\\VAST.TXT\n"},
      {"cut inside a header", good + HeaderBytesOf("C:\\MV\\B.TXT", 0).substr(0, 30), 100,
       "mvpack: " + package() +
           ": read error: package cut short or damaged (error 100) reading an entry header: the "
           "package ends inside it\n",
       "C:\\MV\\A.TXT\n"},
      {"cut inside data", good + PackageBytes({{"C:\\MV\\B.TXT", "12", 5}}), 100,
       "mvpack: C:\\MV\\B.TXT: read error: package cut short or damaged (error 100) reading the "
       "entry's data: the "
       "package ends inside it\n",
       "C:\\MV\\A.TXT\nC:\\MV\\B.TXT\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the package of the case before, which the case without bytes would otherwise find.
    fs::remove(package());
    if (c.bytes) work.write_file("progdata.mv", *c.bytes);
    TempDir drive;
    // Made for each case, so MV is already on the drive. Just the read-only case names VAST.TXT,
    // which must refuse to be opened for writing.
    const std::string locked = drive.write_file("MV/VAST.TXT", "locked");
    ::chmod(locked.c_str(), 0444);
    const Result result = Run({"extract", package(), "--to", drive.path()});
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, c.message);
    EXPECT_EQ(result.out, c.out);
  }

  // A missing target is made, but not its missing parent.
  work.write_file("progdata.mv", good);
  const Result no_parent = Run({"extract", package(), "--to", work / "nergens/diep"});
  EXPECT_EQ(no_parent.status, 3);
  EXPECT_NE(no_parent.err.find("cannot serve as drive C:"), std::string::npos) << no_parent.err;
  EXPECT_FALSE(fs::exists(work / "nergens"));
  const std::string file = work.write_file("bestand", "not a directory");
  // A target that exists as a plain file cannot serve as a drive either, and ends with the same
  // number 3.
  EXPECT_EQ(Run({"extract", package(), "--to", file}).status, 3);
}

TEST_F(MvpackTest, ExtractMakesAMissingTargetDirectoryWithTheUmasksMode) {
  work.write_file("progdata.mv", PackageBytes({{"C:\\MV\\A.TXT", "a"}}));
  // The child process inherits this mask. It is put back before the checks so that files made
  // later do not get it.
  const mode_t old_mask = ::umask(027);
  const Result result = Run({"extract", package(), "--to", work / "nieuw"});
  ::umask(old_mask);
  ASSERT_EQ(result.status, 0) << result.err;
  struct stat st {};
  ASSERT_EQ(::stat((work / "nieuw").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // 0777 without the bits of 027 is 0750. The mask 07777 drops the file type but keeps the set-id
  // and sticky bits, so one of those would fail the check as well.
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  std::string content;
  EXPECT_TRUE(TempDir::read_file(work / "nieuw/MV/A.TXT", content));
  EXPECT_EQ(content, "a");
}

TEST_F(MvpackTest, UsageErrorsExitWith2AndHelpWith0) {
  const std::string file = tree.write_file("f", "data");
  // Covers missing and surplus operands, an option without its value, options that belong to
  // another command, two that exclude each other, and a shortened option name, which is not
  // accepted as the full one.
  const std::vector<std::vector<std::string>> usage_errors = {
      {},
      {"pack"},
      {"create"},
      {"create", package()},
      {"create", package(), "--prefix"},
      {"create", package(), "--prefix", "C:\\MV"},
      {"create", package(), "--prefix", "C:\\MV", tree.path(), tree.path()},
      {"create", package(), tree.path()},
      {"create", package(), "--level=9", file + "=A.TXT"},
      {"list"},
      {"list", package(), package()},
      {"list", "--wide", package()},
      {"check"},
      {"check", package(), package()},
      {"check", "--long", package()},
      {"list", "--long", "--json", package()},
      {"extract"},
      {"extract", package(), "--to"},
      {"extract", package(), package()},
      {"create", package(), "--allow-missing", file + "=A.TXT"},
  };
  for (const auto& args : usage_errors) {
    const Result result = Run(args);
    EXPECT_EQ(result.status, 2) << testing::PrintToString(args);
    // The status alone would not do: `extract` also ends with 2 when the package is not found. The
    // pointer to the help text marks a usage error.
    EXPECT_NE(result.err.find("mvpack --help"), std::string::npos) << result.err;
  }
  EXPECT_FALSE(fs::exists(package()));

  const Result help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* text :
       {"mvpack create PACKAGE --prefix DOSDIR HOSTDIR", "--allow-missing-parents",
        "mvpack create PACKAGE --from MANIFEST", "--exclude PATTERN",
        "mvpack list [--long | --json] PACKAGE", "mvpack check [--json] PACKAGE",
        "mvpack extract PACKAGE [--to DIR]", "mvpack verify PACKAGE [--drive DIR]", "--version"}) {
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
  }
  // Every line fits an 80-column terminal.
  std::istringstream lines(help.out);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 80u) << line;
    EXPECT_EQ(line.find('\t'), std::string::npos) << line;
  }
  // The short option has to print the same text, so the checks above hold for it too.
  EXPECT_EQ(Run({"-h"}).out, help.out);
}

TEST_F(MvpackTest, MissingInputsFailWith1) {
  // The name and the pair are joined in one string, which gives the host path of a file that is
  // not there, then '=' and a valid DOS path. The DOS side is fine, so the host file is what
  // fails.
  EXPECT_EQ(Run({"create", package(), tree / "missing=C:\\MV\\A.TXT"}).status, 1);
  EXPECT_EQ(Run({"create", package(), "--prefix", "C:\\MV", tree / "missing"}).status, 1);
  // Relies on the two failed runs above having written no package. `list` and `check` end with 1
  // here, where `extract` gives the DOS number 2.
  EXPECT_EQ(Run({"list", package()}).status, 1);
  EXPECT_EQ(Run({"check", package()}).status, 1);
  EXPECT_EQ(Run({"create", package(), "--prefix", "D:\\MV", tree.path()}).status, 1);
}

}  // namespace
}  // namespace mv
