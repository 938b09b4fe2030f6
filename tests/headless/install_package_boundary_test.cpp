// The extractor at the edges of drive C:: a package that names itself or the running
// program, a package that is no regular file, and links in the drive that lead out.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "package/install_package.h"
#include "platform/run_end.h"
#include "tests/support/drive_runs.h"
#include "tests/support/install_failure.h"
#include "tests/support/package_bytes.h"
#include "tests/support/resolver_test.h"
#include "tests/support/non_regular_files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tree_contents.h"

namespace mv {
namespace {

namespace fs = std::filesystem;
using test::ExpectInstallFailure;
using test::FileContent;
using test::PackageBytes;

class Paths : public InstallProgress {
 public:
  void entry_started(std::string_view dos_path) override { shown.emplace_back(dos_path); }
  std::vector<std::string> shown;
};

TEST(InstallPackageBoundary, PackageStartedInItsOwnDirectoryDoesNotOverwriteItself) {
  struct Case {
    const char* label;
    const char* entry;
    std::function<void(const test::TempDir&)> prepare;
  };
  const Case cases[] = {
      {"its own name", "C:\\progdata.mv", nullptr},
      {"its name in capitals", "\\PROGDATA.MV", nullptr},
      {"a link to it", "C:\\SELF.MV",
       [](const test::TempDir& drive) { fs::create_symlink("progdata.mv", drive / "SELF.MV"); }},
      {"a hard link of it", "C:\\KOPIE.MV",
       [](const test::TempDir& drive) {
         fs::create_hard_link(drive / "progdata.mv", drive / "KOPIE.MV");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::TempDir drive;  // the installer's own directory is drive C:
    const std::string bytes =
        PackageBytes({{"C:\\EERST.TXT", "first"}, {c.entry, "the package's end"}});
    const std::string package = drive.write_file("progdata.mv", bytes);
    if (c.prepare) c.prepare(drive);
    DosFileSystem fs(drive.path());
    Paths paths;

    ExpectInstallFailure(test::RunInstall(package, fs, paths), 5);

    EXPECT_EQ(FileContent(package), bytes) << "the package is whole";
    EXPECT_EQ(FileContent(drive / "EERST.TXT"), "first");
  }
}

TEST(InstallPackageBoundary, RunningProgramIsNotOverwritten) {
  test::TempDir source;
  test::TempDir drive;
  if (!test::LinkRunningProgram(drive / "MVINST")) {
    GTEST_SKIP() << "the test program cannot be linked into the drive";
  }
  const fs::path self = fs::read_symlink("/proc/self/exe");
  const auto size = fs::file_size(self);
  const std::string package =
      source.write_file("progdata.mv", PackageBytes({{"C:\\MVINST", "overwritten"}}));
  DosFileSystem fs(drive.path());
  Paths paths;
  ExpectInstallFailure(test::RunInstall(package, fs, paths), 5);
  EXPECT_EQ(fs::file_size(self), size);
  struct stat linked {};
  struct stat running {};
  ASSERT_EQ(::stat((drive / "MVINST").c_str(), &linked), 0);
  ASSERT_EQ(::stat("/proc/self/exe", &running), 0);
  EXPECT_EQ(linked.st_ino, running.st_ino) << "not replaced either";
}

TEST(InstallPackageBoundary, PackageThatIsNoRegularFileFailsWith5AtOnce) {
  // Opened as a FIFO is normally opened, a FIFO would wait for a writer forever; endless
  // zeros would be read as entries of empty path.
  for (const test::NonRegularFile& kind : test::NonRegularFiles()) {
    SCOPED_TRACE(kind.label);
    test::TempDir source;
    test::TempDir drive;
    if (!kind.make(source / "progdata.mv")) continue;  // not to be made by this process
    DosFileSystem fs(drive.path());
    Paths paths;
    ExpectInstallFailure(test::RunInstall(source / "progdata.mv", fs, paths), 5);
    EXPECT_TRUE(paths.shown.empty());
    EXPECT_TRUE(fs::is_empty(drive.path()));
  }
}

// Links that were in the drive before the run: those that lead out end the run with 5
// and change nothing outside; a hard link of an outside file gets a new file of its own.
class InstallPackageLinks : public test::ResolverTest {};

TEST_P(InstallPackageLinks, NothingOutsideTheDriveChanges) {
  struct Case {
    const char* entry;
    uint16_t error;  // 0: installs
  };
  const Case cases[] = {
      {"C:\\MV\\LINK\\X.TXT", 5}, {"C:\\MV\\FINAL.TXT", 5}, {"C:\\MV\\DANGLE.TXT", 5},
      {"C:\\UIT\\X.TXT", 5},      {"C:\\MV\\HARD.TXT", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    test::TempDir base;
    base.write_file("out/secret.txt", "secret");
    base.write_file("out/hard.txt", "shared");
    fs::create_directories(base / "out/dir");
    fs::create_directories(base / "C/MV");
    fs::create_symlink("../../out/dir", base / "C/MV/link");
    fs::create_symlink(base / "out/secret.txt", base / "C/MV/final.txt");
    fs::create_symlink("../../out/new.txt", base / "C/MV/dangle.txt");
    fs::create_symlink("../out/dir", base / "C/UIT");
    fs::create_hard_link(base / "out/hard.txt", base / "C/MV/hard.txt");
    const auto outside = test::TreeContents(base / "out");
    const std::string package = base.write_file(
        "progdata.mv", PackageBytes({{"C:\\MV\\EERST.TXT", "first"}, {c.entry, "package"}}));
    DosFileSystem fs(base / "C", GetParam());
    Paths paths;

    const std::optional<RunEnd> end = test::RunInstall(package, fs, paths);

    if (c.error != 0) {
      ExpectInstallFailure(end, c.error);
    } else {
      EXPECT_FALSE(end.has_value());
      EXPECT_EQ(FileContent(base / "C/MV/hard.txt"), "package");
    }
    EXPECT_EQ(FileContent(base / "C/MV/EERST.TXT"), "first");
    EXPECT_EQ(test::TreeContents(base / "out"), outside);
  }
}

INSTANTIATE_TEST_SUITE_P(Resolvers, InstallPackageLinks, testing::ValuesIn(test::kBothResolvers),
                         test::ResolverTestName);

}  // namespace
}  // namespace mv
