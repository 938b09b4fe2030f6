// Splitting a path into directory, name and extension.

#include "package/path_split.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

// Runs SplitPath over a table of paths and compares the three parts it gives with those expected.
// Each SplitCase becomes a test of its own, so one wrong split does not hide the others, and the
// path is added to the failure message.
struct SplitCase {
  const char* path;
  PathParts parts;
};

class SplitPathTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitPathTest, Splits) {
  EXPECT_EQ(SplitPath(GetParam().path), GetParam().parts) << GetParam().path;
}

// The directory runs through the last '\', '/' or ':', and the extension starts at the first dot
// after it. The name is cut to 8 characters and the extension to 4 with its dot, so the parts need
// not add up to the path: ARCHIVE.TAR.GZ gives "ARCHIVE" and ".TAR", while A.B.C keeps ".B.C".
INSTANTIATE_TEST_SUITE_P(
    Paths, SplitPathTest,
    ::testing::Values(SplitCase{"C:\\MV\\LEESMIJ.TXT", {"C:\\MV\\", "LEESMIJ", ".TXT"}},
                      SplitCase{"C:\\FILE.TXT", {"C:\\", "FILE", ".TXT"}},
                      SplitCase{"C:FILE.TXT", {"C:", "FILE", ".TXT"}},
                      SplitCase{"A:\\DIR:X.Y", {"A:\\DIR:", "X", ".Y"}},
                      SplitCase{"/usr/local/bin/mvinstall", {"/usr/local/bin/", "mvinstal", ""}},
                      SplitCase{"C:\\MV/SUB\\A.B", {"C:\\MV/SUB\\", "A", ".B"}},
                      SplitCase{"C:\\MV\\SUB/A.B", {"C:\\MV\\SUB/", "A", ".B"}},
                      SplitCase{"CONFIG.INI", {"", "CONFIG", ".INI"}},
                      SplitCase{"README", {"", "README", ""}}, SplitCase{"", {"", "", ""}},
                      SplitCase{"C:\\MV\\", {"C:\\MV\\", "", ""}},
                      SplitCase{"C:\\MV\\VERYLONGNAME.TXT", {"C:\\MV\\", "VERYLONG", ".TXT"}},
                      SplitCase{"C:\\MV\\A.TEXTFILE", {"C:\\MV\\", "A", ".TEX"}},
                      SplitCase{"C:\\MV\\ARCHIVE.TAR.GZ", {"C:\\MV\\", "ARCHIVE", ".TAR"}},
                      SplitCase{"C:\\MV\\A.B.C", {"C:\\MV\\", "A", ".B.C"}},
                      SplitCase{"C:\\MV\\.PROFILE", {"C:\\MV\\", "", ".PRO"}},
                      // A dot in a directory name does not start the extension.
                      SplitCase{"C:\\MV.OLD\\README", {"C:\\MV.OLD\\", "README", ""}},
                      SplitCase{"/opt/mv.1/mvinstall", {"/opt/mv.1/", "mvinstal", ""}}));

}  // namespace
}  // namespace mv
