// The built mvinstall on a pseudo-terminal: a whole installation and a failing one, read
// through the terminal emulator, with the files, the exit status and the line settings.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/e2e/distribution.h"
#include "tests/e2e/pty_terminal.h"
#include "tests/e2e/terminal_checks.h"
#include "tests/support/installation_window.h"
#include "tests/support/package_bytes.h"
#include "tests/support/temp_dir.h"

namespace mv::e2e {
namespace {

constexpr int kInteriorLeft = test::kInstallationInterior.left;
constexpr int kInteriorTop = test::kInstallationInterior.top;

std::string InteriorText(const PtyTerminal& t, int row, int length) {
  return t.text_at(kInteriorLeft, kInteriorTop + row - 1, length);
}

TEST(Installer, InstallsThePackageAndEndsWithTheClosingLine) {
  const std::string package = test::PackageBytes({
      {"C:\\MV\\LEESMIJ.TXT", "Lees mij eerst.\r\n"},
      {"C:\\MV\\config.ini", "[mv]\r\n"},
      {"C:\\MV\\DATA\\GROOT.DAT", std::string(100000, '\xA5')},
  });
  Distribution dist(&package);
  auto t = dist.start();

  // The information text over the whole screen: frame, the tab as its glyph, a scroll bar
  // track without a mark (the text fits).
  ASSERT_TRUE(t->wait_for_text(2, kInfoFirstLine)) << t->describe();
  EXPECT_EQ(t->text_at(1, 1, 1), "┌");
  EXPECT_EQ(t->text_at(80, 25, 1), "┘");
  EXPECT_EQ(t->text_at(2, 3, 8), "Lees○dit");
  EXPECT_EQ(t->text_at(80, 2, 1), "░");
  EXPECT_TRUE(t->wait_until([&] { return !t->cursor_visible(); })) << "no cursor while browsing";
  t->send("\x1b");

  // The prompt, centred on the screen the browser left blank white on blue: columns 12-67,
  // rows 6-17, its buttons on row 15 at interior columns 12 and 34.
  ASSERT_TRUE(t->wait_for_text(13, "Installatie voortzetten?")) << t->describe();
  EXPECT_EQ(t->text_at(12, 6, 1), "┌");
  EXPECT_EQ(t->text_at(67, 17, 1), "┘");
  EXPECT_EQ(t->text_at(33, 6, 14), "Installatie MV") << t->describe();
  EXPECT_EQ(t->text_at(13, 8, 43), "Morvane word nu op uw schijf geinstalleerd.");
  EXPECT_EQ(t->text_at(24, 15, 10), " ENTER Ja ");
  EXPECT_EQ(t->text_at(46, 15, 9), " ESC Nee ");
  EXPECT_TRUE(t->cell(1, 1).bg.is_index(ansi::kBlue)) << t->cell(1, 1).describe();
  EXPECT_FALSE(t->cursor_visible());
  t->send("\r");

  const std::string notice_end = "uitleg hierbij. (print deze file eventueel uit..";
  ASSERT_TRUE(t->wait_for_text(kInteriorTop + 11, notice_end)) << t->describe();
  const std::string header = "Installatie vanuit " + dist.source_dir() + "progdata.mv :";
  EXPECT_EQ(InteriorText(*t, 3, static_cast<int>(header.size())), header) << t->describe();
  EXPECT_EQ(InteriorText(*t, 5, 17), "C:\\MV\\LEESMIJ.TXT");
  EXPECT_EQ(InteriorText(*t, 7, 20), "C:\\MV\\DATA\\GROOT.DAT");
  EXPECT_EQ(InteriorText(*t, 9, 21), "Installatie voltooid!");
  EXPECT_EQ(t->text_at(31, 5, 19), "Morvane Installatie");
  EXPECT_EQ(t->text_at(10, 5, 1), "┌");
  // Body text white on red, title yellow on red.
  EXPECT_TRUE(t->cell(kInteriorLeft, kInteriorTop + 2).fg.is_index(ansi::kBrightWhite));
  EXPECT_TRUE(t->cell(kInteriorLeft, kInteriorTop + 2).bg.is_index(ansi::kRed));
  EXPECT_TRUE(t->cell(31, 5).fg.is_index(ansi::kBrightYellow));
  // Around the window, the screen the information viewer left: blank, blue.
  EXPECT_TRUE(t->cell(1, 1).bg.is_index(ansi::kBlue)) << t->cell(1, 1).describe();
  EXPECT_TRUE(t->cell(80, 25).bg.is_index(ansi::kBlue));

  t->send("x");
  std::optional<int> status = t->wait_exit();
  ASSERT_TRUE(status.has_value()) << t->describe();
  EXPECT_EQ(*status, 0);
  // The final screen: the closing line alone on row 1, the cursor below it.
  EXPECT_TRUE(ShowsClosingScreen(*t)) << t->describe();
  ExpectTerminalGivenBack(*t);

  std::string content;
  ASSERT_TRUE(test::TempDir::read_file(dist.drive_c() + "/MV/DATA/GROOT.DAT", content));
  EXPECT_EQ(content, std::string(100000, '\xA5'));
  ASSERT_TRUE(test::TempDir::read_file(dist.drive_c() + "/MV/config.ini", content));
  EXPECT_EQ(content, "[mv]\r\n");
}

TEST(Installer, MissingPackageLeavesTheReportAndErrorLineStanding) {
  Distribution dist(nullptr);
  auto t = dist.start();
  ASSERT_TRUE(ReachInstallation(*t));
  std::optional<int> status = t->wait_exit();
  ASSERT_TRUE(status.has_value()) << t->describe();
  EXPECT_EQ(*status, 2);
  EXPECT_EQ(InteriorText(*t, 1, 46), "Er is wat mis gegaan tijdens de installatie...")
      << t->describe();
  EXPECT_EQ(InteriorText(*t, 5, 5), "Fout=");
  std::string error_line = InteriorText(*t, 6, 31);
  EXPECT_EQ(error_line.substr(0, 21), "Runtime error 002 at ") << t->describe();
  EXPECT_EQ(error_line.substr(30), ".");
  EXPECT_TRUE(t->cell(kInteriorLeft, kInteriorTop).bg.is_index(ansi::kRed));
  EXPECT_EQ(t->cursor(), (TermPosition{1, kInteriorTop + 6}));
  EXPECT_EQ(t->text_at(10, 5, 1), "┌") << "the window stays standing";
  ExpectTerminalGivenBack(*t);
}

TEST(Installer, EndedAtTheFinalKeyWait) {
  struct Case {
    const char* name;
    const char* keys;   // typed, or
    int signal_number;  // sent when no keys
    int status;
    bool report;  // the failure report stands in the window
  };
  const Case cases[] = {
      {"Ctrl-C", "\x03", 0, 255, true},
      {"SIGTERM", nullptr, SIGTERM, 143, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string package = test::PackageBytes({{"C:\\MV\\A.TXT", "a"}});
    Distribution dist(&package);
    auto t = dist.start();
    ASSERT_TRUE(ReachInstallation(*t));
    ASSERT_TRUE(t->wait_for_text("Installatie voltooid!")) << t->describe();
    if (c.keys) {
      t->send(c.keys);
    } else {
      ASSERT_TRUE(t->send_signal(c.signal_number));
    }
    std::optional<int> status = t->wait_exit();
    ASSERT_TRUE(status.has_value()) << t->describe();
    EXPECT_EQ(*status, c.status);
    if (c.report) {
      EXPECT_EQ(InteriorText(*t, 1, 46), "Er is wat mis gegaan tijdens de installatie...")
          << t->describe();
      EXPECT_EQ(InteriorText(*t, 6, 20), std::string(20, ' ')) << "no error line after a break";
    } else {
      EXPECT_EQ(InteriorText(*t, 7, 21), "Installatie voltooid!") << "nothing else is written";
    }
    ExpectTerminalGivenBack(*t);
    EXPECT_TRUE(std::filesystem::exists(dist.drive_c() + "/MV/A.TXT"));
  }
}

// The browser scrolls with the terminal's own key sequences: Ctrl+PgDn to the last page,
// End to the end of the longest line, PgUp a page back, Home to the first column; F10
// leaves it.
TEST(Installer, InformationBrowserScrollsWithTheTerminalsKeys) {
  std::string text;
  for (int i = 1; i <= 60; ++i) text += "Regel " + std::to_string(i) + "\r\n";
  text += "Lang: " + std::string(100, '-') + "EINDE\r\n";  // line 61, 111 wide
  Distribution dist(nullptr, text);
  auto t = dist.start();
  ASSERT_TRUE(t->wait_for_text(2, "Regel 1 ")) << t->describe();

  t->press(VTERM_KEY_PAGEDOWN, VTERM_MOD_CTRL);
  ASSERT_TRUE(t->wait_for_text(24, "Lang: ---")) << t->describe();
  EXPECT_EQ(t->text_at(2, 2, 9), "Regel 39 ");
  EXPECT_EQ(t->text_at(80, 24, 1), "█") << "the mark at the end of the track";
  t->press(VTERM_KEY_END);
  ASSERT_TRUE(t->wait_for_text(24, "-EINDE")) << t->describe();
  EXPECT_EQ(t->text_at(74, 24, 6), "-EINDE");
  EXPECT_EQ(t->text_at(79, 25, 1), "█");
  t->press(VTERM_KEY_PAGEUP);
  t->press(VTERM_KEY_HOME);
  ASSERT_TRUE(t->wait_for_text(2, "Regel 16 ")) << t->describe();
  EXPECT_EQ(t->text_at(2, 24, 9), "Regel 38 ");
  EXPECT_EQ(t->text_at(2, 25, 1), "█") << "the horizontal mark back at the start";

  t->press(static_cast<VTermKey>(VTERM_KEY_FUNCTION(10)));
  ASSERT_TRUE(AnswerPrompt(*t, true));
  std::optional<int> status = t->wait_exit();
  ASSERT_TRUE(status.has_value()) << t->describe();
  EXPECT_EQ(*status, 2) << "no package: the run goes on to the installation and ends there";
  ExpectTerminalGivenBack(*t);
}

// F10 leaves the browser as Escape does; Nee (Esc) ends the run with the closing line,
// installing nothing.
TEST(Installer, F10ThenNeeEndsWithTheClosingLineAndInstallsNothing) {
  const std::string package = test::PackageBytes({{"C:\\MV\\A.TXT", "a"}});
  Distribution dist(&package);
  auto t = dist.start();
  ASSERT_TRUE(t->wait_for_text(2, kInfoFirstLine)) << t->describe();
  t->press(static_cast<VTermKey>(VTERM_KEY_FUNCTION(10)));
  ASSERT_TRUE(AnswerPrompt(*t, false));
  std::optional<int> status = t->wait_exit();
  ASSERT_TRUE(status.has_value()) << t->describe();
  EXPECT_EQ(*status, 0);
  EXPECT_TRUE(ShowsClosingScreen(*t)) << t->describe();
  EXPECT_FALSE(t->cell(1, 1).bg.is_index(ansi::kBlue)) << t->cell(1, 1).describe();
  ExpectTerminalGivenBack(*t);
  EXPECT_TRUE(std::filesystem::is_empty(dist.drive_c()));
}

TEST(Installer, RefusesATerminalSmallerThan80By25AndTouchesNoFile) {
  const std::string package = test::PackageBytes({{"C:\\MV\\A.TXT", "a"}});
  Distribution dist(&package);
  PtyOptions options;
  options.columns = 79;
  options.rows = 24;
  auto t = dist.start({}, options);
  std::optional<int> status = t->wait_exit();
  ASSERT_TRUE(status.has_value()) << t->describe();
  EXPECT_EQ(*status, 1);
  std::string err = t->stderr_text();
  EXPECT_EQ(err.rfind("mvinstall: ", 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_TRUE(t->output().empty()) << "nothing is sent to the terminal";
  EXPECT_TRUE(std::filesystem::is_empty(dist.drive_c()));
  EXPECT_EQ(t->stty_before(), t->stty_after());
}

}  // namespace
}  // namespace mv::e2e
