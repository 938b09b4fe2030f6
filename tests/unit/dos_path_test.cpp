/*
 * Checks how DOS path strings are split into names, which ones are refused, and how ASCII letters
 * are folded. One table of paths drives both ParseDosPath and CheckDosPathForm, so the two are
 * held to the same error for each path. A second test puts bad bytes one at a time into an
 * otherwise good path. Accepted paths give UTF-8 names converted from code page 437, with single
 * dots and dot-dots already worked out.
 */
#include "platform/dos/dos_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos/dos_file_system.h"

namespace mv {
namespace {

struct ParseCase {
  const char* label;
  // A std::string rather than a C string, so that a row can carry a NUL inside the path; such rows
  // give the length themselves.
  std::string path;
  uint16_t error;
  std::vector<std::string> names;
  // Stays false for a path that ends in dot-dot or is only a drive, and for every refused path.
  bool ends_in_separator;
};

std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(DosPathTest, ParsesAsDosDoes) {
  const uint16_t k3 = dos_error::kPathNotFound;
  // The 255-byte limit counts a name after conversion to UTF-8: 127 bytes of \x82 become 254 and
  // pass, while 128 become 256 and are refused. Dot-dot takes back one name, so A\B\..\..\C leaves
  // C; one more than there are names is an error and does not stop at the root.
  const std::vector<ParseCase> cases = {
      {"drive and backslashes", "C:\\MV\\README.TXT", 0, {"MV", "README.TXT"}, false},
      {"lower-case drive, slashes", "c:/mv/readme.txt", 0, {"mv", "readme.txt"}, false},
      {"mixed separators", "MV\\SUB/FILE", 0, {"MV", "SUB", "FILE"}, false},
      {"repeated separators", "C:\\\\MV//\\FILE", 0, {"MV", "FILE"}, false},
      {"leading separator", "\\MV", 0, {"MV"}, false},
      {"drive without separator", "C:MV", 0, {"MV"}, false},
      {"dot skipped", ".\\MV\\.\\FILE", 0, {"MV", "FILE"}, false},
      {"dot-dot inside", "MV\\..\\FILE", 0, {"FILE"}, false},
      {"dot-dot twice inside", "A\\B\\..\\..\\C", 0, {"C"}, false},
      {"dot-dot as last name", "A\\B\\..", 0, {"A"}, false},
      {"trailing separator", "MV\\", 0, {"MV"}, true},
      {"drive only", "C:", 0, {}, false},
      {"empty path", "", 0, {}, false},
      {"drive root", "C:\\", 0, {}, true},
      {"spaces and inner dots", "MY FILE.TAR.GZ", 0, {"MY FILE.TAR.GZ"}, false},
      {"leading dot name", ".PROFILE", 0, {".PROFILE"}, false},
      {"no 8.3 cut",
       "LONGDIRECTORYNAME\\LONGFILENAME.TEXT",
       0,
       {"LONGDIRECTORYNAME", "LONGFILENAME.TEXT"},
       false},
      {"cp437 e-acute", "CAF\x82.TXT", 0, {"CAF\xC3\xA9.TXT"}, false},
      {"cp437 u-umlaut, sharp s", "\x81ZZ\\GR\xE1SS", 0, {"\xC3\xBCZZ", "GR\xC3\x9FSS"}, false},
      {"255 bytes", Repeat("A", 255), 0, {Repeat("A", 255)}, false},
      {"127 two-byte characters (254 bytes)",
       Repeat("\x82", 127),
       0,
       {Repeat("\xC3\xA9", 127)},
       false},

      {"dot-dot at root", "..", k3, {}, false},
      {"dot-dot after leading separator", "\\..\\FILE", k3, {}, false},
      {"dot-dot above root after a name", "C:\\A\\..\\..", k3, {}, false},
      {"dot-dot escape", "A\\..\\..\\etc\\passwd", k3, {}, false},
      {"three dots", "...", k3, {}, false},
      {"four dots inside", "A\\....\\B", k3, {}, false},
      {"other drive", "D:\\FILE", k3, {}, false},
      {"other drive, lower case", "d:file", k3, {}, false},
      {"other drive only", "A:", k3, {}, false},
      {"digit drive", "1:\\X", k3, {}, false},
      {"colon inside", "C:\\A:B", k3, {}, false},
      {"colon first", ":X", k3, {}, false},
      {"NUL inside", std::string("FILE\0/../../x", 13), k3, {}, false},
      {"NUL at the end", std::string("FILE.TXT\0", 9), k3, {}, false},
      {"256 bytes", Repeat("A", 256), k3, {}, false},
      {"128 two-byte characters (256 bytes)", Repeat("\x82", 128), k3, {}, false},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.label);
    DosPathParts parts = ParseDosPath(c.path);
    EXPECT_EQ(parts.error, c.error);
    EXPECT_EQ(parts.names, c.names);
    EXPECT_EQ(parts.ends_in_separator, c.ends_in_separator);
    EXPECT_EQ(CheckDosPathForm(c.path), c.error);
  }
}

TEST(DosPathTest, RefusesEveryBadCharacter) {
  std::string bad = "*?\"+,;<=>[]|";
  // The control codes are appended by value because a NUL in the literal above would end it early.
  for (int byte = 0; byte < 0x20; ++byte) bad.push_back(static_cast<char>(byte));
  for (char c : bad) {
    SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << (static_cast<int>(c) & 0xFF));
    std::string path = "C:\\DIR\\A";
    // The byte lands between A and B, inside a name; push_back adds a NUL as a real character too.
    path.push_back(c);
    path += "B.TXT";
    EXPECT_EQ(ParseDosPath(path).error, dos_error::kPathNotFound);
    EXPECT_EQ(CheckDosPathForm(path), dos_error::kPathNotFound);
  }
  // The neighbours of the refused characters are fine.
  EXPECT_EQ(CheckDosPathForm("C:\\A-B_C~D!E#F$G%H&I'J(K)L@M^N`O{P}Q.TXT"), 0);
}

TEST(DosPathTest, FoldsOnlyAsciiLetters) {
  EXPECT_EQ(FoldAsciiCase("ReadMe.TXT"), "readme.txt");
  // UTF-8 bytes are left as they are ("É" is not folded to "é").
  EXPECT_EQ(FoldAsciiCase("CAF\xC3\x89"), "caf\xC3\x89");
}

}  // namespace
}  // namespace mv
