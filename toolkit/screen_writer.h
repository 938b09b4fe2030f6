#pragma once

#include <cstdint>
#include <string_view>

#include "toolkit/console.h"

namespace mv {

// The toolkit's screen writer, bound to the visible screen. Its line output goes through
// the console, so it honours the writing area, the text colour and Ctrl-Break.
class ScreenWriter {
 public:
  explicit ScreenWriter(Console& console) : console_(console) {}

  Console& console() { return console_; }

  // Sets the cursor's start and end scan lines; 0 and 0 hide it.
  void set_cursor_shape(uint8_t start, uint8_t end);
  // Moves the cursor, counted from 1 in the writing area; outside the area is ignored.
  void go_to(int col, int row) { console_.go_to(col, row); }
  // Writes a line (cut to 255 characters) and a line end at the cursor.
  void write_line(std::string_view text);
  // Makes the whole screen the writing area again.
  void reset_writing_area() { console_.reset_writing_area(); }

 private:
  Console& console_;
};

}  // namespace mv
