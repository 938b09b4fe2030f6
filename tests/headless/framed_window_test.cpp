// The framed window: defaults, frame, title, shadow, opening animation and pop-up mode.

#include "toolkit/framed_window.h"

#include <gtest/gtest.h>

#include "tests/support/installation_window.h"
#include "tests/support/toolkit_rig.h"

namespace mv {
namespace {

// The rig is a base class, so host, console and toolkit can be used by name in the tests, and each
// test gets its own.
class FramedWindowTest : public ::testing::Test, public test::ToolkitRig {};

// No area, colour or title is set here. The interior is the area less one cell of frame on each
// side: 10-70 by 5-20 gives 11-69 by 6-19.
TEST_F(FramedWindowTest, DefaultsAreTheInstallationWindow) {
  FramedWindow window(toolkit);
  EXPECT_EQ(window.area(), (Rect{10, 5, 70, 20}));
  EXPECT_EQ(window.interior(), test::kInstallationInterior);
  EXPECT_EQ(window.border_colour(), 0x4C);
  EXPECT_EQ(window.body_colour(), 0x4F);
  EXPECT_EQ(window.title_colour(), 0x4E);
  window.draw();
  EXPECT_EQ(host.screen().row_text(5, 11, 69), std::string(59, '\xC4')) << "no title by default";
}

TEST_F(FramedWindowTest, FrameTitleInteriorAndShadowCells) {
  paint_background();
  // A copy taken before the draw; the shadow keeps the characters beneath it, so they have to be
  // known.
  TextScreen before = host.screen();
  FramedWindow window(toolkit);
  window.set_title("Morvane Installatie");
  window.draw();
  const TextScreen& s = host.screen();

  struct Expect {
    int col, row;
    uint8_t ch, attr;
  };
  // The four corners, samples of the edges, the ends of the title and two opposite interior
  // corners. Columns 30 and 50 are the frame cells right beside the title's 31-49.
  const Expect cells[] = {
      {10, 5, 0xDA, 0x4C},  {70, 5, 0xBF, 0x4C}, {10, 20, 0xC0, 0x4C}, {70, 20, 0xD9, 0x4C},
      {30, 5, 0xC4, 0x4C},  {50, 5, 0xC4, 0x4C}, {40, 20, 0xC4, 0x4C}, {10, 12, 0xB3, 0x4C},
      {70, 12, 0xB3, 0x4C}, {31, 5, 'M', 0x4E},  {49, 5, 'e', 0x4E},   {11, 6, ' ', 0x4F},
      {69, 19, ' ', 0x4F},
  };
  for (const Expect& e : cells) {
    EXPECT_EQ(s.at(e.col, e.row), (Cell{e.ch, e.attr})) << e.col << "," << e.row;
  }
  EXPECT_EQ(s.row_text(5, 31, 49), "Morvane Installatie");
  EXPECT_EQ(window.title_column(), 31);

  // Shadow: columns 71-72 of rows 6-20 and columns 12-72 of row 21 keep their characters
  // and turn 0x07; the cells just outside it are untouched.
  for (int row = 6; row <= 20; ++row) {
    for (int col : {71, 72}) {
      EXPECT_EQ(s.at(col, row), (Cell{before.at(col, row).ch, 0x07})) << col << "," << row;
    }
  }
  for (int col = 12; col <= 72; ++col) {
    EXPECT_EQ(s.at(col, 21), (Cell{before.at(col, 21).ch, 0x07})) << col;
  }
  // Neighbours of the shadow on its outer sides. It starts one row below the window's top and two
  // columns right of its left edge, so 71,5 and 11,21 stay as they were.
  for (auto [col, row] : {std::pair{71, 5}, {73, 12}, {11, 21}, {10, 21}, {72, 22}, {12, 22}}) {
    EXPECT_EQ(s.at(col, row), before.at(col, row)) << col << "," << row;
  }
  // Drawing also makes the interior the writing area, so later output lands inside the frame.
  EXPECT_EQ(console.writing_area(), test::kInstallationInterior);
}

TEST_F(FramedWindowTest, TitleIsCentredByItsLength) {
  struct Case {
    const char* title;
    int first_col;
  };
  // The start is the interior's left column plus half the free space, rounded down: an odd column
  // left over goes to the right of the title. The empty title gives 11 + 59 div 2 = 40.
  const Case cases[] = {
      {"Morvane Installatie", 31},  // 11 + (59 - 19) div 2
      {"MV", 39},                   // 11 + 57 div 2
      {"", 40},
  };
  for (const Case& c : cases) {
    FramedWindow window(toolkit);
    window.set_title(c.title);
    EXPECT_EQ(window.title_column(), c.first_col) << c.title;
  }
  FramedWindow narrow(toolkit);
  // Eight columns leave an interior of six, so only "veel t" fits between the corners.
  narrow.set_area(1, 1, 8, 4, 1);
  narrow.set_title("veel te lang");
  narrow.draw();
  EXPECT_EQ(host.screen().row_text(1, 1, 8), "\xDAveel t\xBF")
      << "a long title is cut to the interior";
}

TEST_F(FramedWindowTest, OpeningAnimationGrowsFromTheCentreIn29StepsOf10Ms) {
  paint_background();
  FramedWindow window(toolkit);
  window.set_title("Morvane Installatie");
  window.draw_animated();
  // The host keeps the length of each pause and the screen as it was then, which makes the steps
  // visible without real waiting.
  const auto& pauses = host.pauses();
  ASSERT_EQ(pauses.size(), 29u);
  for (const auto& p : pauses) EXPECT_EQ(p.ms, 10);

  // After the first step the blank rectangle covers columns 39-42, rows 11-14 only.
  const TextScreen& first = pauses.front().screen;
  // The check outside the rectangle works only because the painted background has no blank
  // characters.
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenColumns; ++col) {
      bool inside = col >= 39 && col <= 42 && row >= 11 && row <= 14;
      if (inside) {
        EXPECT_EQ(first.at(col, row), (Cell{' ', 0x4F})) << col << "," << row;
      } else {
        EXPECT_NE(first.at(col, row).ch, ' ') << col << "," << row;
      }
    }
  }
  // The second step has grown each edge by one.
  const TextScreen& second = pauses[1].screen;
  // The rectangle is now 38-43 by 10-15. At one column a step its left edge, 39 after the first
  // step, gets to the interior's column 11 at the 29th.
  EXPECT_EQ(second.at(38, 10), (Cell{' ', 0x4F}));
  EXPECT_EQ(second.at(43, 15), (Cell{' ', 0x4F}));
  EXPECT_NE(second.at(37, 10).ch, ' ');
  // No frame before the animation ends; then the same window as a plain draw.
  EXPECT_NE(pauses.back().screen.at(10, 5).ch, 0xDA);
  TextScreen animated = host.screen();

