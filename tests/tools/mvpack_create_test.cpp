// mvpack create's inputs beyond a plain tree and pairs: a manifest (a file or standard
// input), --exclude on a tree, and what it prints: a summary, --quiet, --verbose.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/tools/mvpack_fixture.h"

namespace mv {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// The cases share one manifest path and one package path; each rewrites the manifest, runs the
// tool and compares either the packed paths or the start of the error output.
TEST_F(MvpackTest, CreateFromAManifestTakesItsLinesInOrderOrNamesTheBadLine) {
  const std::string a = tree.write_file("a.txt", "Lees mij.\r\n");
  // The length is given because the data starts with a zero byte.
  const std::string b = tree.write_file("dir with space/k.dat", std::string("\0\xFF", 2));
  const std::string c = tree.write_file("c", "caf\x82");
  const std::string manifest = work / "files.lst";
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> paths;  // the entries, when it is packed
    std::string error;               // else the start of the error line, after "mvpack: "
  };
  const std::vector<Case> cases = {
      {"comments, blank lines, CR LF, a name in UTF-8, the order given",
       "# the files of MV\n\nC:\\MV\\LEESMIJ.TXT\t" + a + "\r\n \t \nC:\\MV\\DATA\\K.DAT\t" + b +
           "\nC:\\MV\\CAF\xC3\x89.TXT\t" + c + "\n#C:\\MV\\NOT.TXT\t" + a,
       {"C:\\MV\\LEESMIJ.TXT", "C:\\MV\\DATA\\K.DAT", "C:\\MV\\CAF\x90.TXT"},
       ""},
      {"the last line without its line end", "C:\\MV\\A.TXT\t" + a, {"C:\\MV\\A.TXT"}, ""},
      {"a line without a tab", "C:\\MV\\A.TXT\t" + a + "\n\nC:\\MV\\B.TXT " + b + "\n", {},
       manifest + ":3: no tab between the DOS path and the host file"},
      {"an empty DOS path", "\t" + a + "\n", {}, manifest + ":1: the DOS path is empty"},
      {"no host file", "C:\\MV\\A.TXT\t\n", {}, manifest + ":1: no host file after the tab"},
      {"a DOS path the installer rejects", "C:\\MV\\A+B.TXT\t" + a + "\n", {},
       manifest + ":1: " + a + " as C:\\MV\\A+B.TXT: the installer rejects this DOS path"},
      {"a DOS path without a code page 437 form", "C:\\MV\\\xE6\x97\xA5.TXT\t" + a + "\n", {},
       manifest + ":1: the DOS path has a character that code page 437 lacks (U+65E5)"},
      {"an order that needs a directory first",
       "C:\\MV\\SUB\\A.TXT\t" + a + "\nC:\\MV\\B.TXT\t" + b + "\n", {},
       manifest + ":1: C:\\MV\\SUB\\A.TXT: comes before C:\\MV\\B.TXT (" + manifest + ":2)"},
      {"a missing host file", "C:\\MV\\A.TXT\t" + a + "\nC:\\MV\\B.TXT\t" + (tree / "gone") + "\n",
       {}, manifest + ":2: " + (tree / "gone") + ": No such file or directory"},
      {"a directory as host file", "C:\\MV\\A.TXT\t" + tree.path() + "\n", {},
       manifest + ":1: " + tree.path() + ": not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, the package of an earlier case could be decoded as this one's, or make the
    // check that none was written fail.
    fs::remove(package());
    work.write_file("files.lst", c.text);
    const Result result = Run({"create", package(), "--from", manifest});
    if (c.error.empty()) {
      ASSERT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(Paths(Decode(package())), c.paths);
    } else {
      EXPECT_EQ(result.status, 1);
      // Position 0 means that the output starts with this error; what follows it on the line is
      // left open.
      EXPECT_EQ(result.err.find("mvpack: " + c.error), 0u) << result.err;
      EXPECT_NE(result.err.find("mvpack: no package written\n"), std::string::npos);
      EXPECT_FALSE(fs::exists(package()));
    }
  }
  // The data comes from the host files named.
  work.write_file("files.lst", "C:\\MV\\A.TXT\t" + a + "\nC:\\MV\\D\\K.DAT\t" + b + "\n");
  ASSERT_EQ(Run({"create", package(), "--from", manifest}).status, 0);
  const std::vector<Decoded> entries = Decode(package());
  // Fatal, because the entries are indexed below.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].data, "Lees mij.\r\n");
  EXPECT_EQ(entries[1].data, std::string("\0\xFF", 2));
}

TEST_F(MvpackTest, CreateReadsAManifestFromStandardInput) {
  const std::string a = tree.write_file("a.txt", "a");
  // One host file may be packed under two DOS paths.
  const std::string good = "C:\\MV\\A.TXT\t" + a + "\nC:\\MV\\SUB\\B.TXT\t" + a + "\n";
  const Result packed = Run({"create", package(), "--from", "-"}, &good);
  ASSERT_EQ(packed.status, 0) << packed.err;
  EXPECT_EQ(Paths(Decode(package())),
            (std::vector<std::string>{"C:\\MV\\A.TXT", "C:\\MV\\SUB\\B.TXT"}));

  const std::string bad = "C:\\MV\\A.TXT\t" + a + "\nno tab here\n";
  // A different package name, so the good package from above plays no part. The message says
  // "standard input" where a manifest file would have its path.
  const Result refused = Run({"create", work / "other.mv", "--from", "-"}, &bad);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err.find("mvpack: standard input:2: no tab"), 0u) << refused.err;

