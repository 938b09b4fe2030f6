/*
 * Puts a framed window with title and shadow on the text screen and takes it off again. Both ways
 * of drawing first save what the window will cover, then share one routine that paints frame,
 * title and shadow and makes the interior the writing area; the animated one grows a blank
 * rectangle in between. The saved copy exists only in pop-up mode, and remove() uses it to choose
 * between restoring and blanking. Draw and remove belong in pairs, since a second draw replaces
 * the copy with what is then on the screen.
 */
#include "toolkit/framed_window.h"

#include <algorithm>

namespace mv {

namespace {

struct FrameGlyphs {
  uint8_t top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
};

constexpr FrameGlyphs kSingleFrame{0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3};
constexpr FrameGlyphs kDoubleFrame{0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA};

const FrameGlyphs& GlyphsFor(int style) {
  // Every style other than 2 gets the single-line frame, so an unknown style still draws.
  return style == 2 ? kDoubleFrame : kSingleFrame;
}

constexpr uint8_t kShadowAttribute = 0x07;
constexpr int kShadowWidth = 2;
constexpr int kShadowDepth = 1;
constexpr int kAnimationStepMs = 10;

// The cells a window and its shadow cover, clipped to the screen.
Rect CoveredArea(Rect window) {
  // A window at columns 10 to 70, rows 5 to 20 covers columns 10 to 72 and rows 5 to 21 if the
  // screen is that large. A window wholly off the right edge yields right below left, which is why
  // the callers clamp the width to 0.
  return Rect{std::max(window.left, 1), std::max(window.top, 1),
              std::min(window.right + kShadowWidth, kScreenColumns),
              std::min(window.bottom + kShadowDepth, kScreenRows)};
}

}  // namespace

FramedWindow::FramedWindow(Toolkit& toolkit)
    : toolkit_(toolkit),
      border_(toolkit.colours().border),
      body_(toolkit.colours().body),
      title_colour_(toolkit.colours().title) {}

void FramedWindow::set_area(int left, int top, int right, int bottom, int frame_style) {
  area_ = Rect{left, top, right, bottom};
  frame_style_ = frame_style;
}

void FramedWindow::set_title(std::string_view title) {
  title_ = std::string(title);
}

int FramedWindow::title_column() const {
  int interior_width = area_.width() - 2;
  int length = std::min(static_cast<int>(title_.size()), interior_width);
  // With the area 10 to 70 the interior is 59 wide, so a title of 5 starts at 10 + 1 + 54 / 2 =
  // 38. An odd spare column falls to the right of the title.
  return area_.left + 1 + (interior_width - length) / 2;
}

void FramedWindow::save_background() {
  if (!toolkit_.popup_mode()) return;
  const TextScreen& screen = toolkit_.console().host().screen();
  Saved saved;
  saved.area = CoveredArea(area_);
  const int width = std::max(saved.area.width(), 0);
  for (int row = saved.area.top; row <= saved.area.bottom && width > 0; ++row) {
    // The row is copied as one run from its first cell, which relies on a row's cells lying next
    // to each other in memory.
    const Cell* first = &screen.at(saved.area.left, row);
    saved.cells.insert(saved.cells.end(), first, first + width);
  }
  // Taken before anything is painted, because drawing ends by making the interior the writing
  // area.
  saved.writing_area = toolkit_.console().writing_area();
  saved.cursor_shape = screen.cursor_shape();
  saved.cursor_col = screen.cursor_col();
  saved.cursor_row = screen.cursor_row();
  saved_ = std::move(saved);
  has_saved_ = true;
}

void FramedWindow::draw() {
  save_background();
  draw_frame_title_shadow();
}

void FramedWindow::draw_animated() {
  save_background();
  Host& host = toolkit_.console().host();
  TextScreen& screen = host.screen();
  const Cell blank{' ', body_};
  int centre_col = (area_.left + area_.right) / 2;
  int centre_row = (area_.top + area_.bottom) / 2;
  // Clamping the start to the area lets the loop end: edges only move outwards, so one that began
  // outside could never meet the area. For 10 to 70 by 5 to 20 the start is columns 39 to 42, rows
  // 11 to 14; the rows are done after 6 passes, the left edge after 29, about 290 ms in all.
  Rect grow{std::max(centre_col - 1, area_.left), std::max(centre_row - 1, area_.top),
            std::min(centre_col + 2, area_.right), std::min(centre_row + 2, area_.bottom)};
  do {
    screen.fill(grow, blank);
    if (grow.left > area_.left) --grow.left;
    if (grow.right < area_.right) ++grow.right;
    if (grow.top > area_.top) --grow.top;
    if (grow.bottom < area_.bottom) ++grow.bottom;
    host.pause(kAnimationStepMs);
  } while (grow != area_);
  draw_frame_title_shadow();
}

void FramedWindow::draw_frame_title_shadow() {
  TextScreen& screen = toolkit_.console().host().screen();
  TextScreen::Batch whole(screen);
  const FrameGlyphs& g = GlyphsFor(frame_style_);
  const Rect& a = area_;

  screen.fill(interior(), Cell{' ', body_});
  screen.fill(Rect{a.left + 1, a.top, a.right - 1, a.top}, Cell{g.horizontal, border_});
  screen.fill(Rect{a.left + 1, a.bottom, a.right - 1, a.bottom}, Cell{g.horizontal, border_});
  screen.fill(Rect{a.left, a.top + 1, a.left, a.bottom - 1}, Cell{g.vertical, border_});
  screen.fill(Rect{a.right, a.top + 1, a.right, a.bottom - 1}, Cell{g.vertical, border_});
  screen.fill(Rect{a.left, a.top, a.left, a.top}, Cell{g.top_left, border_});
  screen.fill(Rect{a.right, a.top, a.right, a.top}, Cell{g.top_right, border_});
  screen.fill(Rect{a.left, a.bottom, a.left, a.bottom}, Cell{g.bottom_left, border_});
  screen.fill(Rect{a.right, a.bottom, a.right, a.bottom}, Cell{g.bottom_right, border_});

  int interior_width = a.width() - 2;
  int length = std::min(static_cast<int>(title_.size()), interior_width);
  if (length > 0) {
    // Must follow the top border, whose cells the title overwrites.
    screen.put_text(title_column(), a.top, std::string_view(title_).substr(0, length),
                    title_colour_);
  }

  // The shadow: two columns at the right, one row below, shifted by one row and two
  // columns; the cells keep their characters and turn light grey on black.
  screen.set_attributes(
      Rect{a.right + 1, a.top + kShadowDepth, a.right + kShadowWidth, a.bottom + kShadowDepth},
      kShadowAttribute);
  // Ends at the window's right edge because the strip above already includes the corner: for 10 to
  // 70 by 5 to 20 that one is columns 71 to 72, rows 6 to 21, and this one columns 12 to 70 of row
  // 21.
  screen.set_attributes(
      Rect{a.left + kShadowWidth, a.bottom + kShadowDepth, a.right, a.bottom + kShadowDepth},
      kShadowAttribute);

  // With a window standing, 0x07 is the shadows' grey on black, no longer the terminal's own
  // colours.
  screen.set_own_colours(false);
  shown_ = true;
  make_interior_writing_area();
}

void FramedWindow::make_interior_writing_area() {
  toolkit_.console().set_writing_area(interior());
}

void FramedWindow::remove() {
  // Makes a repeated call, or one before any draw, do nothing.
  if (!shown_) return;
  Console& console = toolkit_.console();
  TextScreen& screen = console.host().screen();
  TextScreen::Batch whole(screen);
  if (has_saved_) {
    const std::span<const Cell> cells(saved_.cells);
    const auto width = static_cast<std::size_t>(std::max(saved_.area.width(), 0));
    std::size_t i = 0;
    for (int row = saved_.area.top; row <= saved_.area.bottom && width > 0; ++row) {
      // The rows are read back in the order save_background() appended them, each exactly `width`
      // cells long.
      screen.put_cells(saved_.area.left, row, cells.subspan(i, width));
      i += width;
    }
    console.set_writing_area(saved_.writing_area);
    screen.set_cursor_shape(saved_.cursor_shape);
    screen.set_cursor(saved_.cursor_col, saved_.cursor_row);
    saved_ = Saved{};
    has_saved_ = false;
  } else {
    // Outside pop-up mode nothing was saved: the window's cells are blanked.
    Rect covered = CoveredArea(area_);
    // Computed from the present area, not from the one drawn, so the area must stay unchanged
    // while the window stands.
    screen.fill(covered, Cell{' ', kDefaultAttribute});
  }
  shown_ = false;
}

}  // namespace mv
