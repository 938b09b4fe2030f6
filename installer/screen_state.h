#pragma once

#include <cstdint>

#include "toolkit/console.h"
#include "toolkit/screen_writer.h"

namespace mv {

// The screen state found at start-up, put back at the end of the run.
struct ScreenState {
  uint16_t text_mode = 0;    // low byte the video mode, high byte the more-than-25-rows flag
  uint8_t cursor_start = 0;  // low four bits of the cursor's first scan line
  uint8_t cursor_end = 0;    // low four bits of its last scan line

  // Records the text mode the console found and the cursor's scan lines as the display
  // reports them.
  static ScreenState Record(const Console& console, const TextScreen& display);
  // Sets the recorded text mode (which clears the screen) and cursor shape; both scan
  // lines 0 hide the cursor.
  void restore(Console& console, ScreenWriter& writer) const;
};

}  // namespace mv
