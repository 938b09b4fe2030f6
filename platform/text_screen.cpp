#include "platform/text_screen.h"

#include <algorithm>

namespace mv {

CursorShape DefaultCursorShape(uint8_t mode) {
  return mode == kModeMonoText ? CursorShape{11, 12} : CursorShape{6, 7};
}

bool IsHiddenCursor(CursorShape shape) {
  return (shape.start & 0x20) != 0 || (shape.start == 0 && shape.end == 0);
}

bool IsTextMode(uint8_t mode) {
  return mode <= 3 || mode == kModeMonoText;
}

namespace {

Rect ClippedToScreen(Rect area) {
  return Rect{std::max(area.left, 1), std::max(area.top, 1), std::min(area.right, kScreenColumns),
              std::min(area.bottom, kScreenRows)};
}

}  // namespace

void TextScreen::fill(Rect area, Cell cell) {
  const Rect a = ClippedToScreen(area);
  for (int row = a.top; row <= a.bottom; ++row) {
    for (int col = a.left; col <= a.right; ++col) at(col, row) = cell;
  }
}

void TextScreen::scroll_up(Rect area, Cell blank) {
  const Rect a = ClippedToScreen(area);
  if (a.left > a.right || a.top > a.bottom) return;
  for (int row = a.top; row < a.bottom; ++row) {
    std::copy(&at(a.left, row + 1), &at(a.right, row + 1) + 1, &at(a.left, row));
  }
  fill(Rect{a.left, a.bottom, a.right, a.bottom}, blank);
}

void TextScreen::line_end(Rect area, Cell blank) {
  cursor_col = area.left;
  if (cursor_row >= area.bottom) {
    cursor_row = area.bottom;
    scroll_up(area, blank);
  } else {
    ++cursor_row;
  }
}

std::string TextScreen::row_text(int row, int from_col, int to_col) const {
  std::string text;
  for (int col = from_col; col <= to_col; ++col) text.push_back(static_cast<char>(at(col, row).ch));
  return text;
}

}  // namespace mv
