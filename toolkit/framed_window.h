#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/toolkit.h"

namespace mv {

// A framed window: a frame, an optional title centred on the top border, a two-column,
// one-row shadow, and an interior that becomes the writing area when it is drawn.
class FramedWindow {
 public:
  // Initialise with the defaults: columns 10 to 70, rows 5 to 20, single-line frame,
  // colours of the toolkit's scheme, no title.
  explicit FramedWindow(Toolkit& toolkit);

  // Stored and used at the next draw. Style 1 is the single-line frame, 2 the double one.
  void set_area(int left, int top, int right, int bottom, int frame_style);
  void set_title(std::string_view title);

  // Draws the window at once.
  void draw();
  // Draws the window with its opening animation: a blank rectangle grows from the
  // centre, one column or row per edge and 10 ms per step, before the frame appears.
  void draw_animated();
  // Makes the interior the writing area (as after a draw).
  void make_interior_writing_area();
  // Takes the window off the screen: in pop-up mode what it covered comes back, with
  // the writing area and cursor shape of the moment it was drawn.
  void remove();

  uint8_t body_colour() const { return body_; }
  uint8_t border_colour() const { return border_; }
  uint8_t title_colour() const { return title_colour_; }
  Rect area() const { return area_; }
  Rect interior() const {
    return {area_.left + 1, area_.top + 1, area_.right - 1, area_.bottom - 1};
  }
  // The first screen column of the title on the top border.
  int title_column() const;
  bool shown() const { return shown_; }

 private:
  void save_background();
  void draw_frame_title_shadow();

  Toolkit& toolkit_;
  Rect area_{10, 5, 70, 20};
  int frame_style_ = 1;
  std::string title_;
  uint8_t border_;
  uint8_t body_;
  uint8_t title_colour_;
  bool shown_ = false;

  // What the window covers, saved when it is drawn in pop-up mode.
  struct Saved {
    Rect area{};
    std::vector<Cell> cells;
    Rect writing_area{};
    CursorShape cursor_shape{};
    int cursor_col = 1;
    int cursor_row = 1;
  };
  Saved saved_;
  bool has_saved_ = false;
};

}  // namespace mv