  // Here the manifest itself is missing, not a host file named in it, and the status is 1 as for a
  // bad line.
  const Result missing = Run({"create", package(), "--from", work / "none.lst"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("none.lst: No such file or directory"), std::string::npos)
      << missing.err;
}

// "*.BAK" has no slash and matches a name at any depth, so both B.BAK and sub/C.BAK go. ".git"
// takes the directory with all that is in it. "docs/old" is a path below the tree, so sub/old
// stays. The last option uses the form with '=', which has to work like the one with a separate
// argument.
TEST_F(MvpackTest, CreateExcludesWhatThePatternsMatchByPathOrName) {
  tree.write_file("A.TXT", "a");
  tree.write_file("B.BAK", "b");
  tree.write_file(".git/config", "git");
  tree.write_file("docs/NEW.TXT", "new");
  tree.write_file("docs/old/X.TXT", "old");
  tree.write_file("sub/C.BAK", "c");
  tree.write_file("sub/D.TXT", "d");
  tree.write_file("sub/old/Y.TXT", "kept: only docs/old is excluded by path");
  const Result result = Run({"create", package(), "--prefix", "C:\\MV", tree.path(), "--exclude",
                             "*.BAK", "--exclude", ".git", "--exclude=docs/old"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Paths(Decode(package())),
            (std::vector<std::string>{"C:\\MV\\A.TXT", "C:\\MV\\docs\\NEW.TXT", "C:\\MV\\sub\\D.TXT",
                                      "C:\\MV\\sub\\old\\Y.TXT"}));

  // A pattern with '/' in it is matched against the whole path below the tree.
  const Result by_path = Run({"create", package(), "--prefix", "C:\\MV", tree.path(), "--exclude",
                              "*/old/*", "--exclude", ".git"});
  ASSERT_EQ(by_path.status, 0) << by_path.err;
  const std::vector<std::string> paths = Paths(Decode(package()));
  EXPECT_EQ(std::count(paths.begin(), paths.end(), "C:\\MV\\docs\\old\\X.TXT"), 0);
  EXPECT_EQ(std::count(paths.begin(), paths.end(), "C:\\MV\\sub\\old\\Y.TXT"), 0);
  // B.BAK is back because this run does not exclude "*.BAK", which shows that the patterns come
  // from the command line alone.
  EXPECT_EQ(std::count(paths.begin(), paths.end(), "C:\\MV\\B.BAK"), 1);

  // Excluding every file of a directory leaves it without one: refused as ever.
  const Result emptied = Run({"create", package(), "--prefix", "C:\\MV", tree.path(), "--exclude",
                              "*.TXT", "--exclude", "*.BAK"});
  // Only .git/config is left, so no file lies directly in C:\MV to create it.
  EXPECT_EQ(emptied.status, 1);
  EXPECT_NE(emptied.err.find("is created by no entry"), std::string::npos) << emptied.err;
}

// The three files hold 11, 7 and 1 bytes, which makes the 19 in the summary. LangeNaam.tekst is
// there to draw a warning.
TEST_F(MvpackTest, CreatePrintsASummaryLineQuietOnlyErrorsVerboseEachEntry) {
  tree.write_file("LEESMIJ.TXT", "Lees mij.\r\n");
  tree.write_file("LangeNaam.tekst", "not 8.3");
  tree.write_file("A/Y.TXT", "y");
  const std::vector<std::string> create = {"create", package(), "--prefix", "C:\\MV", tree.path()};

  const Result plain = Run(create);
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out, package() + ": 3 entries, 19 bytes of data written\n");
  // The long name is only warned about: the file is packed and the status stays 0.
  EXPECT_NE(plain.err.find("is not an 8.3 name"), std::string::npos);

  // The option stays last in `args`, so that it can be exchanged for --verbose further down.
  std::vector<std::string> args = create;
  args.push_back("--quiet");
  const Result quiet = Run(args);
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out, "");
  // --quiet silences the warning about the long name as well as the summary.
  EXPECT_EQ(quiet.err, "");
  // Errors still show.
  const Result quiet_error = Run({"create", package(), "--quiet", tree / "none=C:\\MV\\A.TXT"});
  EXPECT_EQ(quiet_error.status, 1);
  EXPECT_NE(quiet_error.err.find("none: No such file or directory"), std::string::npos);

