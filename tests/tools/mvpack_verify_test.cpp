// mvpack verify: an installed drive against its package, each path resolved as the
// installer resolves it, run as a program.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "package/install_package.h"
#include "platform/dos/dos_file_system.h"
#include "tests/support/package_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/mvpack_fixture.h"

namespace mv {
namespace {

namespace fs = std::filesystem;
using test::HeaderBytesOf;
using test::PackageBytes;
using test::TempDir;

// Installs a package with the installer's own extractor, alters the drive behind its back and
// compares what the verify command reports. The fixture keeps two temporary directories: `drive`,
// which stands for C:, and `outside`, a place that links can lead to. A test calls Install first,
// which leaves the package in `work` and its files on the drive, then makes its change and calls
// Verify. Status 0 means that the files match and 1 that some differ; a package or drive that
// cannot be used ends with a DOS error number, and a usage error with 2.
class SilentProgress : public InstallProgress {
 public:
  void entry_started(std::string_view) override {}
};

// 3 MiB and 5 bytes of a pattern that does not repeat within a read.
std::string LargeData() {
  std::string data((3u << 20) + 5, '\0');
  // i * 131 repeats every 256 bytes, and the i / 4099 part shifts it by one every 4099 bytes, so
  // data compared at the wrong offset does not match by chance.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 + i / 4099);
  return data;
}

class MvpackVerifyTest : public MvpackTest {
 protected:
  // Writes the package and installs it into `drive` with the installer's own extractor.
  void Install(const std::vector<test::TestEntry>& entries) {
    // The package has to be on disk before the extractor opens it, and it stays there for Verify
    // to read.
    work.write_file("progdata.mv", PackageBytes(entries));
    DosFileSystem dos(drive.path());
    SilentProgress progress;
    InstallPackage(package(), dos, progress);
  }
  Result Verify() { return Run({"verify", package(), "--drive", drive.path()}); }
  // The closing line of a report. Callers give the counts in full because the wording changes with
  // the number: "1 differs" but "2 differ".
  std::string Summary(const std::string& counts) const {
    return package() + " on " + drive.path() + ": " + counts + "\n";
  }

