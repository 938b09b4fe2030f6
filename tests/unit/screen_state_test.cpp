/*
 * Checks both halves of keeping the screen's state: Record takes the text mode and cursor shape
 * from a screen, and restore puts them back through a Console and a ScreenWriter. Both run on a
 * HeadlessHost, whose screen can be set up beforehand and inspected afterwards. The console is
 * started before either is called.
 */
#include "installer/screen_state.h"

#include <gtest/gtest.h>

#include "platform/headless_host.h"

namespace mv {
namespace {

TEST(ScreenState, RecordKeepsModeWithRowsFlagAndLowFourBitsOfTheScanLines) {
  struct Case {
    uint8_t mode;
    bool more_rows;
    CursorShape shape;
    uint16_t want_mode;
    uint8_t want_start, want_end;
  };
  // The low byte of want_mode is the mode and 0x0100 marks more rows. Of a scan line only the low
  // four bits stay: 0x2E gives 14 and 0x1F gives 15.
  const Case cases[] = {
      {kModeColourText, false, {6, 7}, 0x0003, 6, 7},
      {kModeColourText, true, {6, 7}, 0x0103, 6, 7},  // 43/50 rows: the 8 x 8 font
      {kModeMonoText, false, {11, 12}, 0x0007, 11, 12},
      {kModeColourText, false, {0x20, 0x00}, 0x0003, 0, 0},  // hidden with bit 5
      {kModeColourText, false, {0x2E, 0x1F}, 0x0003, 14, 15},
  };
  for (const Case& c : cases) {
    HeadlessHost host(DisplayKind::kColour, c.mode);
    host.screen().set_mode(c.mode, c.more_rows);
    host.screen().set_cursor_shape(c.shape);
    Console console(host);
    console.start_up();
    ScreenState state = ScreenState::Record(console, host.screen());
    EXPECT_EQ(state.text_mode, c.want_mode) << int{c.mode};
    EXPECT_EQ(state.cursor_start, c.want_start) << int{c.shape.start};
    EXPECT_EQ(state.cursor_end, c.want_end) << int{c.shape.end};
  }
}

TEST(ScreenState, RestoreSetsTheModeClearsAndPutsBackTheShape) {
  struct Case {
    ScreenState state;
    bool want_more_rows;
    bool want_hidden;
  };
  const Case cases[] = {
      {{0x0003, 6, 7}, false, false},
      {{0x0103, 6, 7}, true, false},
      {{0x0003, 0, 0}, false, true},  // both 0: the cursor is hidden at the end
      {{0x0007, 11, 12}, false, false},
  };
  for (const Case& c : cases) {
    HeadlessHost host;
    Console console(host);
    console.start_up();
    ScreenWriter writer(console);
    // The area, colour, text and cursor shape are all changed first, so that the checks below
    // would notice if restore left one of them as it was.
    console.set_writing_area(Rect{11, 6, 69, 19});
    console.set_text_colour(0x4F);
    console.write_line("venster");
    host.screen().set_cursor_shape(CursorShape{1, 2});

    c.state.restore(console, writer);
    // The mode is compared without the rows flag, which has its own check on the next line.
    EXPECT_EQ(host.screen().mode(), c.state.text_mode & 0xFF);
    EXPECT_EQ(host.screen().more_rows(), c.want_more_rows);
    EXPECT_EQ(host.screen().cursor_shape(),
              (CursorShape{c.state.cursor_start, c.state.cursor_end}));
    EXPECT_EQ(IsHiddenCursor(host.screen().cursor_shape()), c.want_hidden);
    EXPECT_EQ(host.screen().row_text(6), std::string(80, ' '));
    EXPECT_EQ(host.screen().at(11, 6).attr, kDefaultAttribute);
    EXPECT_EQ(console.writing_area(), kWholeScreen);
    EXPECT_EQ(console.text_colour(), console.startup_text_colour());
    EXPECT_EQ(host.screen().cursor_col(), 1);
    EXPECT_EQ(host.screen().cursor_row(), 1);
  }
}

}  // namespace
}  // namespace mv