  args.back() = "--verbose";
  const Result verbose = Run(args);
  EXPECT_EQ(verbose.status, 0);
  // Files of a directory come before its subdirectories, so A\Y.TXT is last although "A" sorts
  // first. LEESMIJ comes before LangeNaam because 'E' has a lower code than 'a'. A single byte is
  // written as "1 byte".
  EXPECT_EQ(verbose.out, "added C:\\MV\\LEESMIJ.TXT (11 bytes) from " + (tree / "LEESMIJ.TXT") +
                             "\nadded C:\\MV\\LangeNaam.tekst (7 bytes) from " +
                             (tree / "LangeNaam.tekst") + "\nadded C:\\MV\\A\\Y.TXT (1 byte) from " +
                             (tree / "A/Y.TXT") + "\n" + package() +
                             ": 3 entries, 19 bytes of data written\n");

  args.push_back("--quiet");
  // `args` now has both --verbose and --quiet, which exclude each other. Status 2 marks a wrong
  // command line, as against 1 for a create that failed.
  EXPECT_EQ(Run(args).status, 2);
  // --exclude is for a tree, --from takes the place of pairs and of a tree.
  const std::string file = tree / "A/Y.TXT";
  // No shell is involved, so "*" reaches the tool as it stands.
  EXPECT_EQ(Run({"create", package(), "--exclude", "*", file + "=C:\\A.TXT"}).status, 2);
  EXPECT_EQ(Run({"create", package(), "--from", "-", file + "=C:\\A.TXT"}).status, 2);
  EXPECT_EQ(Run({"create", package(), "--from", "-", "--prefix", "C:\\MV", tree.path()}).status, 2);
  // --from comes last here and lacks its value.
  EXPECT_EQ(Run({"create", package(), "--from"}).status, 2);
}

}  // namespace
}  // namespace mv
