// Line output, writing area, clear and Ctrl-Break of the console, on the headless host.

#include "toolkit/console.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/headless_host.h"
#include "platform/key_codes.h"
#include "platform/run_end.h"
#include "tests/support/installation_window.h"

namespace mv {
namespace {

// The installation window's interior: columns 11-69, rows 6-19 (59 x 14).
constexpr Rect kInterior = test::kInstallationInterior;

// Gives each test a fresh host and a started console whose writing area and colour are those of
// the installation window.
class ConsoleTest : public ::testing::Test {
 protected:
  ConsoleTest() : console(host) {
    // Start-up has to come first: it sets the writing area to the whole screen and takes the
    // colour from the screen, which would undo the two settings below.
    console.start_up();
    console.set_writing_area(kInterior);
    console.set_text_colour(0x4F);
  }

  // The interior row `row` (1-based in the area), as text.
  std::string area_row(int row) const {
    // Area row 1 is screen row 6. The result is always the full 59 columns wide, so a shorter
    // expected text has to go through Padded.
    return host.screen().row_text(kInterior.top + row - 1, kInterior.left, kInterior.right);
  }
  // `text` may be at most 59 characters: the subtraction is unsigned, and a longer text would ask
  // for a huge string. "eerste" gets 53 blanks.
  static std::string Padded(const std::string& text) {
    return text + std::string(static_cast<std::size_t>(kInterior.width()) - text.size(), ' ');
  }

