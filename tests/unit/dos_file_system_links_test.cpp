// Drive C: as a boundary: links that were in the drive's directory before, hard links,
// names that are no regular file, and protected files. Every case runs with both ways of
// resolving beneath the drive (the kernel's and the walk).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos/dos_file_system.h"
#include "tests/support/drive_runs.h"
#include "tests/support/resolver_test.h"
#include "tests/support/non_regular_files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tree_contents.h"

namespace mv {
namespace {

namespace fs = std::filesystem;

// A base directory holding drive C: and a directory outside it:
//   out/secret.txt "secret"    out/shared.txt "shared"    out/dir/
//   C/App/                     C/INSIDE.TXT "inside"
//   C/MV          -> ../out/dir         (the program's own directory, a link out)
//   C/App/Link    -> ../../out/dir      C/App/AbsLink   -> <base>/out/dir
//   C/App/Final   -> ../../out/secret.txt   C/App/AbsFinal -> <base>/out/secret.txt
//   C/App/Dangle  -> ../../out/created.txt  C/App/DangleIn -> ../NEW_IN.TXT
//   C/App/Up      -> ../INSIDE.TXT      C/App/Sub       -> ../App (a climb that stays)
//   C/App/Shared.Txt: a hard link of out/shared.txt
class DriveWithLinks : public test::ResolverTest {
 protected:
  void SetUp() override {
    ResolverTest::SetUp();
    if (IsSkipped()) return;
    base_.write_file("out/secret.txt", "secret");
    base_.write_file("out/shared.txt", "shared");
    fs::create_directories(base_ / "out/dir");
    base_.write_file("C/INSIDE.TXT", "inside");
    fs::create_directories(base_ / "C/App");
    Link("../out/dir", "MV");
    Link("../../out/dir", "App/Link");
    Link(base_ / "out/dir", "App/AbsLink");
    Link("../../out/secret.txt", "App/Final");
    Link(base_ / "out/secret.txt", "App/AbsFinal");
    Link("../../out/created.txt", "App/Dangle");
    Link("../NEW_IN.TXT", "App/DangleIn");
    Link("../INSIDE.TXT", "App/Up");
    Link("../App", "App/Sub");
    fs::create_hard_link(base_ / "out/shared.txt", Host("App/Shared.Txt"));
    outside_before_ = test::TreeContents(base_ / "out");
    drive_ = std::make_unique<DosFileSystem>(base_ / "C", GetParam());
    ASSERT_EQ(drive_->resolver(), GetParam());
  }
  void Link(const std::string& target, const std::string& name) const {
    fs::create_symlink(target, Host(name));
  }
  std::string Host(const std::string& relative) const { return base_ / ("C/" + relative); }
  uint16_t Install(const std::string& dos_path, const std::string& text) {
    return test::WriteDosFile(*drive_, dos_path, text);
  }
  void ExpectOutsideUnchanged() {
    EXPECT_EQ(test::TreeContents(base_ / "out"), outside_before_) << "something outside the drive changed";
  }

  test::TempDir base_;
  std::map<std::string, std::string> outside_before_;
  std::unique_ptr<DosFileSystem> drive_;
};

TEST_P(DriveWithLinks, LinksLeadingOutAreRefusedWith5AndChangeNothing) {
  const char* const paths[] = {
      "C:\\MV\\X.TXT",         // the program's own directory is a link out
      "C:\\APP\\LINK\\X.TXT",  // a directory link, matched without regard to case
      "C:\\App\\AbsLink\\X.TXT",
      "C:\\App\\Final",  // a final link to a file outside
      "C:\\APP\\ABSFINAL",
      "C:\\App\\Dangle",  // dangling, its target outside
      "C:\\App\\Sub\\Sub\\Final",
  };
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Install(path, "from the package"), dos_error::kAccessDenied);
    DosFile file;
    EXPECT_EQ(drive_->open_read(path, file), dos_error::kAccessDenied);
    EXPECT_FALSE(file.is_open());
  }
  EXPECT_EQ(drive_->make_directory("C:\\MV\\SUB"), dos_error::kAccessDenied);
  EXPECT_EQ(drive_->make_directory("C:\\App\\Link\\SUB"), dos_error::kAccessDenied);
  EXPECT_EQ(drive_->resolve("C:\\MV\\X.TXT").error, dos_error::kAccessDenied);
  ExpectOutsideUnchanged();
}

TEST_P(DriveWithLinks, LinksThatStayInsideAreFollowed) {
  EXPECT_EQ(Install("C:\\App\\Up", "climbed"), 0);
  EXPECT_EQ(test::FileContent(Host("INSIDE.TXT")), "climbed");
  EXPECT_TRUE(fs::is_symlink(Host("App/Up")));

  EXPECT_EQ(Install("C:\\APP\\DANGLEIN", "made at the target"), 0);
  EXPECT_EQ(test::FileContent(Host("NEW_IN.TXT")), "made at the target");

  EXPECT_EQ(Install("C:\\App\\Sub\\Sub\\NEW.TXT", "through a climb"), 0);
  EXPECT_EQ(test::FileContent(Host("App/NEW.TXT")), "through a climb");
  EXPECT_EQ(drive_->make_directory("C:\\App\\Sub\\DIR"), 0);
  EXPECT_TRUE(fs::is_directory(Host("App/DIR")));
  // One directory by two paths: a name made through one is met through the other.
  EXPECT_EQ(Install("c:\\app\\new.txt", "same file"), 0);
  EXPECT_EQ(test::FileContent(Host("App/NEW.TXT")), "same file");
  EXPECT_FALSE(fs::exists(Host("App/new.txt")));
  EXPECT_EQ(drive_->make_directory("C:\\APP\\dir"), dos_error::kAccessDenied);
  EXPECT_FALSE(fs::exists(Host("App/dir")));

  DosFile file;
  ASSERT_EQ(drive_->open_read("C:\\APP\\SUB\\UP", file), 0);
  std::string content(static_cast<std::size_t>(file.size()), '\0');
  EXPECT_EQ(file.read_exact(content.data(), content.size()), 0);
  EXPECT_EQ(content, "climbed");
  ExpectOutsideUnchanged();
}