  // A second rig, so that the plain window is drawn on a screen the animation never touched. Only
  // the characters are compared below.
  test::ToolkitRig plain_rig;
  // Compare the window area only: the rest is what lay beneath.
  FramedWindow plain(plain_rig.toolkit);
  plain.set_title("Morvane Installatie");
  plain.draw();
  for (int row = 5; row <= 20; ++row) {
    EXPECT_EQ(animated.row_text(row, 10, 70), plain_rig.host.screen().row_text(row, 10, 70))
        << row;
  }
}

TEST_F(FramedWindowTest, PopupRemoveBringsBackScreenWritingAreaAndCursorShape) {
  paint_background();
  // Area, cursor and shape are set to values of their own, so that a window which merely resets
  // them fails. Position 3,4 in this area is screen column 4, row 5.
  console.set_writing_area(Rect{2, 2, 30, 10});
  console.go_to(3, 4);
  host.screen().set_cursor_shape(CursorShape{0, 7});
  TextScreen before = host.screen();

  FramedWindow window(toolkit);
  window.set_title("Morvane Installatie");
  window.draw_animated();
  // Changes the cursor's shape and, by writing, its position, so that remove has both to bring
  // back.
  toolkit.screen_writer().set_cursor_shape(0, 0);
  toolkit.screen_writer().write_line("in het venster");
  // Makes sure the window did change the screen; without that the comparison after remove would
  // prove nothing.
  EXPECT_NE(host.screen().cells(), before.cells());

  window.remove();
  EXPECT_EQ(host.screen().cells(), before.cells());
  EXPECT_EQ(console.writing_area(), (Rect{2, 2, 30, 10}));
  EXPECT_EQ(host.screen().cursor_shape(), (CursorShape{0, 7}));
  EXPECT_EQ(host.screen().cursor_col(), before.cursor_col());
  EXPECT_EQ(host.screen().cursor_row(), before.cursor_row());
}

TEST_F(FramedWindowTest, WindowAtTheScreenEdgeClipsItsShadow) {
  paint_background();
  TextScreen before = host.screen();
  FramedWindow window(toolkit);
  // The window fills the screen, so its shadow would fall in columns 81-82 and row 26, which do
  // not exist.
  window.set_area(1, 1, 80, 25, 1);
  window.draw();
  EXPECT_EQ(host.screen().at(80, 25), (Cell{0xD9, 0x4C}));
  EXPECT_EQ(console.writing_area(), (Rect{2, 2, 79, 24}));
  // Taking the window away must also work after a plain draw and with the shadow clipped.
  window.remove();
  EXPECT_EQ(host.screen().cells(), before.cells());
}

TEST_F(FramedWindowTest, DoubleFrameStyle) {
  FramedWindow window(toolkit);
  // The last argument picks the frame: 1 gives single lines, 2 the double ones checked here at two
  // corners, the top and the left side.
  window.set_area(5, 3, 20, 8, 2);
  window.draw();
  EXPECT_EQ(host.screen().row_text(3, 5, 7), "\xC9\xCD\xCD");
  EXPECT_EQ(host.screen().at(20, 8).ch, 0xBC);
  EXPECT_EQ(host.screen().at(5, 5).ch, 0xBA);
}

}  // namespace
}  // namespace mv
