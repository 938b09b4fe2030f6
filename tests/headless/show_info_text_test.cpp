// The information viewer step: "demoinf.txt" from the source directory in a browser over
// the whole screen, the screen it leaves behind, and the failures that end the run
// before anything is shown.

#include "installer/show_info_text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/key_codes.h"
#include "platform/run_end.h"
#include "tests/support/non_regular_files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/toolkit_rig.h"

namespace mv {
namespace {

// Inheriting the rig lets the tests use host, console and toolkit directly. The source directory
// and drive C: are two separate temporary directories, so the text can only be found through the
// directory passed to the step.
class ShowInfoTextTest : public ::testing::Test, public test::ToolkitRig {
 protected:
  ShowInfoTextTest() : fs(drive.path()) {}

  std::string source_dir() const { return source.path() + "/"; }
  // Turns the exception that ends a run into a value: empty means the step returned normally. Any
  // other exception passes through and fails the test.
  std::optional<RunEnd> show(const std::string& dir) {
    try {
      ShowInfoText(toolkit, fs, dir);
    } catch (const RunEnd& end) {
      return end;
    }
    return std::nullopt;
  }

  test::TempDir source;  // the installer's directory
  test::TempDir drive;   // drive C:
  // Must stay below drive: members are built in the order of declaration, and this one is built
  // from drive's path.
  DosFileSystem fs;
};

TEST_F(ShowInfoTextTest, ShowsTheTextThenLeavesTheWholeScreenBlankWhiteOnBlue) {
  std::string text;
  for (int i = 1; i <= 30; ++i) text += "Regel " + std::to_string(i) + "\r\n";
  // With the welcome line there are 31 lines before the Ctrl-Z (0x1A). The line after it is there
  // to be left out.
  source.write_file("demoinf.txt", "Welkom\tbij Morvane\r\n" + text +
                                       "\x1A"
                                       "verborgen\r\n");
  // Whatever area and colour were in force before, the step leaves its own.
  console.set_writing_area(Rect{10, 5, 40, 12});
  console.set_text_colour(0x4F);
  host.screen().set_cursor_shape(CursorShape{6, 7});
  // Ctrl+PgDn jumps to the end of the text, which gives a second snapshot before Esc closes the
  // browser.
  host.add_keys({key::kCtrlPgDn, key::kEsc});

  ASSERT_FALSE(show(source_dir()).has_value());

  ASSERT_EQ(host.key_wait_screens().size(), 2u);
  const TextScreen& first = host.key_wait_screens()[0];
  EXPECT_EQ(first.at(1, 1).ch, 0xDA);
  EXPECT_EQ(first.at(80, 25).ch, 0xD9);
  // The tab fills one cell as a character and is not expanded to blanks.
  EXPECT_EQ(first.row_text(2, 2, 20), "Welkom\tbij Morvane ");
  EXPECT_EQ(first.row_text(3, 2, 9), "Regel 1 ");
  EXPECT_EQ(first.row_text(24, 2, 10), "Regel 22 ");
  const TextScreen& last_page = host.key_wait_screens()[1];
  EXPECT_EQ(last_page.row_text(2, 2, 9), "Regel 8 ");
  EXPECT_EQ(last_page.row_text(24, 2, 10), "Regel 30 ") << "nothing after the Ctrl-Z";

  const TextScreen& s = host.screen();
  // An assertion, so that a wrong screen stops at its first bad cell and does not report every
  // one.
  for (const Cell& cell : s.cells()) ASSERT_EQ(cell, (Cell{' ', 0x1F}));
  EXPECT_EQ(s.cursor_col(), 1);
  EXPECT_EQ(s.cursor_row(), 1);
  EXPECT_EQ(console.writing_area(), kWholeScreen);
  EXPECT_EQ(console.text_colour(), 0x1F);
  EXPECT_EQ(s.cursor_shape(), (CursorShape{6, 7})) << "the cursor is back after the browse";
}

TEST_F(ShowInfoTextTest, F10EndsTheBrowseAndTheNameIsMatchedWithoutRegardToCase) {
  // The name is in capitals on a host file system that normally tells case apart, so the match has
  // to come from the step's own lookup.
  source.write_file("DEMOINF.TXT", "Hoofdletters\r\n");
  host.add_key(key::kF10);
  ASSERT_FALSE(show(source_dir()).has_value());
  ASSERT_EQ(host.key_wait_screens().size(), 1u);
  EXPECT_EQ(host.key_wait_screens()[0].row_text(2, 2, 13), "Hoofdletters");
  EXPECT_EQ(host.screen().at(40, 12), (Cell{' ', 0x1F}));
}

// Alt with a key is no key of the browser's: it neither scrolls nor ends the browse.
TEST_F(ShowInfoTextTest, AltKeysAreIgnored) {
  std::string text;
  // The text must be longer than the 23 visible rows, or a key that scrolled by mistake would
  // leave no trace.
  for (int i = 1; i <= 30; ++i) text += "Regel " + std::to_string(i) + "\r\n";
  source.write_file("demoinf.txt", text);
  const int alt_keys[] = {key::kAltJ,     key::kAltN,    key::kAltX,  key::kAltEnter,
                          key::kAltTab,   key::kAlt1,    key::kAltUp, key::kAltBackspace,
                          key::kAltOther, key::kAltSlash};
  for (int k : alt_keys) host.add_key(k);
  host.add_keys({key::kDown, key::kEsc});

  ASSERT_FALSE(show(source_dir()).has_value());

  const std::vector<TextScreen>& screens = host.key_wait_screens();
  // One wait for each Alt key plus those for Down and Esc; fewer would mean that an Alt key closed
  // the browser.
  ASSERT_EQ(screens.size(), std::size(alt_keys) + 2) << "no Alt key ended the browse";
  EXPECT_EQ(screens[0].row_text(2, 2, 9), "Regel 1 ");
  for (std::size_t i = 1; i <= std::size(alt_keys); ++i) {
    SCOPED_TRACE(alt_keys[i - 1]);
    // Snapshot i is taken after Alt key i - 1 was handled, so an equal screen means that key did
    // nothing.
    EXPECT_EQ(screens[i].cells(), screens[0].cells());
  }
  EXPECT_EQ(screens.back().row_text(2, 2, 9), "Regel 2 ") << "the keys after them still count";
}

TEST_F(ShowInfoTextTest, FailuresEndTheRunBeforeAnythingIsShown) {
  struct Case {
    const char* name;
    // Left null where the case needs nothing in its directory.
    std::function<void(const std::string& dir)> prepare;
    std::string subdirectory;  // of the case's directory, given as the source directory
    uint16_t error;
    // Site 1 goes with a file that is missing or cannot be used as a text, site 2 with one that
    // fails while being read.
    uint16_t site;
  };
  const Case cases[] = {
      {"missing file", nullptr, "", 2, 1},
      {"missing directory", nullptr, "nergens/", 3, 1},
      {"a directory of that name",
       [](const std::string& dir) { ::mkdir((dir + "demoinf.txt").c_str(), 0755); }, "", 5, 1},
      {"a FIFO of that name", [](const std::string& dir) { test::MakeFifo(dir + "demoinf.txt"); },
       "", 5, 1},
      {"a failing read",
       [](const std::string& dir) { test::MakeReadFaultLink(dir + "demoinf.txt"); }, "", 161, 2},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own numbered directory, so a "demoinf.txt" made for one is not found by
    // the next.
    const std::string dir = source / ("geval" + std::to_string(++number)) + "/";
    ::mkdir(dir.c_str(), 0755);
    if (c.prepare) c.prepare(dir);
    const TextScreen before = host.screen();
    bool drawn = false;
    // Notes any change at all. Comparing the screens afterwards would miss something drawn and
    // then wiped.
    host.on_screen_changed = [&](HeadlessHost&) { drawn = true; };
    std::optional<RunEnd> end = show(dir + c.subdirectory);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->exit_code, c.error);
    EXPECT_TRUE(end->error_line);
    EXPECT_EQ(end->place, (FailurePlace{0x0003, c.site}));
    EXPECT_FALSE(drawn);
    EXPECT_TRUE(host.screen().cells() == before.cells());
    EXPECT_TRUE(host.key_wait_screens().empty());
  }
}

}  // namespace
}  // namespace mv
