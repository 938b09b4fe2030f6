/*
 * Checks the one-line message that FailureLine builds from a RunEnd, and the short meanings that
 * ErrorMeaning gives for error numbers. The message is made of the number, its meaning if it has
 * one, and the DOS or host path concerned, with a line end at its close. A normal end gives no
 * text at all.
 */
#include "installer/failure_line.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dos_error.h"

namespace mv {
namespace {

TEST(FailureLine, NamesTheNumberItsMeaningAndThePath) {
  struct Case {
    const char* name;
    // Filled in order with the exit code, the failure place, the flag for the error line, and the
    // subject, which may be left out.
    RunEnd end;
    const char* want;
  };
  // The two kinds of path treat odd bytes differently: a control code in a DOS path is shown as
  // its code page 437 glyph, while in a host path a line end or a byte that is not UTF-8 becomes a
  // question mark. Only the low 8 bits of the number count, so 0x0165 is reported as 0x65, which
  // is 101.
  const Case cases[] = {
      {"normal end", RunEnd{0, {}, false}, ""},
      {"toolkit fault ends with 0", RunEnd{0, {}, false, FailureSubject::DosPath("C:\\X")}, ""},
      {"DOS path", RunEnd{3, {2, 5}, true, FailureSubject::DosPath("C:\\MV\\DATA\\X.DAT")},
       "mvinstall: error 3 (path not found): C:\\MV\\DATA\\X.DAT\n"},
      {"DOS path in code page 437",
       RunEnd{5, {2, 5}, true, FailureSubject::DosPath("C:\\MV\\CAF\x82.TXT")},
       "mvinstall: error 5 (access denied): C:\\MV\\CAF\xC3\xA9.TXT\n"},
      {"control codes of a DOS path show as their glyphs",
       RunEnd{3, {2, 5}, true, FailureSubject::DosPath("C:\\A\nB\x1b")},
       "mvinstall: error 3 (path not found): C:\\A\xE2\x97\x99"
       "B\xE2\x86\x90\n"},
      {"host path", RunEnd{2, {2, 2}, true, FailureSubject::HostPath("/opt/m\xC3\xBC/progdata.mv")},
       "mvinstall: error 2 (file not found): /opt/m\xC3\xBC/progdata.mv\n"},
      {"the information text, where it was looked for",
       RunEnd{2, {3, 1}, true, FailureSubject::HostPath("/opt/mv/demoinf.txt")},
       "mvinstall: error 2 (file not found): /opt/mv/demoinf.txt\n"},
      {"host path with a line end and a byte that is no UTF-8",
       RunEnd{2, {2, 2}, true, FailureSubject::HostPath("/tmp/a\nb\xFF/progdata.mv")},
       "mvinstall: error 2 (file not found): /tmp/a?b?/progdata.mv\n"},
      {"no subject", RunEnd{203, {1, 1}, true}, "mvinstall: error 203 (out of memory)\n"},
      {"unknown number", RunEnd{42, {2, 2}, true, FailureSubject::DosPath("C:\\A")},
       "mvinstall: error 42: C:\\A\n"},
      {"low 8 bits, as the exit status", RunEnd{0x0165, {2, 8}, true},
       "mvinstall: error 101 (write error: disk full)\n"},
      {"user break", RunEnd{255, {}, false}, "mvinstall: interrupted (255)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FailureLine(c.end), c.want);
  }
}

TEST(FailureLine, ARelativeHostPathNamesTheWorkingDirectory) {
  // The installer's own directory unknown: the input files are looked for in the working
  // directory, and the line says which one that is.
  char* cwd = getcwd(nullptr, 0);
  ASSERT_NE(cwd, nullptr);
  const std::string working_dir = cwd;
  // getcwd allocated the buffer because it was given none, so it is freed once the text is copied.
  std::free(cwd);
  // The root already ends in a slash; adding another would make the expected path start with two.
  const std::string expected_dir = working_dir == "/" ? "/" : working_dir + "/";
  EXPECT_EQ(FailureLine(RunEnd{2, {3, 1}, true, FailureSubject::HostPath("demoinf.txt")}),
            "mvinstall: error 2 (file not found): " + expected_dir + "demoinf.txt\n");
}

TEST(ErrorMeaning, EveryErrorNumberTheInstallerEndsWithHasOne) {
  for (uint16_t number : {2, 3, 4, 5, 100, 101, 203, 255}) {
    EXPECT_FALSE(ErrorMeaning(number).empty()) << number;
  }
  for (uint16_t number = 150; number <= 162; ++number) {
    EXPECT_FALSE(ErrorMeaning(number).empty()) << number;
  }
  EXPECT_EQ(ErrorMeaning(152), "drive not ready");
  EXPECT_EQ(ErrorMeaning(160), "write fault");
  // An empty meaning marks a number without one; the message then leaves out the brackets, as for
  // 42 above.
  EXPECT_TRUE(ErrorMeaning(0).empty());
  EXPECT_TRUE(ErrorMeaning(1).empty());
}

}  // namespace
}  // namespace mv
