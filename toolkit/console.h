#pragma once

#include <cstdint>
#include <string_view>

#include "platform/host.h"

namespace mv {

// The console: text mode, writing area, text colour, line output and key reads, and the
// Ctrl-Break handling that acts on the break flag at the next text write or key read.
class Console {
 public:
  explicit Console(Host& host) : host_(host) {}

  Host& host() { return host_; }

  // Start-up: forces 80 x 25 colour text when the display is not in a text mode, records
  // the mode in force, makes the whole screen the writing area and takes the text colour
  // from the cell under the cursor (blink bit cleared).
  void start_up();

  // The text mode last recorded or set: low byte the video mode, high byte 1 with more
  // than 25 rows.
  uint16_t text_mode() const { return text_mode_; }
  // Sets a text mode: clears the screen, cursor to the top left corner, whole screen as
  // writing area, start-up text colour.
  void set_text_mode(uint16_t mode);
  uint8_t startup_text_colour() const { return startup_colour_; }

  Rect writing_area() const { return area_; }
  // Sets the writing area (clipped to the screen) and puts the cursor in its top left corner.
  void set_writing_area(Rect area);
  void reset_writing_area() { set_writing_area(kWholeScreen); }

  uint8_t text_colour() const { return colour_; }
  void set_text_colour(uint8_t attr) { colour_ = attr; }

  // Clears the writing area in the text colour; the cursor goes to its top left corner.
  void clear();
  // Moves the cursor to a position counted from 1 at the writing area's top left corner;
  // a position outside the area is ignored.
  void go_to(int col, int row);
  // The cursor's position in the writing area.
  int where_col() const;
  int where_row() const;

  // Writes text at the cursor in the text colour, wrapping at the area's right edge and
  // scrolling the area on its last row; every byte is a glyph. Then acts on a pending break.
  void write(std::string_view text);
  // As write(), followed by a line end.
  void write_line(std::string_view text);
  // Reads one key (its DOS key code); a Ctrl-Break counts as the key and ends the run.
  int read_key();

 private:
  // Writes text at the cursor in the text colour, wrapping at the area's right edge.
  void put_at_cursor(std::string_view text);
  void line_end();
  void act_on_break();

  Host& host_;
  uint16_t text_mode_ = kModeColourText;
  Rect area_ = kWholeScreen;
  uint8_t colour_ = kDefaultAttribute;
  uint8_t startup_colour_ = kDefaultAttribute;
};

}  // namespace mv
