/*
 * Checks the wording of the runtime error line and how it lands on a TextScreen. The wording is
 * compared with exact strings; the screen tests fill all 80 by 25 cells, place the cursor, call
 * WriteErrorLine and read back text, colour and cursor.
 */
#include "installer/error_line.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

TEST(ErrorLine, TextHasThreeDigitNumberAndHexPlace) {
  struct Case {
    uint16_t number;
    FailurePlace place;
    const char* want;
  };
  const Case cases[] = {
      {2, {0x0002, 0x0001}, "Runtime error 002 at 0002:0001."},
      {101, {0x0002, 0x00AB}, "Runtime error 101 at 0002:00AB."},
      {203, {0xBEEF, 0xF00D}, "Runtime error 203 at BEEF:F00D."},
      {0x0105, {1, 2}, "Runtime error 005 at 0001:0002."},  // the number's low 8 bits
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorLineText(c.number, c.place), c.want);
}

TEST(ErrorLine, WrittenAtTheCursorInTheColoursThereThenALineEnd) {
  TextScreen screen;
  screen.fill(Rect{1, 1, 80, 25}, Cell{' ', 0x4F});
  screen.set_cursor(11, 11);
  WriteErrorLine(screen, 2, {0x0002, 0x0001});
  // The text is 31 characters long, so from column 11 it ends at column 41.
  EXPECT_EQ(screen.row_text(11, 11, 41), "Runtime error 002 at 0002:0001.");
  EXPECT_EQ(screen.at(11, 11).attr, 0x4F);
  EXPECT_EQ(screen.cursor_col(), 1);
  EXPECT_EQ(screen.cursor_row(), 12);
}

TEST(ErrorLine, WrapsAtColumn80AndScrollsTheWholeScreenAtRow25) {
  TextScreen screen;
  screen.fill(Rect{1, 1, 80, 25}, Cell{'#', 0x1E});
  screen.set_cursor(70, 25);
  WriteErrorLine(screen, 5, {1, 1});
  // Eleven characters fill row 25 and the wrap scrolls; the rest goes on the new row 25,
  // and the line end scrolls once more.
  EXPECT_EQ(screen.row_text(23, 70, 80), "Runtime err");
  // The other 20 of the 31 characters, moved up from row 25 by the final line end.
  EXPECT_EQ(screen.row_text(24, 1, 20), "or 005 at 0001:0001.");
  EXPECT_EQ(screen.row_text(24, 21, 80), std::string(60, ' '));
  EXPECT_EQ(screen.row_text(25), std::string(80, ' '));
  // Two scrolls in all: this row held row 24 of the fill.
  EXPECT_EQ(screen.row_text(22), std::string(80, '#'));
  EXPECT_EQ(screen.cursor_row(), 25);
  EXPECT_EQ(screen.cursor_col(), 1);
}

}  // namespace
}  // namespace mv