  // Declared before the console, because members are built in this order and the console is
  // constructed on the host.
  HeadlessHost host;
  Console console;
};

TEST_F(ConsoleTest, StartUpTakesTextColourFromCellUnderCursorWithoutBlink) {
  HeadlessHost other;
  // Only the attribute changes; the character stays. Dropping the top bit of 0x9E, the blink,
  // leaves the 0x1E expected below.
  other.screen().put(1, 1, Cell{other.screen().at(1, 1).ch, 0x9E});  // blinking yellow on blue
  Console c(other);
  c.start_up();
  EXPECT_EQ(c.text_colour(), 0x1E);
  EXPECT_EQ(c.startup_text_colour(), 0x1E);
  EXPECT_EQ(c.writing_area(), kWholeScreen);
}

TEST_F(ConsoleTest, StartUpForcesColourTextOutOfAGraphicsMode) {
  HeadlessHost graphics(DisplayKind::kColour, 0x12);
  Console c(graphics);
  c.start_up();
  // Both sides are checked: the mode the console remembers and the one the screen is really in.
  EXPECT_EQ(c.text_mode(), kModeColourText);
  EXPECT_EQ(graphics.screen().mode(), kModeColourText);
}

TEST_F(ConsoleTest, StartUpKeepsTheMoreThan25RowsFlagInTheMode) {
  HeadlessHost tall(DisplayKind::kColour, kModeColourText);
  // Start-up must not mistake a mode with this flag for one it has to replace; mode and flag come
  // back together in one value.
  tall.screen().set_mode(kModeColourText, true);
  Console c(tall);
  c.start_up();
  EXPECT_EQ(c.text_mode(), 0x0103);
}

// The cases share one cursor and depend on their order: the third leaves it at 69,19, and the
// rejected moves must find it there. Clamping would show, as 60,1 would end at 69,6 and 1,15 at
// 11,19.
TEST_F(ConsoleTest, GoToCountsFromTheAreaCornerAndIgnoresPositionsOutside) {
  struct Case {
    int col, row;
    int want_col, want_row;  // screen position afterwards
  };
  const Case cases[] = {
      {1, 1, 11, 6},     // the corner
      {1, 3, 11, 8},     // where the installation header goes
      {59, 14, 69, 19},  // the last cell
      {60, 1, 69, 19},   // one column too far: ignored
      {1, 15, 69, 19},   // one row too far: ignored
      {0, 1, 69, 19},    // zero: ignored
  };
  for (const Case& c : cases) {
    console.go_to(c.col, c.row);
    EXPECT_EQ(host.screen().cursor_col(), c.want_col) << c.col << "," << c.row;
    EXPECT_EQ(host.screen().cursor_row(), c.want_row) << c.col << "," << c.row;
  }
}

// A full row wraps at once, not when the next character comes. With 59 characters the cursor is
// already on row 2 when the line end moves it to row 3, the same row that 60 characters end on.
TEST_F(ConsoleTest, LineOutputWrapsAtTheAreaEdgeAndNeverCuts) {
  struct Case {
    std::size_t length;
    int rows_used;   // rows the text fills
    int cursor_row;  // area row of the cursor after the line end
  };
  const Case cases[] = {
      {0, 0, 2},  // an empty line only moves down
      {1, 1, 2},   {58, 1, 2},
      {59, 1, 3},   // fills its row; the wrap and the line end leave an empty row
      {60, 2, 3},   // 59 + 1
      {118, 2, 4},  // two full rows, then an empty one
  };
  for (const Case& c : cases) {
    // Removes the previous case's text and homes the cursor, so that the row numbers count from 1.
    console.clear();
    std::string text;
    // 59 is no multiple of 26, so the second row starts with 'h' and not 'a'; a row repeated or
    // lost at the wrap would show.
    for (std::size_t i = 0; i < c.length; ++i) text.push_back(static_cast<char>('a' + i % 26));
    console.write_line(text);
    std::string shown;
    // The rows are joined without a separator, as the wrap adds no character; the padding of the
    // last one is cut off in the comparison.
    for (int row = 1; row <= c.rows_used; ++row) shown += area_row(row);
    EXPECT_EQ(shown.substr(0, c.length), text) << c.length;
    EXPECT_EQ(area_row(c.rows_used + 1), Padded("")) << c.length;
    EXPECT_EQ(console.where_col(), 1) << c.length;
    EXPECT_EQ(console.where_row(), c.cursor_row) << c.length;
  }
}

TEST_F(ConsoleTest, TextIsWrittenInTheCurrentColourAndLeavesTheFrameAlone) {
  host.screen().fill(Rect{10, 5, 70, 20}, Cell{0xB3, 0x4C});  // stand-in for the frame
  // Blanks the interior and leaves a ring of frame cells around it. It comes before the colour
  // change, so cleared cells (0x4F) and written ones (0x1E) can be told apart.
  console.clear();
  console.set_text_colour(0x1E);
  // One character more than a row holds: 59 in screen row 6 and the last in column 11 of row 7.
  console.write_line(std::string(60, 'x'));
  EXPECT_EQ(host.screen().at(11, 6), (Cell{'x', 0x1E}));
  EXPECT_EQ(host.screen().at(69, 6), (Cell{'x', 0x1E}));
  EXPECT_EQ(host.screen().at(11, 7), (Cell{'x', 0x1E}));
  EXPECT_EQ(host.screen().at(12, 7), (Cell{' ', 0x4F}));  // cleared in the colour of the clear
  EXPECT_EQ(host.screen().at(10, 6), (Cell{0xB3, 0x4C}));
  EXPECT_EQ(host.screen().at(70, 7), (Cell{0xB3, 0x4C}));
  EXPECT_EQ(host.screen().at(11, 5), (Cell{0xB3, 0x4C}));
}

TEST_F(ConsoleTest, LineEndOnTheLastRowScrollsTheAreaWithABlankRowInTheCurrentColour) {
  host.screen().fill(Rect{1, 1, 80, 25}, Cell{'#', 0x07});
  console.clear();
  // Line n is written on area row n, so the first 13 line ends only move down and the 14th has no
  // row left.
  for (int i = 1; i <= 14; ++i) console.write_line("regel " + std::to_string(i));
  // The 14th line end scrolled: line 1 is gone, row 14 is blank in the current colour.
  EXPECT_EQ(area_row(1), Padded("regel 2"));
  EXPECT_EQ(area_row(13), Padded("regel 14"));
  EXPECT_EQ(area_row(14), Padded(""));
  for (int col = 11; col <= 69; ++col) EXPECT_EQ(host.screen().at(col, 19).attr, 0x4F);
  EXPECT_EQ(console.where_row(), 14);
  // Outside the area nothing moved.
  EXPECT_EQ(host.screen().row_text(5), std::string(80, '#'));
  EXPECT_EQ(host.screen().row_text(20), std::string(80, '#'));
  EXPECT_EQ(host.screen().at(10, 19).ch, '#');
  EXPECT_EQ(host.screen().at(70, 6).ch, '#');

  // The text goes on row 14 and its own line end scrolls it up to row 13. The blank row that comes
  // in takes the new colour, not that of the clear.
  console.set_text_colour(0x1F);
  console.write_line("regel 15");
  EXPECT_EQ(area_row(13), Padded("regel 15"));
  EXPECT_EQ(host.screen().at(11, 19).attr, 0x1F);
}

TEST_F(ConsoleTest, ControlBytesAreWrittenAsGlyphs) {
  console.clear();
  // The length is needed because of the zero byte: without it the string would end there, after 7
  // characters, and lose the 'z'.
  const std::string text("a\rb\nc\x07\x1b\x00z", 9);
  console.write_line(text);
  EXPECT_EQ(area_row(1).substr(0, text.size()), text);
  // Only the line end of write_line moved the cursor down; the line feed inside the text did not.
  EXPECT_EQ(console.where_row(), 2);
}

TEST_F(ConsoleTest, ClearFillsOnlyTheAreaAndHomesTheCursor) {
  host.screen().fill(Rect{1, 1, 80, 25}, Cell{'#', 0x07});
  console.set_text_colour(0x4F);
  console.clear();
  EXPECT_EQ(host.screen().at(11, 6), (Cell{' ', 0x4F}));
  EXPECT_EQ(host.screen().at(69, 19), (Cell{' ', 0x4F}));
  EXPECT_EQ(host.screen().at(10, 6).ch, '#');
  EXPECT_EQ(host.screen().at(11, 20).ch, '#');
  // Home is the corner of the area in screen coordinates, not 1,1 of the screen.
  EXPECT_EQ(host.screen().cursor_col(), 11);
  EXPECT_EQ(host.screen().cursor_row(), 6);
}

TEST_F(ConsoleTest, SetTextModeClearsAndGivesBackWholeScreenAndStartUpColour) {
  console.write_line("iets");
  console.set_text_mode(kModeColourText);
  EXPECT_EQ(console.writing_area(), kWholeScreen);
  // The colour found at start-up, not the 0x4F the fixture set afterwards.
  EXPECT_EQ(console.text_colour(), 0x07);
  EXPECT_EQ(host.screen().row_text(6), std::string(80, ' '));
  EXPECT_EQ(host.screen().cursor_col(), 1);
  EXPECT_EQ(host.screen().cursor_row(), 1);
}

// The break is already pending when the write begins. The line and its line end are still
// completed, then ^C gets a row of its own, the keys typed ahead are dropped and RunEnd is thrown.
TEST_F(ConsoleTest, BreakAtAWriteActsAfterTheWritesText) {
  console.clear();
  console.write_line("eerste");
  host.press_break();
  host.add_keys({'a', 'b'});
  try {
    console.write_line("tweede");
    FAIL() << "the break did not end the run";
  } catch (const RunEnd& end) {
    EXPECT_EQ(end.exit_code, 255);
    EXPECT_FALSE(end.error_line);
  }
  EXPECT_EQ(area_row(1), Padded("eerste"));
  EXPECT_EQ(area_row(2), Padded("tweede"));
  EXPECT_EQ(area_row(3), Padded("^C"));
  // Rows 1 to 3 hold the two lines and the ^C, which is followed by a line end as well.
  EXPECT_EQ(console.where_row(), 4);
  EXPECT_EQ(host.keys_left(), 0u) << "the keyboard buffer was not emptied";
  EXPECT_FALSE(host.break_pending());
}

TEST_F(ConsoleTest, BreakAtAKeyReadCountsAsTheKey) {
  struct Case {
    const char* name;
    bool pending_before_read;
  };
  // In both cases an 'x' comes after the break. It must be neither returned by the read nor left
  // in the buffer.
  for (const Case& c : {Case{"while waiting", false}, Case{"before the read", true}}) {
    console.clear();
    if (c.pending_before_read) {
      host.press_break();
      host.add_key('x');
    } else {
      host.add_keys({kScriptBreak, 'x'});
    }
    try {
      console.read_key();
      // Unlike FAIL, this does not return from the test, so the second case still runs.
      ADD_FAILURE() << c.name << ": the break did not end the run";
    } catch (const RunEnd& end) {
      EXPECT_EQ(end.exit_code, 255) << c.name;
    }
    EXPECT_EQ(area_row(1), Padded("^C")) << c.name;
    EXPECT_EQ(host.keys_left(), 0u) << c.name;
  }
}

TEST_F(ConsoleTest, KeysTypedAheadAreReadInOrder) {
  host.add_keys({'j', key::kUp, key::kEnter});
  EXPECT_EQ(console.read_key(), 'j');
  EXPECT_EQ(console.read_key(), key::kUp);
  // The plain number on purpose: it ties the key's name to the value the console hands out.
  EXPECT_EQ(console.read_key(), 13);
}

}  // namespace
}  // namespace mv
