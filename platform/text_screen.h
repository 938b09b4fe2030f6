#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace mv {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;

// Video modes the installer knows by number.
inline constexpr uint8_t kModeColourText = 3;  // 80 x 25 colour text
inline constexpr uint8_t kModeBwText = 2;      // 80 x 25 black-and-white text
inline constexpr uint8_t kModeMonoText = 7;    // 80 x 25 monochrome text

// The attribute a mode set clears the screen to.
inline constexpr uint8_t kDefaultAttribute = 0x07;

// A rectangle of screen cells, 1-based and inclusive.
struct Rect {
  int left = 1;
  int top = 1;
  int right = kScreenColumns;
  int bottom = kScreenRows;
  constexpr int width() const { return right - left + 1; }
  constexpr int height() const { return bottom - top + 1; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

inline constexpr Rect kWholeScreen{1, 1, kScreenColumns, kScreenRows};

// One character cell: a code page 437 byte and a PC attribute byte
// (background bits 4-6, foreground bits 0-3, bit 7 blink).
struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = kDefaultAttribute;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// The cursor's first and last scan line. Both 0 (or bit 5 of the start line) hides it.
struct CursorShape {
  uint8_t start = 6;
  uint8_t end = 7;
  friend bool operator==(const CursorShape&, const CursorShape&) = default;
};

// The shape a mode set leaves the cursor in.
CursorShape DefaultCursorShape(uint8_t mode);
bool IsHiddenCursor(CursorShape shape);
bool IsTextMode(uint8_t mode);

// The 80 x 25 text screen: everything drawn goes here first; the terminal only shows it.
// Positions are 1-based (column, row).
struct TextScreen {
  std::array<Cell, kScreenColumns * kScreenRows> cells{};
  int cursor_col = 1;
  int cursor_row = 1;
  CursorShape cursor_shape{};
  uint8_t mode = kModeColourText;
  bool more_rows = false;  // more than 25 rows (8 x 8 font); always false on the host
  // Cells in kDefaultAttribute show in the terminal's own default colours instead of light grey
  // on black: set by a mode set (and at start-up), cleared when the toolkit draws a window, so
  // that the screen before the first window and after the restore is in the user's colours
  // while the windows' shadows stay grey on black.
  bool own_colours = false;
  friend bool operator==(const TextScreen&, const TextScreen&) = default;

  Cell& at(int col, int row) { return cells[(row - 1) * kScreenColumns + (col - 1)]; }
  const Cell& at(int col, int row) const { return cells[(row - 1) * kScreenColumns + (col - 1)]; }

  // Fills the rectangle (clipped to the screen) with one cell value.
  void fill(Rect area, Cell cell);
  // Scrolls the rectangle (clipped to the screen) up by one row; the new bottom row is `blank`.
  void scroll_up(Rect area, Cell blank);
  // A line end of text output confined to `area`: the cursor goes to the area's first
  // column on the next row; on the area's last row (or below it) the area scrolls up
  // instead, the new row `blank`, and the cursor stays on that row.
  void line_end(Rect area, Cell blank);

  // The characters of one row between two columns, as raw bytes (for tests and diagnostics).
  std::string row_text(int row, int from_col = 1, int to_col = kScreenColumns) const;
};

}  // namespace mv
