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
  return style == 2 ? kDoubleFrame : kSingleFrame;
}

constexpr uint8_t kShadowAttribute = 0x07;
constexpr int kShadowWidth = 2;
constexpr int kShadowDepth = 1;
constexpr int kAnimationStepMs = 10;

// The cells a window and its shadow cover, clipped to the screen.
Rect CoveredArea(Rect window) {
  return Rect{window.left, window.top, std::min(window.right + kShadowWidth, kScreenColumns),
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
  return area_.left + 1 + (interior_width - length) / 2;
}

void FramedWindow::save_background() {
  if (!toolkit_.popup_mode()) return;
  const TextScreen& screen = toolkit_.console().host().screen();
  Saved saved;
  saved.area = CoveredArea(area_);
  saved.cells.reserve(static_cast<std::size_t>(saved.area.width() * saved.area.height()));
  for (int row = saved.area.top; row <= saved.area.bottom; ++row) {
    for (int col = saved.area.left; col <= saved.area.right; ++col) {
      saved.cells.push_back(screen.at(col, row));
    }
  }
  saved.writing_area = toolkit_.console().writing_area();
  saved.cursor_shape = screen.cursor_shape;
  saved.cursor_col = screen.cursor_col;
  saved.cursor_row = screen.cursor_row;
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
  Rect grow{std::max(centre_col - 1, area_.left), std::max(centre_row - 1, area_.top),
            std::min(centre_col + 2, area_.right), std::min(centre_row + 2, area_.bottom)};
  do {
    screen.fill(grow, blank);
    host.screen_changed();
    if (grow.left > area_.left) --grow.left;
    if (grow.right < area_.right) ++grow.right;
    if (grow.top > area_.top) --grow.top;
    if (grow.bottom < area_.bottom) ++grow.bottom;
    host.pause(kAnimationStepMs);
  } while (grow != area_);
  draw_frame_title_shadow();
}

void FramedWindow::draw_frame_title_shadow() {
  Host& host = toolkit_.console().host();
  TextScreen& screen = host.screen();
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
  int first = title_column();
  for (int i = 0; i < length; ++i) {
    if (first + i <= kScreenColumns) {
      screen.at(first + i, a.top) = Cell{static_cast<uint8_t>(title_[i]), title_colour_};
    }
  }

  // The shadow: two columns at the right, one row below, shifted by one row and two
  // columns; the cells keep their characters and turn light grey on black.
  auto shade = [&](int col, int row) {
    if (col >= 1 && col <= kScreenColumns && row >= 1 && row <= kScreenRows) {
      screen.at(col, row).attr = kShadowAttribute;
    }
  };
  for (int row = a.top + kShadowDepth; row <= a.bottom + kShadowDepth; ++row) {
    for (int col = a.right + 1; col <= a.right + kShadowWidth; ++col) shade(col, row);
  }
  for (int col = a.left + kShadowWidth; col <= a.right; ++col) shade(col, a.bottom + kShadowDepth);

  // With a window standing, 0x07 is the shadows' grey on black, no longer the terminal's own
  // colours.
  screen.own_colours = false;
  shown_ = true;
  make_interior_writing_area();
}

void FramedWindow::make_interior_writing_area() {
  toolkit_.console().set_writing_area(interior());
}

void FramedWindow::remove() {
  if (!shown_) return;
  Console& console = toolkit_.console();
  TextScreen& screen = console.host().screen();
  if (has_saved_) {
    std::size_t i = 0;
    for (int row = saved_.area.top; row <= saved_.area.bottom; ++row) {
      for (int col = saved_.area.left; col <= saved_.area.right; ++col) {
        screen.at(col, row) = saved_.cells[i++];
      }
    }
    console.set_writing_area(saved_.writing_area);
    screen.cursor_shape = saved_.cursor_shape;
    screen.cursor_col = saved_.cursor_col;
    screen.cursor_row = saved_.cursor_row;
    saved_ = Saved{};
    has_saved_ = false;
  } else {
    // Outside pop-up mode nothing was saved: the window's cells are blanked.
    Rect covered = CoveredArea(area_);
    screen.fill(covered, Cell{' ', kDefaultAttribute});
  }
  shown_ = false;
  console.host().screen_changed();
}

}  // namespace mv
