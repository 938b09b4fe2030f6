#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/pty_terminal.h"
#include "tests/support/closing_screen.h"

namespace mv::e2e {

// The terminal is handed back as it was taken: line settings, cursor, autowrap; no
// alternate screen was used and nothing scrolled off.
inline void ExpectTerminalGivenBack(const PtyTerminal& t) {
  EXPECT_FALSE(t.stty_before().empty());
  EXPECT_EQ(t.stty_before(), t.stty_after());
  EXPECT_TRUE(t.cursor_visible());
  EXPECT_EQ(t.last_private_mode(7), true) << "autowrap not switched on again";
  EXPECT_FALSE(t.alternate_screen_used());
  EXPECT_EQ(t.lines_scrolled_off(), 0);
}

// The terminal shows the closing screen, across its whole width and height.
inline testing::AssertionResult ShowsClosingScreen(const PtyTerminal& t) {
  std::vector<std::string> rows;
  for (int row = 1; row <= t.rows(); ++row) rows.push_back(t.row_text(row));
  const TermPosition at = t.cursor();
  return test::ClosingScreenRows(rows, at.col, at.row);
}

}  // namespace mv::e2e
