#include "toolkit/list_browser.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "platform/key_codes.h"

namespace mv {

namespace {

// Scroll bars: a lightly shaded track with a solid block as the position mark.
constexpr uint8_t kTrackGlyph = 0xB0;
constexpr uint8_t kMarkGlyph = 0xDB;

// The mark's place on a track of `length` cells for a view at `position` of 0 to `last`:
// the first cell exactly at the start, the last cell exactly at the end, and in between
// proportionally, on the inner cells, so that the mark shows there is more either way.
int MarkCell(std::size_t position, std::size_t last, int length) {
  if (position == 0) return 0;
  if (position >= last) return length - 1;
  const auto span = static_cast<std::size_t>(length - 1);
  const int cell = static_cast<int>((position * span + last / 2) / last);
  return length > 2 ? std::clamp(cell, 1, length - 2) : cell;
}

}  // namespace

ListBrowser::ListBrowser(Toolkit& toolkit) : toolkit_(toolkit), window_(toolkit) {}

void ListBrowser::attach(const StringList& list) {
  list_ = &list;
  count_ = list.count();
  longest_ = list.longest();
  clamp_view();
}

void ListBrowser::clamp_view() {
  first_line_ = std::min(first_line_, last_first_line());
  first_column_ = std::min(first_column_, last_first_column());
}

ListBrowser::Layout ListBrowser::layout() const {
  const Rect a = window_.area();
  return Layout{a.left + 1, a.top + 1, std::max(a.width() - 2, 0), std::max(a.height() - 2, 0),
                a.right,    a.bottom};
}

std::size_t ListBrowser::last_first_line() const {
  const auto rows = static_cast<std::size_t>(layout().height);
  return count_ > rows ? count_ - rows : 0;
}

std::size_t ListBrowser::last_first_column() const {
  const auto columns = static_cast<std::size_t>(layout().width);
  return longest_ > columns ? longest_ - columns : 0;
}

int ListBrowser::run() {
  Host& host = toolkit_.console().host();
  {
    TextScreen::Batch whole(host.screen());
    if (!window_.shown()) window_.draw();
    toolkit_.screen_writer().set_cursor_shape(0, 0);
    clamp_view();  // the window's area may have changed since the list was attached
    draw_view();
  }
  for (;;) {
    const int key = host.wait_key_keeping_break();
    if (key == key::kEsc || key == key::kF10) return key;
    if (scroll(key)) draw_view();
  }
}

bool ListBrowser::scroll(int key) {
  const auto page = static_cast<std::size_t>(std::max(layout().height, 1));
  const std::size_t last_line = last_first_line();
  const std::size_t last_column = last_first_column();
  std::size_t line = first_line_;
  std::size_t column = first_column_;
  switch (key) {
    case key::kUp:
      line = line > 0 ? line - 1 : 0;
      break;
    case key::kDown:
      line = std::min(line + 1, last_line);
      break;
    case key::kPgUp:
      line = line > page ? line - page : 0;
      break;
    case key::kPgDn:
      line = std::min(line + page, last_line);
      break;
    case key::kCtrlPgUp:
      line = 0;
      break;
    case key::kCtrlPgDn:
      line = last_line;
      break;
    case key::kLeft:
      column = column > 0 ? column - 1 : 0;
      break;
    case key::kRight:
      column = std::min(column + 1, last_column);
      break;
    case key::kHome:
      column = 0;
      break;
    case key::kEnd:
      column = last_column;
      break;
    default:
      return false;
  }
  const bool moved = line != first_line_ || column != first_column_;
  first_line_ = line;
  first_column_ = column;
  return moved;
}

void ListBrowser::draw_view() {
  TextScreen::Batch whole(toolkit_.console().host().screen());
  const Layout l = layout();
  draw_text(l);
  draw_scroll_bars(l);
}

void ListBrowser::draw_text(const Layout& l) {
  TextScreen& screen = toolkit_.console().host().screen();
  const uint8_t colour = window_.body_colour();
  // The visible entries are read one after the other: a step costs the rows, wherever
  // in the text the view stands.
  std::optional<StringList::Cursor> cursor;
  if (first_line_ < count_) cursor = list_->from(first_line_);
  for (int r = 0; r < l.height; ++r) {
    const std::size_t index = first_line_ + static_cast<std::size_t>(r);
    std::string_view shown;
    if (index < count_) {
      const std::string_view entry = cursor->entry();
      if (first_column_ < entry.size()) shown = entry.substr(first_column_);
      if (index + 1 < count_) cursor->next();
    }
    const int row = l.top + r;
    // The entry's part that fits, then blanks to the right edge.
    const std::string_view text = shown.substr(0, static_cast<std::size_t>(l.width));
    const int text_width = static_cast<int>(text.size());
    screen.put_text(l.left, row, text, colour);
    screen.fill(Rect{l.left + text_width, row, l.left + l.width - 1, row}, Cell{' ', colour});
  }
}

void ListBrowser::draw_scroll_bars(const Layout& l) {
  TextScreen& screen = toolkit_.console().host().screen();
  const uint8_t colour = window_.border_colour();
  const Cell track{kTrackGlyph, colour};
  const Cell mark{kMarkGlyph, colour};

  screen.fill(Rect{l.vertical_bar_col, l.top, l.vertical_bar_col, l.top + l.height - 1}, track);
  if (const std::size_t last = last_first_line(); last > 0 && l.height > 0) {
    screen.put(l.vertical_bar_col, l.top + MarkCell(first_line_, last, l.height), mark);
  }
  screen.fill(Rect{l.left, l.horizontal_bar_row, l.left + l.width - 1, l.horizontal_bar_row},
              track);
  if (const std::size_t last = last_first_column(); last > 0 && l.width > 0) {
    screen.put(l.left + MarkCell(first_column_, last, l.width), l.horizontal_bar_row, mark);
  }
}

}  // namespace mv
