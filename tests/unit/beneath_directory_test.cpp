/*
 * Directories of a small temporary tree are held by descriptor, then they or an ancestor are
 * renamed, and still_beneath() is asked again after each rename. The answer has to follow where
 * the directory is now, not where it was when held. hold() gets an open descriptor and the root's
 * device and inode; hold_child() starts from a directory already held.
 */
#include "platform/dos/beneath_directory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace mv {
namespace {

namespace fs = std::filesystem;

// base/root/A/B/C, with base/root as the root, and base/out outside it.
struct Tree {
  Tree() {
    fs::create_directories(base / "root/A/B/C");
    fs::create_directories(base / "out");
    root_fd = UniqueFd(::open((base / "root").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    // Device and inode together name the root whatever path leads to it; hold() is given this
    // pair, not a path.
    if (::fstat(root_fd.get(), &st) == 0) root = {st.st_dev, st.st_ino};
  }
  UniqueFd open(const std::string& relative) const {
    return UniqueFd(::open((base / relative).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  }
  // A rename keeps the inode, so a descriptor opened before it still refers to the same directory
  // afterwards.
  bool move(const std::string& from, const std::string& to) const {
    return ::rename((base / from).c_str(), (base / to).c_str()) == 0;
  }

  test::TempDir base;
  UniqueFd root_fd;
  FileId root{};
};

TEST(BeneathDirectoryTest, StaysBeneathUntilItOrAnAncestorLeavesTheRoot) {
  struct Case {
    const char* held;
    const char* moved;  // renamed to out/moved and back
  };
  const Case cases[] = {
      {"root/A", "root/A"},
      {"root/A/B/C", "root/A/B/C"},
      {"root/A/B/C", "root/A"},
      {"root/A/B", "root/A/B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.held << ", " << c.moved << " moved");
    Tree tree;
    BeneathDirectory held;
    ASSERT_TRUE(held.hold(tree.open(c.held), tree.root));
    EXPECT_TRUE(held.still_beneath());
    // In the third case A is moved while C is held: C's own parent stays B, so only a look further
    // up can tell that it left.
    ASSERT_TRUE(tree.move(c.moved, "out/moved"));
    EXPECT_FALSE(held.still_beneath());
    ASSERT_TRUE(tree.move("out/moved", c.moved));
    EXPECT_TRUE(held.still_beneath()) << "moved back";
  }
}

TEST(BeneathDirectoryTest, MovedWithinTheRootAtAnotherDepthCountsAsLeft) {
  Tree tree;
  BeneathDirectory held;
  ASSERT_TRUE(held.hold(tree.open("root/A/B"), tree.root));
  fs::create_directories(tree.base / "root/D");
  // root/A/B and root/D/B both lie two levels below the root; root/B lies one level below.
  ASSERT_TRUE(tree.move("root/A/B", "root/D/B"));
  EXPECT_TRUE(held.still_beneath()) << "as deep as before";
  ASSERT_TRUE(tree.move("root/D/B", "root/B"));
  EXPECT_FALSE(held.still_beneath()) << "one level up: taken as left, to be opened again";
}

TEST(BeneathDirectoryTest, TheRootAndDirectoriesMadeInAHeldOne) {
  Tree tree;
  BeneathDirectory root;
  root.hold_root(tree.root_fd.get(), tree.root);
  EXPECT_TRUE(root.still_beneath());
  BeneathDirectory also_root;
  ASSERT_TRUE(also_root.hold(tree.open("root"), tree.root));
  EXPECT_TRUE(also_root.still_beneath());

  // A child of a held directory is held one level deeper than its parent.
  BeneathDirectory a;
  ASSERT_TRUE(a.hold_child(root, "A"));
  BeneathDirectory b;
  ASSERT_TRUE(b.hold_child(a, "B"));
  EXPECT_TRUE(b.still_beneath());
  // Only A is renamed, but B goes along with it, so both holds must notice.
  ASSERT_TRUE(tree.move("root/A", "out/A"));
  EXPECT_FALSE(a.still_beneath());
  EXPECT_FALSE(b.still_beneath());

  fs::create_directories(tree.base / "root/E");
  fs::create_directory_symlink("E", tree.base / "root/L");
  BeneathDirectory link;
  // L leads to E, which is inside the root, so the refusal is for the link itself, not for where
  // it leads.
  EXPECT_FALSE(link.hold_child(root, "L")) << "a link is not followed";
}

TEST(BeneathDirectoryTest, DirectoryOutsideIsNotHeld) {
  Tree tree;
  BeneathDirectory held;
  // Cleared so that an EXDEV found afterwards was set since this point.
  errno = 0;
  EXPECT_FALSE(held.hold(tree.open("out"), tree.root));
  EXPECT_EQ(errno, EXDEV);
  EXPECT_FALSE(held.valid());
  errno = 0;
  // This directory is above the root, not beside it, and has no parent of its own to climb to.
  EXPECT_FALSE(held.hold(UniqueFd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)), tree.root));
  EXPECT_EQ(errno, EXDEV);
}

}  // namespace
}  // namespace mv