  TempDir drive;
  TempDir outside;  // beside the drive
};

TEST_F(MvpackVerifyTest, ReportsEachFileThatDiffersAsTheInstallerResolvesIt) {
  const std::string large = LargeData();
  const std::vector<test::TestEntry> entries = {{"C:\\MV\\LEESMIJ.TXT", "Lees mij"},
                                                {"C:\\MV\\DATA\\GROOT.BIN", large},
                                                {"C:\\MV\\LEEG.TXT", ""},
                                                {"C:\\MV\\MIN.TXT", "", -4}};
  // The data is 3145733 bytes long, so this is 1572866 + 3 = 1572869, far from both ends. A
  // comparison that looked at the size or the first block alone would miss a change there.
  const std::size_t middle = large.size() / 2 + 3;
  struct Case {
    const char* name;
    // Runs after the install and before the check, so a case describes its change to a correct
    // drive and nothing else.
    std::function<void(const TempDir&, const TempDir&)> change;  // drive, outside
    int status;
    std::string out;  // the lines before the summary
    std::string counts;
  };
  // The two missing cases differ in number: error 2 when the directory is there without the file,
  // error 3 when the directory itself is gone. A negative size counts as 0, so one byte in MIN.TXT
  // is already another size. A link is followed while it stays beneath the drive; one that leaves
  // it is refused even though the bytes behind it are the same.
  const std::vector<Case> cases = {
      {"an identical drive", [](const TempDir&, const TempDir&) {}, 0, "",
       "4 entries, 4 match, 0 differ"},
      {"a changed byte in the middle of a large entry",
       [&](const TempDir& d, const TempDir&) {
         std::string changed = large;
         // Flipping one bit gives another value whatever the byte was, so the file differs at just
         // this offset and keeps its size.
         changed[middle] = static_cast<char>(changed[middle] ^ 0x20);
         d.write_file("MV/DATA/GROOT.BIN", changed);
       },
       1, "C:\\MV\\DATA\\GROOT.BIN: other bytes (the first at offset " + std::to_string(middle) + ")\n",
       "4 entries, 3 match, 1 differs"},
      {"a missing file", [](const TempDir& d, const TempDir&) { fs::remove(d / "MV/LEESMIJ.TXT"); },
       1, "C:\\MV\\LEESMIJ.TXT: missing: file not found (error 2)\n",
       "4 entries, 3 match, 1 differs"},
      {"a missing directory",
       [](const TempDir& d, const TempDir&) { fs::remove_all(d / "MV/DATA"); }, 1,
       "C:\\MV\\DATA\\GROOT.BIN: missing: path not found (error 3)\n",
       "4 entries, 3 match, 1 differs"},
      {"another size",
       [](const TempDir& d, const TempDir&) {
         d.write_file("MV/LEESMIJ.TXT", "Lees mij!");
         d.write_file("MV/MIN.TXT", "x");
       },
       1,
       "C:\\MV\\LEESMIJ.TXT: other size (9 bytes, the package's 8)\n"
       "C:\\MV\\MIN.TXT: other size (1 byte, the package's 0)\n",
       "4 entries, 2 match, 2 differ"},
      {"names in other case",
       [](const TempDir& d, const TempDir&) {
         // Renamed from the inside out: once MV is called mv, the paths used for the two names in
         // it no longer exist on a host that tells case apart.
         fs::rename(d / "MV/LEESMIJ.TXT", d / "MV/leesmij.txt");
         fs::rename(d / "MV/DATA", d / "MV/data");
         fs::rename(d / "MV", d / "mv");
       },
       0, "", "4 entries, 4 match, 0 differ"},
      {"a link that stays beneath the drive",
       [](const TempDir& d, const TempDir&) {
         d.write_file("COPY.TXT", "Lees mij");
         fs::remove(d / "MV/LEESMIJ.TXT");
         // A relative link is resolved from the directory that holds it, so ".." leads from MV to
         // the top of the drive.
         fs::create_symlink("../COPY.TXT", d / "MV/LEESMIJ.TXT");
       },
       0, "", "4 entries, 4 match, 0 differ"},
      {"links leading out, to the same bytes",
       [&](const TempDir& d, const TempDir& o) {
         o.write_file("LEESMIJ.TXT", "Lees mij");
         fs::remove(d / "MV/LEESMIJ.TXT");
         fs::create_symlink(o / "LEESMIJ.TXT", d / "MV/LEESMIJ.TXT");
         o.write_file("DATA/GROOT.BIN", large);
         fs::remove_all(d / "MV/DATA");
         // Two steps up from MV lead out of the drive to its parent, where `outside` lies beside
         // it. With the absolute link above, both ways of leaving are tried.
         fs::create_symlink("../../" + fs::path(o.path()).filename().string() + "/DATA",
                            d / "MV/DATA");
       },
       1,
       "C:\\MV\\LEESMIJ.TXT: cannot be read as the installer resolves it: access denied (error 5)\n"
       "C:\\MV\\DATA\\GROOT.BIN: cannot be read as the installer resolves it: access denied "
       "(error 5)\n",
       "4 entries, 2 match, 2 differ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both spellings are removed because one case leaves the directory as mv. COPY.TXT lies
    // outside it and has to be removed by name.
    fs::remove_all(drive / "MV");
    fs::remove_all(drive / "mv");
    fs::remove(drive / "COPY.TXT");
    Install(entries);
    c.change(drive, outside);
    const Result result = Verify();
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_EQ(result.out, c.out + Summary(c.counts));
    EXPECT_EQ(result.err, "");
  }
}

TEST_F(MvpackVerifyTest, TheLastEntryOfAPathGivenTwiceCounts) {
  // The first and third paths are one file to DOS, hence 3 entries for 2 files. The drive holds
  // "new", and comparing it with the first entry would report a difference that is none.
  Install({{"C:\\MV\\A.TXT", "old"}, {"C:\\MV\\B.TXT", "b"}, {"c:/mv/a.txt", "new"}});
  const Result installed = Verify();
  EXPECT_EQ(installed.status, 0) << installed.out;
  EXPECT_EQ(installed.out, Summary("3 entries for 2 files, 2 match, 0 differ"));

  // The drive holds what the first entry installed: the last one is reported, once.
  drive.write_file("MV/A.TXT", "old");
  const Result first = Verify();
  EXPECT_EQ(first.status, 1);
  // The line uses the spelling of the last entry, c:/mv/a.txt. "old" and "new" differ from their
  // first letter, so the offset is 0.
  EXPECT_EQ(first.out, "c:/mv/a.txt: other bytes (the first at offset 0)\n" +
                           Summary("3 entries for 2 files, 1 matches, 1 differs"));
}

TEST_F(MvpackVerifyTest, APackageThatCannotBeReadEndsWithItsDosErrorNumber) {
  struct Case {
    const char* name;
    std::optional<std::string> bytes;  // none: no package
    int status;
    std::string error;
  };
  // This entry takes 65 + 1 = 66 bytes, which is where the header of entry 2 starts in the cut
  // packages.
  const std::string good = PackageBytes({{"C:\\MV\\A.TXT", "a"}});
  const std::vector<Case> cases = {
      {"missing", std::nullopt, 2, ": file not found (error 2) opening the package"},
      {"cut inside a header", good + HeaderBytesOf("C:\\MV\\B.TXT", 0).substr(0, 30), 100,
       ": cut inside the header of entry 2 at offset 66: 30 of 65 bytes there"},
      {"cut inside data", good + PackageBytes({{"C:\\MV\\B.TXT", "12", 5}}), 100,
       ": entry 2 (C:\\MV\\B.TXT) is cut inside its data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(package());
    if (c.bytes) work.write_file("progdata.mv", *c.bytes);
    const Result result = Verify();
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err.find("mvpack: " + package() + c.error), 0u) << result.err;
  }
  const std::string dir = work.path();
  work.write_file("progdata.mv", good);
  EXPECT_EQ(Run({"verify", dir}).status, 5);  // a directory is no package
  // A drive directory that does not exist ends with 3, path not found, and is not reported as a
  // row of missing files.
  EXPECT_EQ(Run({"verify", package(), "--drive", work / "none"}).status, 3);
  // No package, two packages, an option without its value, and an option that belongs to
  // `extract`.
  for (const std::vector<std::string>& usage :
       {std::vector<std::string>{"verify"}, {"verify", package(), package()},
        {"verify", package(), "--drive"}, {"verify", "--to", drive.path(), package()}}) {
    EXPECT_EQ(Run(usage).status, 2) << testing::PrintToString(usage);
  }
}

TEST_F(MvpackVerifyTest, TheWorkingDirectoryIsTheDriveByDefault) {
  Install({{"C:\\MV\\A.TXT", "a"}});
  const std::string cwd = fs::current_path();
  fs::current_path(drive.path());
  const Result result = Run({"verify", package()});
  // Restored at once, so that the rest of the process does not stay in a directory that is removed
  // with the fixture.
  fs::current_path(cwd);
  EXPECT_EQ(result.status, 0) << result.out << result.err;
}

}  // namespace
}  // namespace mv
