/*
 * Holds the contents of an 80 x 25 character screen and reports changes to a watcher. Drawing
 * members clip their area, store cells through write(), which says whether a cell differed, and
 * then call changed() once if one did, so filling 2000 cells gives one notice. changed() moves the
 * generation on and either tells the watcher or, while a Batch lives, sets held_ for the outermost
 * Batch's destructor to deliver. A new member that stores into state_ must call changed() itself.
 */
#include "platform/text_screen.h"

#include <algorithm>
#include <exception>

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

// An area wholly off the screen comes back inverted: columns 90 to 95 become 90 to 80. Loops over
// it then run zero times, and IsEmpty() is true.
Rect ClippedToScreen(Rect area) {
  return Rect{std::max(area.left, 1), std::max(area.top, 1), std::min(area.right, kScreenColumns),
              std::min(area.bottom, kScreenRows)};
}

bool IsEmpty(const Rect& area) {
  return area.left > area.right || area.top > area.bottom;
}

// The part of a run of `length` cells from `col` that falls between `left` and `right`:
// the index of its first cell in the run, the column of that cell and how many cells it
// has (0: none).
struct RunPart {
  std::size_t first = 0;
  int col = 0;
  int count = 0;
};

// With col -2, length 10 and limits 1 to 80, the run covers -2 to 7, so the part is first 3, col
// 1, count 7.
RunPart VisiblePart(int col, std::size_t length, int left, int right) {
  if (left > right || length == 0) return {};
  // Wider than int, so that a column plus a long run does not overflow.
  const long long start = col;
  const long long end = start + static_cast<long long>(length) - 1;  // inclusive
  const long long from = std::max<long long>(start, left);
  const long long to = std::min<long long>(end, right);
  if (from > to) return {};
  return RunPart{static_cast<std::size_t>(from - start), static_cast<int>(from),
                 static_cast<int>(to - from + 1)};
}

}  // namespace

// The batch count and the held flag start afresh too, so a copy made inside a Batch is not itself
// held back.
TextScreen::TextScreen(const TextScreen& other)
    : state_(other.state_), generation_(other.generation_) {}

TextScreen& TextScreen::operator=(const TextScreen& other) {
  if (this == &other) return *this;
  state_ = other.state_;
  changed();
  return *this;
}

bool operator==(const TextScreen& a, const TextScreen& b) {
  return a.state_ == b.state_;
}

// Columns and row must be on the screen, since at() does not check them; from_col past to_col
// gives an empty string.
std::string TextScreen::row_text(int row, int from_col, int to_col) const {
  std::string text;
  for (int col = from_col; col <= to_col; ++col) text.push_back(static_cast<char>(at(col, row).ch));
  return text;
}

// Indexes without a check, so callers clip first.
bool TextScreen::write(int col, int row, Cell value) {
  Cell& target = cell(col, row);
  if (target == value) return false;
  target = value;
  return true;
}

void TextScreen::changed() {
  // Moved on before the notice, so that the watcher already reads the new number.
  ++generation_;
  if (batches_ > 0) {
    held_ = true;
    return;
  }
  if (watcher_ != nullptr) watcher_->screen_changed(*this);
}

TextScreen::Batch::Batch(TextScreen& screen)
    : screen_(screen), exceptions_(std::uncaught_exceptions()) {
  ++screen_.batches_;
}

TextScreen::Batch::~Batch() noexcept(false) {
  if (--screen_.batches_ > 0 || !screen_.held_) return;
  // Cleared before the call, so that a watcher that throws leaves no stale notice behind.
  screen_.held_ = false;
  if (screen_.watcher_ == nullptr) return;
  // Compared with the count at the start, not with zero: a Batch begun and ended within one
  // unwinding can still let the watcher's exception out.
  if (std::uncaught_exceptions() > exceptions_) {
    try {
      screen_.watcher_->screen_changed(screen_);
    } catch (...) {
      // The exception under way goes on; a second one cannot.
    }
    return;
  }
  screen_.watcher_->screen_changed(screen_);
}

void TextScreen::put(int col, int row, Cell value, Rect within) {
  const Rect clip = ClippedToScreen(within);
  if (col < clip.left || col > clip.right || row < clip.top || row > clip.bottom) return;
  if (write(col, row, value)) changed();
}

