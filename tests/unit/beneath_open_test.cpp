#include "platform/dos/beneath_open.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/resolver_test.h"
#include "tests/support/temp_dir.h"

namespace mv {
namespace {

namespace fs = std::filesystem;

// A root directory with links of every kind, and a directory outside it:
//   out/secret.txt  "secret"        out/dir/
//   root/top.txt    "top"           root/A/B/deep.txt "deep"
//   root/A/to_top   -> ../top.txt   root/A/B/to_a     -> ..
//   root/A/B/climb  -> ../../top.txt
//   root/dirlink    -> A/B          root/dangle_in    -> new_in.txt
//   root/out_abs    -> <out>/secret.txt (absolute)
//   root/out_rel    -> ../out/secret.txt
//   root/out_dir    -> ../out/dir   root/A/B/out_climb -> ../../../out/secret.txt
//   root/dangle_out -> ../out/new.txt
//   root/A/S        -> ../A         root/A/out_up     -> ../../out/secret.txt
//   root/loop1 -> loop2, root/loop2 -> loop1
class BeneathOpenTest : public test::ResolverTest {
 protected:
  void SetUp() override {
    ResolverTest::SetUp();
    if (IsSkipped()) return;
    base_.write_file("out/secret.txt", "secret");
    fs::create_directories(base_ / "out/dir");
    base_.write_file("root/top.txt", "top");
    base_.write_file("root/A/B/deep.txt", "deep");
    Link("../top.txt", "A/to_top");
    Link("..", "A/B/to_a");
    Link("../../top.txt", "A/B/climb");
    Link("A/B", "dirlink");
    Link("new_in.txt", "dangle_in");
    Link(base_ / "out/secret.txt", "out_abs");
    Link("../out/secret.txt", "out_rel");
    Link("../out/dir", "out_dir");
    Link("../../../out/secret.txt", "A/B/out_climb");
    Link("../out/new.txt", "dangle_out");
    Link("../A", "A/S");
    Link("../../out/secret.txt", "A/out_up");
    Link("loop2", "loop1");
    Link("loop1", "loop2");
    root_.reset(::open((base_ / "root").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(root_.valid());
  }
  void Link(const std::string& target, const std::string& name) const {
    fs::create_symlink(target, base_ / ("root/" + name));
  }
  // What `path` opens to: its content when it is a readable file, "<dir>" for a directory
  // opened for reading, "<open>" otherwise; or the errno.
  std::string Outcome(const std::string& path, int flags) {
    UniqueFd fd = OpenBeneath(root_.get(), path, flags, 0644, GetParam());
    if (!fd.valid()) return std::string("errno ") + strerrorname_np(errno);
    struct stat st {};
    EXPECT_EQ(::fstat(fd.get(), &st), 0);
    if ((flags & O_ACCMODE) != O_RDONLY || (flags & O_PATH) != 0) return "<open>";
    if (S_ISDIR(st.st_mode)) return "<dir>";
    std::string content(256, '\0');
    const ssize_t n = ::read(fd.get(), content.data(), content.size());
    content.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return content;
  }
  std::vector<std::string> OutsideNames() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(base_ / "out")) {
      names.push_back(entry.path().string());
    }
    return names;
  }

  test::TempDir base_;
  UniqueFd root_;
};

TEST_P(BeneathOpenTest, FollowsLinksThatStayBeneathAndRefusesEveryWayOut) {
  struct Case {
    const char* path;
    int flags;
    const char* outcome;
  };
  const int create = O_WRONLY | O_CREAT;
  const Case cases[] = {
      {"top.txt", O_RDONLY, "top"},
      {"A/B/deep.txt", O_RDONLY, "deep"},
      {"./A//B/./deep.txt", O_RDONLY, "deep"},
      {"A/to_top", O_RDONLY, "top"},
      {"A/B/climb", O_RDONLY, "top"},
      {"A/B/to_a/to_top", O_RDONLY, "top"},
      {"dirlink/deep.txt", O_RDONLY, "deep"},
      // ".." after a link is the parent of where the link led, not of the link.
      {"dirlink/../to_top", O_RDONLY, "top"},
      {"dirlink/../top.txt", O_RDONLY, "errno ENOENT"},
      {".", O_RDONLY | O_DIRECTORY, "<dir>"},
      {"A/", O_RDONLY | O_DIRECTORY, "<dir>"},
      {"A/B/..", O_RDONLY | O_DIRECTORY, "<dir>"},
      {"top.txt/", O_RDONLY, "errno ENOTDIR"},
      {"missing.txt", O_RDONLY, "errno ENOENT"},
      {"loop1", O_RDONLY, "errno ELOOP"},
      {"out_abs", O_PATH | O_NOFOLLOW, "<open>"},  // the link itself, not followed
      {"dangle_in", O_WRONLY | O_CREAT | O_EXCL, "errno EEXIST"},

      {"..", O_RDONLY | O_DIRECTORY, "errno EXDEV"},
      {"../out/secret.txt", O_RDONLY, "errno EXDEV"},
      {"A/../../out/secret.txt", O_RDONLY, "errno EXDEV"},
      {"/etc/passwd", O_RDONLY, "errno EXDEV"},
      {"out_abs", O_RDONLY, "errno EXDEV"},
      {"out_rel", O_RDONLY, "errno EXDEV"},
      {"out_rel", O_WRONLY | O_TRUNC, "errno EXDEV"},
      {"out_dir", O_PATH | O_DIRECTORY, "errno EXDEV"},
      {"out_dir/x.txt", create, "errno EXDEV"},
      {"A/B/out_climb", O_RDONLY, "errno EXDEV"},
      {"dangle_out", create, "errno EXDEV"},
      {"A/B/to_a/../../out/secret.txt", O_RDONLY, "errno EXDEV"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Outcome(c.path, c.flags), c.outcome);
  }
  // Long chains of links (A/S -> ../A): up to 40 links are followed, and a link out at the
  // end of 20 of them is still a way out, not a loop.
  auto chain = [](int links, const std::string& last) {
    std::string path = "A";
    for (int i = 0; i < links; ++i) path += "/S";
    return path + "/" + last;
  };
  EXPECT_EQ(Outcome(chain(39, "to_top"), O_RDONLY), "top");
  EXPECT_EQ(Outcome(chain(40, "to_top"), O_RDONLY), "errno ELOOP");
  EXPECT_EQ(Outcome(chain(20, "out_up"), O_RDONLY), "errno EXDEV");
  EXPECT_EQ(Outcome(chain(39, "out_up"), O_RDONLY), "errno EXDEV");
  EXPECT_EQ(OutsideNames(), (std::vector<std::string>{base_ / "out/dir", base_ / "out/secret.txt"}))
      << "nothing created outside";
  EXPECT_EQ(test::FileContent(base_ / "out/secret.txt"), "secret");
}

TEST_P(BeneathOpenTest, DanglingLinkInsideCreatesItsTarget) {
  UniqueFd fd = OpenBeneath(root_.get(), "dangle_in", O_WRONLY | O_CREAT, 0644, GetParam());
  ASSERT_TRUE(fd.valid()) << strerror(errno);
  ASSERT_EQ(::write(fd.get(), "new", 3), 3);
  EXPECT_EQ(test::FileContent(base_ / "root/new_in.txt"), "new");
  EXPECT_TRUE(fs::is_symlink(base_ / "root/dangle_in"));
}

INSTANTIATE_TEST_SUITE_P(Resolvers, BeneathOpenTest, testing::ValuesIn(test::kBothResolvers),
                         test::ResolverTestName);

}  // namespace
}  // namespace mv
