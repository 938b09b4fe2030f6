// A directory of drive C: renamed to a place outside the drive between two entries: the
// directory kept open for the first entry receives nothing more, and the path is resolved
// again. Every case runs with both ways of resolving beneath the drive.

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "platform/dos_error.h"
#include "platform/dos/dos_file_system.h"
#include "tests/support/drive_runs.h"
#include "tests/support/resolver_test.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tree_contents.h"

namespace mv {
namespace {

namespace fs = std::filesystem;

constexpr char kText[] = "from the package";

class MovedDirectory : public test::ResolverTest {};

TEST_P(MovedDirectory, ReceivesNothingOnceOutsideTheDrive) {
  // Drive C: holds App/ and App/Deep/ at first; `before` writes through them, then
  // C/<moved> is renamed to out/moved (and, with `replaced`, a fresh directory of that
  // name is made in the drive), and `after` is tried.
  struct Case {
    const char* label;
    std::function<uint16_t(DosFileSystem&)> before;
    const char* moved;
    bool replaced;
    std::function<uint16_t(DosFileSystem&)> after;
    uint16_t error;
    const char* lands;  // where `after` writes, below C, when it succeeds
  };
  auto install = [](const char* path) {
    return [path](DosFileSystem& drive) { return test::WriteDosFile(drive, path, kText); };
  };
  auto make_directory = [](const char* path) {
    return [path](DosFileSystem& drive) { return drive.make_directory(path); };
  };
  const uint16_t k3 = dos_error::kPathNotFound;
  const Case cases[] = {
      {"the directory written in", install("C:\\App\\A.TXT"), "App", false,
       install("C:\\App\\B.TXT"), k3, nullptr},
      {"its parent", install("C:\\App\\Deep\\A.TXT"), "App", false,
       install("C:\\APP\\DEEP\\B.TXT"), k3, nullptr},
      {"a directory just made", make_directory("C:\\App\\New"), "App/New", false,
       install("C:\\App\\New\\A.TXT"), k3, nullptr},
      {"a new directory in the moved one", install("C:\\App\\A.TXT"), "App", false,
       make_directory("C:\\App\\Sub"), k3, nullptr},
      {"an existing name in the moved one", install("C:\\App\\A.TXT"), "App", false,
       install("C:\\App\\A.TXT"), k3, nullptr},
      {"another directory in its place", install("C:\\App\\A.TXT"), "App", true,
       install("C:\\APP\\B.TXT"), 0, "App/B.TXT"},
      {"another in its place, same name again", install("C:\\App\\A.TXT"), "App", true,
       install("C:\\App\\A.TXT"), 0, "App/A.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::TempDir base;
    fs::create_directories(base / "C/App/Deep");
    fs::create_directories(base / "out");
    DosFileSystem drive(base / "C", GetParam());
    ASSERT_EQ(drive.resolver(), GetParam());
    ASSERT_EQ(c.before(drive), 0);
    ASSERT_EQ(::rename((base / ("C/" + std::string(c.moved))).c_str(), (base / "out/moved").c_str()),
              0);
    if (c.replaced) fs::create_directory(base / ("C/" + std::string(c.moved)));
    const auto outside = test::TreeContents(base / "out");

    EXPECT_EQ(c.after(drive), c.error);

    EXPECT_EQ(test::TreeContents(base / "out"), outside) << "written outside the drive";
    if (c.lands != nullptr) {
      EXPECT_EQ(test::FileContent(base / ("C/" + std::string(c.lands))), kText);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Resolvers, MovedDirectory, testing::ValuesIn(test::kBothResolvers),
                         test::ResolverTestName);

}  // namespace
}  // namespace mv
