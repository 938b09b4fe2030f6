#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/text_screen.h"

namespace mv::test {

// The screen a run ends on when it ends well (or the user declines): the start-up mode again,
// the closing line alone on row 1, the cursor at the start of row 2.
inline constexpr std::string_view kClosingLine = "Einde installatie programma...";
inline constexpr int kClosingCursorCol = 1;
inline constexpr int kClosingCursorRow = 2;

// `rows` (the lines of a screen, row 1 first) and `cursor_col`/`cursor_row` are the closing
// screen: row 1 the closing line and blanks, every other row blank. Shared by the screen model's
// check and the terminal's.
testing::AssertionResult ClosingScreenRows(const std::vector<std::string>& rows, int cursor_col,
                                           int cursor_row);

// The screen model shows the closing screen, every cell in attribute 0x07.
testing::AssertionResult ShowsClosingScreen(const TextScreen& screen);

}  // namespace mv::test