TEST_P(DriveWithLinks, FileWithOtherHardLinksIsReplacedNotTruncated) {
  // Inside too: the other name keeps its content.
  const std::string twice = base_.write_file("C/App/Twice.Txt", "old twice");
  fs::create_hard_link(twice, Host("TWICE2.TXT"));
  ASSERT_EQ(::chmod(twice.c_str(), 0640), 0);
  for (const char* path : {"C:\\App\\Shared.Txt", "c:\\app\\SHARED.TXT", "C:\\APP\\TWICE.TXT"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Install(path, "new"), 0);
  }
  EXPECT_EQ(test::FileContent(Host("App/Shared.Txt")), "new");
  EXPECT_EQ(fs::hard_link_count(Host("App/Shared.Txt")), 1u);
  EXPECT_EQ(test::FileContent(Host("App/Twice.Txt")), "new");
  EXPECT_EQ(test::FileContent(Host("TWICE2.TXT")), "old twice");
  EXPECT_EQ(fs::status(Host("App/Twice.Txt")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
      << "the replacement keeps the permissions";
  ExpectOutsideUnchanged();
  // Nothing but the replaced names is left behind in the directory.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(Host("App"))) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"AbsFinal", "AbsLink", "Dangle", "DangleIn", "Final",
                                             "Link", "Shared.Txt", "Sub", "Twice.Txt", "Up"}));

  // The read-only attribute still wins, even for root.
  const std::string locked = base_.write_file("C/LOCKED.TXT", "locked");
  fs::create_hard_link(locked, Host("LOCKED2.TXT"));
  ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
  EXPECT_EQ(Install("C:\\LOCKED.TXT", "new"), dos_error::kAccessDenied);
  EXPECT_EQ(test::FileContent(locked), "locked");
}

TEST_P(DriveWithLinks, NamesThatAreNoRegularFileAreRefusedAtOnce) {
  std::vector<std::string> names = {"App"};  // a directory that holds names
  for (const test::NonRegularFile& kind : test::NonRegularFiles()) {
    if (kind.make(Host(kind.label))) names.emplace_back(kind.label);
  }
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // A FIFO would block both opens here if it were opened without O_NONBLOCK.
    DosFile file;
    EXPECT_EQ(drive_->create("C:\\" + name, file), dos_error::kAccessDenied);
    EXPECT_FALSE(file.is_open());
    EXPECT_EQ(drive_->open_read("C:\\" + name, file), dos_error::kAccessDenied);
    EXPECT_FALSE(file.is_open());
  }
}

TEST_P(DriveWithLinks, ProtectedFilesAreRefusedWith5ByAnyName) {
  const std::string package = base_.write_file("C/PROGDATA.MV", "the package");
  fs::create_hard_link(package, Host("App/COPY.MV"));
  Link("../PROGDATA.MV", "App/PkgLink");
  const std::string other = base_.write_file("C/OTHER.DAT", "other");
  DosFile open_package;
  ASSERT_EQ(drive_->open_host_read(package, open_package), 0);
  drive_->protect(open_package);
  drive_->protect_host_file(other);

  for (const char* path : {"C:\\PROGDATA.MV", "c:\\progdata.mv", "C:\\App\\COPY.MV",
                           "C:\\APP\\PKGLINK", "OTHER.DAT"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Install(path, "overwritten"), dos_error::kAccessDenied);
  }
  EXPECT_EQ(test::FileContent(package), "the package");
  EXPECT_EQ(test::FileContent(other), "other");
}

TEST_P(DriveWithLinks, RunningProgramIsProtectedFromTheStart) {
  if (!test::LinkRunningProgram(Host("SETUP.EXE"))) {
    GTEST_SKIP() << "the test program cannot be linked into the drive";
  }
  const fs::path self = fs::read_symlink("/proc/self/exe");
  const auto size = fs::file_size(self);
  EXPECT_EQ(Install("C:\\SETUP.EXE", "overwritten"), dos_error::kAccessDenied);
  EXPECT_EQ(fs::file_size(self), size);
  struct stat linked {};
  struct stat running {};
  ASSERT_EQ(::stat(Host("SETUP.EXE").c_str(), &linked), 0);
  ASSERT_EQ(::stat("/proc/self/exe", &running), 0);
  EXPECT_EQ(linked.st_ino, running.st_ino) << "not replaced either";
}

INSTANTIATE_TEST_SUITE_P(Resolvers, DriveWithLinks, testing::ValuesIn(test::kBothResolvers),
                         test::ResolverTestName);

}  // namespace
}  // namespace mv
