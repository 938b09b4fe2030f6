// The installer's one-level directory rule, replayed over entry lists on an empty drive.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "package/entry_order.h"

namespace mv {
namespace {

// Feeds lists of entry paths to an EntryOrder and checks where each entry lands. An EntryOrder
// remembers the directories and files of the entries added so far, so the outcome of a path
// depends on those before it, and the order within a list matters. A row gives a path, its fault,
// the directory the placement names and the one the entry creates; fields left out expect no fault
// and no directory. Separate tests cover overwriting, directories assumed beforehand, and
// OwnDirectory by itself.
struct Expected {
  const char* path;
  EntryFault fault = EntryFault::kNone;
  const char* directory = "";  // the placement's directory, as shown; "" for none
  const char* created = "";    // the directory the entry creates, as shown; "" for none
};

// An empty list of names becomes "", the tables' mark for no directory, without asking
// ShownDirectory.
std::string Shown(const DosNames& names) {
  return names.empty() ? "" : ShownDirectory(names);
}

// Only a directory in the way gives 5; a missing directory, a file in the way, a refused path and
// a path without a file name all give 3, and so would a fault added later.
uint16_t ErrorOf(EntryFault fault) {
  switch (fault) {
    case EntryFault::kNone:
      return 0;
    case EntryFault::kDirectoryInTheWay:
      return 5;
    default:
      return 3;
  }
}

TEST(EntryOrder, EachEntryIsPlacedAsTheInstallerWouldOnAnEmptyDrive) {
  using F = EntryFault;
  struct Case {
    const char* name;
    std::vector<Expected> entries;
  };
  // A fault need not keep the directory from being made: C:\MV\SUB\B.TXT on an empty drive names
  // C:\MV as missing, yet creates C:\MV\SUB, and C:\MV\D.TXT after it has no fault.
  const std::vector<Case> cases = {
      {"files in the root", {{"A.TXT"}, {"C:\\B.TXT"}, {"\\C.TXT"}, {"c:/D.TXT"}}},
      // The directory part "C:" less its last character is "C": the installer makes it.
      {"drive and name without a separator", {{"C:D.TXT", F::kNone, "", "C:\\C"}}},
      {"one level", {{"C:\\MV\\A.TXT", F::kNone, "", "C:\\MV"}, {"C:\\MV\\B.TXT"}}},
      {"two levels after a file in the parent",
       {{"C:\\MV\\A.TXT", F::kNone, "", "C:\\MV"},
        {"C:\\MV\\SUB\\B.TXT", F::kNone, "", "C:\\MV\\SUB"}}},
      {"two levels without a file in the parent",
       {{"C:\\MV\\SUB\\B.TXT", F::kMissingDirectory, "C:\\MV", "C:\\MV\\SUB"},
        // Reported once: from then on the directory counts as present.
        {"C:\\MV\\SUB\\C.TXT"},
        {"C:\\MV\\D.TXT"}}},
      {"three levels, two missing: the first is named",
       {{"C:\\T\\A\\B\\X.TXT", F::kMissingDirectory, "C:\\T", "C:\\T\\A\\B"}}},
      {"the parent's file comes later",
       {{"C:\\MV\\SUB\\B.TXT", F::kMissingDirectory, "C:\\MV", "C:\\MV\\SUB"}, {"C:\\MV\\A.TXT"}}},
      {"directory names match without regard to case",
       {{"C:\\MV\\A.TXT", F::kNone, "", "C:\\MV"},
        {"c:\\mv\\sub\\b.txt", F::kNone, "", "C:\\mv\\sub"},
        {"C:\\Mv\\SuB\\C\\D.TXT", F::kNone, "", "C:\\Mv\\SuB\\C"}}},
      {"no drive, '/' and '\\' mixed, repeated separators",
       {{"MV\\A.TXT", F::kNone, "", "C:\\MV"},
        {"/MV/SUB/B.TXT", F::kNone, "", "C:\\MV\\SUB"},
        {"C:/MV//SUB\\C/D.TXT", F::kNone, "", "C:\\MV\\SUB\\C"}}},
      {"'..' and '.' are taken as the file system takes them",
       {{"C:\\MV\\..\\A.TXT"}, {"C:\\.\\MV\\B.TXT", F::kNone, "", "C:\\MV"}}},
      {"an earlier file where a directory is needed",
       {{"C:\\MV\\A", F::kNone, "", "C:\\MV"},
        {"C:\\MV\\A\\X.TXT", F::kFileInTheWay, "C:\\MV\\A"},
        {"C:\\MV\\A\\Y\\Z.TXT", F::kFileInTheWay, "C:\\MV\\A"}}},
      {"a file where an earlier entry made a directory",
       {{"C:\\MV\\B.TXT", F::kNone, "", "C:\\MV"},
        {"C:\\MV\\A\\X.TXT", F::kNone, "", "C:\\MV\\A"},
        {"C:\\MV\\a", F::kDirectoryInTheWay}}},
      // The installer makes the entry's own directory before the file fails.
      {"paths the file system refuses",
       {{"D:\\X.TXT", F::kBadPath},
        {"C:\\MV\\A+B.TXT", F::kBadPath, "", "C:\\MV"},
        {"C:\\..\\X.TXT", F::kBadPath}}},
      {"paths that name no file",
       {{"C:\\MV\\", F::kNamesNoFile, "", "C:\\MV"},
        {"C:\\", F::kNamesNoFile},
        {"\\", F::kNamesNoFile}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new order for each case stands for the empty drive; within the case it is kept, so that
    // later rows see what earlier ones made.
    EntryOrder order;
    for (const Expected& want : c.entries) {
      SCOPED_TRACE(want.path);
      const EntryPlacement got = order.add(want.path);
      EXPECT_EQ(got.fault, want.fault);
      EXPECT_EQ(got.error, ErrorOf(want.fault));
      EXPECT_EQ(Shown(got.directory), want.directory);
      EXPECT_EQ(Shown(got.created), want.created);
    }
  }
}

TEST(EntryOrder, ALaterEntryForTheSameFileOverwritesTheLastEarlierOne) {
  EntryOrder order;
  EXPECT_FALSE(order.add("C:\\MV\\A.TXT").overwrites);
  EXPECT_FALSE(order.add("C:\\MV\\B.TXT").overwrites);
  // The value is the position, counted from 0, of the last earlier entry for the file: the fourth
  // entry gets 2, not 0, because the third had already overwritten the first.
  EXPECT_EQ(order.add("c:\\mv\\a.txt").overwrites, 0u);
  EXPECT_EQ(order.add("C:/MV/A.TXT").overwrites, 2u);
}

TEST(EntryOrder, AssumedDirectoriesAndTheirParentsAreThere) {
  EntryOrder order;
  // Only APPS\MV is named, but APPS must count as present too, or the has_directory() check below
  // would fail.
  order.assume_directory({"APPS", "MV"});
  EXPECT_TRUE(order.has_directory({"apps"}));
  EXPECT_EQ(order.add("C:\\APPS\\MV\\DATA\\A.TXT").fault, EntryFault::kNone);
  EXPECT_EQ(order.add("C:\\APPS\\A.TXT").fault, EntryFault::kNone);
  EXPECT_FALSE(order.has_directory({"OTHER"}));
}

TEST(EntryOrder, OwnDirectoryIsTheDirectoryPartLessItsLastCharacter) {
  struct Case {
    const char* path;
    const char* own;  // "" for none
  };
  // Less its last character, the directory part of C:\A.TXT is "C:" and that of C:\MV\..\A.TXT is
  // "C:\MV\..", the root again, so neither has a directory of its own.
  const Case cases[] = {
      {"A.TXT", ""},         {"C:\\A.TXT", ""},           {"\\A.TXT", ""},
      {"C:A.TXT", "C:\\C"},  {"C:\\MV\\A.TXT", "C:\\MV"}, {"mv/sub/A.TXT", "C:\\mv\\sub"},
      {"D:\\MV\\A.TXT", ""}, {"C:\\MV\\..\\A.TXT", ""},
  };
  for (const Case& c : cases) {
    const std::optional<DosNames> own = OwnDirectory(c.path);
    EXPECT_EQ(own ? ShownDirectory(*own) : "", c.own) << c.path;
  }
  EXPECT_TRUE(SameDirectory({"MV", "Sub"}, {"mv", "SUB"}));
  EXPECT_FALSE(SameDirectory({"MV"}, {"MV", "SUB"}));
  EXPECT_FALSE(SameDirectory({"\xC3\xA9"}, {"\xC3\x89"}));  // only ASCII letters fold
}

}  // namespace
}  // namespace mv
