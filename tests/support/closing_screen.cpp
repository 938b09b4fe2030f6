/*
 * Compares a screen with the closing screen and gathers the mismatches into one failure message.
 * The row and cursor check takes plain strings; the screen model's check hands it the model's rows
 * and then adds its own test of the cell attributes.
 */
#include "tests/support/closing_screen.h"

#include <string>
#include <vector>

namespace mv::test {

testing::AssertionResult ClosingScreenRows(const std::vector<std::string>& rows, int cursor_col,
                                           int cursor_row) {
  testing::AssertionResult result = testing::AssertionFailure();
  bool wrong = false;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string& text = rows[i];
    const std::string_view want = i == 0 ? kClosingLine : std::string_view();
    // With an empty `want` the search starts at 0, so an empty row or one of spaces passes; on row
    // 1 only spaces may follow the closing line.
    const bool blank_after = text.size() >= want.size() &&
                             text.find_first_not_of(' ', want.size()) == std::string::npos;
    if (text.compare(0, want.size(), want) == 0 && blank_after) continue;
    wrong = true;
    result << "\n  row " << i + 1 << " is \"" << text << "\"";
  }
  // Without this, an empty vector would skip the loop and pass on the cursor alone.
  if (rows.empty()) {
    wrong = true;
    result << "\n  no rows";
  }
  if (cursor_col != kClosingCursorCol || cursor_row != kClosingCursorRow) {
    wrong = true;
    result << "\n  the cursor is at column " << cursor_col << " row " << cursor_row
           << ", not at column " << kClosingCursorCol << " row " << kClosingCursorRow;
  }
  if (!wrong) return testing::AssertionSuccess();
  return result;
}

testing::AssertionResult ShowsClosingScreen(const TextScreen& screen) {
  std::vector<std::string> rows;
  for (int row = 1; row <= kScreenRows; ++row) rows.push_back(screen.row_text(row));
  testing::AssertionResult result =
      ClosingScreenRows(rows, screen.cursor_col(), screen.cursor_row());
  int other_attributes = 0;
  for (const Cell& cell : screen.cells()) other_attributes += cell.attr != 0x07 ? 1 : 0;
  if (other_attributes == 0) return result;
  // A failure keeps its text and gains the attribute count; a success must be replaced to become a
  // failure.
  if (result) result = testing::AssertionFailure();
  return result << "\n  " << other_attributes << " cells not in attribute 0x07";
}

}  // namespace mv::test
