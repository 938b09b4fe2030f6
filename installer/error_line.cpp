/*
 * Formats a run-time error and types it at the cursor cell by cell, going through the screen's own
 * line end wherever a row fills up.
 */
#include "installer/error_line.h"

#include <cstdio>

namespace mv {

std::string ErrorLineText(uint16_t error_number, FailurePlace place) {
  char text[48];
  // Masked to 8 bits and padded to three digits: 0x0103 prints as 003.
  std::snprintf(text, sizeof text, "Runtime error %03u at %04X:%04X.", error_number & 0xFFu,
                static_cast<unsigned>(place.module), static_cast<unsigned>(place.site));
  return text;
}

void WriteErrorLine(TextScreen& screen, uint16_t error_number, FailurePlace place) {
  // Character output of the whole screen: not confined to any writing area.
  const Cell blank{' ', kDefaultAttribute};
  TextScreen::Batch whole(screen);
  for (char ch : ErrorLineText(error_number, place)) {
    const int col = screen.cursor_col();
    const int row = screen.cursor_row();
    screen.put_char(col, row, static_cast<uint8_t>(ch));
    // Columns count from 1: after a character in column 80, 81 > 80 ends the line at once.
    if (col + 1 > kScreenColumns) {
      screen.line_end(kWholeScreen, blank);
    } else {
      screen.set_cursor(col + 1, row);
    }
  }
  screen.line_end(kWholeScreen, blank);
}

}  // namespace mv