void TextScreen::put_char(int col, int row, uint8_t ch) {
  if (col < 1 || col > kScreenColumns || row < 1 || row > kScreenRows) return;
  if (write(col, row, Cell{ch, at(col, row).attr})) changed();
}

void TextScreen::put_text(int col, int row, std::string_view cp437, uint8_t attr, Rect within) {
  const Rect clip = ClippedToScreen(within);
  if (row < clip.top || row > clip.bottom) return;
  const RunPart part = VisiblePart(col, cp437.size(), clip.left, clip.right);
  bool differed = false;
  for (int i = 0; i < part.count; ++i) {
    const uint8_t ch = static_cast<uint8_t>(cp437[part.first + static_cast<std::size_t>(i)]);
    differed |= write(part.col + i, row, Cell{ch, attr});
  }
  if (differed) changed();
}

void TextScreen::put_cells(int col, int row, std::span<const Cell> run) {
  if (row < 1 || row > kScreenRows) return;
  const RunPart part = VisiblePart(col, run.size(), 1, kScreenColumns);
  bool differed = false;
  for (int i = 0; i < part.count; ++i) {
    differed |= write(part.col + i, row, run[part.first + static_cast<std::size_t>(i)]);
  }
  if (differed) changed();
}

void TextScreen::fill(Rect area, Cell value) {
  const Rect a = ClippedToScreen(area);
  bool differed = false;
  for (int row = a.top; row <= a.bottom; ++row) {
    for (int col = a.left; col <= a.right; ++col) differed |= write(col, row, value);
  }
  if (differed) changed();
}

void TextScreen::set_attributes(Rect area, uint8_t attr) {
  const Rect a = ClippedToScreen(area);
  bool differed = false;
  for (int row = a.top; row <= a.bottom; ++row) {
    for (int col = a.left; col <= a.right; ++col) {
      differed |= write(col, row, Cell{at(col, row).ch, attr});
    }
  }
  if (differed) changed();
}

void TextScreen::scroll_up(Rect area, Cell blank) {
  const Rect a = ClippedToScreen(area);
  // The last loop below has no row condition: without this return, an area at rows 30 to 35 would
  // clip to bottom 25 and blank that row.
  if (IsEmpty(a)) return;
  bool differed = false;
  // Goes downwards, so that each row is read before it is overwritten.
  for (int row = a.top; row < a.bottom; ++row) {
    for (int col = a.left; col <= a.right; ++col) differed |= write(col, row, at(col, row + 1));
  }
  for (int col = a.left; col <= a.right; ++col) differed |= write(col, a.bottom, blank);
  if (differed) changed();
}

void TextScreen::line_end(Rect area, Cell blank) {
  // Uses the area as given, not clipped. The scroll and the cursor move are separate changes, so
  // outside a Batch the watcher can be told twice for one line end.
  if (state_.cursor_row >= area.bottom) {
    scroll_up(area, blank);
    set_cursor(area.left, area.bottom);
  } else {
    set_cursor(area.left, state_.cursor_row + 1);
  }
}

void TextScreen::set_cursor(int col, int row) {
  if (col == state_.cursor_col && row == state_.cursor_row) return;
  state_.cursor_col = col;
  state_.cursor_row = row;
  changed();
}

void TextScreen::set_cursor_shape(CursorShape shape) {
  if (shape == state_.cursor_shape) return;
  state_.cursor_shape = shape;
  changed();
}

void TextScreen::set_own_colours(bool own) {
  if (own == state_.own_colours) return;
  state_.own_colours = own;
  changed();
}

void TextScreen::set_mode(uint8_t mode, bool more_rows) {
  // Filled directly instead of through write(): the one notice at the end comes when cells, cursor
  // and mode all agree.
  state_.cells.fill(Cell{' ', kDefaultAttribute});
  state_.cursor_col = 1;
  state_.cursor_row = 1;
  state_.cursor_shape = DefaultCursorShape(mode);
  state_.mode = mode;
  state_.more_rows = more_rows;
  changed();
}

}  // namespace mv
