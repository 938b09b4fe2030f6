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

void TextScreen::fill(int left, int top, int right, int bottom, Cell cell) {
  left = std::max(left, 1);
  top = std::max(top, 1);
  right = std::min(right, kScreenColumns);
  bottom = std::min(bottom, kScreenRows);
  for (int row = top; row <= bottom; ++row) {
    for (int col = left; col <= right; ++col) at(col, row) = cell;
  }
}

void TextScreen::scroll_up(int left, int top, int right, int bottom, Cell blank) {
  left = std::max(left, 1);
  top = std::max(top, 1);
  right = std::min(right, kScreenColumns);
  bottom = std::min(bottom, kScreenRows);
  if (left > right || top > bottom) return;
  for (int row = top; row < bottom; ++row) {
    std::copy(&at(left, row + 1), &at(right, row + 1) + 1, &at(left, row));
  }
  fill(left, bottom, right, bottom, blank);
}

std::string TextScreen::row_text(int row, int from_col, int to_col) const {
  std::string text;
  for (int col = from_col; col <= to_col; ++col) text.push_back(static_cast<char>(at(col, row).ch));
  return text;
}

}  // namespace mv
