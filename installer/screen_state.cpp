/*
 * Captures the text mode and cursor shape so that they can be put back later.
 */
#include "installer/screen_state.h"

namespace mv {

ScreenState ScreenState::Record(const Console& console, const TextScreen& display) {
  // Higher bits are dropped: a start of 0x20 is stored as 0.
  return ScreenState{console.text_mode(), static_cast<uint8_t>(display.cursor_shape().start & 0x0F),
                     static_cast<uint8_t>(display.cursor_shape().end & 0x0F)};
}

void ScreenState::restore(Console& console, ScreenWriter& writer) const {
  console.set_text_mode(text_mode);
  writer.set_cursor_shape(cursor_start, cursor_end);
}

}  // namespace mv
