// The built mvinstall on a pseudo-terminal: a whole installation and a failing one, read
// through the terminal emulator, with the files, the exit status and the line settings.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/e2e/pty_terminal.h"
#include "tests/e2e/terminal_checks.h"
#include "tests/support/package_bytes.h"
#include "tests/support/temp_dir.h"

namespace mv::e2e {
namespace {

const std::string kInstaller = MV_INSTALLER;

constexpr int kInteriorLeft = 11;
constexpr int kInteriorTop = 6;

// The information text of a distribution: its first line, then a tab between two words.
const char kInfoFirstLine[] = "Welkom bij Morvane.";
const std::string kInfoText = std::string(kInfoFirstLine) + "\r\nLees\tdit\r\n";

// A distribution (the installer, its information text and its package side by side) and
// a drive C: beside it.
class Distribution {
 public:
  explicit Distribution(const std::string* package, const std::string& info_text = kInfoText) {
    std::filesystem::copy_file(kInstaller, dir_ / "mvinstall");
    ::chmod((dir_ / "mvinstall").c_str(), 0755);
    dir_.write_file("demoinf.txt", info_text);
    if (package) dir_.write_file("progdata.mv", *package);
    std::filesystem::create_directory(drive_c());
  }
  std::string drive_c() const { return dir_ / "C"; }
  std::string source_dir() const { return dir_.path() + "/"; }

  std::unique_ptr<PtyTerminal> start(PtyOptions options = {}) const {
    options.working_dir = drive_c();
    return std::make_unique<PtyTerminal>(dir_ / "mvinstall", std::vector<std::string>{}, options);
  }

 private:
  test::TempDir dir_;
};

std::string InteriorText(const PtyTerminal& t, int row, int length) {
  return t.text_at(kInteriorLeft, kInteriorTop + row - 1, length);
}

// Waits for the information browser to show the text and leaves it with Escape.
void LeaveInfoBrowser(PtyTerminal& t) {
  ASSERT_TRUE(t.wait_for_text(2, kInfoFirstLine)) << t.describe();
  t.send("\x1b");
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
  EXPECT_EQ(t->row_text(1).substr(0, 30), "Einde installatie programma...") << t->describe();
  for (int row = 2; row <= 25; ++row)
    EXPECT_EQ(t->row_text(row).find_first_not_of(' '), std::string::npos) << row;
  EXPECT_EQ(t->cursor(), (TermPosition{1, 2}));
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
  LeaveInfoBrowser(*t);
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
    LeaveInfoBrowser(*t);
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
  std::optional<int> status = t->wait_exit();
  ASSERT_TRUE(status.has_value()) << t->describe();
  EXPECT_EQ(*status, 2) << "no package: the run goes on to the installation and ends there";
  ExpectTerminalGivenBack(*t);
}

TEST(Installer, RefusesATerminalSmallerThan80By25AndTouchesNoFile) {
  const std::string package = test::PackageBytes({{"C:\\MV\\A.TXT", "a"}});
  Distribution dist(&package);
  PtyOptions options;
  options.columns = 79;
  options.rows = 24;
  auto t = dist.start(options);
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
